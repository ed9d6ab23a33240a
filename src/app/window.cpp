// window.cpp — GLFW window, context and clock.
#include "app/window.h"

#include <GLFW/glfw3.h>

#include "app/config.h"
#include "core/log.h"

namespace {
GLFWwindow* window_handle = nullptr;
}

void window_init() {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    if (!glfwInit()) {
        log_fatal("GLFW3 init failed");
        fatal_exit();
    }
    window_handle = glfwCreateWindow(settings.xres, settings.yres, "Delvora v0.1.5",
                                     settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (!window_handle) {
        log_fatal("Could not open window");
        glfwTerminate();
        fatal_exit();
    }
    glfwShowWindow(window_handle);
    glfwMakeContextCurrent(window_handle);
}

float window_time() {
    return float(glfwGetTime());
}

bool window_should_close() {
    return glfwWindowShouldClose(window_handle);
}

void window_swap() {
    glfwSwapBuffers(window_handle);
}

void window_poll() {
    glfwPollEvents();
}

void window_gamepad_update() {}

void window_terminate() {
    glfwTerminate();
}

void window_apply_swap_interval() {
    glfwSwapInterval(settings.vsync == 1 ? 1 : 0);
}
