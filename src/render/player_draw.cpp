// player_draw.cpp — players drawn from their records: body parts, dead bodies, held tools.
#include "render/player_draw.h"

#include <cglm/cglm.h>

#include <cmath>
#include <cstring>

#include "core/config.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/hitscan.h"
#include "game/tool_use.h"
#include "game/weapon.h"
#include "render/matrix.h"
#include "render/font.h"
#include "render/model.h"

#include <GL/glew.h>

namespace {

// The spade's angles about the model's x and y axes (degrees) for the draw under way.
struct PlayerDrawState {
    // Rewritten by spade_swing on each arms-and-tool draw and read later in that same draw, so
    // players must be drawn one after another, not interleaved.
    float spade_x, spade_y;
};

PlayerDrawState draw_state;

constexpr float kDeg = 3.14159265f / 180.0f;

// Multiplies onto the right of matrix_model, so of several calls in a row the last one acts on the
// model's points first. Swapping two calls changes the pose.
void rotate(float degrees, float x, float y, float z) {
    vec3 axis = {x, y, z};
    glm_rotate(matrix_model, degrees * kDeg, axis);
}

void translate(float x, float y, float z) {
    vec3 v = {x, y, z};
    glm_translate(matrix_model, v);
}

// The anchor every part starts from; the model matrix is replaced.
void place_at(const float anchor[3]) {
    // Starting from identity drops whatever the previous part left behind. The caller's own matrix
    // survives only because draw_player pushes it before the first part and pops it at the end.
    glm_mat4_identity(matrix_model);
    translate(anchor[0], anchor[1], anchor[2]);
}

void face_yaw(const float dir[3]) {
    // Dropping the height keeps torso, legs and dead bodies upright however steeply the player
    // looks.
    const float flat[3] = {dir[0], 0.0f, dir[2]};
    face_direction(flat);
}

// Each part's model lies turned a quarter about y against the facing.
void draw_part(int model, int team) {
    rotate(90, 0, 1, 0);
    kv6_draw(&models[model], team);
}

void transform_point(const float in[3], float out[3]) {
    vec4 p = {in[0], in[1], in[2], 1.0f}, r;
    glm_mat4_mulv(matrix_model, p, r);
    float w = r[3] != 0.0f ? r[3] : 1.0f;
    for (int i = 0; i < 3; i++)
        out[i] = r[i] / w;
}

void draw_tool(Player* p, bool first_person) {
    switch (p->held_tool) {
    case TOOL_SPADE:
        kv6_draw(&models[MODEL_SPADE], p->team);
        break;
    case TOOL_BLOCK: {
        // All players share this one model, so the tint is written right before each draw. A
        // colour byte of 51 becomes 0.2.
        KV6Model* block = &models[MODEL_BLOCK];
        block->red = p->block_color[0] / 255.0f;
        block->green = p->block_color[1] / 255.0f;
        block->blue = p->block_color[2] / 255.0f;
        kv6_draw(block, p->team);
        break;
    }
    case TOOL_GUN: {
        // Aiming in the first person shows the scope instead of the gun.
        if (p->weapon < 3 && !(first_person && (p->input_buttons & BUTTON_SECONDARY)))
            kv6_draw(&models[MODEL_SEMI + p->weapon], p->team);
        // Two points one unit apart on the gun's x axis are carried into the world by the matrix
        // the gun is placed with. The first is the casing's start, and their difference points
        // toward the model's -x. This also runs while the scope hides the gun.
        const float a[3] = {0.1f, 0.0f, -0.3f}, b[3] = {1.1f, 0.0f, -0.3f};
        float pa[3], pb[3];
        transform_point(a, pa);
        transform_point(b, pb);
        for (int i = 0; i < 3; i++) {
            p->casing_pos[i] = pa[i];
            p->casing_dir[i] = pa[i] - pb[i];
        }
        break;
    }
    case TOOL_GRENADE:
        kv6_draw(&models[MODEL_GRENADE], p->team);
        break;
    default:
        break;
    }
}

float frac(float v) {
    return v - std::floor(v);
}

// The spade angles at now: another player's body shows the strike and dig as a steady
// rocking; the local first-person view has its own strike and dig strokes.
void spade_swing(const Player* p, bool local_first_person, float now) {
    // Zeroed before the early return, so a finished stroke leaves the spade at rest and no angle
    // carries over from the player drawn before.
    draw_state.spade_x = draw_state.spade_y = 0.0f;
    const float t = now - p->spade_use_time;
    const int type = p->spade_use_type;
    if ((type == 1 && t > 0.2f) || (type == 2 && t > 1.0f))
        return;
    if (!local_first_person) {
        draw_state.spade_x = body_spade_swing_x(*p, now);
        return;
    }
    if (type == 1) {
        // The strike starts at 90 degrees and falls evenly over its 0.2 s: at t = 0.1, frac(0.5)
        // leaves 45.
        draw_state.spade_x = (1.0f - frac(5.0f * t)) * 90.0f;
    } else if (type == 2) {
        if (t <= 0.4f) {
            // The wind-up raises the tilt from 0 toward 60 degrees while the spade turns sideways:
            // at t = 0.2 the angles are 30 and -11.25. The next phase holds 60 and -22.5.
            draw_state.spade_x = 60.0f - (1.0f - frac(2.5f * t)) * 60.0f;
            draw_state.spade_y = -t / 0.4f * 22.5f;
        } else if (t <= 0.7f) {
            draw_state.spade_x = 60.0f;
            draw_state.spade_y = -22.5f;
        } else {
            draw_state.spade_x = (1.0f - frac((t - 0.7f) / 0.3f)) * 60.0f;
            draw_state.spade_y = (t - 0.7f) / 0.4f * 22.5f - 22.5f;
        }
    }
}

// The first-person kick, bob and wind-up of the held tool.
void first_person_offset(const Player* p, bool local_first_person, float now, float out[3]) {
    out[0] = out[1] = 0.0f;
    float recoil = 0.0f;
    // A recently placed block holds back the kick for 0.5 s, the time its own swing takes in
    // draw_arms_and_tool. A followed player gets only the bob below.
    if (local_first_person && now - p->block_time >= 0.5f) {
        if (p->held_tool == TOOL_GUN) {
            const WeaponStats* w = weapon_stats(p->weapon);
            const float since = now - local_inventory.last_fire_time;
            // The kick is strongest at the shot and fades evenly to nothing when the weapon's
            // delay is over: with a delay of 0.5 s, 0.125 s after the shot it is -0.75 times kick.
            // Testing the delay for more than 0 also guards the division.
            if (w && w->delay > 0.0f && since < w->delay && local_inventory.ammo > 0)
                recoil = w->kick * (-(w->delay - since) / w->delay);
        } else if (p->held_tool == TOOL_SPADE && p->spade_use_type == 2) {
            // The push follows the phases of the dig in spade_swing: 0 at 0.4 s, up to 0.8 at 0.7
            // s while the spade is held, and back to 0 at 1.0 s.
            const float t = now - p->spade_use_time;
            if (t > 0.4f && t <= 0.7f)
                recoil = 0.8f * (t - 0.4f) / 0.3f;
            else if (t > 0.7f && t <= 1.0f)
                recoil = 0.8f * (0.3f - (t - 0.7f)) / 0.3f;
        } else if (p->held_tool == TOOL_GRENADE && (p->input_buttons & BUTTON_PRIMARY)) {
            // The offset grows for as long as the button is held, with no cap here: after half a
            // second it is -0.65 and 0.65.
            out[0] = -1.3f * (now - p->primary_press_time);
            out[1] = 1.3f * (now - p->primary_press_time);
        }
    }
    // A bob of one second's period with the horizontal speed.
    const float x = frac(now);
    // A triangle wave from -1 to 1: x = 0 gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0
    // again.
    const float tri = x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x;
    const float speed = std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[2] * p->velocity[2]);
    out[2] = recoil + 0.1f * 4.0f * speed * tri;
}

