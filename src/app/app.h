// app.h — start-up, the frame loop and shutdown of the client.
#pragma once

// Brings every subsystem up in order; returns the exit status when the process should end
// before the frame loop (--help, a failed connection), or -1 to go on.
int app_startup(int argc, char** argv);
// Runs frames until the window is closed.
// The frame loop until the window closes: 0, or 1 when a connection the command line asked
// for was refused in its first second.
int app_run();
// Frames per second of the last frame, for the HUD.
extern int fps;
