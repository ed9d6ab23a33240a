// texture.cpp — loads the client's PNG textures, makes the generated ones, and draws 2D rectangles.
#include "render/texture.h"

#include <GL/glew.h>
#include <lodepng.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/log.h"

// Turns PNG bytes and computed pixel arrays into OpenGL textures and draws rectangles with them. A
// PNG is decoded, fitted to the GL size limits and uploaded; generated pixels join at the fitting
// step. The records below are globals that texture_init fills by both routes, so it has to run
// with a current GL context before anything is drawn from them. A record keeps its malloc'd pixels
// after upload, and fitting may replace that array. The rectangle functions all end in one routine
// that issues two triangles.
Texture texture_splash;
Texture texture_health;
Texture texture_block;
Texture texture_grenade;
Texture texture_ammo_semi;
Texture texture_ammo_smg;
Texture texture_ammo_shotgun;
Texture texture_zoom_semi;
Texture texture_zoom_smg;
Texture texture_zoom_shotgun;
Texture texture_white;
Texture texture_target;
Texture texture_indicator;
Texture texture_player;
Texture texture_medical;
Texture texture_intel;
Texture texture_command;
Texture texture_tracer;
Texture texture_ui_wait;
Texture texture_ui_join;
Texture texture_ui_reload;
Texture texture_ui_bg;
Texture texture_ui_input;
Texture texture_ui_box_empty;
Texture texture_ui_box_check;
Texture texture_ui_collapsed;
Texture texture_ui_expanded;
Texture texture_ui_flags;
Texture texture_ui_alert;

Texture texture_color_palette;
Texture texture_minimap;
Texture texture_fog;
Texture texture_dummy;

