// physics.cpp — walking, jumping, stepping up, swimming and falling of players, one tick at a time.
#include "game/physics.h"

#include <cmath>
#include <cstdlib>
#include <shared_mutex>

#include "core/config.h"
#include "audio/sound.h"
#include "game/camera.h"
#include "game/intent.h"
#include "game/player.h"
#include "game/player_sound.h"
#include "game/tool_use.h"
#include "world/coords.h"
#include "world/map.h"

namespace {

// One tick moves a player by velocity x 32/60: a velocity of 1 is 32 blocks per second.
constexpr float kTickMove = 0.53333336f;
constexpr float kGravity = 1.0f / 60.0f;
constexpr float kHalfWidth = 0.45f;  // half the side of a player's box
constexpr float kDiagonal = 0.70710678f;  // sqrt(0.5): a key pair moves as fast as one key
// Below one sixty-fourth of a block per tick squared a walker makes no footsteps.
constexpr float kFootstepSpeed2 = 0.015625f;
constexpr float kStepInterval = 0.5f;
constexpr float kSprintStepInterval = 0.3846154f;  // 0.5 / 1.3
constexpr float kClimbDip = 0.25f;  // seconds the eye takes to rise after a step-up
constexpr float kCrouchDrop = 0.9f;

// The player whose eyes the camera uses hears its own sounds at the listener; everyone
// else's sound where it happens, or following the player (footsteps).
void movement_sound(SoundId sound, int id, const Player& player, bool at_listener, bool follow) {
    if (!sound_enabled)
        return;
    if (at_listener)
        sound_play_local(sound);
    else if (follow)
        player_sound_play(sound, id);
    else
        sound_play_at(sound, player.pos[0], player.pos[1], player.pos[2]);
}

// The server frame (z points down, layer 63 is the bottom) in which the walk is computed.
struct Body {
    float x, y, z;
    float vx, vy, vz;
    float ox, oy, oz;
};

Body to_server(const Player& p) {
    return {p.pos[0], p.pos[2], coords_depth_of_height(p.pos[1]),
            p.velocity[0], p.velocity[2], -p.velocity[1],
            p.orientation[0], p.orientation[2], -p.orientation[1]};
}

// clip_point on a given map, which the caller holds locked.
bool clip_in(const VxlMap* w, float x, float y, float z) {
    if (x < 0 || y < 0 || x >= 512 || y >= 512)
        return true;
    if (z < 0)
        return false;
    int depth = int(z);
    if (depth == 63)
        depth = 62;  // the water layer is walked in, not on
    else if (depth > 63)
        return true;
    return vxl_is_solid(w, int(x), int(y), depth);
}

// Both side points of a box face at every test height from `top` down to `bottom`.
bool face_blocked_x(const VxlMap* w, float px, float y, float nz, float top, float bottom) {
    for (float h = top; h >= bottom; h -= 0.9f)
        if (clip_in(w, px, y - kHalfWidth, nz + h) || clip_in(w, px, y + kHalfWidth, nz + h))
            return true;
    return false;
}

bool face_blocked_y(const VxlMap* w, float x, float py, float nz, float top, float bottom) {
    for (float h = top; h >= bottom; h -= 0.9f)
        if (clip_in(w, x - kHalfWidth, py, nz + h) || clip_in(w, x + kHalfWidth, py, nz + h))
            return true;
    return false;
}

bool corners_blocked(const VxlMap* w, float x, float y, float z) {
    return clip_in(w, x - kHalfWidth, y - kHalfWidth, z) || clip_in(w, x - kHalfWidth, y + kHalfWidth, z) ||
           clip_in(w, x + kHalfWidth, y - kHalfWidth, z) || clip_in(w, x + kHalfWidth, y + kHalfWidth, z);
}

float acceleration(const Player& p) {
    uint8_t keys = p.input_keys;
    float f;
    if (p.airborne)
        f = 0.0016666668f;
    else if (keys & INPUT_CROUCH)
        f = 0.0050000004f;
    else if (((p.input_buttons & BUTTON_SECONDARY) && p.held_tool == TOOL_GUN) || (keys & INPUT_SNEAK))
        f = 0.008333334f;
    else if (keys & INPUT_SPRINT)
        f = 0.021666666f;
    else
        f = 0.016666668f;
    if ((keys & (INPUT_FORWARD | INPUT_BACKWARD)) && (keys & (INPUT_LEFT | INPUT_RIGHT)))
        f *= kDiagonal;
    return f;
}

}  // namespace

