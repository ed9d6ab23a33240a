// window_x11.cpp — an X error handler that turns "our window was destroyed" into a close.
#include "app/window_x11.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's X11 access functions, as glfw3native.h declares them; that header also pulls in
// the XRandR headers, which nothing here needs.
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

#include "core/log.h"

namespace {

// Xlib's default handler ends the process with status 1 on the first failed request. A tool
// or another client may destroy the window without asking (xdotool windowclose does); every
// later drawable request then fails, and we want the frame loop to end normally instead.
struct X11WatchState {
    Display* display;
    Window window;
    bool lost;
    int (*previous)(Display*, XErrorEvent*);
};
X11WatchState x11_watch;

int error_handler(Display* display, XErrorEvent* error) {
    bool ours = x11_watch.window != 0 && error->resourceid == x11_watch.window &&
                (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (ours)
        x11_watch.lost = true;
    if (x11_watch.lost)
        return 0;  // the requests that still name the window fail as well, and do no harm
    return x11_watch.previous ? x11_watch.previous(display, error) : 0;
}

}  // namespace

void window_x11_watch(GLFWwindow* window) {
    if (!glfwGetX11Display())
        return;  // not on X11
    x11_watch.display = glfwGetX11Display();
    x11_watch.window = glfwGetX11Window(window);
    x11_watch.previous = XSetErrorHandler(error_handler);
}

bool window_x11_check() {
    // Asked before the frame draws and before it swaps: Mesa's software rasterizer sizes its
    // buffers from the drawable's geometry, and reading the geometry of a destroyed window
    // gives it garbage sizes, so GL must not touch the window once it is gone. One round trip.
    if (!x11_watch.lost && x11_watch.display) {
        Window root;
        int x, y;
        unsigned width, height, border, depth;
        if (!XGetGeometry(x11_watch.display, x11_watch.window, &root, &x, &y, &width, &height, &border, &depth))
            x11_watch.lost = true;
    }
    if (x11_watch.lost && x11_watch.window != 0) {
        log_info("The window was destroyed by another client");
        x11_watch.window = 0;  // logged once; `lost` stays set
    }
    return x11_watch.lost;
}

bool window_x11_lost() {
    return x11_watch.lost;
}
