// tool_use.cpp — the spade, the block tool, the guns and the grenade in the local player's hands,
// and the same strikes and shots seen from remote players' input bits.
#include "game/tool_use.h"

#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "game/block_damage.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/intent.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/player_sound.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "world/coords.h"
#include "world/edit.h"
#include "world/map.h"

namespace {

constexpr uint32_t kBloodColor = 0x0000FF;  // red, 0x00BBGGRR
constexpr float kSwitchDelay = 0.5f;      // no firing this long after a tool switch
constexpr float kBlockDelay = BLOCK_TOOL_DELAY;  // between builds, throws and spade use
constexpr float kCookLimit = 3.0f;        // a grenade's fuse
constexpr float kMagazineReload = 2.5f;
// This is the time for one shell, since reload_progress restarts the clock after each; loading
// four shells takes about 2 seconds.
constexpr float kShellReload = 0.5f;
static_assert(BLOCK_PREVIEW_MAX >= EDIT_LINE_MAX, "tool_use: a preview holds a whole block line");

struct ToolUseState {
    // One sequence feeds local pellets and remote shots alike, six draws per direction, so the
    // order in which shots are handled decides the spread each one gets.
    uint32_t spread_state = 1;
};
ToolUseState tools;

// There is no range check here, so local_player_id must already name a slot of the player table.
Player& local() {
    return players[local_player_id];
}

bool local_active() {
    const Player& p = local();
    return p.alive && p.team != TEAM_SPECTATOR;
}

void queue_block_action(uint8_t action, const int cell[3]) {
    IntentAction a{};
    a.kind = INTENT_BLOCK;
    a.block = action;
    for (int i = 0; i < 3; i++)
        a.cell[i] = cell[i];
    intent_queue(a);
}

// The type is a body part for a bullet and HIT_MELEE for the spade, which does not report the part
// it struck.
void queue_hit(int victim, uint8_t type) {
    IntentAction a{};
    a.kind = INTENT_HIT;
    a.target = uint8_t(victim);
    a.part = type;
    intent_queue(a);
}

void queue_grenade(float fuse, const float pos[3], const float velocity[3]) {
    IntentAction a{};
    a.kind = INTENT_GRENADE;
    a.fuse = fuse;
    for (int i = 0; i < 3; i++) {
        a.position[i] = pos[i];
        a.velocity[i] = velocity[i];
    }
    intent_queue(a);
}

// The local throw: queued for the server and shown at once, both from the game frame.
void release_grenade(const Player& p, float fuse, const float velocity[3], float now) {
    queue_grenade(fuse, p.pos, velocity);
    grenade_add_at(p.team, fuse, p.pos, velocity, now);
}

// A linear congruential step that relies on unsigned wraparound and returns bits 16 to 30, so 0 to
// 32767. From state 1 the next state is 2745024 and the result 41.
uint32_t next_random() {
    tools.spread_state = tools.spread_state * 214013u + 2531011u;
    return (tools.spread_state >> 16) & 0x7fffu;
}

void cell_centre(const int cell[3], float out[3]) {
    for (int i = 0; i < 3; i++)
        out[i] = float(cell[i]) + 0.5f;
}

// Blood at the victim, raised to the part that was hit.
void spawn_blood(int victim, int part, float now) {
    // Seen through the victim's own eyes the blood would burst inside the camera and cover
    // the view; the hit indicator and the health tell that player of the hit.
    if (victim == local_player_id && camera.mode == CAMERA_FIRST_PERSON)
        return;
    static const float kPartOffset[4] = {0.0f, 1.0f, 0.25f, -1.0f};
    const Player& v = players[victim];
    // The offset is relative to the eye height, and the mask keeps the lookup inside the four
    // entries.
    float pos[3] = {v.eye[0], v.eye[1] + kPartOffset[part & 3], v.eye[2]};
    spawn_particles_at(kBloodColor, pos, 3.5f, 0.4f, now);
}

// The streak of one pellet from the eye point: its direction at 8 units plus the shooter's
// own velocity.
void shoot_tracer(const Player& p, const float eye[3], const float dir[3], float now) {
    float velocity[3];
    for (int i = 0; i < 3; i++)
        velocity[i] = dir[i] * 8.0f + p.velocity[i];
    tracer_add_at(p.weapon, eye, velocity, now);
}

// A spent casing of the player's gun, from where the drawn gun last ejected one.
void eject_casing(const Player& p, float now) {
    Particle casing{};
    for (int i = 0; i < 3; i++) {
        casing.pos[i] = p.casing_pos[i];
        casing.velocity[i] = p.casing_dir[i] * 3.5f;
        casing.orientation[i] = p.orientation[i];
    }
    casing.kind = p.weapon;
    casing.size = 0.1f;
    casing.created_time = now;
    particle_add(&casing);
}

// Besides showing the bar, this restarts the switch time, which both tool_raising and the firing
// delay in use_local_tools measure from. Calling it therefore also makes the tool unready.
void show_tool_bar(Player& p, float now) {
    p.tool_switch_time = now;
    p.tool_bar_time = now;
    p.tool_bar_shown = 1;
}

void select_tool(Player& p, uint8_t tool, uint8_t previous, float now) {
    local_inventory.previous_tool = previous;
    p.held_tool = tool;
    show_tool_bar(p, now);
}

// The reserve counts too, so a gun with an empty magazine stays selectable as long as it can be
// reloaded.
bool gun_usable() {
    return local_inventory.ammo + local_inventory.ammo_reserve > 0;
}

// A target of the block tool in reach: the place trace's cell at height 2 or more.
bool reachable_target(int cell[3]) {
    TraceResult t;
    if (!block_target(&t) || t.cell[1] < 2)
        return false;
    float dx = float(t.cell[0]) - camera.position[0], dy = float(t.cell[1]) - camera.position[1],
          dz = float(t.cell[2]) - camera.position[2];
    // The comparison is strict: an offset of 3, 0, 4 gives exactly 25 and is refused. The caller's
    // cell is written only after every test has passed.
    if (dx * dx + dy * dy + dz * dz >= BLOCK_REACH_SQUARED)
        return false;
    for (int i = 0; i < 3; i++)
        cell[i] = t.cell[i];
    return true;
}

void throw_grenade(Player& p, float now) {
    // Time spent holding the button comes off the fuse: released after 1.2 seconds, the grenade
    // has 1.8 left. At 3 seconds or more the fuse is clamped to zero and the velocity stays zero,
    // so it drops where the player is.
    float fuse = kCookLimit - (now - p.primary_press_time);
    float velocity[3] = {0, 0, 0};
    if (fuse > 0.0f) {
        for (int i = 0; i < 3; i++)
            velocity[i] = p.orientation[i] + p.velocity[i];
    } else {
        fuse = 0.0f;
    }
    if (local_inventory.grenades > 0)
        local_inventory.grenades--;
    release_grenade(p, fuse, velocity, now);
    // Building, throwing and the spade share this timestamp, so a throw also holds back the next
    // spade use.
    p.block_time = now;
}

void reload_progress(Player& p, float now) {
    LocalInventory& inv = local_inventory;
    const WeaponStats* w = weapon_stats(p.weapon);
    if (!w || !inv.reloading)
        return;
    if (!w->reload_by_shell) {
        if (now - inv.reload_start_time >= kMagazineReload) {
            // The smallest limit wins: with a magazine of 10, 4 loaded and 3 in reserve, n is 3,
            // leaving 7 and 0. The outer max keeps n from going negative if more is loaded than
            // the magazine holds.
            int n = std::max(0, std::min({int(w->magazine), int(inv.ammo_reserve), int(w->magazine) - int(inv.ammo)}));
            inv.ammo = uint8_t(inv.ammo + n);
            inv.ammo_reserve = uint8_t(inv.ammo_reserve - n);
            inv.reloading = false;
        }
    } else if (now - inv.reload_start_time >= kShellReload) {
        // The count from before this shell decides whether another follows. With a magazine of 6,
        // starting from 4 makes 5 and the reload goes on; starting from 5 makes 6 and it ends with
        // the cocking sound.
        int previous = inv.ammo;
        if (inv.ammo_reserve > 0 && inv.ammo < w->magazine) {
            inv.ammo++;
            inv.ammo_reserve--;
        }
        // An emptied reserve ends the reload as a full tube does.
        if (previous <= w->magazine - 2 && inv.ammo_reserve > 0) {
            inv.reload_start_time = now;
            sound_play_local(SOUND_SHOTGUNRELOAD);
        } else {
            inv.reloading = false;
            sound_play_local(SOUND_COCK);
        }
    }
    // Refreshing the bar every frame keeps the switch time current, so the gun cannot fire and
    // hold_raising_tool keeps letting go of the aim until the reload ends. With another tool in
    // hand the reload still advances, but that tool is not held back.
    if (inv.reloading && p.held_tool == TOOL_GUN)
        show_tool_bar(p, now);
}

void recoil(const Player& p, const WeaponStats& w, float now) {
    // The sideways kick comes from the clock rather than the spread generator. The low nine bits
    // of the milliseconds give -255.5 to 255.5, and the next bit selects the sign. At 1.0 second m
    // is 1000, the low bits are 488 and the bit is set, so h is 232.5 times the weapon's factor.
    int m = int(now * 1000.0f);
    float h = (float(m & 0x1ff) - 255.5f) * w.recoil_horizontal;
    if (!(m & 0x200))
        h = -h;
    float v = w.recoil_vertical;
    // The factors multiply: moving without aiming while airborne gives four times the kick.
    // Crouching halves it only on the ground, because the airborne test comes first.
    if ((p.input_keys & (INPUT_FORWARD | INPUT_BACKWARD | INPUT_LEFT | INPUT_RIGHT)) &&
        !(p.input_buttons & BUTTON_SECONDARY)) {
        h *= 2.0f;
        v *= 2.0f;
    }
    if (p.airborne) {
        h *= 2.0f;
        v *= 2.0f;
    } else if (p.input_keys & INPUT_CROUCH) {
        h *= 0.5f;
        v *= 0.5f;
    }
    float oy = p.orientation[1];
    // The sideways turn fades as the view nears vertical: the factor is 1 when level, about 0.97
    // at oy 0.5 and 0 straight up or down. The max protects the square root when rounding takes oy
    // slightly past 1.
    camera_turn(h * std::sqrt(std::max(0.0f, 1.0f - oy * oy * oy * oy)), -v);
}

// One player's spade, from its buttons.
void spade_pass(int id, Player& p, float now) {
    // Sounds, blood and debris are produced for any player's spade, but block damage, block
    // actions and hits are recorded only for the local one. Remote strikes are display only.
    bool is_local = id == local_player_id;
    if (p.input_buttons & BUTTON_PRIMARY) {
        if (now - p.spade_use_time <= SPADE_STRIKE_DELAY)
            return;
        HitResult hit;
        melee_trace(id, SPADE_RANGE, now, &hit);
        // A block at height 0 fails this test and ends in the miss sound below.
        if (hit.type == HIT_BLOCK && hit.block[1] > 0) {
            float centre[3];
            cell_centre(hit.block, centre);
            sound_play_at(SOUND_HITGROUND, centre[0], centre[1], centre[2]);
            bool requested = false;
            if (is_local) {
                BlockDamageEntry* e = block_damage_add(hit.block[0], hit.block[1], hit.block[2], 50, now);
                // A block at height 1 takes damage and shows debris, but its removal is never
                // requested.
                if (hit.block[1] > 1 && block_damage_request_due(e, now)) {
                    queue_block_action(BLOCK_DESTROY, hit.block);
                    // The block is credited at once, without waiting for an answer, up to a limit
                    // of 50.
                    if (local_inventory.blocks < 50)
                        local_inventory.blocks++;
                    requested = true;
                }
            }
            if (!requested)
                spawn_debris_at(map_get_color(hit.block[0], hit.block[1], hit.block[2]), centre, now);
        } else if (hit.type == HIT_PLAYER) {
            player_sound_play(SOUND_WHACK, id);
            spawn_blood(hit.player_id, hit.part, now);
            if (is_local)
                queue_hit(hit.player_id, HIT_MELEE);
        } else {
            player_sound_play(SOUND_WOOSH, id);
        }
        p.spade_used = 1;
        p.spade_use_type = 1;
        p.spade_use_time = now;
    } else if (p.input_buttons & BUTTON_SECONDARY) {
        if (now - p.spade_use_time <= SPADE_DIG_DELAY)
            return;
        // The first pass with the button down only arms the dig and starts the delay; the dig
        // follows if the button is still held when it has run out. Pressed at 10.0, the first dig
        // comes just after 11.0. Releasing both buttons clears spade_used in
        // tool_use_update_players, so the wait starts over.
        if (p.spade_used) {
            HitResult hit;
            melee_trace(id, SPADE_RANGE, now, &hit);
            if (hit.type == HIT_BLOCK && hit.block[1] > 1) {
                float centre[3];
                cell_centre(hit.block, centre);
                sound_play_at(SOUND_HITGROUND, centre[0], centre[1], centre[2]);
                if (is_local)
                    queue_block_action(BLOCK_SPADE_DIG, hit.block);
            } else {
                player_sound_play(SOUND_WOOSH, id);
            }
        }
        p.spade_used = 1;
        p.spade_use_type = 2;
        p.spade_use_time = now;
    }
}

// A remote player's shot, seen from its input bits: one pellet whatever the weapon.
void remote_gun_pass(int id, Player& p, float now) {
    const WeaponStats* w = weapon_stats(p.weapon);
    // A remote player's ammunition is counted in its Player entry, while the local gun uses
    // local_inventory. At zero the shots stop being shown, even if the button bit stays set.
    if (!w || !(p.input_buttons & BUTTON_PRIMARY) || now - p.last_shot_time <= w->delay || p.ammo < 1)
        return;
    p.ammo--;
    player_sound_play(w->shot_sound, id);
    float dir[3] = {p.orientation[0], p.orientation[1], p.orientation[2]};
    apply_spread(dir, p.weapon, p.input_buttons & BUTTON_SECONDARY, p.input_keys & INPUT_CROUCH);
    float eye[3];
    player_eye_point(id, eye);
    HitResult hit;
    // The trace serves only the effects: no hit or block action is queued for someone else's shot.
    hitscan(id, eye, dir, TRACE_LENGTH, now, &hit);
    shoot_tracer(p, eye, dir, now);
    if (hit.type == HIT_BLOCK) {
        float centre[3];
        cell_centre(hit.before, centre);
        spawn_debris_at(map_get_color(hit.block[0], hit.block[1], hit.block[2]), centre, now);
    } else if (hit.type == HIT_PLAYER) {
        player_sound_play(hit.part == BODY_HEAD ? SOUND_WHACK : SOUND_HITPLAYER, hit.player_id);
        spawn_blood(hit.player_id, hit.part, now);
    }
    eject_casing(p, now);
    p.last_shot_time = now;
}

}  // namespace