void physics_walk(Player& p, const VxlMap* w, float now, WalkEvents* ev) {
    *ev = WalkEvents{};
    for (int i = 0; i < 3; i++)
        ev->from[i] = p.pos[i];
    uint8_t keys = p.input_keys;
    bool crouching = keys & INPUT_CROUCH;
    bool sprinting = keys & INPUT_SPRINT;
    Body b = to_server(p);

    if (p.jump) {
        ev->jumped = true;
        ev->jump_wade = p.wade;
        p.jump = 0;
        b.vz = -0.36f;
    }

    float f = acceleration(p);
    if (keys & INPUT_FORWARD) {
        b.vx += b.ox * f;
        b.vy += b.oy * f;
    } else if (keys & INPUT_BACKWARD) {
        b.vx -= b.ox * f;
        b.vy -= b.oy * f;
    }
    // Straight up or down there is no sideways direction (and nothing to divide by).
    float len = std::sqrt(b.ox * b.ox + b.oy * b.oy);
    if (len > 0.0f) {
        if (keys & INPUT_LEFT) {
            b.vx += f * b.oy / len;
            b.vy -= f * b.ox / len;
        } else if (keys & INPUT_RIGHT) {
            b.vx -= f * b.oy / len;
            b.vy += f * b.ox / len;
        }
    }

    b.vz = (b.vz + kGravity) / 1.0166667f;
    float fall_speed = b.vz;
    float drag = p.wade ? 1.1f : p.airborne ? 1.0166667f : 1.0666667f;
    b.vx /= drag;
    b.vy /= drag;

    // Box clip, one axis at a time; a one-block wall may be stepped onto.
    float nx = b.x + b.vx * kTickMove;
    float ny = b.y + b.vy * kTickMove;
    float offset = crouching ? 0.45f : 0.9f;
    float m = crouching ? 0.9f : 1.35f;
    float nz = b.z + offset;
    bool may_climb = !crouching && b.oz < 0.5f && !sprinting;
    bool climbed = false;

    float side = b.vx < 0 ? -kHalfWidth : kHalfWidth;
    if (!face_blocked_x(w, nx + side, b.y, nz, m, -1.36f)) {
        b.x = nx;
    } else if (may_climb && !face_blocked_x(w, nx + side, b.y, nz, 0.35f, -2.36f)) {
        b.x = nx;
        climbed = true;
    } else {
        b.vx = 0;
    }

    side = b.vy < 0 ? -kHalfWidth : kHalfWidth;
    if (!face_blocked_y(w, b.x, ny + side, nz, m, -1.36f)) {
        b.y = ny;
    } else if (!climbed) {
        if (may_climb && !face_blocked_y(w, b.x, ny + side, nz, 0.35f, -2.36f)) {
            b.y = ny;
            climbed = true;
        } else {
            b.vy = 0;
        }
    }

    float z_target, z_test;
    if (climbed) {
        b.vx *= 0.5f;
        b.vy *= 0.5f;
        p.last_climb_time = now;
        z_target = nz - 1.0f;
        z_test = -1.35f;
    } else {
        z_test = b.vz < 0 ? -m : m;
        z_target = nz + b.vz * kTickMove;
    }

    p.airborne = 1;
    if (!corners_blocked(w, b.x, b.y, z_target + z_test)) {
        b.z = z_target - offset;
    } else {
        if (b.vz >= 0) {
            p.airborne = 0;
            p.wade = b.z > 61.0f;
        }
        b.vz = 0;
    }

    // After a step-up the eye starts a block low and rises back within kClimbDip.
    float eye_z = b.z;
    float since_climb = p.last_climb_time - now;
    if (since_climb > -kClimbDip && !crouching) {
        eye_z += (since_climb + kClimbDip) * 4.0f;
        ev->climb_dip = true;
    }

    if (b.vz == 0.0f && fall_speed > 0.24f) {
        b.vx *= 0.5f;
        b.vy *= 0.5f;
        ev->landed = true;
        ev->fall_speed = fall_speed;
    }

    p.pos[0] = b.x;
    p.pos[1] = coords_height_of_depth(b.z);
    p.pos[2] = b.y;
    p.eye[0] = b.x;
    p.eye[1] = coords_height_of_depth(eye_z);
    p.eye[2] = b.y;
    p.velocity[0] = b.vx;
    p.velocity[1] = -b.vz;
    p.velocity[2] = b.vy;

    bool moving = keys & (INPUT_FORWARD | INPUT_BACKWARD | INPUT_LEFT | INPUT_RIGHT);
    float interval = sprinting ? kSprintStepInterval : kStepInterval;
    float speed2 = p.velocity[0] * p.velocity[0] + p.velocity[2] * p.velocity[2];
    if (moving && now - p.footstep_time > interval && !(keys & (INPUT_CROUCH | INPUT_SNEAK)) && !p.airborne &&
        speed2 > kFootstepSpeed2) {
        ev->footstep = true;
        p.footstep_time = now;
    }
    if (moving && now - p.walk_cycle_time > interval) {
        p.walk_cycle_time = now;
        p.walk_cycle_phase ^= 1;
    }
}

