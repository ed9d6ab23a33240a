// gl_test_window.h — for the GL tests: a hidden window with the client's GL state, and frames read back.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/tesselator.h"

// A hidden width × height window with its context current and the extensions loaded; null when
// the window system, the window or the extensions fail.
inline GLFWwindow* gl_test_window(int width, int height, const char* title) {
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!window)
        return nullptr;
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK)
        return nullptr;
    glViewport(0, 0, width, height);
    return window;
}

// The GL state the client sets up at start, and its choice of buffer objects or display lists.
inline void gl_test_world_state() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    gl_detect_buffers();
}

// The colour buffer as RGB rows from the top; also written to the build folder as save_as.
inline std::vector<uint8_t> gl_test_read_rgb(int width, int height, const char* save_as = nullptr) {
    glFinish();
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    std::vector<uint8_t> rows(rgb.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = size_t(width) * 3;
    for (int y = 0; y < height; y++)
        std::copy_n(&rows[size_t(height - 1 - y) * stride], stride, &rgb[size_t(y) * stride]);
    if (save_as) {
        std::string path = std::string(DELVORA_BUILD_DIR) + "/" + save_as;
        lodepng_encode24_file(path.c_str(), rgb.data(), unsigned(width), unsigned(height));
    }
    return rgb;
}
