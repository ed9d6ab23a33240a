// app_limits.h — the bounds of the frame loop's work, in one place.
#pragma once

// Fixed ticks, and likewise variable steps, that one frame runs at most; the simulated time past
// them is dropped. Six keep the simulation in real time down to 10 frames per second; a slower
// frame then runs no more than these, instead of catching up on every tick it missed (which made
// the next frame slower still, until the client stood still under load).
constexpr int FRAME_TICKS_MAX = 6;