float physics_stand_up(Player& p, const VxlMap* w) {
    Body b = to_server(p);
    if (p.airborne && !corners_blocked(w, b.x, b.y, b.z + 2.25f)) {
        p.input_keys &= uint8_t(~INPUT_CROUCH);
        return 0.0f;
    }
    if (!corners_blocked(w, b.x, b.y, b.z - 1.35f)) {
        p.pos[1] += kCrouchDrop;
        p.eye[1] += kCrouchDrop;
        p.input_keys &= uint8_t(~INPUT_CROUCH);
        return kCrouchDrop;
    }
    return 0.0f;
}

float physics_crouch(Player& p) {
    p.input_keys |= INPUT_CROUCH;
    if (p.airborne)
        return 0.0f;
    p.pos[1] -= kCrouchDrop;
    p.eye[1] -= kCrouchDrop;
    return kCrouchDrop;
}

namespace {

// The client's walk: the shared tick on the client's map, then its sounds and the view.
void walk(int id, Player& p, float now) {
    WalkEvents ev;
    {
        std::shared_lock lock(map_lock);
        physics_walk(p, &map, now, &ev);
    }
    bool local_view = id == local_player_id && camera.mode == CAMERA_FIRST_PERSON;
    // The jump and the landing sound where the tick began, as they did before the move.
    Player at = p;
    for (int i = 0; i < 3; i++)
        at.pos[i] = ev.from[i];
    if (ev.jumped)
        movement_sound(ev.jump_wade ? SOUND_WATERJUMP : SOUND_JUMP, id, at, local_view, false);
    if (ev.climb_dip && id == local_player_id)
        player_view_height = p.eye[1];
    // Fall damage itself is the server's decision.
    if (ev.landed) {
        if (ev.fall_speed > 0.58f)
            movement_sound(SOUND_FALLHURT, id, at, local_view, false);
        else
            movement_sound(p.wade ? SOUND_WATERLAND : SOUND_LAND, id, at, local_view, false);
    }
    if (ev.footstep) {
        int pick = std::rand() % 4;
        SoundId step = SoundId((p.wade ? SOUND_WADE1 : SOUND_FOOTSTEP1) + pick);
        movement_sound(step, id, p, local_view, true);
    }
}

// A dead body: falls, and bounces off whatever it meets with 36 % of its speed, reversed vertically.
void fall_dead(Player& p) {
    p.velocity[1] -= kGravity;
    float next[3];
    for (int i = 0; i < 3; i++)
        next[i] = p.pos[i] + p.velocity[i] * kTickMove;
    const float half[3] = {0.35f, 0.075f, 0.35f};
    float lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = next[i] - half[i];
        hi[i] = next[i] + half[i];
    }
    if (box_hits_map(lo, hi)) {
        p.velocity[0] *= 0.36f;
        p.velocity[1] *= -0.36f;
        p.velocity[2] *= 0.36f;
    } else {
        for (int i = 0; i < 3; i++)
            p.pos[i] = next[i];
    }
}

}  // namespace

bool clip_point(float x, float y, float z) {
    std::shared_lock lock(map_lock);
    return clip_in(&map, x, y, z);
}

