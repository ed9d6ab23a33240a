// camera.cpp — the camera record, its five modes, mouse look and the view matrix.
#include "game/camera.h"

#include <cglm/cglm.h>

#include <cmath>

#include "core/config.h"
#include "game/physics.h"
#include "game/player.h"
#include "ui/hud_ingame.h"

// Holds the camera and moves it step by step according to its mode: a fixed overview, the local
// player's eye, free flight, an orbit round a followed player, or a bouncing fall after death.
// camera_update runs the current mode, which sets camera.position and, except in the overview,
// state.look_at. camera_view builds the matrix from these two, so it shows the state of the last
// update. Mouse movement changes yaw and pitch through camera_turn, and clicks choose the followed
// player. The death mode switches itself to the orbit once it has come to rest.
Camera camera = {{256.0f, 60.0f, 256.0f}, 0.0f, 1.57f, CAMERA_OVERVIEW, false, 0, 0.0f, {}, {}, {}};

namespace {

// The limits keep pitch off 0 and pi, where sin(pitch) vanishes and the forward vector would be
// parallel to the up vector of the view matrix.
constexpr float kPitchMin = 0.005f;
constexpr float kPitchMax = 3.14f;
constexpr float kTurn = 6.283f;
constexpr float kLookScale = 0.002f;  // radians per pixel at sensitivity 5
constexpr float kFlySpeed = 32.0f;    // blocks per second of the free camera
constexpr float kFreeBox = 0.4f;      // half side of the free cameras' box
constexpr float kOrbitBox = 0.2f;     // the orbit camera's, smaller so it fits between blocks
constexpr float kOrbitFar = 5.0f;
constexpr float kOrbitBackAway = 8.0f;  // blocks per second; moving in is immediate
constexpr float kDeathGravity = 32.0f;
constexpr float kDeathRest = 0.05f;
constexpr int kFollowSearch = 512;

struct CameraState {
    float look_at[3];  // where the view of the last update points
    bool cursor_known;
    double cursor_x, cursor_y;
};
CameraState state = {{256.0f, 60.0f, 257.0f}, false, 0, 0};

void forward(float f[3]) {
    camera_forward(f);
}

float eye_height(const Player& p) {
    return (p.input_keys & INPUT_CROUCH) ? 1.05f : 1.1f;
}

void place_at_eye(const Player& p) {
    camera.position[0] = p.eye[0];
    camera.position[1] = p.eye[1] + eye_height(p);
    camera.position[2] = p.eye[2];
}

void copy3(float out[3], const float in[3]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

bool box_free(const float centre[3], float half) {
    float lo[3] = {centre[0] - half, centre[1] - half, centre[2] - half};
    float hi[3] = {centre[0] + half, centre[1] + half, centre[2] + half};
    return !box_hits_map(lo, hi);
}

// Looks from the camera along a player's smoothed view, normalised here.
void look_along(const float dir[3]) {
    float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    float f[3];
    // A zero vector has no direction, and dividing by its length would put NaN into look_at, so
    // the camera's own angles stand in.
    if (len > 0.0f) {
        for (int i = 0; i < 3; i++)
            f[i] = dir[i] / len;
    } else {
        forward(f);
    }
    for (int i = 0; i < 3; i++)
        state.look_at[i] = camera.position[i] + f[i];
}

// The first player the camera may follow at or after the current one, wrapping; the id
// stays when there is none. Returns whether one was found.
bool follow_first_from_current() {
    for (int i = 0; i < PLAYERS_MAX; i++) {
        // The mask wraps the id correctly only while PLAYERS_MAX is a power of two.
        int id = (camera.followed_player + i) & (PLAYERS_MAX - 1);
        if (camera_can_follow(id)) {
            camera.followed_player = id;
            return true;
        }
    }
    return false;
}

void step_followed(int direction) {
    int id = camera.followed_player;
    for (int i = 0; i < kFollowSearch; i++) {
        id = (id + direction) & (PLAYERS_MAX - 1);
        if (camera_can_follow(id))
            break;
    }
    // Without an eligible player 512 steps come back round to the start.
    camera.followed_player = id;
    // Starting from 0 makes update_orbit back away from the new player gradually; the full 5
    // blocks take 0.625 s at 8 blocks per second.
    camera.orbit_distance = 0.0f;
}

// Nearest is measured from the camera, not from the followed player, and squared distances are
// enough to compare. Dead players are passed over, and with no candidate the followed id stays.
void follow_nearest_other() {
    int best = -1;
    float best_d2 = 0;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        if (id == camera.followed_player || !camera_can_follow(id) || !players[id].alive)
            continue;
        float d2 = 0;
        for (int i = 0; i < 3; i++) {
            float d = players[id].pos[i] - camera.position[i];
            d2 += d * d;
        }
        if (best < 0 || d2 < best_d2) {
            best = id;
            best_d2 = d2;
        }
    }
    if (best >= 0)
        camera.followed_player = best;
}

// look_at is left alone here, because camera_view builds the overview from the position only.
void update_overview() {
    camera.position[0] = 256.0f;
    camera.position[1] = 79.0f;
    camera.position[2] = 256.0f;
    camera.listener_velocity[0] = camera.listener_velocity[1] = camera.listener_velocity[2] = 0.0f;
}

void update_first_person(float step) {
    // The controls run first, so the eye, velocity and view direction below already include what
    // they change.
    local_player_control(step);
    const Player& p = players[local_player_id];
    place_at_eye(p);
    copy3(camera.listener_velocity, p.velocity);
    float f[3];
    forward(f);
    for (int i = 0; i < 3; i++)
        state.look_at[i] = camera.position[i] + f[i];
}

void update_free(float step) {
    float f[3];
    forward(f);
    float d[3] = {0, 0, 0};
    if (ingame_state.chat_mode == 0) {
        if (key_down(KeyId::move_forward)) {
            for (int i = 0; i < 3; i++)
                d[i] += f[i];
        } else if (key_down(KeyId::move_backward)) {
            for (int i = 0; i < 3; i++)
                d[i] -= f[i];
        }
        if (key_down(KeyId::move_left)) {
            // Yaw grows to the left: facing +z at yaw 0, a quarter turn more points to +x, which
            // is the left side.
            d[0] += std::sin(camera.yaw + 1.57f);
            d[2] += std::cos(camera.yaw + 1.57f);
        } else if (key_down(KeyId::move_right)) {
            d[0] += std::sin(camera.yaw - 1.57f);
            d[2] += std::cos(camera.yaw - 1.57f);
        }
        if (key_down(KeyId::jump))
            d[1] += 1.0f;
        else if (key_down(KeyId::crouch))
            d[1] -= 1.0f;
    }
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Dividing by the length keeps diagonal flight as fast as straight flight. fly_step is a
    // distance for this step, about 0.53 blocks at 1/60 s; without a direction it keeps its old
    // value, which is the glide.
    if (len > 0.0f)
        for (int i = 0; i < 3; i++)
            camera.fly_step[i] = d[i] / len * kFlySpeed * step;

    // Released keys leave a glide that dies out within a fraction of a second.
    float glide = std::pow(0.0025f, step);
    // Raising the factor to the power of step ties the decay to time, not frame rate: two steps of
    // 0.1 s shrink a small component as much as one of 0.2 s.
    for (float& s : camera.fly_step)
        if (std::fabs(s) < 1.0f)
            s *= glide;

    // Axis by axis, each test with the components already accepted, so the camera slides.
    float* s = camera.fly_step;
    const float* pos = camera.position;
    float moved[3] = {pos[0] + s[0], pos[1], pos[2]};
    // s points at camera.fly_step itself, so zeroing a blocked axis also ends its glide, while the
    // other axes keep moving.
    if (moved[0] < 0 || moved[0] > 512 || !box_free(moved, kFreeBox))
        s[0] = 0;
    moved[0] = pos[0] + s[0];
    moved[1] = pos[1] + s[1];
    // Height has a lower bound only, so the camera can rise above the map.
    if (moved[1] < 0 || !box_free(moved, kFreeBox))
        s[1] = 0;
    moved[1] = pos[1] + s[1];
    moved[2] = pos[2] + s[2];
    if (moved[2] < 0 || moved[2] > 512 || !box_free(moved, kFreeBox))
        s[2] = 0;

    // following is tested first, so the search cannot change the followed id during plain free
    // flight. While the followed player lives, the camera sits at their eye and the step is not
    // applied; once they are dead, free flight resumes from the last position.
    if (camera.following && follow_first_from_current() && players[camera.followed_player].alive) {
        const Player& p = players[camera.followed_player];
        place_at_eye(p);
        copy3(camera.listener_velocity, p.velocity);
        look_along(p.orientation_smooth);
        return;
    }
    for (int i = 0; i < 3; i++)
        camera.position[i] += s[i];
    copy3(camera.listener_velocity, s);
    for (int i = 0; i < 3; i++)
        state.look_at[i] = camera.position[i] + f[i];
}

void update_orbit(float step) {
    // The result is not needed: with nobody eligible the id stays, and the orbit goes on round
    // that player's record.
    follow_first_from_current();
    const Player& p = players[camera.followed_player];
    float t[3];
    copy3(t, p.pos);
    if (!p.alive)
        t[1] += 1.0f;
    float f[3];
    forward(f);

    // Back along the view until a block is in the way, and forward until there is room.
    float behind = -1.0f, front = -1.0f;
    // Samples lie 0.05 blocks apart and reach 4.95. A block first met at 2.0 behind gives 1.9, the
    // 0.1 being a margin; one met at 0.05 gives 0. A value still at -1 afterwards means that
    // nothing was found in that direction.
    for (int i = 0; i < 100 && (behind < 0 || front < 0); i++) {
        float d = float(i) * 0.05f;
        if (behind < 0) {
            float at[3] = {t[0] - d * f[0], t[1] - d * f[1], t[2] - d * f[2]};
            if (!box_free(at, kOrbitBox))
                behind = std::fmax(d - 0.1f, 0.0f);
        }
        if (front < 0) {
            float at[3] = {t[0] + d * f[0], t[1] + d * f[1], t[2] + d * f[2]};
            if (box_free(at, kOrbitBox))
                front = std::fmax(d - 0.1f, 0.0f);
        }
    }
    // A wall right behind the player puts the camera in front of it, looking back.
    float wanted;
    // A negative distance lies ahead of the player: if the first free place in front is at 0.5,
    // front is 0.4, wanted is -0.4, and the camera stands 0.4 blocks along the view.
    if (behind < 0)
        wanted = kOrbitFar;
    else if (behind == 0.0f)
        wanted = -(front < 0 ? kOrbitFar : front);
    else
        wanted = behind;
    // From 2 towards 5 a step of 0.1 s reaches 2.8, while a shorter wanted distance is taken at
    // once so that the camera does not stay inside a block.
    if (camera.orbit_distance <= wanted)
        wanted = std::fmin(wanted, camera.orbit_distance + kOrbitBackAway * step);
    camera.orbit_distance = wanted;

    for (int i = 0; i < 3; i++)
        camera.position[i] = t[i] - wanted * f[i];
    copy3(camera.listener_velocity, p.velocity);
    // The eye replaces the orbit position just computed, but orbit_distance has been kept up to
    // date, so the orbit view takes over directly when the player dies.
    if (camera.following && p.alive) {
        place_at_eye(p);
        look_along(p.orientation_smooth);
    } else {
        copy3(state.look_at, t);
    }
}

void update_death(float step) {
    float* v = camera.death_velocity;
    // The tested place already includes this step's gravity, matching the move made below when it
    // is free.
    float at[3] = {camera.position[0] + step * v[0], camera.position[1] + step * (v[1] - kDeathGravity * step),
                   camera.position[2] + step * v[2]};
    if (!box_free(at, kFreeBox)) {
        // A blocked step changes only the velocity, not the position: (4, -8, 0) becomes (2, 4,
        // 0). Each hit halves the speed until it falls under kDeathRest.
        v[0] *= 0.5f;
        v[1] *= -0.5f;
        v[2] *= 0.5f;
        if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < kDeathRest)
            camera.mode = CAMERA_ORBIT;
    } else {
        v[1] -= kDeathGravity * step;
        for (int i = 0; i < 3; i++)
            camera.position[i] += step * v[i];
    }
    // The view stays where the player looked when killed.
    const float* o = players[local_player_id].orientation;
    for (int i = 0; i < 3; i++)
        state.look_at[i] = camera.position[i] + o[i];
}

}  // namespace

