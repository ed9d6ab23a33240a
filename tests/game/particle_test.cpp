// particle_test.cpp — spawning, shrinking away, gravity, bounces and damping, the debris of broken clusters.
#include "game/particle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "test_world.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

// Run first in each test here, because the pool is shared by the whole process. The static flag
// limits particles_init to one call, while the world and the pool's contents are cleared every
// time.
void reset() {
    static bool made = false;
    if (!made) {
        particles_init();
        made = true;
    }
    test_world::reset();
    particles_clear();
}

// Takes no lock of its own. The pointer leads into the pool's storage, so the tests fetch it again
// after a step instead of holding on to it.
Particle* at(int i) {
    return static_cast<Particle*>(entitylist_get(&particles, i));
}

TEST(SpawnParticles, EightCubesAtTheSpeedWithSizesInRange) {
    reset();
    const float pos[3] = {100.0f, 20.0f, 50.0f};
    spawn_particles_at(0xAA0000FFu, pos, 3.5f, 0.4f, 7.0f);
    ASSERT_EQ(particles.count, 8);
    for (int i = 0; i < 8; i++) {
        Particle* p = at(i);
        // Only the length of the velocity is checked, as each cube may fly in a different
        // direction.
        float speed = std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                                p->velocity[2] * p->velocity[2]);
        EXPECT_NEAR(speed, 3.5f, 1e-4f);
        EXPECT_GE(p->size, 0.1f);
        EXPECT_LE(p->size, 0.4f);
        EXPECT_EQ(p->kind, PARTICLE_CUBE);
        EXPECT_EQ(p->color, 0x0000FFu) << "colour in the low three bytes";
        EXPECT_EQ(p->created_time, 7.0f);
        EXPECT_EQ(p->pos[1], 20.0f);
    }
}

