// window.h — the window, its OpenGL context, the clock and every input source.
#pragma once

enum WindowMouseMode : int {
    WINDOW_MOUSE_NORMAL = 0,    // a visible pointer
    WINDOW_MOUSE_DISABLED = 1,  // hidden and captured for mouse look
};

// Creates the window from the settings (fatal when the window system or the window fails).
void window_init();
// Seconds since the window system started; every timer of the client compares these.
float window_time();
bool window_should_close();
void window_swap();
// Polls events; the callbacks run inside and forward input to the active screen.
void window_poll();
// Reads the gamepad, when one is connected, and turns its state into events.
void window_gamepad_update();
struct GamepadState;
// One frame of gamepad state against the previous one: binding events, the left stick's
// movement states, the right stick's pointer, A and B as mouse buttons.
void window_gamepad_apply(const GamepadState& now);
void window_terminate();
// Sets the buffer-swap interval from vsync: 0 or 1 as given, larger values are a frame cap.
void window_apply_swap_interval();

void window_title(const char* title);
WindowMouseMode window_mousemode_get();
void window_mousemode_set(WindowMouseMode mode);
// The cursor position in window pixels.
void window_cursor(double* x, double* y);
// Whether a program mouse button (0 left, 1 middle, 2 right) is held, by the last press or
// release that reached the window, the gamepad's stand-ins included.
bool window_mouse_button(int button);
void window_resize(int width, int height);
// On: the primary monitor at (0, 0) with size xres × yres; off: an xres × yres window centred
// on the primary monitor. Sets `fullscreen`; the resize callback then updates xres and yres.
void window_set_fullscreen(bool on);
// The clipboard text, or none; valid until the next clipboard call.
const char* window_clipboard();
// The platform scancode of a window key code (the controls menu names keys with it).
int window_key_scancode(int key);

// One binding event (id, program action, ctrl): the UI keys, the key state table, and the
// global presses (fullscreen, screenshot, map export). The keyboard and the gamepad call it.
void keys(int id, int action, int ctrl);
