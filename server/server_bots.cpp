// server_bots.cpp — a bot's sight, aim, trigger and walk, from the bodies and the map given.
#include "server_bots.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/hitscan.h"
#include "game/weapon.h"
#include "net/packet.h"
#include "server_combat.h"
#include "world/coords.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSize = 512;
constexpr int kDepth = 64;
// A standing body's feet lie this far below its wire position.
constexpr float kFeet = 2.25f;
// How often the bot looks around for targets, and how long it keeps one it lost sight of.
constexpr double kScanInterval = 0.2;
// The ranges a bot fights at with each weapon: it fires within `reach`, walks closer beyond
// `keep` and backs off inside half of it.
struct FightRange {
    float reach;
    float keep;
};
constexpr FightRange kRanges[3] = {{SERVER_BOT_SIGHT, 45.0f}, {55.0f, 14.0f}, {22.0f, 5.0f}};
// The hand's error: up to this many radians off the aim point, drawn anew this often.
constexpr float kAimError = 0.025f;
constexpr double kErrorInterval = 0.6;
// Progress: a walking bot that moved less than this in a check's time is stuck.
constexpr double kProgressInterval = 0.6;
constexpr float kProgressMin = 0.35f;
// Block tool and spade paces of the clients' hands.
constexpr double kBuildInterval = 0.5;
constexpr double kDigInterval = 1.0;
// A goal this near is reached.
constexpr float kArrived = 1.5f;
// Drops deeper than this are walked around, not into (a fall of twelve blocks hurts a little).
constexpr int kDeepDrop = 12;
// Columns ahead (of some 0.95 blocks each) the walk looks at for drops.
constexpr int kLookAhead = 4;
// Enemies this near are heard through the ground: the bot goes to look.
constexpr float kHearing = 50.0f;

uint32_t next_random(ServerBot* bot) {
    bot->rng ^= bot->rng << 13;
    bot->rng ^= bot->rng >> 17;
    bot->rng ^= bot->rng << 5;
    return bot->rng;
}

float random_unit(ServerBot* bot) { return float(next_random(bot) & 0xFFFF) / 65535.0f; }

bool solid(const VxlMap* world, int x, int y, int z) {
    if (x < 0 || x >= kSize || y < 0 || y >= kSize)
        return true;
    if (z < 0)
        return false;
    return z >= kDepth || vxl_is_solid(world, x, y, z);
}

