// frame_clock.cpp — accumulator arithmetic of the frame loop, kept apart so it is testable.
#include "app/frame_clock.h"

FrameSteps frame_clock_advance(FrameClock* clock, double frame_time, bool shows_world) {
    FrameSteps out{0, 0, 0.0};
    if (!shows_world)
        return out;
    clock->tick_accumulator += frame_time;
    clock->step_accumulator += frame_time;
    // Subtracting one tick at a time keeps the remainders identical to a loop that
    // simulates between subtractions.
    while (clock->tick_accumulator >= SIMULATION_TICK) {
        clock->tick_accumulator -= SIMULATION_TICK;
        out.ticks++;
    }
    out.step = frame_time < SIMULATION_TICK ? frame_time : SIMULATION_TICK;
    if (out.step > 0 && clock->step_accumulator >= out.step) {
        do {
            clock->step_accumulator -= out.step;
            out.steps++;
        } while (clock->step_accumulator >= out.step);
    }
    return out;
}