AimedPlayer aimed_player = {-1, -1, 0.0f};

void spread_reset() {
    // State 1 makes the sequence repeatable: the first two draws after a reset are 41 and 18467.
    tools.spread_state = 1;
}

void apply_spread(float dir[3], int weapon, bool aiming, bool crouching) {
    const WeaponStats* w = weapon_stats(weapon);
    // An unknown weapon gets no spread but still uses up six draws.
    float s = w ? w->spread : 0.0f;
    if (aiming)
        s *= 0.5f;
    // Aiming and crouching together leave a quarter of the spread; the shotgun gains only from
    // aiming.
    if (crouching && weapon != WEAPON_SHOTGUN)
        s *= 0.5f;
    for (int i = 0; i < 3; i++) {
        int g1 = int(next_random());
        int g2 = int(next_random());
        // The difference of two equal-range draws centres on zero and makes small deviations
        // likelier than large ones, with a limit of about twice s. For draws 41 and 18467 the
        // component moves by -18426 / 16383, about -1.12 times s.
        dir[i] += s * float(g1 - g2) / 16383.0f;
    }
}

bool block_place_ok(const int cell[3]) {
    if (cell[1] < 2)
        return false;
    float dx = float(cell[0]) - camera.position[0], dy = float(cell[1]) - camera.position[1],
          dz = float(cell[2]) - camera.position[2];
    if (dx * dx + dy * dy + dz * dz >= BLOCK_REACH_SQUARED)
        return false;
    // The conversion truncates toward zero, which gives the containing cell for non-negative
    // coordinates. With the camera at 10.4, 5.6, 7.2, the cells 10, 5, 7 and 10, 4, 7 are refused,
    // so a block is not built into the space the viewer occupies.
    int cx = int(camera.position[0]), cy = int(camera.position[1]), cz = int(camera.position[2]);
    return !(cell[0] == cx && cell[2] == cz && (cell[1] == cy || cell[1] == cy - 1));
}