TEST(ParticlesStep, ShrinkAwayOverTwoSeconds) {
    struct Case {
        const char* name;
        float size, age;
        bool stays;
    };
    // (1 - age / 2) × size < 0.01 removes: 0.4 goes at 1.95 s, 0.1 (a casing) at 1.8 s.
    const Case cases[] = {
        {"blood before 1.95 s", 0.4f, 1.94f, true}, {"blood after 1.95 s", 0.4f, 1.96f, false},
        {"casing before 1.8 s", 0.1f, 1.79f, true}, {"casing after 1.8 s", 0.1f, 1.81f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        Particle p = test_world::cube_particle(100.5f, 30.5f, 100.5f, c.size, 10.0f);
        particle_add(&p);
        // Every particle is created at 10 s, so the step time sets its age. For size 0.4, age 1.94
        // leaves 0.03 × 0.4 = 0.012 and it stays; age 1.96 leaves 0.008 and it goes.
        particles_step_at(kStep, 10.0f + c.age);
        EXPECT_EQ(particles.count, c.stays ? 1 : 0);
    }
}

TEST(ParticlesStep, FallsThroughAirWithAirDamping) {
    reset();
    Particle p = test_world::cube_particle(100.5f, 30.5f, 100.5f, 0.2f, 10.0f);
    p.velocity[0] = 1.0f;
    particle_add(&p);
    particles_step_at(kStep, 10.1f);
    Particle* q = at(0);
    // The damping factor for one step in air, about 0.985 at 1/60 s. Gravity comes first, then the
    // move, then damping: vy becomes -0.533, the height drops by 0.0089, and the stored vy ends
    // near -0.525.
    float a = 1.0f - 0.916185f * kStep + 0.413432f * kStep * kStep;
    float vy = -32.0f * kStep;
    EXPECT_NEAR(q->velocity[0], a, 1e-6f);
    EXPECT_NEAR(q->velocity[1], vy * a, 1e-6f);
    EXPECT_NEAR(q->pos[0], 100.5f + kStep, 1e-5f) << "moved by the speed before damping";
    EXPECT_NEAR(q->pos[1], 30.5f + vy * kStep, 1e-5f);
}

TEST(ParticlesStep, BouncesOffAWallAndStaysOnTheFloor) {
    reset();
    test_world::fill(90, 110, 1, 2, 90, 110);  // floor, top face at y = 2
    test_world::fill(102, 103, 2, 6, 90, 110);  // wall east of the particle
    // Starts 0.05 short of the wall face at x = 102. At speed 6 one step covers 0.1, so the move
    // would end inside the wall at 102.05.
    Particle p = test_world::cube_particle(101.95f, 2.3f, 100.5f, 0.2f, 10.0f);
    p.velocity[0] = 6.0f;
    particle_add(&p);
    particles_step_at(kStep, 10.0f);
    Particle* q = at(0);
    EXPECT_FLOAT_EQ(q->pos[0], 101.95f) << "the move into the wall is dropped";
    EXPECT_LT(q->velocity[0], 0.0f) << "sent back";
    // The step that bounces is damped by a different curve from the one in free air, about 0.962
    // here. With 0.6 of the speed kept by the bounce, 6 turns into roughly -3.46.
    float g = 0.999991f - 2.30093f * kStep + 2.55114f * kStep * kStep;
    EXPECT_NEAR(q->velocity[0], -0.6f * 6.0f * g, 1e-5f);

    float now = 10.0f;
    // A hundred steps last about 1.67 s, less than the 1.9 s after which a cube of size 0.2
    // shrinks away, so index 0 stays valid throughout.
    for (int i = 0; i < 100; i++) {
        particles_step_at(kStep, now += kStep);
        q = at(0);
        ASSERT_GE(q->pos[1], 2.0f) << "never sinks into the floor, step " << i;
        ASSERT_LT(q->pos[1], 2.3f) << "bounces lose height, step " << i;
        ASSERT_LT(q->pos[0], 102.0f) << "never passes the wall, step " << i;
    }
    EXPECT_LT(std::fabs(q->velocity[1]), 1.0f);
}

// A particle high in the air whose colour is its number, so the pool's contents can be named.
Particle numbered(uint32_t number, float now) {
    // Size 0.4 keeps it alive until 1.95 s after its creation time, so tests choose through that
    // time whether a step removes it.
    Particle p = test_world::cube_particle(100.5f, 50.5f, 100.5f, 0.4f, now);
    p.color = number;
    return p;
}

std::set<uint32_t> numbers_in_pool() {
    // Held for the whole walk, so that an add on another thread cannot change the count or the
    // storage midway.
    std::lock_guard guard(particles.lock);
    std::set<uint32_t> out;
    for (int i = 0; i < particles.count; i++)
        out.insert(at(i)->color);
    return out;
}

// The numbers first .. last - 1.
std::set<uint32_t> numbers(uint32_t first, uint32_t last) {
    std::set<uint32_t> out;
    for (uint32_t n = first; n < last; n++)
        out.insert(n);
    return out;
}

TEST(ParticlePool, AFullPoolReplacesItsOldestFirst) {
    reset();
    for (uint32_t n = 0; n < PARTICLE_LIMIT + 10; n++) {
        Particle p = numbered(n, 10.0f);
        particle_add(&p);
    }
    EXPECT_EQ(particles.count, PARTICLE_LIMIT);
    EXPECT_LE(particles.capacity, PARTICLE_LIMIT) << "the storage stops growing at the bound";
    EXPECT_EQ(numbers_in_pool(), numbers(10, PARTICLE_LIMIT + 10)) << "the first ten made room";
    EXPECT_EQ(particles_peak(), PARTICLE_LIMIT) << "the peak the client reports at exit is the bound";

    // A step between the adds keeps the order they came in: the next to go are 10 .. 14.
    particles_step_at(kStep, 10.0f);
    // The step ran at the creation time, so nothing aged out and the pool is still full. Each of
    // these five adds must therefore replace a particle.
    for (uint32_t n = PARTICLE_LIMIT + 10; n < PARTICLE_LIMIT + 15; n++) {
        Particle p = numbered(n, 10.0f);
        particle_add(&p);
    }
    EXPECT_EQ(numbers_in_pool(), numbers(15, PARTICLE_LIMIT + 15));
}

TEST(ParticlePool, ParticlesThatShrankAwayMakeRoomBeforeAnyIsReplaced) {
    reset();
    // Half the pool made at 0 s, half at 1.5 s; at 2.1 s the first half is gone.
    const uint32_t half = PARTICLE_LIMIT / 2;
    for (uint32_t n = 0; n < PARTICLE_LIMIT; n++) {
        Particle p = numbered(n, n < half ? 0.0f : 1.5f);
        particle_add(&p);
    }
    // The first half is now 2.1 s old and has shrunk to nothing; the second, 0.6 s old, still has
    // 0.7 of its size.
    particles_step_at(kStep, 2.1f);
    EXPECT_EQ(numbers_in_pool(), numbers(half, PARTICLE_LIMIT));
    for (uint32_t n = PARTICLE_LIMIT; n < PARTICLE_LIMIT + half; n++) {
        Particle p = numbered(n, 2.1f);
        particle_add(&p);
    }
    EXPECT_EQ(particles.count, PARTICLE_LIMIT);
    EXPECT_EQ(numbers_in_pool(), numbers(half, PARTICLE_LIMIT + half)) << "nothing alive was replaced";
}

TEST(ParticlePool, ClearingAFullPoolStartsItAfresh) {
    reset();
    // Going three past the limit makes replacement begin before the clear, so a leftover
    // replacement position would show up in the five adds that follow.
    for (uint32_t n = 0; n < PARTICLE_LIMIT + 3; n++) {
        Particle p = numbered(n, 10.0f);
        particle_add(&p);
    }
    particles_clear();
    for (uint32_t n = 0; n < 5; n++) {
        Particle p = numbered(n, 10.0f);
        particle_add(&p);
    }
    EXPECT_EQ(numbers_in_pool(), numbers(0, 5));
}

// Handlers and the cluster update add while the frame steps: the pool stays whole and bounded.
TEST(ParticlePool, AddsFromAnotherThreadDuringSteps) {
    reset();
    // Three times the limit, so the adder goes on replacing particles long after the pool has
    // filled.
    constexpr uint32_t kAdds = 3 * PARTICLE_LIMIT;
    std::thread adder([] {
        for (uint32_t n = 0; n < kAdds; n++) {
            Particle p = numbered(n, 10.0f);
            particle_add(&p);
        }
    });
    float now = 10.0f;
    // The clock advances only 0.2 s in total, so no particle grows old enough to vanish and the
    // final count must equal the limit.
    for (int i = 0; i < 200; i++)
        particles_step_at(kStep, now += 0.001f);
    // Once the adder has finished, nothing else writes to the pool and its count can be read
    // without the lock.
    adder.join();
    EXPECT_EQ(particles.count, PARTICLE_LIMIT);
    const std::set<uint32_t> in_pool = numbers_in_pool();
    // Every number is added just once, so a set smaller than the pool would mean a particle
    // appears twice.
    EXPECT_EQ(in_pool.size(), size_t(PARTICLE_LIMIT)) << "no slot written twice";
    EXPECT_EQ(*in_pool.rbegin(), kAdds - 1) << "the newest is kept";
}

}  // namespace
