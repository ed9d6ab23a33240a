// server_tc.h — territory control on the server: territories spread over the map's land; the
// players of one team near a territory that is not theirs raise its capture progress at a rate
// of their head count, the owners near it push foreign progress back, both teams near it stop
// it; a full bar changes the owner, and a team that owns every territory wins the round.
// Each player near a territory is sent that territory's bar whenever it changes.
#pragma once

#include <cstdint>

#include "net/packet.h"
#include "server_map.h"
#include "server_objectives.h"

// Territories in play; the two ends start owned, the middle one neutral (team 2).
constexpr int SERVER_TC_TERRITORIES = 7;
// A player counts for a territory within this distance of it (feet to ground), the same reach
// in which the clients draw its capture bar.
constexpr float SERVER_TC_RADIUS = 20.0f;
// Progress a second for each head counted: the clients draw the bar at this pace.
constexpr float SERVER_TC_PROGRESS_PER_HEAD = 0.05f;
// More heads than this take a territory no faster.
constexpr int SERVER_TC_MAX_RATE = 8;

// The territories of a map: spread west to east over its land, each in the middle of an equal
// share of it.
void server_tc_place(const ServerMap* map, PacketTcState* out);
// A new round over the placed territories; the sink must outlive the rules.
void server_tc_start(const PacketTcState* placed, const ServerObjectiveSink* sink);
// Every territory back to its first owner without progress, told to every client.
void server_tc_reset();
// The state a joining client is sent.
void server_tc_state(PacketTcState* out);
// Head counts, progress, captures, the win, bars and restocks; `now` moves the progress on.
void server_tc_tick(const ServerObjectivePlayer* players, int count, double now);
// A player gone or dead: it is sent its bar afresh when it comes back near one.
void server_tc_on_leave(int slot);
// Progress (0-1) and the capturing team of a territory, for tests and the console.
float server_tc_progress(int territory, uint8_t* capturer);
