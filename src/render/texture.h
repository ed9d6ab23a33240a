// texture.h — OpenGL textures of the client (loaded PNGs and generated ones) and the 2D primitives.
#pragma once

#include <cstddef>
#include <cstdint>

struct Texture {
    uint32_t width, height;
    uint32_t name;    // OpenGL texture name; 0 while it could not be created
    uint8_t* pixels;  // RGBA, red first, rows from the top; kept after upload; may be none
};

// Loaded from png/ and png/ui/ by texture_init, in this order.
extern Texture texture_splash;
extern Texture texture_health;
extern Texture texture_block;
extern Texture texture_grenade;
extern Texture texture_ammo_semi;
extern Texture texture_ammo_smg;
extern Texture texture_ammo_shotgun;
extern Texture texture_zoom_semi;
extern Texture texture_zoom_smg;
extern Texture texture_zoom_shotgun;
extern Texture texture_white;
extern Texture texture_target;
extern Texture texture_indicator;
extern Texture texture_player;
extern Texture texture_medical;
extern Texture texture_intel;
extern Texture texture_command;
extern Texture texture_tracer;
extern Texture texture_ui_wait;
extern Texture texture_ui_join;
extern Texture texture_ui_reload;
extern Texture texture_ui_bg;
extern Texture texture_ui_input;
extern Texture texture_ui_box_empty;
extern Texture texture_ui_box_check;
extern Texture texture_ui_collapsed;
extern Texture texture_ui_expanded;
extern Texture texture_ui_flags;
extern Texture texture_ui_alert;

// Generated after the loaded ones.
// 8 × 8 cells of 8 × 8 pixels, a 6 × 6 swatch of texture_palette_color in each cell's top-left.
extern Texture texture_color_palette;
// Filled chunk by chunk from the chunk meshes' top colours, 512 × 512; transparent at first.
// Its pixels array is not kept in step with the GL copy.
extern Texture texture_minimap;
// Black at the centre, white from half its width outward: the horizontal fog ramp, 512 × 512.
extern Texture texture_fog;
// One pixel, all bytes 0, for the model combiner.
extern Texture texture_dummy;

// Loads every PNG, then makes the generated textures. A missing file is fatal (whole-file
// loader); a file that does not decode leaves its texture at name 0, drawn untextured.
void texture_init();

// PNG file to texture: decoded, fitted to the implementation's limits, uploaded with nearest
// filtering and repeat wrapping. False (warning logged, name 0) when the bytes do not decode.
bool texture_create(Texture* t, const char* path);
// The decoding step of texture_create, without GL: fills width, height and pixels (malloc'd).
// Refuses what LodePNG refuses and images of more than TEXTURE_MAX_SIDE pixels a side.
bool texture_decode_png(Texture* t, const uint8_t* bytes, size_t size);
// No implementation takes a larger texture; a bigger header is refused before decoding.
constexpr uint32_t TEXTURE_MAX_SIDE = 16384;

// Uploads width × height RGBA pixels (none: an undefined store of that size) after
// texture_resize_pow2 with the larger side as minimum limit; nearest filtering, repeat
// wrapping. The pixels are kept in the record, which owns them (malloc'd).
void texture_create_buffer(Texture* t, uint32_t width, uint32_t height, uint8_t* pixels);
void texture_filter_linear(uint32_t name);

// Fits the texture's pixels to what the current GL implementation accepts: at most the larger
// of GL_MAX_TEXTURE_SIZE and min_limit a side, and power-of-two sides where the implementation
// lacks ARB_texture_non_power_of_two.
void texture_resize_pow2(Texture* t, int min_limit);
// The same with the implementation's facts given: what texture_resize_pow2 does after its queries.
void texture_resize_to_limits(Texture* t, int limit, bool non_power_of_two);
// Bilinear resampling of RGBA pixels; edge pixels are repeated past the border.
void texture_resample(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, uint32_t new_width,
                      uint32_t new_height);

// 2D rectangle with its top-left corner at (x, y), y up, showing the texture region (u, v) of
// size (tw, th) in texture coordinates (v down the image), tinted by the current colour.
// Turns texturing and blending on for the draw and off again.
void texture_draw(const Texture* t, float x, float y, float w, float h, float u, float v, float tw, float th);
// The same rectangle with coordinates (0, 0) to (1, 1); no state touched: callers bind and
// enable what they need (with nothing bound it is a plain coloured rectangle).
void texture_draw_empty(float x, float y, float w, float h);
// w × h rectangle centred on (x, y), turned counter-clockwise by angle radians; no state touched.
void texture_draw_rotated(float x, float y, float w, float h, float angle);

// Palette colour of brightness step j (0..7) and hue i (0..7) in renderer byte order
// (red in the low byte), alpha 0.
uint32_t texture_palette_color(int j, int i);
// The palette texture's 64 × 64 RGBA pixels.
void texture_palette_pixels(uint8_t* out);
// The fog ramp's pixels (width 512): v = 510 × distance from the centre / 512, white from 255.
void texture_fog_pixels(uint8_t* out);