// Arms and the tool in them, placed like the arms' hit boxes for a whole body.
void draw_arms_and_tool(Player* p, const float anchor[3], const float dir[3], bool crouch, bool first_person,
                        bool arms, float now) {
    // first_person is also true for a player the camera follows. The local player alone gets the
    // kick, the spade strokes of its own and the hidden gun while aiming.
    const bool local_first_person = first_person && p == &players[local_player_id] && camera.mode == CAMERA_FIRST_PERSON;
    spade_swing(p, local_first_person, now);
    place_at(anchor);
    if (first_person) {
        // Turned first, so the kick runs along the view.
        face_direction(dir);
        rotate(90, 0, 1, 0);
        translate(0, -0.2f, -0.2f);
        if (p->alive) {
            float offset[3];
            first_person_offset(p, local_first_person, now, offset);
            translate(offset[0], offset[1], offset[2]);
        }
    } else {
        // Here the drop comes before the turn, so it stays vertical when the player looks up or
        // down.
        translate(0, crouch ? -0.1f : -0.2f, 0);
        face_direction(dir);
        rotate(90, 0, 1, 0);
    }
    if ((p->input_keys & INPUT_SPRINT) && !crouch)
        rotate(45, 1, 0, 0);
    // A placed block swings arms and tool from 45 degrees back to 0 over half a second: 22.5 after
    // 0.25 s. A block_time later than now gives no swing.
    float since_block = now - p->block_time;
    if (since_block >= 0.0f && since_block < 0.5f)
        rotate(45 - since_block * 90, 1, 0, 0);
    // On a body the arms swing along with the spade, so this comes before they are drawn. The
    // local view turns only the spade, further down.
    if (p->held_tool == TOOL_SPADE && !local_first_person) {
        rotate(draw_state.spade_x, 1, 0, 0);
        rotate(draw_state.spade_y, 0, 1, 0);
    }
    if (arms)
        kv6_draw(&models[MODEL_PLAYERARMS], p->team);
    // Moves from the arms to the tool's place in the already turned frame. It is done even when
    // the arms are hidden, so the tool stays where it was.
    translate(-0.34f, 0, 1);
    // The first-person spade turns about its own pivot.
    if (local_first_person && p->held_tool == TOOL_SPADE && now - p->block_time >= 0.5f) {
        const KV6Model& spade = models[MODEL_SPADE];
        // Shifting by up, turning and shifting back leaves the point at height up in place. With
        // zpivot 10 and zsiz 30, up is -1, one unit below the tool's origin.
        const float up = (spade.zpivot - spade.zsiz) * 0.05f;
        translate(0, up, 0);
        rotate(draw_state.spade_x, 1, 0, 0);
        rotate(draw_state.spade_y, 0, 1, 0);
        translate(0, -up, 0);
    }
    draw_tool(p, local_first_person);
}

