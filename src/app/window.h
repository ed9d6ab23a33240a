// window.h — the window, its OpenGL context, the clock and every input source.
#pragma once

enum WindowMouseMode : int {
    WINDOW_MOUSE_NORMAL = 0,    // a visible pointer
    WINDOW_MOUSE_DISABLED = 1,  // hidden and captured for mouse look
};

// Creates the window from the settings (fatal when the window system or the window fails).
void window_init();
// Seconds since the window system started: the frame clock, read by the app once a frame.
float window_time();
bool window_should_close();
void window_swap();
// Polls the window system; its callbacks only record the events.
void window_poll();
// The frame's input phase: hands the recorded events, in order, to the key state table and
// the active screen (its on_key, on_mouse_location, on_mouse_click, on_scroll and UI context).
void window_dispatch_input();
// The cursor's movement (window pixels) since the last call; the first position after
// window_forget_cursor only sets the reference.
void window_take_look(double* dx, double* dy);
// The next cursor position only sets the reference (a cursor-mode change makes the pointer jump).
void window_forget_cursor();
// Reads the gamepad, when one is connected, and hands its state on as events at once.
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
// Captures the pointer when asked and the window has the focus; frees it otherwise (a window
// that loses the focus lets the pointer go).
void window_apply_cursor(bool captured);
// The cursor position in window pixels.
void window_cursor(double* x, double* y);
// Whether the frame sees a program mouse button (0 left, 1 middle, 2 right) held: down by the
// last press or release that reached the window, the gamepad's stand-ins included, or pressed
// since the frame before. Once a frame: the take forgets the press.
bool window_take_mouse_button(int button);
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