// Neither the ammunition nor the firing delay is checked or updated here; use_local_tools does
// both around the call, so any other caller must do the same.
void fire_weapon(float now) {
    Player& p = local();
    const WeaponStats* w = weapon_stats(p.weapon);
    if (!w)
        return;
    float eye[3];
    player_eye_point(local_player_id, eye);
    for (int pellet = 0; pellet < w->pellets; pellet++) {
        // Each pellet starts again from the true aim, so the spread of one does not add to the
        // next.
        float dir[3] = {p.orientation[0], p.orientation[1], p.orientation[2]};
        apply_spread(dir, p.weapon, p.input_buttons & BUTTON_SECONDARY, p.input_keys & INPUT_CROUCH);

        // The server checks the shot against the buttons and orientation it knows, so the
        // shot goes before its hit.
        IntentAction shot{};
        shot.kind = INTENT_SHOT;
        shot.buttons = p.input_buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY);
        // The direction sent is the orientation before spread, the same for every pellet, not the
        // scattered direction traced below.
        for (int i = 0; i < 3; i++)
            shot.direction[i] = p.orientation[i];
        intent_queue(shot);

        HitResult hit;
        hitscan(local_player_id, eye, dir, TRACE_LENGTH, now, &hit);
        // Every pellet shows its streak, also the one whose hit asks for the block's removal.
        shoot_tracer(p, eye, dir, now);
        if (hit.type == HIT_BLOCK && hit.block[1] > 0) {
            BlockDamageEntry* e = block_damage_add(hit.block[0], hit.block[1], hit.block[2], w->block_damage, now);
            // When removal is requested, this pellet leaves no debris here and the loop goes on to
            // the next. Otherwise, including for a block at height 1, which is damaged but never
            // requested, the debris is shown.
            if (hit.block[1] > 1 && block_damage_request_due(e, now)) {
                queue_block_action(BLOCK_DESTROY, hit.block);
                continue;
            }
            float centre[3];
            cell_centre(hit.before, centre);
            spawn_debris_at(map_get_color(hit.block[0], hit.block[1], hit.block[2]), centre, now);
        } else if (hit.type == HIT_PLAYER) {
            const float* at = players[hit.player_id].pos;
            sound_play_at(hit.part == BODY_HEAD ? SOUND_WHACK : SOUND_HITPLAYER, at[0], at[1], at[2]);
            spawn_blood(hit.player_id, hit.part, now);
            queue_hit(hit.player_id, uint8_t(hit.part));
        }
    }
    // The kick, the shot sound and the casing come after the loop, once per shot however many
    // pellets were fired.
    recoil(p, *w, now);
    sound_play_local(w->shot_sound);
    eject_casing(p, now);
}

