// server_combat.cpp — damage table, hit geometry and blast damage.
#include "server_combat.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "game/hitscan.h"

namespace {

// Damage per weapon and part (torso, head, arms, legs): the rifle kills with one head shot
// and three body shots; the SMG needs more hits but fires five times as often and spreads
// twice as wide, so it wins near; each of the shotgun's eight pellets is weak and they
// spread widely, so it wins only very near. The spade takes two strikes anywhere.
constexpr int kDamage[3][4] = {
    {49, 100, 33, 33},  // rifle
    {29, 75, 18, 18},   // SMG
    {27, 37, 16, 16},   // shotgun, per pellet
};
constexpr int kSpadeDamage = 50;

constexpr float kBlastFull = 2.0f;
constexpr float kBlastReach = 8.0f;
constexpr float kSightStep = 0.25f;
constexpr float kBodyMiddle = 0.9f;

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Distance along the unit ray from o to the unit cell at c, or FLT_MAX when it misses.
float cell_distance(const float o[3], const float d[3], const int c[3]) {
    float t0 = 0.0f, t1 = FLT_MAX;
    for (int i = 0; i < 3; i++) {
        float lo = float(c[i]), hi = lo + 1.0f;
        if (d[i] == 0.0f) {
            if (o[i] < lo || o[i] > hi)
                return FLT_MAX;
            continue;
        }
        float a = (lo - o[i]) / d[i], b = (hi - o[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
    }
    return t0 < t1 ? t0 : FLT_MAX;
}

// The middle of a body: a block below its position.
void body_middle(const Player& p, float out[3]) {
    out[0] = p.pos[0];
    out[1] = p.pos[1] - 1.0f;
    out[2] = p.pos[2];
}

}  // namespace

float server_combat_wall_distance(const VxlMap* world, const float o[3], const float d[3]) {
    TraceResult t;
    if (!trace_voxels_in(world, TRACE_HIT, o, d, &t))
        return FLT_MAX;
    return cell_distance(o, d, t.cell);
}

int server_combat_damage(uint8_t weapon, uint8_t hit_type) {
    if (hit_type == SERVER_HIT_SPADE)
        return kSpadeDamage;
    if (weapon > 2 || hit_type > 3)
        return 0;
    return kDamage[weapon][hit_type];
}

uint8_t server_combat_kill_type(uint8_t hit_type) {
    if (hit_type == SERVER_HIT_SPADE)
        return SERVER_KILL_MELEE;
    return hit_type == BODY_HEAD ? SERVER_KILL_HEADSHOT : SERVER_KILL_WEAPON;
}

ServerHitGeometry server_combat_geometry(const VxlMap* world, const Player& shooter, const Player& victim,
                                         uint8_t hit_type, float now) {
    float eye[3] = {shooter.eye[0], shooter.eye[1] + ((shooter.input_keys & INPUT_CROUCH) ? 1.05f : 1.1f),
                    shooter.eye[2]};
    float d[3] = {shooter.orientation[0], shooter.orientation[1], shooter.orientation[2]};
    float len = length3(d);
    if (!(len > 0.0f))
        return SERVER_HIT_MISSED;
    for (float& v : d)
        v /= len;

    // Range: the body's middle from the eye.
    float mid[3];
    body_middle(victim, mid);
    float to[3] = {mid[0] - eye[0], mid[1] - eye[1], mid[2] - eye[2]};
    float reach = hit_type == SERVER_HIT_SPADE ? SERVER_SPADE_RANGE : SERVER_GUN_RANGE;
    if (length3(to) > reach)
        return SERVER_HIT_OUT_OF_RANGE;

    // Two directions across the ray, for the victim moved beside it.
    float a[3] = {-d[2], 0.0f, d[0]};
    if (length3(a) < 1e-3f) {
        a[0] = 1.0f;
        a[2] = 0.0f;
    }
    float al = length3(a);
    for (float& v : a)
        v /= al;
    const float b[3] = {d[1] * a[2] - d[2] * a[1], d[2] * a[0] - d[0] * a[2], d[0] * a[1] - d[1] * a[0]};

    float wall = server_combat_wall_distance(world, eye, d);
    bool behind_wall = false;
    // The server's own view first, then rings of eight around it.
    constexpr float kRings[] = {0.0f, SERVER_HIT_SLACK * 0.5f, SERVER_HIT_SLACK};
    constexpr float kDiag = 0.70710678f;
    constexpr float kAround[8][2] = {{1, 0}, {kDiag, kDiag}, {0, 1}, {-kDiag, kDiag},
                                     {-1, 0}, {-kDiag, -kDiag}, {0, -1}, {kDiag, -kDiag}};
    for (float r : kRings) {
        for (int k = 0; k < (r == 0.0f ? 1 : 8); k++) {
            Player moved = victim;
            for (int i = 0; i < 3; i++) {
                float shift = r * (kAround[k][0] * a[i] + kAround[k][1] * b[i]);
                moved.pos[i] += shift;
                moved.eye[i] += shift;
            }
            BodyHits hits;
            if (!body_hit_test(moved, eye, d, now, &hits))
                continue;
            float at = -1.0f;
            if (hit_type == SERVER_HIT_SPADE) {
                int part = body_hits_nearest(&hits);
                at = part >= 0 ? hits.distance[part] : -1.0f;
            } else {
                at = hits.distance[hit_type];
            }
            if (at < 0.0f)
                continue;
            if (at > reach)
                return SERVER_HIT_OUT_OF_RANGE;
            if (at > wall) {
                behind_wall = true;
                continue;
            }
            return SERVER_HIT_PLAUSIBLE;
        }
    }
    return behind_wall ? SERVER_HIT_THROUGH_WALL : SERVER_HIT_MISSED;
}

int server_combat_blast(const VxlMap* world, const float blast[3], const float victim[3]) {
    // The body's middle, below its position (depth grows downwards).
    const float mid[3] = {victim[0], victim[1], victim[2] + kBodyMiddle};
    float to[3] = {mid[0] - blast[0], mid[1] - blast[1], mid[2] - blast[2]};
    float dist = length3(to);
    if (dist >= kBlastReach)
        return 0;
    // Sight in the map frame the grenade flies in: samples along the line, the blast's own
    // cell and the body's left out.
    int steps = int(dist / kSightStep);
    for (int i = 1; i < steps; i++) {
        float t = float(i) / float(steps);
        int x = int(std::floor(blast[0] + to[0] * t)), y = int(std::floor(blast[1] + to[1] * t)),
            z = int(std::floor(blast[2] + to[2] * t));
        if (z >= 0 && vxl_is_solid(world, x, y, z))
            return 0;
    }
    if (dist <= kBlastFull)
        return 100;
    return int(std::ceil(100.0f * (kBlastReach - dist) / (kBlastReach - kBlastFull)));
}
