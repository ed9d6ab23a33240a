// window_x11.h — notices when the X server loses our window under us (another client destroyed it).
#pragma once

struct GLFWwindow;

// Installs the X error handler that watches the window; call once the window exists.
void window_x11_watch(GLFWwindow* window);
// True once an X request failed because the window is gone; the frame loop then ends.
bool window_x11_lost();
