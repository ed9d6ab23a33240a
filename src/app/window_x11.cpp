// window_x11.cpp — watches the X server for the destruction of our window by another client.
#include "app/window_x11.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

#include "core/log.h"

// GLFW's X11 access functions, as glfw3native.h declares them; that header also pulls in
// the XRandR headers, which nothing here needs.
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

namespace {

// A tool or another client may destroy the window without asking (xdotool windowclose does).
// Xlib's default error handler would then end the process with status 1 at the next request
// on it, and Mesa's software rasterizer, which sizes its buffers from the drawable's geometry,
// reads garbage sizes for a destroyed window. So the frame loop has to learn of the
// destruction before GL touches the window again, and end normally.
//
// The destruction notice comes on a second connection of our own: GLFW's event loop drains
// (and ignores) DestroyNotify on its connection, while ours only needs a non-blocking read
// per check. The error handler catches what still slips between a check and a request.
struct X11WatchState {
    Display* watcher;  // our own connection, selecting structure events on the window
    Window window;
    bool lost;
    bool reported;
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
    Display* display = glfwGetX11Display();
    if (!display)
        return;  // not on X11
    x11_watch.window = glfwGetX11Window(window);
    x11_watch.previous = XSetErrorHandler(error_handler);
    x11_watch.watcher = XOpenDisplay(DisplayString(display));
    if (x11_watch.watcher) {
        XSelectInput(x11_watch.watcher, x11_watch.window, StructureNotifyMask);
        XFlush(x11_watch.watcher);
    }
}

bool window_x11_check() {
    if (!x11_watch.lost && x11_watch.watcher) {
        while (XPending(x11_watch.watcher)) {
            XEvent event;
            XNextEvent(x11_watch.watcher, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == x11_watch.window)
                x11_watch.lost = true;
        }
    }
    if (x11_watch.lost && !x11_watch.reported) {
        x11_watch.reported = true;
        log_info("The window was destroyed by another client");
    }
    return x11_watch.lost;
}

bool window_x11_lost() {
    return x11_watch.lost;
}
