// hitscan.cpp — grid walks through the map, slab tests against blocks and body-part boxes.
#include "game/hitscan.h"

#include <cglm/cglm.h>

#include <cfloat>
#include <utility>
#include <cmath>
#include <shared_mutex>

#include "game/camera.h"
#include "game/player.h"
#include "world/coords.h"
#include "world/map.h"

namespace {

struct HitBox {
    float pivot[3];  // px, py, pz in voxels
    float size[3];   // sx, sy, sz in voxels
};

constexpr HitBox kHead = {{2.5f, 2.5f, 0.5f}, {6, 6, 6}};
constexpr HitBox kTorso = {{3.5f, 1.5f, 9.5f}, {8, 4, 9}};
constexpr HitBox kTorsoCrouch = {{3.5f, 6.5f, 6.5f}, {8, 8, 7}};
constexpr HitBox kLeg = {{1, 1.5f, 12}, {3, 5, 12}};
constexpr HitBox kLegCrouch = {{1, 1.5f, 7}, {3, 7, 8}};
constexpr HitBox kArms1 = {{5.5f, -0.5f, 5.5f}, {2, 9, 6}};
constexpr HitBox kArms2 = {{-3.5f, 4.25f, 1.5f}, {3, 14, 2}};

constexpr float kDeg = 3.14159265f / 180.0f;

// Slab test of origin + t * direction against [lo, hi]; the entry is clamped to at least 0.
bool ray_box(const float o[3], const float d[3], const float lo[3], const float hi[3], float* entry) {
    float t0 = 0.0f, t1 = FLT_MAX;
    for (int i = 0; i < 3; i++) {
        if (d[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        t0 = a > t0 ? a : t0;
        t1 = b < t1 ? b : t1;
    }
    if (!(t0 < t1))
        return false;
    *entry = t0;
    return true;
}

bool cell_outside(const int c[3]) {
    return c[0] < 0 || c[0] >= 512 || c[2] < 0 || c[2] >= 512 || c[1] < 0;
}

// face_direction of the body drawing: yaw about y, then pitch about z.
void face_direction(mat4 m, const float dir[3], bool pitch) {
    float d[3] = {dir[0], pitch ? dir[1] : 0.0f, dir[2]};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0f)
        for (float& v : d)
            v /= len;
    vec3 up = {0, 1, 0}, fwd = {0, 0, 1};
    glm_rotate(m, -std::atan2(d[2], d[0]), up);
    if (d[1] != 0.0f)
        glm_rotate(m, std::asin(d[1] > 1.0f ? 1.0f : (d[1] < -1.0f ? -1.0f : d[1])), fwd);
}

void rotate(mat4 m, float degrees, float x, float y, float z) {
    vec3 axis = {x, y, z};
    glm_rotate(m, degrees * kDeg, axis);
}

void translate(mat4 m, float x, float y, float z) {
    vec3 v = {x, y, z};
    glm_translate(m, v);
}

// Distance along the world ray to the box placed by m, or a negative value for a miss.
float box_distance(mat4 m, const HitBox& box, const float o[3], const float d[3]) {
    mat4 inv;
    glm_mat4_inv(m, inv);
    vec4 ow = {o[0], o[1], o[2], 1.0f}, dw = {d[0], d[1], d[2], 0.0f}, om, dm;
    glm_mat4_mulv(inv, ow, om);
    glm_mat4_mulv(inv, dw, dm);
    // The model's y and z are swapped against the box's pivot and size order.
    const float lo[3] = {-box.pivot[0] * 0.1f, -box.pivot[2] * 0.1f, -box.pivot[1] * 0.1f};
    const float hi[3] = {(box.size[0] - box.pivot[0]) * 0.1f, (box.size[2] - box.pivot[2]) * 0.1f,
                         (box.size[1] - box.pivot[1]) * 0.1f};
    float entry;
    if (!ray_box(om, dm, lo, hi, &entry))
        return -1.0f;
    // The parameter is shared by both spaces; the world length keeps a scaled head comparable.
    return entry * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

float nearer(float a, float b) {
    if (a < 0.0f)
        return b;
    if (b < 0.0f)
        return a;
    return a < b ? a : b;
}

}  // namespace

// The leg swing angles of the walk animation (degrees about x and z for the first leg).
void body_leg_swing(const Player& p, float now, float* about_x, float* about_z) {
    *about_x = *about_z = 0.0f;
    float hx = p.orientation[0], hz = p.orientation[2];
    float hl = std::sqrt(hx * hx + hz * hz);
    if (hl <= 0.0f)
        return;
    hx /= hl;
    hz /= hl;
    float interval = (p.input_keys & INPUT_SPRINT) ? 0.3846154f : 0.5f;
    float u = (now - p.walk_cycle_time) / interval;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    float swing = p.walk_cycle_phase ? 2.0f * u - 1.0f : -(2.0f * u - 1.0f);
    float vx = p.velocity[0], vz = p.velocity[2];
    float f = hx * vx + hz * vz;
    // The sideways speed in the form that stays defined for a player facing along z.
    float g = 4.0f * ((vx - f * hx) * -hz + (vz - f * hz) * hx);
    *about_x = 4.0f * f * swing * 45.0f;
    *about_z = g * swing * 45.0f;
}

// The spade's swing about x as another player's body shows it (degrees): a strike swings
// at 2.5 cycles a second, a dig at 0.5, and a use that is over leaves the spade still.
float body_spade_swing_x(const Player& p, float now) {
    float t = now - p.spade_use_time;
    if ((p.spade_use_type == 1 && t > 0.2f) || (p.spade_use_type == 2 && t > 1.0f))
        return 0.0f;
    float rate;
    if (p.input_buttons & BUTTON_PRIMARY)
        rate = 2.5f;
    else if (p.input_buttons & BUTTON_SECONDARY)
        rate = 0.5f;
    else
        return 0.0f;
    float w = rate * t;
    w -= std::floor(w);
    return ((w < 0.5f ? 4.0f * w - 1.0f : 3.0f - 4.0f * w) + 1.0f) * 0.5f * 60.0f;
}

namespace {

template <typename Solid>
bool trace_with(Solid solid_at, int mode, const float origin[3], const float direction[3], TraceResult* out) {
    int c[3], e[3], step[3];
    float tmax[3], tdelta[3];
    for (int i = 0; i < 3; i++) {
        c[i] = int(std::floor(origin[i]));
        float d = direction[i] * TRACE_LENGTH;
        e[i] = int(std::floor(origin[i] + d));
        if (d > 0.0f) {
            step[i] = 1;
            tmax[i] = (float(c[i] + 1) - origin[i]) / d;
            tdelta[i] = 1.0f / d;
        } else if (d < 0.0f) {
            step[i] = -1;
            tmax[i] = (origin[i] - float(c[i])) / -d;
            tdelta[i] = -1.0f / d;
        } else {
            step[i] = 0;
            tmax[i] = FLT_MAX;
            tdelta[i] = 0.0f;
        }
    }
    int prev[3] = {c[0], c[1], c[2]};
    bool seen_empty = false;
    while (true) {
        if (cell_outside(c))
            return false;
        bool solid = solid_at(c[0], c[1], c[2]);
        if (mode == TRACE_HIT && solid) {
            for (int i = 0; i < 3; i++) {
                out->cell[i] = c[i];
                out->before[i] = prev[i];
            }
            return true;
        }
        if (mode == TRACE_PLACE) {
            if (solid && seen_empty) {
                for (int i = 0; i < 3; i++)
                    out->cell[i] = out->before[i] = prev[i];
                return true;
            }
            seen_empty |= !solid;
        }
        // Only axes that have not reached the end cell step, so the walk ends there.
        int axis = -1;
        for (int i = 0; i < 3; i++)
            if (c[i] != e[i] && (axis < 0 || tmax[i] < tmax[axis]))
                axis = i;
        if (axis < 0)
            return false;
        for (int i = 0; i < 3; i++)
            prev[i] = c[i];
        c[axis] += step[axis];
        tmax[axis] += tdelta[axis];
    }
}

}  // namespace

bool trace_voxels(int mode, const float origin[3], const float direction[3], TraceResult* out) {
    // One hold of the map for the whole walk (up to some 380 cells) instead of one per cell.
    std::shared_lock hold(map_lock);
    return trace_voxels_in(&map, mode, origin, direction, out);
}

bool trace_voxels_in(const VxlMap* world, int mode, const float origin[3], const float direction[3],
                     TraceResult* out) {
    return trace_with([world](int x, int y, int z) { return vxl_is_solid(world, x, z, coords_depth_of_height(y)); },
                      mode, origin, direction, out);
}

bool block_target(TraceResult* out) {
    float forward[3];
    camera_forward(forward);
    return trace_voxels(TRACE_PLACE, camera.position, forward, out);
}

bool player_hit_test(int id, const float o[3], const float d[3], float now, BodyHits* out) {
    return body_hit_test(players[id], o, d, now, out);
}

bool body_hit_test(const Player& p, const float o[3], const float d[3], float now, BodyHits* out) {
    bool crouch = (p.input_keys & INPUT_CROUCH) != 0;
    float anchor[3] = {p.eye[0], p.eye[1] + (crouch ? 0.8f : 0.85f), p.eye[2]};
    float dir[3] = {p.orientation_smooth[0], p.orientation_smooth[1], p.orientation_smooth[2]};
    float dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (dl > 0.0f)
        for (float& v : dir)
            v /= dl;
    for (float& v : out->distance)
        v = -1.0f;

    // Head: raised and scaled by the length of the (unsmoothed) orientation.
    float L = std::sqrt(p.orientation[0] * p.orientation[0] + p.orientation[1] * p.orientation[1] +
                        p.orientation[2] * p.orientation[2]);
    // Every box lies within 2.5 of the anchor (times a larger head): a ray that passes farther
    // away misses them all, which saves the seven box transforms for most players.
    {
        float a[3] = {anchor[0] - o[0], anchor[1] - o[1], anchor[2] - o[2]};
        float c[3] = {a[1] * d[2] - a[2] * d[1], a[2] * d[0] - a[0] * d[2], a[0] * d[1] - a[1] * d[0]};
        float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        float reach = 2.5f * (L > 1.0f ? L : 1.0f);
        if (d2 <= 0.0f || c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > reach * reach * d2)
            return false;
    }

    mat4 m;
    glm_mat4_identity(m);
    translate(m, anchor[0], anchor[1], anchor[2]);
    translate(m, 0, (L * 0.1f - 0.1f) * kHead.pivot[2], 0);
    if (L > 0.0f)
        glm_scale_uni(m, L);
    face_direction(m, dir, true);
    rotate(m, 90, 0, 1, 0);
    out->distance[BODY_HEAD] = box_distance(m, kHead, o, d);

    // Torso, then the legs relative to its transform (turned, so their x is sideways).
    const HitBox& torso = crouch ? kTorsoCrouch : kTorso;
    const HitBox& leg = crouch ? kLegCrouch : kLeg;
    mat4 body;
    glm_mat4_identity(body);
    translate(body, anchor[0], anchor[1], anchor[2]);
    face_direction(body, dir, false);
    rotate(body, 90, 0, 1, 0);
    out->distance[BODY_TORSO] = box_distance(body, torso, o, d);

    float swing_x, swing_z;
    body_leg_swing(p, now, &swing_x, &swing_z);
    float q = crouch ? 0.6f : 1.0f;
    for (int side = 0; side < 2; side++) {
        float sign = side == 0 ? 1.0f : -1.0f;
        glm_mat4_copy(body, m);
        translate(m, sign * (torso.size[0] - leg.size[0]) * 0.05f, -torso.size[2] * 0.1f * q,
                  crouch ? -torso.size[2] * 0.1f * 0.75f : 0.0f);
        rotate(m, sign * swing_x, 1, 0, 0);
        rotate(m, sign * swing_z, 0, 0, 1);
        out->distance[BODY_LEGS] = nearer(out->distance[BODY_LEGS], box_distance(m, leg, o, d));
    }

    // Arms: two boxes, either one counts.
    glm_mat4_identity(m);
    translate(m, anchor[0], anchor[1], anchor[2]);
    translate(m, 0, crouch ? -0.1f : -0.2f, 0);
    face_direction(m, dir, true);
    rotate(m, 90, 0, 1, 0);
    if ((p.input_keys & INPUT_SPRINT) && !crouch)
        rotate(m, 45, 1, 0, 0);
    if (p.held_tool == TOOL_SPADE)
        rotate(m, body_spade_swing_x(p, now), 1, 0, 0);
    out->distance[BODY_ARMS] = box_distance(m, kArms1, o, d);
    rotate(m, -45, 0, 1, 0);
    out->distance[BODY_ARMS] = nearer(out->distance[BODY_ARMS], box_distance(m, kArms2, o, d));

    return body_hits_nearest(out) >= 0;
}

int body_hits_nearest(const BodyHits* hits) {
    static const int kOrder[4] = {BODY_ARMS, BODY_LEGS, BODY_TORSO, BODY_HEAD};
    int best = -1;
    for (int part : kOrder) {
        float dist = hits->distance[part];
        if (dist >= 0.0f && (best < 0 || dist < hits->distance[best]))
            best = part;
    }
    return best;
}

void hitscan(int shooter, const float o[3], const float d[3], float range, float now, HitResult* out) {
    *out = HitResult{};
    out->type = HIT_NOTHING;
    out->distance = FLT_MAX;
    out->player_id = -1;
    out->part = -1;

    TraceResult trace;
    if (trace_voxels(TRACE_HIT, o, d, &trace)) {
        float dx = float(trace.cell[0]) - o[0], dy = float(trace.cell[1]) - o[1], dz = float(trace.cell[2]) - o[2];
        const float lo[3] = {float(trace.cell[0]), float(trace.cell[1]), float(trace.cell[2])};
        const float hi[3] = {lo[0] + 1.0f, lo[1] + 1.0f, lo[2] + 1.0f};
        float entry;
        if (dx * dx + dy * dy + dz * dz < range * range && ray_box(o, d, lo, hi, &entry)) {
            out->type = HIT_BLOCK;
            out->distance = entry * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int i = 0; i < 3; i++) {
                out->block[i] = trace.cell[i];
                out->before[i] = trace.before[i];
            }
        }
    }

    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = players[id];
        if (id == shooter || !p.connected || !p.alive || p.team == TEAM_SPECTATOR)
            continue;
        float hx = p.pos[0] - o[0], hz = p.pos[2] - o[2];
        if (hx * hx + hz * hz >= range * range)
            continue;
        BodyHits hits;
        if (!player_hit_test(id, o, d, now, &hits))
            continue;
        int part = body_hits_nearest(&hits);
        if (hits.distance[part] < out->distance) {
            out->type = HIT_PLAYER;
            out->distance = hits.distance[part];
            out->player_id = id;
            out->part = part;
        }
    }
}

void player_eye_point(int id, float out[3]) {
    const Player& p = players[id];
    out[0] = p.eye[0];
    out[1] = p.eye[1] + ((p.input_keys & INPUT_CROUCH) ? 1.05f : 1.1f);
    out[2] = p.eye[2];
}

void melee_trace(int id, float range, float now, HitResult* out) {
    float eye[3], dir[3];
    player_eye_point(id, eye);
    if (id == local_player_id) {
        camera_forward(dir);
    } else {
        for (int i = 0; i < 3; i++)
            dir[i] = players[id].orientation[i];
    }
    hitscan(id, eye, dir, range, now, out);
}