void draw_intel(const Player* p, int id, const float anchor[3], const float dir[3], bool crouch) {
    if (game_mode.gamemode != GAMEMODE_CTF)
        return;
    // A carrier id counts only while that team's bit in intel_held is set. The result is the team
    // the intel belongs to, and it is drawn in that team's colour rather than the carrier's.
    int carried = -1;
    for (int t = 0; t < TEAM_COUNT; t++)
        if ((game_mode.ctf.intel_held & (1 << t)) && game_mode.ctf.intel[t].carrier == id)
            carried = t;
    if (carried < 0)
        return;
    const KV6Model& torso = models[crouch ? MODEL_PLAYERTORSOC : MODEL_PLAYERTORSO];
    const KV6Model& intel = models[MODEL_INTEL];
    if (intel.scale <= 0.0f)
        return;
    const float t = torso.scale, k = crouch ? 0.125f : 0.25f;
    place_at(anchor);
    face_yaw(dir);
    rotate(90, 0, 1, 0);
    // Behind the torso: its back lies ypivot voxels behind the anchor, and the model's z runs
    // forward, so the intel's depth offset is taken backward.
    translate(t * (torso.xsiz - intel.xsiz) / 2.0f, -t * (torso.zpivot - torso.zsiz / 2.0f + intel.zsiz * k),
              -t * (torso.ypivot + intel.ypivot));
    // Gives the intel's voxels the size of the torso's: scales of 0.1 and 0.2 make a factor of
    // 0.5. It follows the translation, whose offsets are already in world units.
    glm_scale_uni(matrix_model, t / intel.scale);
    if (crouch)
        rotate(-45, 1, 0, 0);
    kv6_draw(&models[MODEL_INTEL], carried);
    (void)p;
}

