// gl_bench.h — the window the GL benchmarks draw in: 800 × 600 on the default settings, no
// swap interval, the world pass's GL state.
#pragma once

#include <GLFW/glfw3.h>

#include "../tests/common/gl_test_window.h"
#include "core/config.h"

// False without a display.
inline bool gl_bench_window(const char* title) {
    config_defaults();
    settings.xres = 800;
    settings.yres = 600;
    if (!gl_test_window(800, 600, title))
        return false;
    glfwSwapInterval(0);
    gl_test_world_state();
    return true;
}
