// news_textures.cpp — textures made from the news module's decoded images, owned here.
#include "ui/news_textures.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"

namespace {

// Keeps one GL texture per news tile that has an image and rebuilds the whole list when the news
// serial changes. Sync does the rebuilding and lookup then finds a texture by its tile's address.
// Stored tile pointers are only compared, not followed, so freeing the list does not need the old
// tiles to exist still.
struct TileTexture {
    const NewsTile* tile;
    Texture texture;
};

struct NewsTextures {
    bool made;
    uint32_t serial;  // of the tiles the textures were made from
    std::vector<TileTexture> list;
};
NewsTextures textures;

}  // namespace

void news_textures_free() {
    for (TileTexture& t : textures.list) {
        if (t.texture.name) {
            GLuint name = t.texture.name;
            glDeleteTextures(1, &name);
        }
        std::free(t.texture.pixels);
    }
    textures.list.clear();
    // Makes the next sync rebuild even if the serial has not changed.
    textures.made = false;
}

void news_textures_sync() {
    if (textures.made && textures.serial == news.serial)
        return;
    news_textures_free();
    for (const NewsTile* tile = news.tiles; tile; tile = tile->next) {
        const NewsImage& image = tile->image;
        // A tile skipped here gets no entry, which is why its lookup gives null.
        if (!image.pixels)
            continue;
        // The texture module may resample its pixels; the tile keeps its own.
        size_t bytes = size_t(image.width) * image.height * 4;
        auto* copy = static_cast<uint8_t*>(std::malloc(bytes));
        if (!copy)
            FATAL_ALLOC("news_textures_sync");
        std::memcpy(copy, image.pixels, bytes);
        TileTexture t{tile, Texture{}};
        texture_create_buffer(&t.texture, image.width, image.height, copy);
        texture_filter_linear(t.texture.name);
        textures.list.push_back(t);
    }
    textures.made = true;
    textures.serial = news.serial;
}

// The pointer leads into the list's storage, so it must not be kept across a rebuild or a free.
const Texture* news_texture(const NewsTile* tile) {
    for (const TileTexture& t : textures.list)
        if (t.tile == tile)
            return &t.texture;
    return nullptr;
}