void draw_dead(const Player* p, const float dir[3], float now) {
    // The floating term below runs from -0.2 to 0, so a body in water dips below this height and
    // never rises above it.
    float y = p->pos[1] + 0.25f;
    // A body in the bottom water layer floats.
    if (p->velocity[1] < 0.05f && p->pos[1] < 1.5f)
        y += (std::sin(1.5f * now) - 1.0f) * 0.1f;
    const float at[3] = {p->pos[0], y, p->pos[2]};
    place_at(at);
    face_yaw(dir);
    draw_part(MODEL_PLAYERDEAD, p->team);
}

void draw_body(Player* p, int id, const float anchor[3], const float dir[3], bool crouch, float now) {
    // Head: a longer orientation enlarges it, growing upward from its pivot.
    const KV6Model& head = models[MODEL_PLAYERHEAD];
    // Taken from the raw orientation, because draw_player has already normalised dir and its
    // length is lost there.
    float L = std::sqrt(p->orientation[0] * p->orientation[0] + p->orientation[1] * p->orientation[1] +
                        p->orientation[2] * p->orientation[2]);
    place_at(anchor);
    // A length of 1 gives no shift. Length 2 with scale 0.1 and zpivot 5 lifts the head by 0.5,
    // making up for what the larger model gains below its pivot.
    translate(0, (L * head.scale - head.scale) * head.zpivot, 0);
    if (L > 0.0f)
        glm_scale_uni(matrix_model, L);
    face_direction(dir);
    draw_part(MODEL_PLAYERHEAD, p->team);

    const int torso_id = crouch ? MODEL_PLAYERTORSOC : MODEL_PLAYERTORSO;
    place_at(anchor);
    face_yaw(dir);
    draw_part(torso_id, p->team);

    draw_intel(p, id, anchor, dir, crouch);

    // Legs side by side under the turned torso, swinging against each other.
    const KV6Model& torso = models[torso_id];
    const int leg_id = crouch ? MODEL_PLAYERLEGC : MODEL_PLAYERLEG;
    const KV6Model& leg = models[leg_id];
    float swing_x, swing_z;
    body_leg_swing(*p, now, &swing_x, &swing_z);
    const float q = crouch ? 0.6f : 1.0f;
    for (int side = 0; side < 2; side++) {
        // The sign mirrors both the sideways offset and the swing, so one leg goes forward as the
        // other goes back.
        float sign = side == 0 ? 1.0f : -1.0f;
        place_at(anchor);
        face_yaw(dir);
        rotate(90, 0, 1, 0);
        translate(sign * (torso.xsiz - leg.xsiz) * 0.05f, -torso.zsiz * 0.1f * q,
                  crouch ? -torso.zsiz * 0.1f * 0.75f : 0.0f);
        rotate(sign * swing_x, 1, 0, 0);
        rotate(sign * swing_z, 0, 0, 1);
        kv6_draw(&models[leg_id], p->team);
    }

    draw_arms_and_tool(p, anchor, dir, crouch, false, true, now);
}

// The name over the player's head, turned to the free camera, over everything.
void draw_name_tag(const Player* p) {
    if (p->name[0] == '\0' || p->team >= TEAM_COUNT)
        return;
    // One byte longer than the record's field and zeroed, so a name that fills the field is still
    // terminated.
    char name[sizeof p->name + 1] = {};
    std::memcpy(name, p->name, sizeof p->name);
    const bool crouch = (p->input_keys & INPUT_CROUCH) != 0;
    glm_mat4_identity(matrix_model);
    translate(p->pos[0], p->eye[1] + (crouch ? 1.05f : 1.1f) + 1.25f, p->pos[2]);
    rotate(camera.yaw / 3.1415f * 180.0f + 180.0f, 0, 1, 0);
    rotate(camera.pitch / -3.1415f * 180.0f + 90.0f, 1, 0, 0);
    glm_scale_uni(matrix_model, 1.0f / 92.0f);
    matrix_upload();
    const uint8_t* c = teams[p->team].team_color;
    glColor3ub(c[0], c[1], c[2]);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_DEPTH_TEST);
    // Starting at minus half the text's width centres it over the player: a name 200 units wide
    // begins at -100.
    font_render(name, -font_length(name, 64.0f) / 2.0f, 0.0f, 64.0f);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glColor3f(1.0f, 1.0f, 1.0f);
}

}  // namespace

