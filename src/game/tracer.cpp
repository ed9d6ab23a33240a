// tracer.cpp — the tracer list: a shot's streak created with its hitscan, stepped until it lands.
#include "game/tracer.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "audio/sound.h"
#include "core/log.h"

EntityList tracers;

namespace {

constexpr int kInitialCapacity = 64;
// The tracer starts this many velocities ahead of the origin (clear of the shooter's body).
constexpr float kStartAhead = 0.25f;
// Velocity units are 32 blocks per second.
constexpr float kSpeedUnit = 32.0f;
// Origins and speeds a server could mean; beyond them a value is bad data.
constexpr float kPositionLimit = 65536.0f;
constexpr float kVelocityLimit = 1024.0f;

struct TracerState {
    std::vector<float> impacts;  // x, y, z of each impact of the step; main-thread scratch
};
TracerState state;

bool within(const float v[3], float limit) {
    for (int i = 0; i < 3; i++)
        if (!(std::fabs(v[i]) <= limit))  // NaN fails too
            return false;
    return true;
}

// Creates the list under its own lock the first time anything is added.
void ensure_list() {
    std::lock_guard guard(tracers.lock);
    if (!tracers.data)
        entitylist_create(&tracers, int(sizeof(Tracer)), kInitialCapacity);
}

float distance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool tracer_add_at(int weapon, const float origin[3], const float velocity[3], float now) {
    if (!within(origin, kPositionLimit) || !within(velocity, kVelocityLimit)) {
        log_debug("tracer with impossible values dropped");
        return false;
    }
    const float length = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    if (!(length > 0.0f))
        return false;
    if (entitylist_count(&tracers) >= TRACERS_MAX) {
        log_debug("tracer list full, tracer dropped");
        return false;
    }
    Tracer t{};
    t.weapon = weapon;
    t.created_time = now;
    float dir[3];
    for (int i = 0; i < 3; i++) {
        t.start[i] = t.pos[i] = origin[i] + kStartAhead * velocity[i];
        t.velocity[i] = velocity[i];
        dir[i] = velocity[i] / length;
    }
    // Outside the list's lock: the scan takes the map lock and reads the players.
    hitscan(-1, t.start, dir, TRACE_LENGTH, now, &t.hit);
    ensure_list();
    entitylist_add(&tracers, &t);
    return true;
}

TracerStepResult tracer_step(Tracer* t, float dt, float now) {
    const bool has_hit = t->hit.type != HIT_NOTHING;
    if (has_hit && distance(t->pos, t->start) > t->hit.distance)
        return TRACER_IMPACT;
    if (now - t->created_time > TRACER_LIFETIME)
        return has_hit ? TRACER_IMPACT : TRACER_GONE;
    for (int i = 0; i < 3; i++)
        t->pos[i] += t->velocity[i] * kSpeedUnit * dt;
    return TRACER_FLYING;
}

int tracers_step_at(float dt, float now) {
    state.impacts.clear();
    entitylist_walk(&tracers, [&](void* element) {
        Tracer* t = static_cast<Tracer*>(element);
        TracerStepResult r = tracer_step(t, dt, now);
        if (r == TRACER_IMPACT)
            state.impacts.insert(state.impacts.end(), t->pos, t->pos + 3);
        return r != TRACER_FLYING;
    });
    // The sounds wait until the list is unlocked: no thread holds two of these locks at once.
    const int count = int(state.impacts.size() / 3);
    for (int i = 0; i < count; i++)
        sound_play_at(SOUND_IMPACT, state.impacts[3 * i], state.impacts[3 * i + 1], state.impacts[3 * i + 2]);
    return count;
}

void tracers_clear() {
    std::lock_guard guard(tracers.lock);
    tracers.count = 0;
}