namespace {

// The held tool in the first person: tool bar timeout, reload progress, the held primary button.
void use_local_tools(float now) {
    // Outside first person, or while dead or spectating, nothing here advances, including a reload
    // in progress. It resumes from its old start time, so the elapsed time still counts.
    if (camera.mode != CAMERA_FIRST_PERSON || !local_active())
        return;
    Player& p = local();
    LocalInventory& inv = local_inventory;
    if (p.tool_bar_shown && now - p.tool_bar_time >= 0.5f)
        p.tool_bar_shown = 0;
    // This runs before the button test, so a reload advances without input and whichever tool is
    // held.
    reload_progress(p, now);

    if (!(p.input_buttons & BUTTON_PRIMARY))
        return;
    switch (p.held_tool) {
    case TOOL_GUN: {
        const WeaponStats* w = weapon_stats(p.weapon);
        // The switch time is renewed on every frame of a reload with the gun in hand, so this
        // delay also blocks firing during a reload and for about half a second after it.
        if (!w || intent.held.selecting || now - p.tool_switch_time < kSwitchDelay)
            break;
        if (inv.ammo > 0 && now - inv.last_fire_time >= w->delay) {
            fire_weapon(now);
            inv.ammo--;
            inv.last_fire_time = now;
        }
        break;
    }
    case TOOL_BLOCK: {
        int cell[3];
        TraceResult t;
        // The button is polled rather than waiting for a click, so holding it keeps building, one
        // block every half second while targets and blocks last.
        if (now - p.block_time < kBlockDelay || inv.blocks == 0 || !block_target(&t))
            break;
        for (int i = 0; i < 3; i++)
            cell[i] = t.cell[i];
        if (!block_place_ok(cell))
            break;
        p.block_time = now;
        // The block is paid for when the request is queued, not when the build is confirmed.
        inv.blocks--;
        queue_block_action(BLOCK_BUILD, cell);
        break;
    }
    case TOOL_GRENADE:
        // Cooked too long: it leaves the hand at the feet and the next one starts cooking.
        if (now - p.primary_press_time > kCookLimit && inv.grenades > 0) {
            const float zero[3] = {0, 0, 0};
            inv.grenades--;
            release_grenade(p, 0.0f, zero, now);
            // Restarting the press time gives the next grenade a full fuse; otherwise it would
            // count as overcooked on the following frame.
            p.primary_press_time = now;
        }
        break;
    default:
        break;
    }
}

// While a switched tool rises into view it is not ready: the delays of building and throwing
// restart, a held primary button starts cooking only once it is up, and aiming is let go. In
// every camera mode and dead or alive, so the tool comes up the same way whatever is shown.
void hold_raising_tool(float now) {
    if (local_player_id < 0 || local_player_id >= PLAYERS_MAX)
        return;
    Player& p = local();
    if (!p.connected || p.team == TEAM_SPECTATOR || !tool_raising(p, now))
        return;
    p.block_time = now;
    if (p.input_buttons & BUTTON_PRIMARY)
        p.primary_press_time = now;
    p.input_buttons &= uint8_t(~BUTTON_SECONDARY);
}

}  // namespace

