// tracer_test.cpp — tracers: where they start and what their scan hit, the flight to the target with one impact, the silent end of a miss, the bound.
#include "game/tracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "common/sound_listen.h"
#include "test_world.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

class TracerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_world::reset();  // no tracers left by an earlier test
        // A wall of client cells x = 120, heights 0..19, z 90..109, across the shots along +x.
        test_world::fill(120, 121, 0, 20, 90, 110);
    }
    static Tracer& at(int i) { return *static_cast<Tracer*>(entitylist_get(&tracers, i)); }
    static int count() { return entitylist_count(&tracers); }
};

// Origin (100, 10.5, 100.5), flying along +x at 8: the tracer starts 2 ahead at x = 102, its
// scan meets the wall's face at x = 120, 18 blocks on; at 256 blocks a second it is there
// after 5 steps of 1/60 s (21.3 blocks), and a shot away from the wall meets nothing.
TEST_F(TracerTest, StartsAheadOfTheOriginWithTheScanOfItsFlight) {
    struct Case {
        const char* name;
        float velocity[3];
        int want_type;
        float want_distance;
    };
    const Case cases[] = {
        {"at the wall", {8.0f, 0.0f, 0.0f}, HIT_BLOCK, 18.0f},
        {"at the wall, faster with the shooter's run", {10.0f, 0.0f, 0.0f}, HIT_BLOCK, 17.5f},
        {"away from the wall", {-8.0f, 0.0f, 0.0f}, HIT_NOTHING, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracers_clear();
        const float origin[3] = {100.0f, 10.5f, 100.5f};
        ASSERT_TRUE(tracer_add_at(2, origin, c.velocity, 7.0f));
        ASSERT_EQ(count(), 1);
        const Tracer& t = at(0);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(t.start[i], origin[i] + 0.25f * c.velocity[i]) << i;
            EXPECT_FLOAT_EQ(t.pos[i], t.start[i]) << i;
            EXPECT_FLOAT_EQ(t.velocity[i], c.velocity[i]) << i;
        }
        EXPECT_EQ(t.weapon, 2);
        EXPECT_EQ(t.created_time, 7.0f);
        EXPECT_EQ(t.hit.type, c.want_type);
        if (c.want_type == HIT_BLOCK) {
            EXPECT_NEAR(t.hit.distance, c.want_distance, 1e-3f);
            EXPECT_EQ(t.hit.block[0], 120);
        }
    }
}

// Step by step: a tracer flies until it has passed its hit's distance (then an impact), or
// until it is 0.5 s old (then silently without a hit, with an impact when it had one).
TEST_F(TracerTest, StepsUntilItReachesItsTargetOrItsTimeRunsOut) {
    struct Case {
        const char* name;
        float speed;  // along +x from (100, 10.5, 100.5)
        int want_steps;  // steps flying before the one that ends it
        TracerStepResult want_end;
    };
    const Case cases[] = {
        // 18 blocks at 256 a second: 4 steps take it to 17.07, the 5th to 21.3, the 6th ends it.
        {"reaches the wall", 8.0f, 5, TRACER_IMPACT},
        // Away from the wall: 0.5 s is 30 steps; the 31st is past it.
        {"misses", -8.0f, 30, TRACER_GONE},
        // Too slow for 18 blocks in 0.5 s (0.25 * 32 = 8 a second): it ends with an impact.
        {"too slow to arrive", 0.25f, 30, TRACER_IMPACT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracers_clear();
        const float origin[3] = {100.0f, 10.5f, 100.5f};
        const float velocity[3] = {c.speed, 0.0f, 0.0f};
        ASSERT_TRUE(tracer_add_at(0, origin, velocity, 0.0f));
        Tracer t = at(0);
        int flying = 0;
        TracerStepResult r;
        // The n-th step at (n - 0.5) steps after the creation, clear of the 0.5 s boundary.
        while ((r = tracer_step(&t, kStep, (float(flying) + 0.5f) * kStep)) == TRACER_FLYING && flying < 100)
            flying++;
        EXPECT_EQ(flying, c.want_steps);
        EXPECT_EQ(r, c.want_end);
        EXPECT_NEAR(t.pos[0], t.start[0] + c.speed * 32.0f * kStep * float(flying), 1e-3f) << "the flight so far";
    }
}

// The list's step in the frame loop: a tracer that reaches the wall plays the impact sound
// once, where it got to, and is gone; a miss disappears without a sound after 0.5 s.
TEST_F(TracerTest, TheListPlaysOneImpactAtTheTargetAndDropsAMissSilently) {
    const std::string failures = sound_listen::in_child([](FILE* out) {
        const float origin[3] = {100.0f, 10.5f, 100.5f};
        const float at_wall[3] = {8.0f, 0.0f, 0.0f}, away[3] = {-8.0f, 0.0f, 0.0f};
        tracer_add_at(0, origin, at_wall, 0.0f);
        tracer_add_at(1, origin, away, 0.0f);
        int impacts = 0, heard = 0;
        float heard_x = 0.0f;
        bool impact_sound = true;
        for (int step = 1; step <= 40; step++) {
            const sound_listen::Heard h =
                sound_listen::listen([&] { impacts += tracers_step_at(kStep, (float(step) - 0.5f) * kStep); });
            heard += h.count;
            if (h.count > 0) {
                heard_x = h.pos[0];
                impact_sound = impact_sound && sound_listen::heard_is(h, SOUND_IMPACT) && !h.local;
            }
            if (step == 6 && entitylist_count(&tracers) != 1)
                std::fprintf(out, "the one at the wall is gone at its target, the miss flies on\n");
        }
        if (impacts != 1 || heard != 1)
            std::fprintf(out, "%d impacts and %d sounds, want one\n", impacts, heard);
        if (!impact_sound)
            std::fprintf(out, "another sound than the impact\n");
        // Five steps of 1/60 s at 256 a second from x = 102.
        if (std::fabs(heard_x - (102.0f + 5.0f * 256.0f / 60.0f)) > 1e-2f)
            std::fprintf(out, "impact at x = %f\n", double(heard_x));
        if (entitylist_count(&tracers) != 0)
            std::fprintf(out, "the miss is still there after 0.5 s\n");
    });
    EXPECT_EQ(failures, "");
}

TEST_F(TracerTest, RefusesBadValuesAndStopsAtTheBound) {
    const float origin[3] = {100.0f, 10.5f, 100.5f};
    const float bad[][3] = {{NAN, 0.0f, 0.0f}, {0.0f, INFINITY, 0.0f}, {0.0f, 0.0f, 0.0f}, {1e6f, 0.0f, 0.0f}};
    for (const auto& v : bad)
        EXPECT_FALSE(tracer_add_at(0, origin, v, 0.0f)) << v[0] << " " << v[1];
    const float nan_origin[3] = {NAN, 10.0f, 10.0f};
    const float velocity[3] = {-8.0f, 0.0f, 0.0f};
    EXPECT_FALSE(tracer_add_at(0, nan_origin, velocity, 0.0f));
    EXPECT_EQ(count(), 0);

    for (int i = 0; i < TRACERS_MAX + 10; i++)
        tracer_add_at(0, origin, velocity, 0.0f);
    EXPECT_EQ(count(), TRACERS_MAX);
    // A new map empties the list, and it takes tracers again.
    game_reset_map();
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(tracer_add_at(0, origin, velocity, 0.0f));
}

}  // namespace
