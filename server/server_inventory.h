// server_inventory.h — what each player carries as the server counts it: the gun's magazine
// and reserve (rounds fired by the trigger the server knows, reloads timed as the client
// times them), blocks and grenades; and the pellets of the latest rounds that a hit may claim.
#pragma once

#include <cstdint>

// Blocks and grenades a spawn and a restock give: SERVER_BLOCKS_MAX (server_edit.h) and
// SERVER_GRENADES_MAX (server_grenades.h).
// Seconds a fired round's pellets may wait for their hits (latency of the hit packets).
constexpr double SERVER_ROUND_HIT_WINDOW = 1.0;
// A round may be fired this share of the weapon's delay early for a hit that arrives ahead
// of the server's own trigger clock.
constexpr double SERVER_ROUND_EARLY = 0.35;

// Empties every slot's load.
void server_inventory_reset();
// Full load of a weapon (0-2) at a spawn.
void server_inventory_spawn(int slot, uint8_t weapon);
// Reserve, blocks and grenades full; the magazine keeps its rounds (as the client's restock).
void server_inventory_refill(int slot);
// The trigger as the server knows it: the primary button held with the gun up. A press fires
// at once when the delay since the last round allows; a press stops a shell-by-shell reload.
void server_inventory_trigger(int slot, bool held, double now);
// Rounds a held trigger fires by now, one each weapon delay while the magazine has some.
void server_inventory_step(int slot, double now);
// A gun hit at now claims a pellet of a round fired within the window; with none left, a
// round is fired for it when the weapon's delay (less the early share) allows and the magazine
// has one: a click the trigger did not see still counts. False: no round allows it.
bool server_inventory_claim_hit(int slot, double now);
// The client's reload: starts when the reserve has rounds and the magazine room. False: nothing to load.
bool server_inventory_reload(int slot, double now);
// True once when a reload finished by now: the counts are to be sent to the client.
bool server_inventory_reload_done(int slot, double now);
int server_inventory_ammo(int slot);
int server_inventory_reserve(int slot);
int server_inventory_blocks(int slot);
void server_inventory_set_blocks(int slot, int blocks);
// Takes one grenade; false when none is left.
bool server_inventory_take_grenade(int slot);
int server_inventory_grenades(int slot);
