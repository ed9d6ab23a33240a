// window.h — the window, its OpenGL context, the clock and every input source.
#pragma once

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
void window_terminate();
// Sets the buffer-swap interval from vsync: 0 or 1 as given, larger values are a frame cap.
void window_apply_swap_interval();