float wrap_angle(float a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

// Turns `from` towards `to` by at most `step`.
float turn_towards(float from, float to, float step) {
    float d = wrap_angle(to - from);
    return wrap_angle(from + std::clamp(d, -step, step));
}

void view_direction(float yaw, float pitch, float out[3]) {
    out[0] = std::cos(yaw) * std::cos(pitch);
    out[1] = std::sin(yaw) * std::cos(pitch);
    out[2] = -std::sin(pitch);  // wire depth grows downwards
}

// Yaw and pitch of the wire direction from a to b.
void angles_to(const float a[3], const float b[3], float* yaw, float* pitch) {
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    *yaw = std::atan2(dy, dx);
    *pitch = std::atan2(-dz, std::hypot(dx, dy));
}

float distance3(const float a[3], const float b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// True when nothing solid lies between two game-frame points.
bool clear_line(const VxlMap* world, const float from[3], const float to[3]) {
    float d[3] = {(to[0] - from[0]) / TRACE_LENGTH, (to[1] - from[1]) / TRACE_LENGTH, (to[2] - from[2]) / TRACE_LENGTH};
    TraceResult t;
    return !trace_voxels_in(world, TRACE_HIT, from, d, &t);
}



// The nearest living enemy in sight within range (the current target wins ties of sight);
// heard: the nearest one within hearing, seen or not (−1: none).
int pick_target(ServerBot* bot, const VxlMap* world, const ServerBotSelf& self, std::span<const ServerBotSeen> others,
                int* heard) {
    float eye[3];
    server_bot_eye(*self.body, eye);
    int best = -1;
    float best_d = SERVER_BOT_SIGHT, heard_d = kHearing;
    *heard = -1;
    for (const ServerBotSeen& o : others) {
        if (o.slot == self.slot || o.team == self.team || o.team > 1 || !o.body->alive)
            continue;
        float chest[3], head[3];
        server_bot_aim_point(*o.body, false, chest);
        server_bot_aim_point(*o.body, true, head);
        float d = distance3(eye, chest);
        if (d < heard_d) {
            heard_d = d;
            *heard = o.slot;
        }
        if (o.slot == bot->target)
            d *= 0.7f;  // keeps its target against one a little nearer
        if (d >= best_d || (!clear_line(world, eye, chest) && !clear_line(world, eye, head)))
            continue;
        best = o.slot;
        best_d = d;
    }
    return best;
}

const ServerBotSeen* find(std::span<const ServerBotSeen> others, int slot) {
    for (const ServerBotSeen& o : others)
        if (o.slot == slot)
            return &o;
    return nullptr;
}

// Consecutive solid cells of a column from the feet level upwards.
int wall_height(const VxlMap* world, int x, int y, int ground) {
    int h = 0;
    while (h < 6 && solid(world, x, y, ground - 1 - h))
        h++;
    return h;
}

// The ground cell under a column from a height on downwards.
int ground_below(const VxlMap* world, int x, int y, int from) {
    for (int z = std::max(from, 0); z < kDepth; z++)
        if (solid(world, x, y, z))
            return z;
    return kDepth;
}

// Aims the view at a cell's centre (wire) from the eye.
void face_cell(ServerBot* bot, const float eye[3], const int32_t cell[3], float step) {
    const float c[3] = {float(cell[0]) + 0.5f, float(cell[1]) + 0.5f, float(cell[2]) + 0.5f};
    float yaw, pitch;
    angles_to(eye, c, &yaw, &pitch);
    bot->yaw = turn_towards(bot->yaw, yaw, step);
    bot->pitch = turn_towards(bot->pitch, pitch, step);
}

void start_plan(ServerBot* bot, ServerBotPlan plan, double now, double length) {
    bot->plan = plan;
    bot->plan_until = now + length;
}

// The fight: the view follows the aim point at the turn rate, the trigger once the bot has
// reacted and the view is on it, the distance kept by the weapon's range with some strafing.
void fight(ServerBot* bot, const ServerBotSelf& self, const ServerBotSeen& enemy, double now, float dt,
           ServerBotOrders* out) {
    float eye_game[3], eye[3], at_game[3], at[3];
    server_bot_eye(*self.body, eye_game);
    coords_position_to_map(eye_game, eye);
    // Rifles go for the head with every other target; the rest aim at the chest.
    bool head = self.weapon == 0 && (enemy.slot + self.slot) % 2 == 0;
    server_bot_aim_point(*enemy.body, head, at_game);
    coords_position_to_map(at_game, at);
    float yaw, pitch;
    angles_to(eye, at, &yaw, &pitch);
    yaw += bot->aim_error[0];
    pitch += bot->aim_error[1];
    float step = SERVER_BOT_TURN_RATE * dt;
    bot->yaw = turn_towards(bot->yaw, yaw, step);
    bot->pitch = std::clamp(turn_towards(bot->pitch, pitch, step), -1.4f, 1.4f);

    const FightRange& range = kRanges[std::min<int>(self.weapon, 2)];
    float d = distance3(eye, at);
    bool has_rounds = self.ammo > 0 || self.reserve > 0;
    out->tool = has_rounds ? TOOL_GUN : TOOL_SPADE;
    float off = std::hypot(wrap_angle(yaw - bot->yaw), pitch - bot->pitch);
    bool reacted = now - bot->target_since >= SERVER_BOT_REACTION;
    if (reacted && off <= SERVER_BOT_FIRE_CONE) {
        if (out->tool == TOOL_GUN && self.tool == TOOL_GUN && self.ammo > 0 && d <= range.reach)
            out->buttons = 1;
        else if (out->tool == TOOL_SPADE && d <= SERVER_SPADE_RANGE - 1.0f)
            out->buttons = 1;
    }
    if (self.ammo == 0 && self.reserve > 0)
        out->reload = true;

    float keep = out->tool == TOOL_GUN ? range.keep : 1.5f;
    if (d > keep)
        out->keys |= PACKET_KEY_FORWARD;
    else if (d < keep * 0.5f)
        out->keys |= PACKET_KEY_BACKWARD;
    if (now >= bot->next_strafe) {
        uint32_t r = next_random(bot) % 3;
        bot->strafe = r == 0 ? 0 : r == 1 ? PACKET_KEY_LEFT : PACKET_KEY_RIGHT;
        bot->next_strafe = now + 0.6 + 0.8 * random_unit(bot);
    }
    out->keys |= bot->strafe;
}

// The walk to the goal with the plans that get past walls.
void walk(ServerBot* bot, const VxlMap* world, const ServerBotSelf& self, const float* goal, double now, float dt,
          ServerBotOrders* out) {
    float pos[3], eye_game[3], eye[3];
    coords_position_to_map(self.body->pos, pos);
    server_bot_eye(*self.body, eye_game);
    coords_position_to_map(eye_game, eye);
    int ground = int(std::floor(pos[2] + kFeet + 0.1f));
    float step = SERVER_BOT_TURN_RATE * dt;
    out->tool = self.tool == TOOL_BLOCK || self.tool == TOOL_SPADE ? self.tool : uint8_t(TOOL_GUN);

    if (bot->plan != BOT_PLAN_WALK && now >= bot->plan_until)
        bot->plan = BOT_PLAN_WALK;

    switch (bot->plan) {
    case BOT_PLAN_DIG:
        out->tool = TOOL_SPADE;
        face_cell(bot, eye, bot->plan_cell, step);
        out->buttons = 2;
        if (now >= bot->next_edit && self.tool == TOOL_SPADE) {
            out->edit = BOT_EDIT_DIG;
            std::copy(bot->plan_cell, bot->plan_cell + 3, out->edit_cell);
            bot->next_edit = now + kDigInterval;
            bot->tunnel_until = now + kDigInterval + 1.0;
            bot->plan = BOT_PLAN_WALK;
            bot->stuck = 0;
        }
        return;
    case BOT_PLAN_BACK_OFF: {
        face_cell(bot, eye, bot->plan_cell, step);
        float dx = std::fabs(pos[0] - (float(bot->plan_cell[0]) + 0.5f));
        float dy = std::fabs(pos[1] - (float(bot->plan_cell[1]) + 0.5f));
        // Clear of the step's column with the body's half width to spare.
        if (dx > 1.05f || dy > 1.05f)
            start_plan(bot, BOT_PLAN_BUILD, now, 2.0);
        else
            out->keys = PACKET_KEY_BACKWARD;
        return;
    }
    case BOT_PLAN_BUILD:
        out->tool = TOOL_BLOCK;
        face_cell(bot, eye, bot->plan_cell, step);
        if (now >= bot->next_edit && self.tool == TOOL_BLOCK) {
            out->edit = BOT_EDIT_BUILD;
            std::copy(bot->plan_cell, bot->plan_cell + 3, out->edit_cell);
            bot->next_edit = now + kBuildInterval;
            bot->plan = BOT_PLAN_WALK;
            bot->stuck = 0;
        }
        return;
    case BOT_PLAN_WANDER:
    case BOT_PLAN_WALK:
        break;
    }

    float want_yaw = bot->yaw;
    bool arrived = false;
    if (bot->plan == BOT_PLAN_WANDER || !goal)
        want_yaw = bot->wander_yaw;
    else if (std::hypot(goal[0] - pos[0], goal[1] - pos[1]) < kArrived)
        arrived = true;
    else
        want_yaw = std::atan2(goal[1] - pos[1], goal[0] - pos[0]);
    if (arrived) {
        // At the goal (a defender at its intel): it looks around.
        bot->yaw = wrap_angle(bot->yaw + 0.8f * dt);
        bot->pitch = turn_towards(bot->pitch, 0.0f, step);
        return;
    }
    bot->yaw = turn_towards(bot->yaw, want_yaw, step);
    bot->pitch = turn_towards(bot->pitch, -0.1f, step);

    // The column ahead, just past the body's half width.
    float dir[2] = {std::cos(bot->yaw), std::sin(bot->yaw)};
    int fx = int(std::floor(pos[0] + dir[0] * 0.95f)), fy = int(std::floor(pos[1] + dir[1] * 0.95f));
    bool off_map = fx < 1 || fy < 1 || fx >= kSize - 1 || fy >= kSize - 1;
    int h = off_map ? 6 : wall_height(world, fx, fy, ground);
    // The ground over the next few blocks: a fall lands that far on, and a runner needs room
    // to stop. The deepest of them counts, up to a column that rises again.
    int deepest = 0;
    for (int k = 1; k <= kLookAhead && h == 0; k++) {
        int cx = int(std::floor(pos[0] + dir[0] * 0.95f * float(k))), cy = int(std::floor(pos[1] + dir[1] * 0.95f * float(k)));
        if (wall_height(world, cx, cy, ground) > 0)
            break;
        deepest = std::max(deepest, ground_below(world, cx, cy, ground) - ground);
    }
    bool drop = !off_map && deepest > kDeepDrop;
    bool turning = std::fabs(wrap_angle(want_yaw - bot->yaw)) > 0.5f;
    if (off_map || drop) {
        // The edge of the map or a cliff: it stands and turns another way (drawn again when
        // that way ends at an edge too).
        if (bot->plan != BOT_PLAN_WANDER || !turning) {
            // Along the edge, to one side or the other.
            bot->wander_yaw = bot->yaw + (next_random(bot) & 1 ? 0.5f : -0.5f) * kPi;
            start_plan(bot, BOT_PLAN_WANDER, now, 2.0 + 2.0 * random_unit(bot));
        }
        return;
    }
    if (turning && bot->plan == BOT_PLAN_WANDER)
        return;  // turned away from an edge: it walks once it faces the new way
    out->keys = PACKET_KEY_FORWARD;
    // Sprinting is for open ground: a sprinter steps up nothing.
    if (h == 0 && deepest <= 4 && bot->stuck == 0 && !self.body->wade)
        out->keys |= PACKET_KEY_SPRINT;
    if (h == 2 || (h >= 1 && bot->stuck >= 1))
        out->keys |= PACKET_KEY_JUMP;
    // In a tunnel the next wall is dug at once, without waiting to be stuck.
    bool tunnelling = now < bot->tunnel_until && h >= 3 && !self.body->airborne;
    if (tunnelling) {
        bot->plan_cell[0] = fx;
        bot->plan_cell[1] = fy;
        bot->plan_cell[2] = ground - 2;
        start_plan(bot, BOT_PLAN_DIG, now, 3.0);
        return;
    }

    if (now >= bot->next_progress) {
        float moved = std::hypot(pos[0] - bot->progress_pos[0], pos[1] - bot->progress_pos[1]);
        bot->stuck = moved < kProgressMin ? bot->stuck + 1 : 0;
        bot->progress_pos[0] = pos[0];
        bot->progress_pos[1] = pos[1];
        bot->next_progress = now + kProgressInterval;
    }
    if (bot->stuck < 2 || self.body->airborne)
        return;
    if (bot->stuck >= 6) {
        bot->wander_yaw = bot->yaw + kPi * (random_unit(bot) - 0.5f) * 1.5f;
        start_plan(bot, BOT_PLAN_WANDER, now, 2.0 + random_unit(bot));
        bot->stuck = 0;
        return;
    }
    if (h == 3 && self.blocks > 0) {
        // A step at the wall's foot on this side: one block up onto it, then a jump over.
        int sx = fx, sy = fy;
        if (std::fabs(dir[0]) >= std::fabs(dir[1]))
            sx -= dir[0] > 0 ? 1 : -1;
        else
            sy -= dir[1] > 0 ? 1 : -1;
        bool room = !solid(world, sx, sy, ground - 1) && solid(world, sx, sy, ground) &&
                    !solid(world, sx, sy, ground - 2) && !solid(world, sx, sy, ground - 3) &&
                    !solid(world, sx, sy, ground - 4);
        if (room) {
            bot->plan_cell[0] = sx;
            bot->plan_cell[1] = sy;
            bot->plan_cell[2] = ground - 1;
            start_plan(bot, BOT_PLAN_BACK_OFF, now, 2.0);
            return;
        }
    }
    if (h >= 3) {
        // The spade's dig takes the cell and those above and below it: a tunnel a body fits.
        bot->plan_cell[0] = fx;
        bot->plan_cell[1] = fy;
        bot->plan_cell[2] = ground - 2;
        start_plan(bot, BOT_PLAN_DIG, now, 3.0);
    }
}

}  // namespace

void server_bot_init(ServerBot* bot, uint32_t seed, double now) {
    *bot = ServerBot{};
    bot->rng = seed * 2654435761u | 1u;
    bot->target = bot->heard = -1;
    bot->next_scan = now;
    bot->wander_yaw = random_unit(bot) * 2 * kPi;
}

void server_bot_spawned(ServerBot* bot, const Player& body, double now) {
    float o[3];
    coords_direction_to_map(body.orientation, o);
    bot->yaw = std::atan2(o[1], o[0]);
    bot->pitch = 0.0f;
    bot->target = bot->heard = -1;
    bot->next_scan = now;
    bot->plan = BOT_PLAN_WALK;
    bot->stuck = 0;
    float pos[3];
    coords_position_to_map(body.pos, pos);
    bot->progress_pos[0] = pos[0];
    bot->progress_pos[1] = pos[1];
    bot->next_progress = now + kProgressInterval;
    bot->wander_yaw = random_unit(bot) * 2 * kPi;
}

void server_bot_think(ServerBot* bot, const VxlMap* world, const ServerBotSelf& self,
                      std::span<const ServerBotSeen> others, const float* goal, double now, float dt,
                      ServerBotOrders* out) {
    *out = ServerBotOrders{};
    out->target = -1;
    if (now >= bot->next_error) {
        bot->aim_error[0] = (random_unit(bot) * 2 - 1) * kAimError;
        bot->aim_error[1] = (random_unit(bot) * 2 - 1) * kAimError;
        bot->next_error = now + kErrorInterval;
    }
    if (now >= bot->next_scan) {
        int target = pick_target(bot, world, self, others, &bot->heard);
        if (target != bot->target)
            bot->target_since = now;
        bot->target = target;
        bot->next_scan = now + kScanInterval;
    }
    const ServerBotSeen* enemy = bot->target >= 0 ? find(others, bot->target) : nullptr;
    if (enemy && enemy->body->alive) {
        bot->plan = BOT_PLAN_WALK;
        out->target = enemy->slot;
        fight(bot, self, *enemy, now, dt, out);
    } else {
        bot->target = -1;
        // An enemy heard nearby is looked for before the goal.
        const ServerBotSeen* heard = bot->heard >= 0 ? find(others, bot->heard) : nullptr;
        float there[3];
        if (heard && heard->body->alive) {
            coords_position_to_map(heard->body->pos, there);
            goal = there;
        }
        walk(bot, world, self, goal, now, dt, out);
        // Between fights a half-empty magazine is filled.
        int magazine = weapon_magazine(self.weapon);
        if (self.reserve > 0 && self.ammo * 2 < magazine)
            out->reload = true;
    }
    view_direction(bot->yaw, bot->pitch, out->orientation);
}

int server_bot_round(ServerBot* bot, uint8_t weapon, const float view[3], float out[8][3]) {
    const WeaponStats* w = weapon_stats(weapon);
    int pellets = w ? std::clamp(w->pellets, 1, 8) : 1;
    float spread = w ? w->spread : 0.0f;
    for (int k = 0; k < pellets; k++) {
        float len = 0.0f;
        for (int i = 0; i < 3; i++) {
            // The clients' spread: the difference of two draws, a triangle around the view.
            int a = int(next_random(bot) & 0x7FFF), b = int(next_random(bot) & 0x7FFF);
            out[k][i] = view[i] + spread * float(a - b) / 16383.0f;
            len += out[k][i] * out[k][i];
        }
        len = std::sqrt(len);
        for (int i = 0; i < 3; i++)
            out[k][i] = len > 0.0f ? out[k][i] / len : view[i];
    }
    return pellets;
}

int server_bot_pellet(const VxlMap* world, const float eye[3], const float dir[3], int shooter,
                      std::span<const ServerBotSeen> others, float now, uint8_t* part) {
    float nearest = server_combat_wall_distance(world, eye, dir);
    nearest = std::min(nearest, SERVER_GUN_RANGE);
    int hit = -1;
    for (const ServerBotSeen& o : others) {
        if (o.slot == shooter || !o.body->alive)
            continue;
        BodyHits hits;
        if (!body_hit_test(*o.body, eye, dir, now, &hits))
            continue;
        int p = body_hits_nearest(&hits);
        if (p < 0 || hits.distance[p] >= nearest)
            continue;
        nearest = hits.distance[p];
        hit = o.slot;
        *part = uint8_t(p);
    }
    return hit;
}

void server_bot_aim_point(const Player& body, bool head, float out[3]) {
    // The hit boxes hang from an anchor 0.85 above the eye: the head around it, the chest
    // below it.
    out[0] = body.eye[0];
    out[1] = body.eye[1] + (head ? 0.95f : 0.2f);
    out[2] = body.eye[2];
}

void server_bot_eye(const Player& body, float out[3]) {
    out[0] = body.eye[0];
    out[1] = body.eye[1] + ((body.input_keys & INPUT_CROUCH) ? 1.05f : 1.1f);
    out[2] = body.eye[2];
}
