// news_textures.h — the browser's GL textures of the news tiles' images.
#pragma once

#include "net/news.h"
#include "render/texture.h"

// Once a frame from the browser, on the GL thread: when the tiles were replaced, frees the
// textures of the old ones and makes those (linear filtering) of the new ones' images.
void news_textures_sync();
// The texture of a tile shown now; none (a null pointer) for a tile without an image.
const Texture* news_texture(const NewsTile* tile);
// Frees every texture (leaving the browser, or at exit).
void news_textures_free();