void camera_reset() {
    camera.mode = CAMERA_OVERVIEW;
    camera.following = false;
}

// Pitch 1.57 with yaw 0 gives about (0, 0, 1), and yaw 1.57 turns that to about (1, 0, 0).
void camera_forward(float out[3]) {
    out[0] = std::sin(camera.pitch) * std::sin(camera.yaw);
    out[1] = std::cos(camera.pitch);
    out[2] = std::sin(camera.pitch) * std::cos(camera.yaw);
}

bool camera_can_follow(int id) {
    if (id < 0 || id >= PLAYERS_MAX || !players[id].connected)
        return false;
    uint8_t own = players[local_player_id].team;
    if (own == TEAM_SPECTATOR)
        return players[id].team != TEAM_SPECTATOR;
    // The local player's own id is not excluded, so a connected team member can also be the one
    // followed.
    return players[id].team == own;
}

void camera_update(float step) {
    switch (camera.mode) {
    case CAMERA_OVERVIEW:
        update_overview();
        break;
    case CAMERA_FIRST_PERSON:
        update_first_person(step);
        break;
    case CAMERA_FREE:
        update_free(step);
        break;
    case CAMERA_ORBIT:
        update_orbit(step);
        break;
    case CAMERA_DEATH:
        update_death(step);
        break;
    default:
        break;
    }
}

