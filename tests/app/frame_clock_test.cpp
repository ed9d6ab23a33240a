// frame_clock_test.cpp — tick and step arithmetic of the frame loop.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_limits.h"
#include "app/frame_clock.h"

namespace {

struct ClockCase {
    double start_tick, start_step;  // accumulators before the frame
    double frame;
    bool shows_world;
    int ticks, steps;
    double left_tick, left_step;
};

constexpr double T = SIMULATION_TICK;

const ClockCase kCases[] = {
    // 0.04 s in game: 2 ticks, 2 steps of 1/60, 1/150 s left in both
    {0, 0, 0.04, true, 2, 2, 0.04 - 2 * T, 0.04 - 2 * T},
    // a short frame is one step of its own length and no tick yet
    {0, 0, 0.005, true, 0, 1, 0.005, 0.0},
    // a remainder from an earlier long frame adds a step to a short one
    {0.0, 0.011, 0.005, true, 0, 3, 0.005, 0.001},
    // the server browser: nothing grows
    {0.001, 0.002, 0.5, false, 0, 0, 0.001, 0.002},
    // exactly one tick
    {0, 0, T, true, 1, 1, 0.0, 0.0},
    // a zero-length frame runs nothing
    {0.003, 0.003, 0.0, true, 0, 0, 0.003, 0.003},
    // a frame of 0.5 s (30 ticks) runs the cap and drops the rest; 0.002 s is left of a tick
    {0, 0, 0.5 + 0.002, true, FRAME_TICKS_MAX, FRAME_TICKS_MAX, 0.002, 0.002},
    // exactly the cap's worth runs whole
    {0, 0, FRAME_TICKS_MAX * T, true, FRAME_TICKS_MAX, FRAME_TICKS_MAX, 0.0, 0.0},
    // a backlog of a day (a suspended machine) runs no more than the cap either
    {0, 0, 86400.0 + 0.001, true, FRAME_TICKS_MAX, FRAME_TICKS_MAX, 0.001, 0.001},
};

TEST(FrameClock, TicksStepsAndRemainders) {
    for (const ClockCase& c : kCases) {
        FrameClock clock{c.start_tick, c.start_step};
        FrameSteps s = frame_clock_advance(&clock, c.frame, c.shows_world);
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " world " << c.shows_world);
        EXPECT_EQ(s.ticks, c.ticks);
        EXPECT_EQ(s.steps, c.steps);
        EXPECT_NEAR(clock.tick_accumulator, c.left_tick, 1e-9);
        EXPECT_NEAR(clock.step_accumulator, c.left_step, 1e-9);
        if (c.shows_world && c.frame > 0) {
            EXPECT_LE(s.step, T);
        }
    }
}

TEST(FrameClock, SixtyTicksPerSimulatedSecondAtAnyFrameRateAboveTheCap) {
    // The cap's frame rate, 60 / FRAME_TICKS_MAX, and any faster one keep to real time.
    for (double frame : {1.0 / 30, 1.0 / 60, 1.0 / 144, 1.0 / 240, 1.0 / 15}) {
        FrameClock clock{};
        int ticks = 0;
        int frames = int(std::lround(10.0 / frame));
        for (int i = 0; i < frames; i++)
            ticks += frame_clock_advance(&clock, frame, true).ticks;
        EXPECT_NEAR(ticks, 600, 1) << "frame " << frame;
    }
}

TEST(FrameClock, SlowFramesRunTheCapEachAndNeverCatchUp) {
    // Two frames of a second, then fast frames: the dropped time is not run later.
    FrameClock clock{};
    EXPECT_EQ(frame_clock_advance(&clock, 1.0, true).ticks, FRAME_TICKS_MAX);
    EXPECT_EQ(frame_clock_advance(&clock, 1.0, true).ticks, FRAME_TICKS_MAX);
    int ticks = 0;
    for (int i = 0; i < 60; i++)
        ticks += frame_clock_advance(&clock, T, true).ticks;
    EXPECT_NEAR(ticks, 60, 1) << "one second of fast frames is one second of ticks";
}

}  // namespace
