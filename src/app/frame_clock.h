// frame_clock.h — the frame's simulation budget: fixed 1/60 s ticks and variable steps.
#pragma once

constexpr double SIMULATION_TICK = 0.016666666666666666;

struct FrameClock {
    double tick_accumulator;
    double step_accumulator;
};

struct FrameSteps {
    int ticks;    // fixed ticks of SIMULATION_TICK to run
    int steps;    // variable steps of length `step` to run
    double step;  // min(frame_time, SIMULATION_TICK)
};

// Adds the frame's time to both accumulators and takes out what this frame runs;
// the remainders stay for the next frame. Nothing accumulates while the world is hidden.
// At most FRAME_TICKS_MAX ticks and as many steps run (app/app_limits.h): a longer frame's
// whole ticks and steps past them are dropped, so a slow frame never makes the next slower.
FrameSteps frame_clock_advance(FrameClock* clock, double frame_time, bool shows_world);
