// window_x11.h — notices when the X server loses our window under us (another client destroyed it).
#pragma once

struct GLFWwindow;

// Installs the X error handler that watches the window; call once the window exists.
void window_x11_watch(GLFWwindow* window);
// Asks the X server whether the window still exists; true once it is gone (also when an
// earlier request already failed on it). GL must not draw into a window that is gone.
bool window_x11_check();
// Whether the window was found gone, without asking the server again.
bool window_x11_lost();
