// server_ctf.h — capture the flag on the server: each team's intel lies at home until an enemy
// touches it; the carrier drops it where it dies or leaves; a carrier that reaches its own base
// while its own intel is home captures, worth 10 points, and the capture limit wins the round.
// Team mates touching their dropped intel bring it home; touching the own base restocks.
#pragma once

#include <cstdint>

#include "net/packet.h"
#include "server_map.h"
#include "server_objectives.h"

// A new round: bases and home spots from `placed` (the map's), scores 0, both intels home.
// The map and the sink must outlive the rules.
void server_ctf_start(const ServerMap* map, const PacketCtfState* placed, int capture_limit,
                      const ServerObjectiveSink* sink);
// A round over on the operator's word or the clock: both intels home (told to every client),
// scores 0, without a winner.
void server_ctf_reset();
// The state a joining client is sent.
void server_ctf_state(PacketCtfState* out);
// Captures that win; a lower limit than a team's score wins at that team's next capture.
void server_ctf_set_capture_limit(int limit);
int server_ctf_capture_limit();

// Pickups, returns, captures and restocks of the players in play, checked every tick.
void server_ctf_tick(const ServerObjectivePlayer* players, int count, double now);
// A carrier's death, or its team change: the intel falls on the ground under pos.
void server_ctf_on_death(int slot, const float pos[3]);
// A player gone: as a death, and its restock clock is forgotten.
void server_ctf_on_leave(int slot, const float pos[3]);
// The slot carrying team t's intel, or −1.
int server_ctf_carrier(uint8_t team);