bool tool_raising(const Player& p, float now) {
    // This ends at 0.3 seconds, while kSwitchDelay holds the gun until 0.5, so a gun is fully up
    // for 0.2 seconds before it can fire.
    return now - p.tool_switch_time < TOOL_RAISE_TIME;
}

void update_tools_at(float now) {
    // After the tools acted, so that a switch made this frame holds from the next decision on.
    use_local_tools(now);
    hold_raising_tool(now);
}

void tool_use_update_players(float now) {
    aimed_player = AimedPlayer{-1, -1, 0.0f};
    float forward[3];
    camera_forward(forward);
    // A spectator following a player looks out of its head: that head is not what it aims at.
    const bool follows = (camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT) && camera.following;
    const int seen_from = follows ? camera.followed_player : local_player_id;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = players[id];
        if (!p.connected || p.team == TEAM_SPECTATOR)
            continue;
        // Letting go of both buttons disarms the dig, also for the dead, since this comes before
        // the alive test. After a strike the use time is kept, so quick clicks cannot beat the
        // strike delay. After a dig the time is zeroed, so the next press is taken up without
        // waiting out the old delay.
        if (!(p.input_buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY))) {
            p.spade_used = 0;
            if (p.spade_use_type == 1)
                p.spade_use_type = 0;
            else if (p.spade_use_type == 2)
                p.spade_use_time = 0.0f;
        }
        if (!p.alive)
            continue;
        BodyHits hits;
        if (id != local_player_id && id != seen_from && player_hit_test(id, camera.position, forward, now, &hits)) {
            int part = body_hits_nearest(&hits);
            // Each candidate is first reduced to its nearest part and then compared with the best
            // player so far, so the result does not depend on slot order unless distances are
            // equal.
            if (aimed_player.id < 0 || hits.distance[part] < aimed_player.distance)
                aimed_player = AimedPlayer{id, part, hits.distance[part]};
        }
        // The local player passes through here for the spade too, but its gun is fired by
        // use_local_tools; handling it here as well would show each shot twice.
        if (p.held_tool == TOOL_SPADE && now - p.block_time >= kBlockDelay)
            spade_pass(id, p, now);
        else if (p.held_tool == TOOL_GUN && id != local_player_id)
            remote_gun_pass(id, p, now);
    }
}

