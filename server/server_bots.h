// server_bots.h — the minds of the server's bots. A bot sees what a player would see (the
// living players in its sight through the map), turns towards its target at a human rate,
// fires with the weapon's spread once it has had time to react, reloads, and otherwise walks
// to the goal its game gives it (the intel, its base, a territory): stepping up one block,
// jumping two, building a step for three, digging through anything higher.
//
// Its body is the server's simulation of a player (server_sim), moved by the keys and the
// view the bot chooses; what it does with its tools goes through the same rules as a client's
// packets. Everything here is a function of what is passed in: the game applies the orders.
#pragma once

#include <cstdint>
#include <span>

#include "game/player.h"
#include "world/vxl.h"

// A living player in play as a bot sees it.
struct ServerBotSeen {
    int slot;
    uint8_t team;
    const Player* body;  // game frame
};

// The bot's own state as the server counts it.
struct ServerBotSelf {
    int slot;
    uint8_t team;
    uint8_t weapon;
    uint8_t tool;
    const Player* body;  // game frame
    int ammo;
    int reserve;
    int blocks;
};

// A map edit a bot asks for (PacketBlockAction's actions), checked by the game like a client's.
enum ServerBotEdit : uint8_t { BOT_EDIT_NONE, BOT_EDIT_BUILD, BOT_EDIT_DIG };

// What the bot does this step.
struct ServerBotOrders {
    uint8_t keys;           // PacketInputData bits
    float orientation[3];   // wire frame, unit length
    uint8_t tool;           // the tool in hand
    uint8_t buttons;        // bit 0 primary (the trigger), bit 1 secondary (the spade's dig)
    bool reload;            // start a reload
    uint8_t edit;           // ServerBotEdit
    int32_t edit_cell[3];   // wire cell of the edit
    int target;             // slot aimed at, −1
};

enum ServerBotPlan : uint8_t {
    BOT_PLAN_WALK,     // towards the goal
    BOT_PLAN_BACK_OFF, // one step back from a wall, to build a step at its foot
    BOT_PLAN_BUILD,    // the step is placed
    BOT_PLAN_DIG,      // the spade opens the wall ahead
    BOT_PLAN_WANDER,   // stuck too long: off in another direction for a while
};

struct ServerBot {
    uint32_t rng;
    float yaw, pitch;       // the view, radians: yaw in the wire x-y plane, pitch up positive
    float aim_error[2];     // a slowly changing offset of the hand from the aim point
    double next_error;
    int target;             // slot, −1
    int heard;              // the nearest enemy within hearing, seen or not; −1
    double target_since;    // when the target was first seen
    double next_scan;
    ServerBotPlan plan;
    double plan_until;
    int32_t plan_cell[3];   // the cell the plan works on
    double next_edit;
    double tunnel_until;    // digging on: the next wall ahead is dug at once
    float progress_pos[2];  // where the bot stood at the last progress check
    double next_progress;
    int stuck;              // progress checks in a row without moving on
    float wander_yaw;
    double next_strafe;
    uint8_t strafe;         // PACKET_KEY_LEFT, PACKET_KEY_RIGHT or 0
};

// How far a bot looks for enemies (blocks) and how soon it reacts to one.
constexpr float SERVER_BOT_SIGHT = 90.0f;
constexpr double SERVER_BOT_REACTION = 0.4;
// The fastest turn of a bot's view (radians a second): a quick human flick.
constexpr float SERVER_BOT_TURN_RATE = 3.0f;
// The view may be this far off the aim (radians) for the trigger to be pulled.
constexpr float SERVER_BOT_FIRE_CONE = 0.08f;

void server_bot_init(ServerBot* bot, uint32_t seed, double now);
// A new life: the view faces the body's orientation, no target, walking.
void server_bot_spawned(ServerBot* bot, const Player& body, double now);
// One step: sight and aim among the others (living players in play, itself included or not),
// the walk towards goal (wire, its ground point; null: roam), the tools. world in the map frame.
void server_bot_think(ServerBot* bot, const VxlMap* world, const ServerBotSelf& self,
                      std::span<const ServerBotSeen> others, const float* goal, double now, float dt,
                      ServerBotOrders* out);
// The pellets of one round along the view (game frame) with the weapon's spread: their
// directions (unit length) in out, their count returned (at most 8).
int server_bot_round(ServerBot* bot, uint8_t weapon, const float view[3], float out[8][3]);
// What a ray from a body's eye point first hits among the others (never the shooter): the slot
// and its body part, or −1 when a wall or nothing comes first. Game frame.
int server_bot_pellet(const VxlMap* world, const float eye[3], const float dir[3], int shooter,
                      std::span<const ServerBotSeen> others, float now, uint8_t* part);
// Where a bot aims on a body (game frame): its head, or its chest.
void server_bot_aim_point(const Player& body, bool head, float out[3]);
// The eye point of a body, where its shots start (game frame).
void server_bot_eye(const Player& body, float out[3]);