void camera_view(mat4 out) {
    if (camera.mode == CAMERA_OVERVIEW) {
        vec3 axis = {1.0f, 0.0f, 0.0f};
        vec3 back = {-camera.position[0], -camera.position[1], -camera.position[2]};
        glm_mat4_identity(out);
        // cglm multiplies on the right, so points are first moved by back and then rotated. The
        // quarter turn about x brings world down onto the view's -z, the direction it looks in.
        glm_rotate(out, glm_rad(90.0f), axis);
        glm_translate(out, back);
        return;
    }
    vec3 eye = {camera.position[0], camera.position[1], camera.position[2]};
    vec3 target = {state.look_at[0], state.look_at[1], state.look_at[2]};
    vec3 dir;
    glm_vec3_sub(target, eye, dir);
    vec3 up = {0.0f, 1.0f, 0.0f};
    // A target on the camera itself (an orbit at distance 0) or straight above or below
    // gives no direction to look in; the camera's own angles always do.
    vec3 across;
    glm_vec3_cross(dir, up, across);
    // The fallback direction passes this test itself: even at pitch 3.14 its sideways part is
    // about 0.0016, far above the length of 1e-6 that the squared limit stands for.
    if (glm_vec3_norm2(across) < 1e-12f) {
        vec3 f;
        camera_forward(f);
        glm_vec3_add(eye, f, target);
    }
    glm_lookat(eye, target, up, out);
}

