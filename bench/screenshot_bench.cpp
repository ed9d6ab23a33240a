// screenshot_bench.cpp — the main thread's cost of a 1920 x 1080 screenshot: read, flip, encode and write in
// the frame, against the read and hand-over to the writer thread; and of the map export (encode and write).
// Needs a display (run the benchmarks under xvfb-run); without one the screenshot cases are skipped.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/common/gl_test_window.h"
#include "../tests/render/test_maps.h"
#include "core/log.h"
#include "ui/screenshot.h"
#include "world/map.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::time_t kWall = 1700000000;

// The files go to a folder of their own, emptied between iterations.
void enter_scratch_folder() {
    static bool done = false;
    if (done)
        return;
    done = true;
    log_level = LOG_WARN;  // not a chat line per iteration
    char pattern[] = "/tmp/delvora-shot-bench-XXXXXX";
    if (mkdtemp(pattern) && chdir(pattern) == 0) {
        std::filesystem::create_directory("screenshots");
        std::filesystem::create_directory("vxl");
    }
}

void empty_folder(const char* folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
}

// A frame-like picture in the back buffer: sky shading into fog, then blocks of varied colours
// with a little noise, as the world pass leaves it. Drawn once; nothing swaps it away.
bool gl_ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state)
        return state > 0;
    state = -1;
    if (!gl_test_window(kWidth, kHeight, "screenshot bench"))
        return false;
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            uint8_t* p = &picture[(size_t(y) * kWidth + size_t(x)) * 4];
            uint32_t block = test_maps::hash(uint32_t(x / 24) * 977u + uint32_t(y / 24));
            uint32_t noise = test_maps::hash(uint32_t(y) * kWidth + uint32_t(x)) & 7;
            if (y > kHeight / 2) {
                p[0] = uint8_t(120 + y / 20);
                p[1] = uint8_t(180 + y / 30);
                p[2] = 230;
            } else {
                p[0] = uint8_t((block & 0x7F) + noise);
                p[1] = uint8_t((block >> 8 & 0x7F) + 60 + noise);
                p[2] = uint8_t((block >> 16 & 0x3F) + noise);
            }
            p[3] = 255;
        }
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-1, -1);
    glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glFinish();
    enter_scratch_folder();
    state = 1;
    return true;
}

// Everything in the frame, as a shot cost before the writer thread: read, flip, encode, write.
void BM_ScreenshotInFrame(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto* rgba = static_cast<uint8_t*>(std::malloc(size_t(kWidth) * kHeight * 4));
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        screenshot_flip_opaque(rgba, kWidth, kHeight);
        char name[96];
        benchmark::DoNotOptimize(screenshot_write_png(rgba, kWidth, kHeight, kWall, name, sizeof name));
        std::free(rgba);
        state.PauseTiming();
        empty_folder("screenshots");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenshotInFrame)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// The frame's part now: the press, the read and the hand-over. The writer's work is waited for
// outside the timing, so every shot finds it idle.
void BM_ScreenshotHandOver(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        screenshot_save();
        screenshot_capture(kWidth, kHeight, kWall);
        state.PauseTiming();
        while (screenshot_pending() > 0) {
            screenshot_poll(0, kWall);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        empty_folder("screenshots");
        state.ResumeTiming();
    }
    screenshot_shutdown();
}
BENCHMARK(BM_ScreenshotHandOver)->Unit(benchmark::kMillisecond);

// F9 on the main thread: the island map encoded under the read lock and written to a new file.
void BM_MapExport(benchmark::State& state) {
    enter_scratch_folder();
    {
        std::unique_lock lock(map_lock);
        vxl_free(&map);
        test_maps::load(&map, test_maps::ISLAND);
    }
    for (auto _ : state) {
        screenshot_save_map();
        screenshot_poll(0, kWall);
        state.PauseTiming();
        empty_folder("vxl");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapExport)->Unit(benchmark::kMillisecond);

}  // namespace
