// texture.h — OpenGL textures of the client: records, creation, and the generated ones.
#pragma once

#include <cstdint>

struct Texture {
    uint32_t width, height;
    uint32_t name;    // OpenGL texture name; 0 while it could not be created
    uint8_t* pixels;  // RGBA, red first, rows from the top; kept after upload; may be none
};

// Filled chunk by chunk from the chunk meshes' top colours, 512 × 512; transparent at first.
// Its pixels array is not kept in step with the GL copy.
extern Texture texture_minimap;
// Black at the centre, white from half its width outward: the horizontal fog ramp, 512 × 512.
extern Texture texture_fog;

// Uploads width × height RGBA pixels (none: an undefined store of that size) with nearest or
// linear filtering; the pixels are kept in the record.
void texture_create_buffer(Texture* t, uint32_t width, uint32_t height, uint8_t* pixels, bool linear);
// The fog ramp's pixels (width 512): v = 510 × distance from the centre / 512, white from 255.
void texture_fog_pixels(uint8_t* out);
// Makes the generated textures.
void texture_init();