bool box_hits_map(const float min[3], const float max[3]) {
    const int limit[3] = {512, 64, 512};
    int from[3], to[3];
    for (int i = 0; i < 3; i++) {
        from[i] = int(std::floor(min[i])) - 1;
        to[i] = int(std::ceil(max[i])) + 1;
        if (from[i] < 0)
            from[i] = 0;
        if (to[i] > limit[i])
            to[i] = limit[i];
    }
    for (int x = from[0]; x < to[0]; x++) {
        if (x + 1 < min[0] || x > max[0])
            continue;
        for (int y = from[1]; y < to[1]; y++) {
            if (y + 1 < min[1] || y > max[1])
                continue;
            for (int z = from[2]; z < to[2]; z++) {
                if (z + 1 < min[2] || z > max[2])
                    continue;
                bool solid;
                {
                    std::shared_lock lock(map_lock);
                    solid = vxl_is_solid(&map, x, z, coords_depth_of_height(y));
                }
                if (solid)
                    return true;
            }
        }
    }
    return false;
}

void physics_tick_players_at(float now) {
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = players[id];
        if (!p.connected)
            continue;
        if (p.alive)
            walk(id, p, now);
        else
            fall_dead(p);
    }
}

void local_player_control_at(float step, float now) {
    Player& p = players[local_player_id];
    tool_availability_check(now);
    p.alive = 1;
    p.connected = 1;
    player_view_height = p.eye[1] - 0.4f * p.velocity[1];

    const IntentHeld& held = intent.held;
    bool captured = held.captured;
    if (!captured) {
        constexpr uint8_t kWalk = INPUT_FORWARD | INPUT_BACKWARD | INPUT_LEFT | INPUT_RIGHT;
        p.input_keys = uint8_t((p.input_keys & INPUT_CROUCH) | (held.keys & kWalk));

        if (p.input_keys & INPUT_CROUCH) {
            if (!(held.keys & INPUT_CROUCH)) {
                std::shared_lock lock(map_lock);
                player_view_height += physics_stand_up(p, &map);
            }
        } else if (held.keys & INPUT_CROUCH) {
            player_view_height -= physics_crouch(p);
        }

        p.input_keys |= held.keys & (INPUT_JUMP | INPUT_SNEAK | INPUT_SPRINT);
        if ((held.keys & INPUT_JUMP) && !p.airborne)
            p.jump = 1;
    }

    // A sprinter's tool is lowered: it counts as just selected for as long as sprint is held.
    if (!captured && (held.keys & INPUT_SPRINT)) {
        p.tool_switch_time = now;
    } else if (now - p.tool_switch_time < 0.4f && !p.tool_bar_shown) {
        p.tool_bar_time = now;
        p.tool_bar_shown = 1;
    }

    if (captured) {
        // The body keeps its crouched height until there is room to stand, so the bit stays.
        p.input_keys &= INPUT_CROUCH;
        p.input_buttons = 0;
    } else {
        uint8_t buttons = p.input_buttons & BUTTON_SECONDARY;
        buttons |= held.buttons & BUTTON_PRIMARY;
        // With the gun the aim follows the button only for hold-to-aim; otherwise clicks toggle it.
        bool aim_follows = p.held_tool != TOOL_GUN || (settings.hold_down_sights && !p.tool_bar_shown);
        if (aim_follows) {
            buttons &= uint8_t(~BUTTON_SECONDARY);
            buttons |= held.buttons & BUTTON_SECONDARY;
        }
        p.input_buttons = buttons;
    }

    float t[3] = {std::sin(camera.yaw) * std::sin(camera.pitch), std::cos(camera.pitch),
                  std::sin(camera.pitch) * std::cos(camera.yaw)};
    float k = std::pow(0.7f, 60.0f * step);
    float len2 = 0;
    for (int i = 0; i < 3; i++) {
        p.orientation_smooth[i] = t[i] * (1.0f - k) + p.orientation_smooth[i] * k;
        len2 += p.orientation_smooth[i] * p.orientation_smooth[i];
    }
    float len = std::sqrt(len2);
    if (len > 0.0f)
        for (int i = 0; i < 3; i++)
            p.orientation[i] = p.orientation_smooth[i] / len;
}

void smooth_orientations(float step) {
    float keep = std::pow(0.9f, 60.0f * step);
    float take = std::pow(0.1f, 60.0f * step);
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = players[id];
        if (!p.connected || id == local_player_id)
            continue;
        for (int i = 0; i < 3; i++)
            p.orientation_smooth[i] = p.orientation_smooth[i] * keep + p.orientation[i] * take;
    }
}