namespace {

// texture_fog_pixels has the centre 256 and the divisor 512 written out, so a change of this size
// has to be carried into its formula as well.
constexpr int kFogSize = 512;
constexpr int kPaletteSize = 64;

struct LoadedTexture {
    Texture* texture;
    const char* path;
    // True switches the texture to linear filtering after its upload, since upload() sets nearest
    // for every texture.
    bool linear;
};

const LoadedTexture kLoaded[] = {
    {&texture_splash, "png/splash.png", false},
    {&texture_health, "png/health.png", false},
    {&texture_block, "png/block.png", false},
    {&texture_grenade, "png/grenade.png", false},
    {&texture_ammo_semi, "png/semiammo.png", false},
    {&texture_ammo_smg, "png/smgammo.png", false},
    {&texture_ammo_shotgun, "png/shotgunammo.png", false},
    {&texture_zoom_semi, "png/semi.png", false},
    {&texture_zoom_smg, "png/smg.png", false},
    {&texture_zoom_shotgun, "png/shotgun.png", false},
    {&texture_white, "png/white.png", false},
    {&texture_target, "png/target.png", false},
    {&texture_indicator, "png/indicator.png", false},
    {&texture_player, "png/player.png", false},
    {&texture_medical, "png/medical.png", false},
    {&texture_intel, "png/intel.png", false},
    {&texture_command, "png/command.png", false},
    {&texture_tracer, "png/tracer.png", false},
    {&texture_ui_wait, "png/ui/wait.png", true},
    {&texture_ui_join, "png/ui/join.png", false},
    {&texture_ui_reload, "png/ui/reload.png", false},
    {&texture_ui_bg, "png/ui/bg.png", false},
    {&texture_ui_input, "png/ui/input.png", false},
    {&texture_ui_box_empty, "png/ui/box_empty.png", false},
    {&texture_ui_box_check, "png/ui/box_check.png", false},
    {&texture_ui_collapsed, "png/ui/collapsed.png", false},
    {&texture_ui_expanded, "png/ui/expanded.png", false},
    {&texture_ui_flags, "png/ui/flags.png", true},
    {&texture_ui_alert, "png/ui/alert.png", true},
};

// Base channel values (red, green, blue) of the eight palette hues.
const uint8_t kHues[8][3] = {
    {15, 15, 15}, {31, 0, 0}, {31, 15, 0}, {31, 31, 0}, {0, 31, 0}, {0, 31, 31}, {0, 0, 31}, {31, 0, 31},
};

void upload(Texture* t) {
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    // GL's default minifying filter expects mipmaps and only level 0 is supplied here, so without
    // this line the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(t->width), GLsizei(t->height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t->pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

uint32_t next_power_of_two(uint32_t v) {
    // 64 bits, so that for a v above 2^31 p reaches 2^32 and ends the loop; a 32-bit p would wrap
    // to 0 and never get there. 0 and 1 give 1, 300 gives 512.
    uint64_t p = 1;
    while (p < v)
        p <<= 1;
    return uint32_t(std::min<uint64_t>(p, UINT32_MAX));
}

// Six vertices (two counter-clockwise triangles, so back-face culling keeps them) from the
// four corners top-left, top-right, bottom-right, bottom-left.
void draw_corners(const float corners[8], const float coords[8]) {
    // Both triangles share the diagonal from bottom-left (3) to top-right (1). Making just one of
    // width and height negative would reverse the winding.
    static const int kOrder[6] = {3, 2, 1, 3, 1, 0};
    float positions[12], tex[12];
    for (int i = 0; i < 6; i++) {
        positions[i * 2] = corners[kOrder[i] * 2];
        positions[i * 2 + 1] = corners[kOrder[i] * 2 + 1];
        tex[i * 2] = coords[kOrder[i] * 2];
        tex[i * 2 + 1] = coords[kOrder[i] * 2 + 1];
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // GL takes these as memory addresses only while no buffer is bound to GL_ARRAY_BUFFER.
    // glDrawArrays reads the arrays before it returns, so they can live on the stack.
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, tex);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Left enabled, the arrays would still point at this function's dead stack memory during a
    // later draw.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void draw_rect(float x, float y, float w, float h, float u, float v, float tw, float th) {
    // y points up, so the lower corners subtract h, while v grows down the image and is added.
    const float corners[8] = {x, y, x + w, y, x + w, y - h, x, y - h};
    const float coords[8] = {u, v, u + tw, v, u + tw, v + th, u, v + th};
    draw_corners(corners, coords);
}

}  // namespace

bool texture_decode_png(Texture* t, const uint8_t* bytes, size_t size) {
    *t = Texture{};
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    // Reads only the header, so an oversized image is turned away before memory for its pixels is
    // allocated. An error here skips both the size test and the decode and is reported below.
    unsigned error = lodepng_inspect(&width, &height, &state, bytes, size);
    lodepng_state_cleanup(&state);
    if (!error && (width > TEXTURE_MAX_SIDE || height > TEXTURE_MAX_SIDE)) {
        log_warn("Could not load texture: %u:%u is larger than %u a side", width, height, TEXTURE_MAX_SIDE);
        return false;
    }
    unsigned char* pixels = nullptr;
    if (!error)
        error = lodepng_decode32(&pixels, &width, &height, bytes, size);
    if (error) {
        std::free(pixels);
        const char* text = lodepng_error_text(error);
        log_warn("Could not load texture (%u): %s", error, text ? text : "unknown error code");
        return false;
    }
    // Set only after success: on either failure the record stays as the reset left it, with name 0
    // and no pixels.
    t->width = width;
    t->height = height;
    t->pixels = pixels;
    return true;
}

bool texture_create(Texture* t, const char* path) {
    size_t size = 0;
    char* bytes = file_load(path, &size);
    bool decoded = texture_decode_png(t, reinterpret_cast<const uint8_t*>(bytes), size);
    std::free(bytes);
    if (!decoded)
        return false;
    // Comes before upload(), which reads the size and pixels from the record. The minimum of 0
    // leaves GL_MAX_TEXTURE_SIZE as the limit.
    texture_resize_pow2(t, 0);
    upload(t);
    return true;
}

void texture_create_buffer(Texture* t, uint32_t width, uint32_t height, uint8_t* pixels) {
    t->width = width;
    t->height = height;
    t->pixels = pixels;
    // With the larger side as minimum, a generated texture is not shrunk even where GL reports a
    // smaller maximum, though sides may still grow to a power of two. The array may be freed and
    // replaced here, so callers must not go on using their own pointer.
    texture_resize_pow2(t, int(std::max(width, height)));
    upload(t);
}

void texture_filter_linear(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void texture_resize_pow2(Texture* t, int min_limit) {
    if (!t->pixels)
        return;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A core profile context returns null for this string, which counts as lacking the extension
    // and leads to power-of-two sides.
    bool npot = extensions && std::strstr(extensions, "ARB_texture_non_power_of_two");
    texture_resize_to_limits(t, std::max(int(max_size), min_limit), npot);
}

void texture_resize_to_limits(Texture* t, int limit, bool non_power_of_two) {
    if (!t->pixels || t->width == 0 || t->height == 0)
        return;
    // At least 1, so that a zero limit cannot give an empty texture nor a negative one wrap to a
    // huge unsigned value.
    const uint32_t cap = uint32_t(std::max(limit, 1));
    uint32_t new_width, new_height;
    if (non_power_of_two) {
        if (t->width <= cap && t->height <= cap)
            return;
        new_width = std::min(t->width, cap);
        new_height = std::min(t->height, cap);
    } else {
        // Each side is fitted alone, so the proportions may change. With a cap of 256, 300 x 200
        // becomes 256 x 256 here (512 cut to 256, 200 raised to 256) but 256 x 200 in the branch
        // above.
        new_width = std::min(cap, next_power_of_two(t->width));
        new_height = std::min(cap, next_power_of_two(t->height));
    }
    if (new_width == t->width && new_height == t->height)
        return;
    log_info("texture original: %i:%i now: %i:%i limit: %i", int(t->width), int(t->height), int(new_width),
             int(new_height), int(cap));
    auto* resized = static_cast<uint8_t*>(std::malloc(size_t(new_width) * new_height * 4));
    if (!resized)
        FATAL_ALLOC("texture_resize_pow2");
    texture_resample(t->pixels, t->width, t->height, resized, new_width, new_height);
    // Freed only now because the resampling reads it; other pointers to the old array are invalid
    // from here on.
    std::free(t->pixels);
    t->pixels = resized;
    t->width = new_width;
    t->height = new_height;
}

void texture_resample(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, uint32_t new_width,
                      uint32_t new_height) {
    // With a side of 0, width - 1 or height - 1 would wrap to the largest uint32_t and no longer
    // keep the reads inside src.
    assert(width > 0 && height > 0 && "texture_resample: empty source");
    for (uint32_t i = 0; i < new_height; i++) {
        // Enlarging 2 rows to 4 gives sy = 0, 0.5, 1 and 1.5: row 1 is an even blend of both
        // source rows, and row 3 blends the last source row with itself.
        float sy = float(i) / float(new_height) * float(height);
        uint32_t y0 = std::min(uint32_t(sy), height - 1);
        uint32_t y1 = std::min(y0 + 1, height - 1);
        float fy = sy - float(y0);
        for (uint32_t j = 0; j < new_width; j++) {
            float sx = float(j) / float(new_width) * float(width);
            uint32_t x0 = std::min(uint32_t(sx), width - 1);
            // Repeating the edge pixel: the next pixel in memory past the last column is the
            // other edge of the next row, which would bleed into this one.
            uint32_t x1 = std::min(x0 + 1, width - 1);
            float fx = sx - float(x0);
            const uint8_t* p00 = src + (size_t(y0) * width + x0) * 4;
            const uint8_t* p01 = src + (size_t(y0) * width + x1) * 4;
            const uint8_t* p10 = src + (size_t(y1) * width + x0) * 4;
            const uint8_t* p11 = src + (size_t(y1) * width + x1) * 4;
            uint8_t* out = dst + (size_t(i) * new_width + j) * 4;
            for (int c = 0; c < 4; c++) {
                // Differences rather than four weights: a flat area stays exactly its value.
                float top = float(p00[c]) + (float(p01[c]) - float(p00[c])) * fx;
                float bottom = float(p10[c]) + (float(p11[c]) - float(p10[c])) * fx;
                out[c] = uint8_t(std::clamp(top + (bottom - top) * fy, 0.0f, 255.0f));
            }
        }
    }
}

void texture_draw(const Texture* t, float x, float y, float w, float h, float u, float v, float tw, float th) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, t->name);
    draw_rect(x, y, w, h, u, v, tw, th);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void texture_draw_empty(float x, float y, float w, float h) {
    draw_rect(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
}

void texture_draw_rotated(float x, float y, float w, float h, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // The corners are turned about the origin and only then moved, which makes (x, y) the centre.
    // A quarter turn takes (w/2, h/2) to (-h/2, w/2).
    const float local[8] = {-w / 2, h / 2, w / 2, h / 2, w / 2, -h / 2, -w / 2, -h / 2};
    float corners[8];
    for (int i = 0; i < 4; i++) {
        float lx = local[i * 2], ly = local[i * 2 + 1];
        corners[i * 2] = x + lx * c - ly * s;
        corners[i * 2 + 1] = y + lx * s + ly * c;
    }
    const float coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    draw_corners(corners, coords);
}

uint32_t texture_palette_color(int j, int i) {
    assert(j >= 0 && j < 8 && i >= 0 && i < 8 && "texture_palette_color: cell outside the 8 x 8 palette");
    uint32_t packed = 0;
    for (int channel = 0; channel < 3; channel++) {
        int c = kHues[i][channel];
        // A base of 31 gives 31, 95, 159, 223 and is cut to 255 from j = 4 on; 15 reaches 239 at j
        // = 7. A base of 0 stays 0 up to j = 3 and then takes 31, 95, 159, 223, so the brighter
        // steps of a hue fade towards white.
        if (c > 0)
            c = c + 2 * j * (c + 1);
        else if (j > 3)
            c = 64 * j - 225;
        packed |= uint32_t(std::min(c, 255)) << (8 * channel);
    }
    return packed;
}

void texture_palette_pixels(uint8_t* out) {
    // Also clears the 2-pixel gaps between the swatches, which the loops below never write.
    std::memset(out, 0, size_t(kPaletteSize) * kPaletteSize * 4);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            uint32_t color = texture_palette_color(j, i);
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 6; x++) {
                    // The hue picks the row of cells and the brightness the column: i = 1, j = 2
                    // starts at x = 16, y = 8.
                    uint8_t* p = out + (size_t(i * 8 + y) * kPaletteSize + size_t(j * 8 + x)) * 4;
                    p[0] = uint8_t(color);
                    p[1] = uint8_t(color >> 8);
                    p[2] = uint8_t(color >> 16);
                    p[3] = 255;
                }
        }
}