void face_direction(const float d[3]) {
    float v[3] = {d[0], d[1], d[2]};
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f)
        for (float& c : v)
            c /= len;
    // Brings the model's +x onto the direction: (1, 0, 0) needs no turn and (0, 0, 1) gives -90
    // degrees. Callers add a quarter turn of their own because the parts look along +z.
    rotate(-std::atan2(v[2], v[0]) / kDeg, 0, 1, 0);
    // Rounding can leave a normalised height just beyond 1, where asin has no result, hence the
    // clamp. A height of 0.5 tilts by 30 degrees.
    if (v[1] != 0.0f)
        rotate(std::asin(v[1] > 1.0f ? 1.0f : (v[1] < -1.0f ? -1.0f : v[1])) / kDeg, 0, 0, 1);
}

void draw_player(Player* p, int id, float now) {
    const bool local = id == local_player_id;
    const bool crouch = (p->input_keys & INPUT_CROUCH) != 0;
    float dir[3] = {p->orientation_smooth[0], p->orientation_smooth[1], p->orientation_smooth[2]};
    float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len > 0.0f)
        for (float& c : dir)
            c /= len;

    matrix_push(matrix_model);
    // Set once from the cell of the player's position, ahead of all the parts drawn below.
    kv6_light_at(int(std::floor(p->pos[0])), int(std::floor(p->pos[1])), int(std::floor(p->pos[2])));
    if (!p->alive) {
        if (!(local && camera.mode == CAMERA_DEATH))
            draw_dead(p, dir, now);
    } else {
        const float h = local ? (crouch ? 1.05f : 1.1f) : (crouch ? 0.8f : 0.85f);
        const float anchor[3] = {p->eye[0], p->eye[1] + h, p->eye[2]};
        const bool first_person = (local && camera.mode == CAMERA_FIRST_PERSON) ||
                                  ((camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT) &&
                                   camera.following && camera.followed_player == id);
        if (first_person)
            draw_arms_and_tool(p, anchor, dir, crouch, true, settings.show_player_arms != 0, now);
        else
            draw_body(p, id, anchor, dir, crouch, now);
    }
    if (camera.mode == CAMERA_FREE && !camera.following && p->team != TEAM_SPECTATOR)
        draw_name_tag(p);
    matrix_pop(matrix_model);
    matrix_upload();
}

void draw_players(float now) {
    // The margin of 2 keeps a player whose centre is just past the render distance from vanishing
    // too early.
    const float reach = settings.render_distance + 2.0f;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player* p = &players[id];
        if (!p->connected || id == local_player_id || p->team == TEAM_SPECTATOR)
            continue;
        if (!box_in_frustum(p->pos[0], p->pos[1], p->pos[2], 1.0f, 2.0f))
            continue;
        float dx = p->pos[0] - camera.position[0], dz = p->pos[2] - camera.position[2];
        if (dx * dx + dz * dz > reach * reach)
            continue;
        draw_player(p, id, now);
    }
}

void draw_local_player(float now, bool show_view_model) {
    if (local_player_id < 0 || local_player_id >= PLAYERS_MAX)
        return;
    Player* p = &players[local_player_id];
    if (!p->connected || p->team == TEAM_SPECTATOR)
        return;
    // Just after a tool switch the new tool is out of sight (the tools hold it meanwhile).
    if (tool_raising(*p, now) || !show_view_model)
        return;
    const bool first_person = camera.mode == CAMERA_FIRST_PERSON;
    const float eye_y = p->eye[1];
    // The record's eye height is borrowed for this draw and put back below. A return added in
    // between would leave the player with the wrong height.
    p->eye[1] = player_view_height;
    // Squeezes the view model into the nearest twentieth of the depth range, so walls close to the
    // camera do not cut into it. The full range must be restored afterwards.
    if (first_person)
        glDepthRange(0.0, 0.05);
    matrix_push(matrix_projection);
    vec3 down = {0.0f, -0.25f, 0.0f};
    // Shifting inside the projection lowers the whole picture of the player in view space,
    // whatever way the camera looks.
    glm_translate(matrix_projection, down);
    matrix_upload_projection();
    draw_player(p, local_player_id, now);
    matrix_pop(matrix_projection);
    matrix_upload_projection();
    glDepthRange(0.0, 1.0);
    p->eye[1] = eye_y;
    matrix_upload();
}