int block_preview(PreviewCell* out, int max) {
    bool first_person = camera.mode == CAMERA_FIRST_PERSON;
    // With a free or orbiting camera that follows nobody, the index is -1 and nothing is
    // previewed.
    int viewed = first_person ? local_player_id : (camera.following ? camera.followed_player : -1);
    if (viewed < 0 || viewed >= PLAYERS_MAX || max <= 0)
        return 0;
    const Player& p = players[viewed];
    if (p.held_tool != TOOL_BLOCK || (p.input_keys & INPUT_SPRINT) || !p.alive)
        return 0;
    TraceResult t;
    // For a followed player the ray starts at the camera but runs along that player's smoothed
    // view direction.
    bool found = first_person ? block_target(&t)
                              : trace_voxels(TRACE_PLACE, camera.position, p.orientation_smooth, &t);
    if (!found || t.cell[1] < 2)
        return 0;
    float dx = float(t.cell[0]) - camera.position[0], dy = float(t.cell[1]) - camera.position[1],
          dz = float(t.cell[2]) - camera.position[2];
    if (dx * dx + dy * dy + dz * dz >= BLOCK_REACH_SQUARED)
        return 0;
    // Only the local stock is known exactly, so another player is treated as having a full 50
    // blocks.
    int available = viewed == local_player_id ? local_inventory.blocks : 50;
    const LocalInventory& inv = local_inventory;
    if (viewed == local_player_id && inv.line_active && (p.input_buttons & BUTTON_SECONDARY)) {
        int from[3], to[3];
        coords_cell_to_map(inv.line_start, from);
        coords_cell_to_map(t.cell, to);
        MapCell line[EDIT_LINE_MAX];
        int n = edit_block_line(VxlCell{from[0], from[1], from[2]}, VxlCell{to[0], to[1], to[2]}, line);
        int count = 0;
        // Cells are counted from the line's start for cost but written from its end. For five
        // cells and three blocks, indices 4 and 3 come out first as unaffordable, then 2, 1 and 0
        // as affordable. If max is smaller than the line, the cells nearest the start are dropped.
        for (int i = n - 1; i >= 0 && count < max; i--, count++) {
            const int map_cell[3] = {line[i].x, line[i].y, line[i].z};
            coords_cell_to_game(map_cell, out[count].cell);
            out[count].affordable = i + 1 <= available;
        }
        return count;
    }
    for (int i = 0; i < 3; i++)
        out[0].cell[i] = t.cell[i];
    out[0].affordable = available >= 1;
    return 1;
}

