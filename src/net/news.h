// news.h — the news tiles of the server browser, read from the service host's JSON.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/texture.h"

struct NewsTile {
    Texture texture;  // the decoded image; pixels without a GL name until news_upload
    char caption[65];
    char url[129];
    float tilesize;  // width factor; 0 when absent
    int32_t color;   // 0 when absent
    NewsTile* next;
};

// More tiles than a screen can show are dropped; a larger image gives a tile without one.
constexpr int NEWS_TILES_MAX = 64;
constexpr uint32_t NEWS_IMAGE_SIDE_MAX = 2048;

// The tiles shown, in the order of the news array; none until the news arrived.
extern NewsTile* news_tiles;

// Base64 (RFC 4648 alphabet, "=" skipped) decoded in place; the decoded size, or -1 for a
// character outside the alphabet or a dangling single character.
long news_base64_decode(char* text, size_t length);
// A news document into a new tile list (a UTF-8 byte-order mark is skipped). A body that is
// not JSON or not an array gives no tiles; elements that are not objects give empty tiles.
// Images are decoded to pixels here; none of this touches GL.
NewsTile* news_parse(const char* text, size_t size);
// Frees a tile list, its pixels and GL textures.
void news_free(NewsTile* tiles);
// Creates the textures (linear filtering) of the tiles in news_tiles that have pixels and
// none yet. Needs the GL context.
void news_upload();
