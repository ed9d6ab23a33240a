// frame_clock.cpp — accumulator arithmetic of the frame loop, kept apart so it is testable.
#include "app/frame_clock.h"

#include <cmath>

#include "app/app_limits.h"

namespace {

// Whole periods past the frame's cap leave the accumulator (the fraction of one stays), so the
// loop below runs at most the cap's count of times however long the frame was.
void drop_past_cap(double* accumulator, double period) {
    if (*accumulator >= (FRAME_TICKS_MAX + 1) * period)
        *accumulator = std::fmod(*accumulator, period) + FRAME_TICKS_MAX * period;
}

}  // namespace

FrameSteps frame_clock_advance(FrameClock* clock, double frame_time, bool shows_world) {
    FrameSteps out{0, 0, 0.0};
    if (!shows_world)
        return out;
    clock->tick_accumulator += frame_time;
    clock->step_accumulator += frame_time;
    // A frame catches up on at most FRAME_TICKS_MAX missed ticks and drops the rest: catching up
    // on all of them made a slow frame slower still, until the client stood still under load.
    drop_past_cap(&clock->tick_accumulator, SIMULATION_TICK);
    // Subtracting one tick at a time keeps the remainders identical to a loop that
    // simulates between subtractions.
    while (clock->tick_accumulator >= SIMULATION_TICK && out.ticks < FRAME_TICKS_MAX) {
        clock->tick_accumulator -= SIMULATION_TICK;
        out.ticks++;
    }
    out.step = frame_time < SIMULATION_TICK ? frame_time : SIMULATION_TICK;
    if (out.step > 0 && clock->step_accumulator >= out.step) {
        drop_past_cap(&clock->step_accumulator, out.step);
        do {
            clock->step_accumulator -= out.step;
            out.steps++;
        } while (clock->step_accumulator >= out.step && out.steps < FRAME_TICKS_MAX);
    }
    return out;
}