void tool_availability_check(float now) {
    Player& p = local();
    LocalInventory& inv = local_inventory;
    uint8_t held = p.held_tool;
    // The fallbacks run from grenade to gun, block and spade, from gun to block and spade, and
    // from block straight to the spade. The spade needs no stock, so a usable tool is always
    // found. These switches make no sound, unlike those from a key or the wheel.
    if (held == TOOL_GRENADE && inv.grenades == 0) {
        if (gun_usable())
            select_tool(p, TOOL_GUN, held, now);
        else
            select_tool(p, inv.blocks > 0 ? TOOL_BLOCK : TOOL_SPADE, held, now);
    } else if (held == TOOL_GUN && !gun_usable()) {
        select_tool(p, inv.blocks > 0 ? TOOL_BLOCK : TOOL_SPADE, held, now);
    } else if (held == TOOL_BLOCK && inv.blocks == 0) {
        select_tool(p, TOOL_SPADE, held, now);
    }
}

ToolClick tool_use_mouse_click(int button, int action, float now) {
    if (!local_active())
        return TOOL_CLICK_DONE;
    Player& p = local();
    LocalInventory& inv = local_inventory;
    bool first_person = camera.mode == CAMERA_FIRST_PERSON;
    bool press = action == 0;
    if (button == 0) {
        if (press)
            p.input_buttons |= BUTTON_PRIMARY;
        else
            p.input_buttons &= uint8_t(~BUTTON_PRIMARY);
        if (first_person && p.held_tool == TOOL_GRENADE && inv.grenades > 0 && now - p.block_time >= kBlockDelay) {
            if (press) {
                sound_play_local(SOUND_PIN);
            } else {
                throw_grenade(p, now);
                return TOOL_CLICK_DONE;
            }
        }
        if (!press)
            return TOOL_CLICK_DONE;
        // Cooking is measured from this moment by throw_grenade and by the overcook test in
        // use_local_tools. A release returns earlier and so leaves the time alone.
        p.primary_press_time = now;
        if (first_person && p.held_tool == TOOL_GUN) {
            // Shells already loaded stay, so a shotgun reload can be broken off to shoot. Zeroing
            // the two times makes their delays count as elapsed; without that, the refreshes made
            // during the reload would still block the shot. A magazine reload is not interrupted
            // by a click.
            if (inv.reloading && p.weapon == WEAPON_SHOTGUN) {
                inv.reloading = false;
                p.block_time = 0.0f;
                p.tool_switch_time = 0.0f;
                p.tool_bar_shown = 0;
            }
            if (inv.ammo == 0 && now - p.block_time >= kBlockDelay) {
                sound_play_local(SOUND_EMPTY);
                return TOOL_CLICK_EMPTY;
            }
        }
        return TOOL_CLICK_DONE;
    }
    if (button != 2 || !first_person)
        return TOOL_CLICK_DONE;
    if (press) {
        if (p.held_tool == TOOL_GUN) {
            // When sights are toggled, each press flips the bit, but not while the tool bar is
            // showing.
            if (!settings.hold_down_sights && !p.tool_bar_shown)
                p.input_buttons ^= BUTTON_SECONDARY;
        } else {
            p.input_buttons |= BUTTON_SECONDARY;
        }
        // A new press drops any earlier line first, so a press without a reachable target cannot
        // leave an old start cell in use.
        inv.line_active = false;
        int cell[3];
        if (p.held_tool == TOOL_BLOCK && now - p.block_time >= kBlockDelay && reachable_target(cell)) {
            inv.line_active = true;
            for (int i = 0; i < 3; i++)
                inv.line_start[i] = cell[i];
        }
        p.secondary_press_time = now;
        return TOOL_CLICK_DONE;
    }
    // With toggled sights the release must leave the bit alone, or aiming would end as soon as the
    // button came up.
    if (p.held_tool != TOOL_GUN || settings.hold_down_sights)
        p.input_buttons &= uint8_t(~BUTTON_SECONDARY);
    if (!inv.line_active)
        return TOOL_CLICK_DONE;
    int end[3];
    if (p.held_tool == TOOL_BLOCK && reachable_target(end)) {
        int from[3], to[3];
        coords_cell_to_map(inv.line_start, from);
        coords_cell_to_map(end, to);
        // Passing no output array asks only for the number of cells, which is the price of the
        // line.
        int n = edit_block_line(VxlCell{from[0], from[1], from[2]}, VxlCell{to[0], to[1], to[2]}, nullptr);
        // A line is paid for whole or not sent at all: six cells with five blocks queue nothing.
        // The delay below restarts in either case.
        if (n > 0 && inv.blocks >= n) {
            IntentAction line{};
            line.kind = INTENT_BLOCK_LINE;
            for (int i = 0; i < 3; i++) {
                line.cell[i] = inv.line_start[i];
                line.cell_end[i] = end[i];
            }
            intent_queue(line);
            inv.blocks = uint8_t(inv.blocks - n);
        }
        p.block_time = now;
    }
    inv.line_active = false;
    return TOOL_CLICK_DONE;
}