void camera_mouse_location(double x, double y) {
    double dx = state.cursor_known ? x - state.cursor_x : 0.0;
    double dy = state.cursor_known ? y - state.cursor_y : 0.0;
    state.cursor_known = true;
    state.cursor_x = x;
    state.cursor_y = y;
    // The cursor was recorded above even while the prompt is open; otherwise all movement made
    // during it would turn the view in one jump afterwards.
    if (ingame_state.exit_prompt)
        return;

    const Player& local = players[local_player_id];
    bool aiming = camera.mode == CAMERA_FIRST_PERSON && local.held_tool == TOOL_GUN &&
                  (local.input_buttons & BUTTON_SECONDARY);
    float k = aiming ? 0.5f : 1.0f;
    // At sensitivity 5, 100 pixels turn the view by 0.2 radians, or by 0.1 while aiming.
    float scale = k * settings.mouse_sensitivity / 5.0f * kLookScale;
    if (settings.inverty)
        dy = -dy;
    // Yaw grows to the left, so a move towards larger x has to lower it; a larger pitch looks
    // further down.
    camera_turn(-float(dx) * scale, float(dy) * scale);
}

void camera_turn(float yaw_delta, float pitch_delta) {
    camera.yaw += yaw_delta;
    camera.pitch += pitch_delta;
    if (camera.pitch < kPitchMin)
        camera.pitch = kPitchMin;
    if (camera.pitch > kPitchMax)
        camera.pitch = kPitchMax;
    // One subtraction suffices for turns smaller than a full circle: 6.4 becomes 0.117.
    if (camera.yaw > kTurn)
        camera.yaw -= kTurn;
    if (camera.yaw < 0.0f)
        camera.yaw += kTurn;
}

void camera_mouse_click(int button, int action) {
    if (action != 0 || (camera.mode != CAMERA_FREE && camera.mode != CAMERA_ORBIT))
        return;
    if (button == 0) {
        // In free mode the click also attaches the view to a player; in orbit mode following keeps
        // its value and only the orbited player changes.
        if (camera.mode == CAMERA_FREE)
            camera.following = true;
        step_followed(-1);
    } else if (button == 2) {
        if (camera.mode == CAMERA_FREE)
            camera.following = true;
        step_followed(+1);
    } else if (button == 1 && camera.mode == CAMERA_ORBIT) {
        follow_nearest_other();
    }
}
