// texture.cpp — creates the client's OpenGL textures and the generated minimap and fog ramp.
#include "render/texture.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>

#include "core/log.h"

Texture texture_minimap;
Texture texture_fog;

namespace {
constexpr int kFogSize = 512;
}

void texture_create_buffer(Texture* t, uint32_t width, uint32_t height, uint8_t* pixels, bool linear) {
    t->width = width;
    t->height = height;
    t->pixels = pixels;
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void texture_fog_pixels(uint8_t* out) {
    for (int r = 0; r < kFogSize; r++)
        for (int c = 0; c < kFogSize; c++) {
            float d = std::sqrt(float((r - 256) * (r - 256) + (c - 256) * (c - 256))) / 512.0f;
            float v = d * 2.0f * 255.0f;
            uint8_t* p = out + (size_t(r) * kFogSize + size_t(c)) * 4;
            uint8_t g = v < 255.0f ? uint8_t(v) : 255;
            p[0] = p[1] = p[2] = g;
            p[3] = 255;
        }
}

void texture_init() {
    // Transparent until the chunk meshes fill it in, rather than whatever the driver leaves.
    auto* minimap = static_cast<uint8_t*>(std::calloc(size_t(512) * 512, 4));
    if (!minimap)
        FATAL_ALLOC("texture_init");
    texture_create_buffer(&texture_minimap, 512, 512, minimap, false);
    auto* fog = static_cast<uint8_t*>(std::malloc(size_t(kFogSize) * kFogSize * 4));
    if (!fog)
        FATAL_ALLOC("texture_init");
    texture_fog_pixels(fog);
    texture_create_buffer(&texture_fog, kFogSize, kFogSize, fog, true);
}