void texture_fog_pixels(uint8_t* out) {
    for (int r = 0; r < kFogSize; r++)
        for (int c = 0; c < kFogSize; c++) {
            float d = std::sqrt(float((r - 256) * (r - 256) + (c - 256) * (c - 256))) / 512.0f;
            float v = d * 2.0f * 255.0f;
            uint8_t* p = out + (size_t(r) * kFogSize + size_t(c)) * 4;
            // Tested before the conversion because v reaches about 360 in the corners, more than a
            // uint8_t holds. Halfway out, at distance 128, v is 127.5 and is stored as 127.
            uint8_t g = v < 255.0f ? uint8_t(v) : 255;
            p[0] = p[1] = p[2] = g;
            p[3] = 255;
        }
}

void texture_init() {
    for (const LoadedTexture& l : kLoaded) {
        texture_create(l.texture, l.path);
        if (l.linear)
            texture_filter_linear(l.texture->name);
    }

    // Must come from malloc and is not freed here: the record takes it over, and a resize would
    // release it with std::free.
    auto* palette = static_cast<uint8_t*>(std::malloc(size_t(kPaletteSize) * kPaletteSize * 4));
    if (!palette)
        FATAL_ALLOC("texture_init");
    texture_palette_pixels(palette);
    texture_create_buffer(&texture_color_palette, kPaletteSize, kPaletteSize, palette);

    // Transparent until the chunk meshes fill it in, rather than whatever the driver leaves.
    auto* minimap = static_cast<uint8_t*>(std::calloc(size_t(512) * 512, 4));
    if (!minimap)
        FATAL_ALLOC("texture_init");
    texture_create_buffer(&texture_minimap, 512, 512, minimap);

    auto* fog = static_cast<uint8_t*>(std::malloc(size_t(kFogSize) * kFogSize * 4));
    if (!fog)
        FATAL_ALLOC("texture_init");
    texture_fog_pixels(fog);
    texture_create_buffer(&texture_fog, kFogSize, kFogSize, fog);
    texture_filter_linear(texture_fog.name);

    auto* dummy = static_cast<uint8_t*>(std::calloc(1, 4));
    if (!dummy)
        FATAL_ALLOC("texture_init");
    texture_create_buffer(&texture_dummy, 1, 1, dummy);
}
