// server_sim.h — the server's own copy of every playing body, moved by the clients' movement
// code (game/physics) from their keys and view: where the server believes a player is, the
// check of the positions clients report, and the landings that hurt.
#pragma once

#include <cstdint>

#include "game/player.h"
#include "world/vxl.h"

// A reported position farther than this from the server's (blocks, in any direction) is
// corrected. Honest clients on loopback stay within a block walking and jumping; the slack
// covers a second of input latency differences at sprint speed.
constexpr float SERVER_POSITION_TOLERANCE = 3.0f;
// The physics' fixed step.
constexpr double SERVER_SIM_TICK = 1.0 / 60.0;

// A landing that hurts: fall speed above the first painful one (units of 32 blocks a second).
struct ServerLanding {
    int slot;
    float fall_speed;
};

// Forgets every body; the clock starts at the next step.
void server_sim_reset();
// A body at a spawn: wire position, facing along x (team 0 east, else west), standing still.
// walks: stepped by the physics; otherwise only placed (server_sim_place), as the bots are.
void server_sim_spawn(int slot, const float wire_pos[3], uint8_t team, bool walks);
// A body that does not walk is put at a wire position and view.
void server_sim_place(int slot, const float wire_pos[3], const float wire_orientation[3]);
// The body leaves the simulation (death, a team change, the slot freed).
void server_sim_remove(int slot);
bool server_sim_active(int slot);
// The client's keys (PacketInputData bits): crouching lowers the body, standing up raises it
// where there is room, as the client's controls do.
void server_sim_keys(int slot, uint8_t keys, const VxlMap* world);
void server_sim_buttons(int slot, uint8_t buttons);
void server_sim_tool(int slot, uint8_t tool);
// The view direction, wire frame (finite: checked by the caller).
void server_sim_orientation(int slot, const float wire[3]);
// Advances every active body in fixed ticks up to now. Landings that hurt go to out (at most
// max); returns their count.
int server_sim_step(const VxlMap* world, double now, ServerLanding* out, int max);
// The body's wire position.
void server_sim_position(int slot, float wire[3]);
// A position the client reports (wire): within the tolerance it is taken (true); farther, the
// server's stays (false) and the client is to be told. drift: the distance found.
bool server_sim_report(int slot, const float wire[3], float* drift);
// The body, game frame, for the hit boxes.
const Player& server_sim_body(int slot);
// Fall damage for a landing at a fall speed above 0.58 (the one the client hears as a hurt).
int server_sim_fall_damage(float fall_speed);
