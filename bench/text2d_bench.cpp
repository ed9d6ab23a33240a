// text2d_bench.cpp — costs of the 2D layer's text and texture work: a first atlas bake against
// a cached lookup with a measurement, one text line drawn, and the texture resampling.
// The GL cases need a display (run under xvfb-run); without one they are skipped.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "../tests/common/gl_test_window.h"
#include "core/config.h"
#include "core/file.h"
#include "render/font.h"
#include "render/texture.h"

namespace {

const char* const kLine = "Fixedsys 18: The quick brown fox jumps over the lazy dog 0123456789";

bool gl_ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state)
        return state > 0;
    state = -1;
    config_defaults();
    settings.xres = 800;
    settings.yres = 600;
    if (!gl_test_window(800, 600, "text bench"))
        return false;
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 800, 0, 600, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    font_init();
    state = 1;
    return true;
}

// What font_find does on a cache miss, without the upload: the rasterizing of one atlas.
void BM_FontBakeAtlas(benchmark::State& state) {
    size_t size = 0;
    char* data = file_try_load("fonts/Fixedsys.ttf", &size);
    if (!data) {
        state.SkipWithError("fonts/Fixedsys.ttf missing (run from build/run)");
        return;
    }
    FontGlyph glyphs[FONT_GLYPH_COUNT];
    for (auto _ : state) {
        FontBitmap bitmap;
        font_bake(reinterpret_cast<const uint8_t*>(data), float(state.range(0)), 4096, glyphs, &bitmap);
        benchmark::DoNotOptimize(bitmap.pixels);
        std::free(bitmap.pixels);
    }
    std::free(data);
}
BENCHMARK(BM_FontBakeAtlas)->Arg(18)->Arg(53)->Unit(benchmark::kMicrosecond);

// Every later use of the same size: a cache lookup and the width of one line.
void BM_FontLengthCached(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    font_length(kLine, 18);
    for (auto _ : state)
        benchmark::DoNotOptimize(font_length(kLine, 18));
}
BENCHMARK(BM_FontLengthCached)->Unit(benchmark::kMicrosecond);

// One 67-glyph line: vertices built, one draw call (llvmpipe rasterizes it on the CPU).
void BM_FontRenderLine(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        font_render(kLine, 10, 300, 18);
        glFinish();
    }
}
BENCHMARK(BM_FontRenderLine)->Unit(benchmark::kMicrosecond);

// Fitting images to power-of-two sides: an icon-sized one and the splash screen's size.
void BM_TextureResample(benchmark::State& state) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    std::vector<uint8_t> src(size_t(width) * height * 4, 99);
    uint32_t new_width = 1, new_height = 1;
    while (new_width < width)
        new_width <<= 1;
    while (new_height < height)
        new_height <<= 1;
    std::vector<uint8_t> dst(size_t(new_width) * new_height * 4);
    for (auto _ : state) {
        texture_resample(src.data(), width, height, dst.data(), new_width, new_height);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * new_width * new_height);
}
BENCHMARK(BM_TextureResample)->Args({100, 60})->Args({512, 384})->Unit(benchmark::kMicrosecond);

}  // namespace
