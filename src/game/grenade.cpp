// grenade.cpp — grenade flight (worked out in the map frame), bounces off cells, the explosion.
#include "game/grenade.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/sound.h"
#include "core/log.h"
#include "game/particle.h"
#include "world/coords.h"
#include "world/map.h"

EntityList grenades;

namespace {

constexpr float kTick = 1.0f / 60.0f;
// Positions and speeds a server could mean; beyond them a value is bad data (and would
// overflow the cell arithmetic).
constexpr float kPositionLimit = 65536.0f;
constexpr float kVelocityLimit = 1024.0f;
constexpr float kFuseLimit = 3600.0f;

bool within(const float v[3], float limit) {
    for (int i = 0; i < 3; i++)
        if (!(std::fabs(v[i]) <= limit))  // NaN fails too
            return false;
    return true;
}

// A cell index; flights keep positions far inside int range, the clamp only guards the cast.
int cell_of(float v) {
    float f = std::floor(v);
    if (!(f > -1e9f))
        return -1000000000;
    if (f > 1e9f)
        return 1000000000;
    return int(f);
}

constexpr int kSmokeParticles = 64;
constexpr uint32_t kSmokeGrey = 80 | 80 << 8 | 80 << 16;

float random_unit() {
    return float(std::rand() % 32768) / 32767.0f;
}

// Sound and 64 cubes of smoke, or of spray in the colour of the sea floor below the water.
void explode(const Grenade* g, float now) {
    bool water = g->pos[1] < 1.0f;
    sound_play_at(water ? SOUND_WATEREXPLODE : SOUND_EXPLODE, g->pos[0], g->pos[1], g->pos[2]);
    uint32_t color = water ? map_get_color(cell_of(g->pos[0]), 0, cell_of(g->pos[2])) : kSmokeGrey;
    for (int i = 0; i < kSmokeParticles; i++) {
        float d[3];
        for (float& c : d)
            c = random_unit() * 2.0f - 1.0f;
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length < 1e-6f) {
            d[0] = d[2] = 0.0f;
            d[1] = length = 1.0f;
        }
        Particle p{};
        p.pos[0] = g->pos[0];
        p.pos[1] = g->pos[1] + 1.5f;
        p.pos[2] = g->pos[2];
        p.velocity[0] = 20.0f * d[0] / length;
        p.velocity[1] = 30.0f * d[1] / length;
        p.velocity[2] = 20.0f * d[2] / length;
        p.kind = PARTICLE_CUBE;
        p.size = 0.1f + random_unit() * 0.4f;
        p.created_time = now;
        p.color = color;
        particle_add(&p);
    }
}

}  // namespace

void grenade_init() {
    entitylist_create(&grenades, int(sizeof(Grenade)), 32);
}

bool grenade_add_at(uint8_t team, float fuse, const float pos[3], const float velocity[3], float now) {
    if (!(std::fabs(fuse) <= kFuseLimit) || !within(pos, kPositionLimit) || !within(velocity, kVelocityLimit)) {
        log_debug("grenade with impossible values dropped");
        return false;
    }
    if (entitylist_count(&grenades) >= GRENADES_MAX) {
        log_debug("grenade list full, grenade dropped");
        return false;
    }
    Grenade g{};
    g.team = team;
    g.fuse = fuse;
    g.created_time = now;
    for (int i = 0; i < 3; i++) {
        g.pos[i] = pos[i];
        g.velocity[i] = velocity[i];
    }
    entitylist_add(&grenades, &g);
    return true;
}

bool grenade_clip(int x, int y, int z) {
    if (x < 0)
        x += 512;
    else if (x > 511)
        x -= 512;
    if (y < 0)
        y += 512;
    else if (y > 511)
        y -= 512;
    if (z < 0)
        return false;
    if (z == 63)
        z = 62;
    if (z > 62)
        return true;
    // the map query takes a game cell and wraps what a single wrap left outside
    return map_is_solid(x, coords_height_of_depth(z), y);
}

namespace {

// What one step asks to be heard and seen, played once the grenade list is unlocked again
// (no thread holds the grenade lock and the particle or sound lock at once).
struct GrenadeEffect {
    enum Kind : uint8_t { EXPLOSION, BOUNCE } kind;
    Grenade grenade;  // for a bounce, where it bounced from
};

// The motion of one step; an explosion or a noisy bounce is written to *effect.
bool step_motion(Grenade* g, float dt, float now, GrenadeEffect* effect, bool* has_effect) {
    *has_effect = false;
    if (now - g->created_time > g->fuse) {
        *effect = {GrenadeEffect::EXPLOSION, *g};
        *has_effect = true;
        return true;
    }
    float old_pos[3], pos[3], vel[3];
    coords_position_to_map(g->pos, old_pos);
    coords_direction_to_map(g->velocity, vel);

    vel[2] += dt;
    for (int i = 0; i < 3; i++)
        pos[i] = old_pos[i] + vel[i] * dt * 32.0f;

    int lx = cell_of(pos[0]), ly = cell_of(pos[1]), lz = cell_of(pos[2]);
    if (grenade_clip(lx, ly, lz)) {
        bool noisy = std::fabs(vel[0]) > 0.1f || std::fabs(vel[1]) > 0.1f || std::fabs(vel[2]) > 0.1f;
        int ox = cell_of(old_pos[0]), oy = cell_of(old_pos[1]), oz = cell_of(old_pos[2]);
        // Flip the component of the face crossed: the axis whose cell changed alone, or
        // whose change is what made the cell solid.
        if (lz != oz && ((lx == ox && ly == oy) || !grenade_clip(lx, ly, oz)))
            vel[2] = -vel[2];
        else if (lx != ox && ((ly == oy && lz == oz) || !grenade_clip(ox, ly, lz)))
            vel[0] = -vel[0];
        else if (ly != oy && ((lx == ox && lz == oz) || !grenade_clip(lx, oy, lz)))
            vel[1] = -vel[1];
        for (int i = 0; i < 3; i++) {
            pos[i] = old_pos[i];
            vel[i] *= 0.36f;
        }
        if (noisy) {
            *effect = {GrenadeEffect::BOUNCE, *g};
            *has_effect = true;
        }
    }

    coords_position_to_game(pos, g->pos);
    coords_direction_to_game(vel, g->velocity);
    return false;
}

void play(const GrenadeEffect& e, float now) {
    if (e.kind == GrenadeEffect::EXPLOSION)
        explode(&e.grenade, now);
    else
        sound_play_at(SOUND_GRENADEBOUNCE, e.grenade.pos[0], e.grenade.pos[1], e.grenade.pos[2]);
}

}  // namespace

bool grenade_step(Grenade* g, float dt, float now) {
    GrenadeEffect effect;
    bool has_effect = false;
    bool exploded = step_motion(g, dt, now, &effect, &has_effect);
    if (has_effect)
        play(effect, now);
    return exploded;
}

void grenades_tick_at(float now) {
    // At most one effect per grenade; the list is small, so a plain vector per tick will do.
    std::vector<GrenadeEffect> effects;
    entitylist_walk(&grenades, [&](void* element) {
        GrenadeEffect effect;
        bool has_effect = false;
        bool exploded = step_motion(static_cast<Grenade*>(element), kTick, now, &effect, &has_effect);
        if (has_effect)
            effects.push_back(effect);
        return exploded;
    });
    for (const GrenadeEffect& e : effects)
        play(e, now);
}
