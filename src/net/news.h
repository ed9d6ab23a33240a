// news.h — the news tiles of the server browser, read from the service host's JSON.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/net_limits.h"

// A decoded tile image; the screens make their own textures of it.
struct NewsImage {
    uint32_t width, height;
    uint8_t* pixels;  // RGBA, red first, rows from the top; none for a tile without an image
};

struct NewsTile {
    NewsImage image;
    char caption[65];
    char url[129];
    float tilesize;  // width factor; 0 when absent
    int32_t color;   // 0 when absent
    NewsTile* next;
};

// More tiles than NEWS_TILES_MAX are dropped; an image with a side past NEWS_IMAGE_SIDE_MAX,
// or whose pixels would take the document past NEWS_PIXELS_MAX, gives a tile without one
// (net/net_limits.h).

// The tiles shown, in the order of the news array; none until the news arrived. serial counts
// the replacements, so a screen knows when its textures of the tiles are stale.
struct News {
    NewsTile* tiles;
    uint32_t serial;
};
extern News news;

// Base64 (RFC 4648 alphabet, "=" skipped) decoded in place; the decoded size, or -1 for a
// character outside the alphabet or a dangling single character.
long news_base64_decode(char* text, size_t length);
// A news document into a new tile list (a UTF-8 byte-order mark is skipped). A body that is
// not JSON, not an array or nested deeper than NET_JSON_DEPTH_MAX gives no tiles; elements that
// are not objects give empty tiles. Images are decoded to pixels here, in document order, until
// the pixel budget is spent; none of this touches GL.
NewsTile* news_parse(const char* text, size_t size);
// news_parse on a worker thread, of a copy of the bytes: the frame goes on while a large
// document is parsed and its images decoded. A parse started earlier and not yet taken is
// dropped (its worker finishes and frees what it made).
void news_parse_start(const char* text, size_t size);
// True once the parse started last has finished: *tiles then takes over its tiles (none for a
// refused document), and later calls are false until the next start.
bool news_parse_take(NewsTile** tiles);
// Frees a tile list and its pixels.
void news_free(NewsTile* tiles);
// Frees the tiles shown and shows these instead (the record takes them over).
void news_replace(NewsTile* tiles);
