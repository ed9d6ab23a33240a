// news.h — the news tiles of the server browser, read from the service host's JSON.
#pragma once

#include <cstddef>
#include <cstdint>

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

// More tiles than a screen can show are dropped; a larger image gives a tile without one.
constexpr int NEWS_TILES_MAX = 64;
constexpr uint32_t NEWS_IMAGE_SIDE_MAX = 2048;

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
// not JSON or not an array gives no tiles; elements that are not objects give empty tiles.
// Images are decoded to pixels here; none of this touches GL.
NewsTile* news_parse(const char* text, size_t size);
// Frees a tile list and its pixels.
void news_free(NewsTile* tiles);
// Frees the tiles shown and shows these instead (the record takes them over).
void news_replace(NewsTile* tiles);
