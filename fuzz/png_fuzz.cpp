// png_fuzz.cpp — the texture loader's decoding step over arbitrary bytes, then fitting the result
// to a small power-of-two limit as an implementation without non-power-of-two textures would.
#include <lodepng.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_FATAL;
    // Headers within the side limit but of huge area are decoded for real by LodePNG; they only
    // slow the search, so those are left out (the side refusal itself stays covered).
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, data, size);
    lodepng_state_cleanup(&state);
    if (!error && width <= TEXTURE_MAX_SIDE && height <= TEXTURE_MAX_SIDE && uint64_t(width) * height > (1u << 20))
        return 0;

    Texture t;
    if (!texture_decode_png(&t, data, size)) {
        assert(t.pixels == nullptr && "png_fuzz: refused image kept pixels");
        return 0;
    }
    assert(t.pixels && t.width > 0 && t.height > 0 && t.width <= TEXTURE_MAX_SIDE && "png_fuzz: bad decoded size");
    texture_resize_to_limits(&t, 64, false);
    assert(t.width <= 64 && t.height <= 64 && (t.width & (t.width - 1)) == 0 && (t.height & (t.height - 1)) == 0 &&
           "png_fuzz: size not fitted");
    std::free(t.pixels);
    return 0;
}