void tool_use_scroll(double offset, float now) {
    if (camera.mode != CAMERA_FIRST_PERSON || !local_active() || offset == 0.0)
        return;
    Player& p = local();
    LocalInventory& inv = local_inventory;
    bool block_ok = inv.blocks > 0, gun_ok = gun_usable(), grenade_ok = inv.grenades > 0;
    uint8_t held = p.held_tool, next = held;
    if (offset < 0) {
        switch (held) {
        case TOOL_SPADE:
            // Stepping down goes spade, block, gun, grenade and round to the spade, passing over
            // tools with nothing left.
            next = block_ok ? TOOL_BLOCK : gun_ok ? TOOL_GUN : grenade_ok ? TOOL_GRENADE : TOOL_SPADE;
            break;
        case TOOL_BLOCK:
            next = gun_ok ? TOOL_GUN : grenade_ok ? TOOL_GRENADE : TOOL_SPADE;
            break;
        case TOOL_GUN:
            next = grenade_ok ? TOOL_GRENADE : TOOL_SPADE;
            break;
        default:
            next = TOOL_SPADE;
            break;
        }
    } else {
        switch (held) {
        case TOOL_SPADE:
            // Upward steps run the other way, and a few choose a tool without checking its stock;
            // tool_availability_check then moves off one that is empty.
            next = grenade_ok ? TOOL_GRENADE : TOOL_GUN;
            break;
        case TOOL_BLOCK:
            next = TOOL_SPADE;
            break;
        case TOOL_GUN:
            next = block_ok ? TOOL_BLOCK : TOOL_SPADE;
            break;
        default:
            next = gun_ok ? TOOL_GUN : TOOL_BLOCK;
            break;
        }
    }
    // Only the first notch of a quick scroll records the previous tool, because the bar is still
    // showing for later ones. Going from spade through block to gun keeps the spade as the tool
    // that last_tool returns to.
    if (!p.tool_bar_shown)
        inv.previous_tool = held;
    p.held_tool = next;
    sound_play_local(SOUND_SWITCH);
    show_tool_bar(p, now);
}

void tool_use_reload(float now) {
    Player& p = local();
    LocalInventory& inv = local_inventory;
    const WeaponStats* w = weapon_stats(p.weapon);
    if (!w || p.held_tool != TOOL_GUN || inv.ammo_reserve == 0 || inv.reloading)
        return;
    // A full magazine makes the last term zero, so no reload starts and nothing is sent.
    if (std::min({int(w->magazine), int(inv.ammo_reserve), int(w->magazine) - int(inv.ammo)}) <= 0)
        return;
    inv.reloading = true;
    inv.reload_start_time = now;
    sound_play_local(w->reload_sound);
    IntentAction reload{};
    reload.kind = INTENT_RELOAD;
    // The counts sent are those from before the reload; reload_progress changes them later.
    reload.ammo = inv.ammo;
    reload.reserve = inv.ammo_reserve;
    intent_queue(reload);
}

void tool_use_key(KeyId id, float now) {
    Player& p = local();
    // The swap comes before the camera and alive tests, so it works in any view. Pressing the key
    // twice returns to the starting tool.
    if (id == KeyId::last_tool) {
        uint8_t held = p.held_tool;
        p.held_tool = local_inventory.previous_tool;
        local_inventory.previous_tool = held;
        show_tool_bar(p, now);
        return;
    }
    if (camera.mode != CAMERA_FIRST_PERSON || !local_active())
        return;
    if (id == KeyId::reload) {
        tool_use_reload(now);
        return;
    }
    int tool = -1;
    switch (id) {
    case KeyId::tool_spade:
        tool = TOOL_SPADE;
        break;
    case KeyId::tool_block:
        tool = TOOL_BLOCK;
        break;
    case KeyId::tool_gun:
        tool = TOOL_GUN;
        break;
    case KeyId::tool_grenade:
        tool = TOOL_GRENADE;
        break;
    default:
        return;
    }
    if (intent.held.selecting || p.held_tool == tool)
        return;
    local_inventory.previous_tool = p.held_tool;
    p.held_tool = uint8_t(tool);
    sound_play_local(SOUND_SWITCH);
    show_tool_bar(p, now);
}
