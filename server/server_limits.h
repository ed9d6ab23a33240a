// server_limits.h — what keeps one client or one address from taking the server over: the
// connections an address may hold, the deadlines of a connection that loads the map or goes
// silent, the largest packet a client may send, and the pace of each player's edits as fast
// as the tools let a human edit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "server_map.h"

// Connections one address may hold at once (--per-address).
constexpr int SERVER_PER_ADDRESS_DEFAULT = 4;
// Seconds from the map start until the client is in the game (the map loaded, a team or the
// spectators chosen) (--load-deadline), on top of what the map byte rate makes the transfer
// last: a connection that never gets there holds a slot for no one.
constexpr double SERVER_LOAD_DEADLINE = 30.0;
// A client that has the map (its state data sent) has at the least this many times the
// loading deadline to choose a team: a player reading the team screen is no idle connection.
constexpr double SERVER_CHOOSE_FACTOR = 4.0;
constexpr double SERVER_CHOOSE_DEADLINE = SERVER_CHOOSE_FACTOR * SERVER_LOAD_DEADLINE;
// Seconds without a datagram from a client (its ENet pings and acknowledgements included)
// before its slot is freed (--silence).
constexpr double SERVER_SILENCE_LIMIT = 10.0;
// The longest client packet the game takes: no client packet comes near it (the longest is a
// chat line of some 260 bytes).
constexpr size_t SERVER_CLIENT_PACKET_MAX = 1024;
// ENet's limit on one packet, both ways on this host: the largest the server sends (a piece
// of map data and its id) with room to spare; a client packet past SERVER_CLIENT_PACKET_MAX
// gets its sender kicked by the game.
constexpr size_t SERVER_ENET_PACKET_MAX = 16 * 1024;

// ENet's limit on what waits undelivered from one peer: a few hundred of the largest client
// packets.
constexpr size_t SERVER_ENET_WAITING_MAX = 256 * 1024;
static_assert(SERVER_ENET_PACKET_MAX >= 1 + SERVER_MAP_DATA_MAX && SERVER_ENET_PACKET_MAX >= 4 * SERVER_CLIENT_PACKET_MAX,
              "server_limits: ENet's packet limit below a map data piece or the longest client packet");

// Whether an address holding `held` connections may open another.
bool server_limits_address_admits(int held, int per_address);

// The loading deadline of every check from now on (the process keeps it over game resets);
// SERVER_LOAD_DEADLINE until set.
void server_limits_set_load_deadline(double seconds);
// The slot's map transfer starts at now (a join, a new map, a transfer begun again); the rate
// makes it last transfer_seconds at the least.
void server_limits_loading(int slot, double now, double transfer_seconds);
// The slot's client has the map at now: its deadline lasts at least SERVER_CHOOSE_FACTOR times
// the loading deadline more.
void server_limits_loaded(int slot, double now);
// Whether the slot, still not in the game at now, is past its deadline.
bool server_limits_load_overdue(int slot, double now);

// ---- packets a client sends once a connection -------------------------------------------

// The handshake's echo, the version answer and the extension list come once from a client
// (a later list replaces the first): one that sends more than this many of one is flooding.
constexpr int SERVER_REPEATS_MAX = 4;

enum ServerOnce : uint8_t {
    SERVER_ONCE_HANDSHAKE,
    SERVER_ONCE_VERSION,
    SERVER_ONCE_EXT_INFO,
    SERVER_ONCE_COUNT,
};

// Counts one more of the kind from the slot's client; how many it has sent, this one included.
int server_limits_once(int slot, ServerOnce kind);

// ---- the pace of edits -------------------------------------------------------------------

// The edits of a player, by the tool clock each one runs on.
enum ServerEditKind : uint8_t {
    SERVER_EDIT_BUILD,         // a block or a block line: the block tool's delay
    SERVER_EDIT_SPADE_STRIKE,  // a block broken by the spade's strikes
    SERVER_EDIT_SPADE_DIG,     // the spade's column dig
    SERVER_EDIT_KIND_COUNT,
};

// Seconds an edit of each kind comes after the last at the earliest, from the client's tool
// rules (game/tool_use.h).
double server_limits_edit_delay(ServerEditKind kind);

// Seconds an edit may come ahead of its turn (packets bunched by the network); an edit taken
// early moves the next turn no earlier, so over time the pace is the tool's.
constexpr double SERVER_EDIT_JITTER = 0.1;

// Forgets every slot's clocks.
void server_limits_reset();
// A new client in the slot: no edit made yet.
void server_limits_join(int slot);
// Takes an edit of the kind at now when its turn has come (less the jitter); false: too soon,
// the edit is to be dropped and the clock stays.
bool server_limits_edit(int slot, ServerEditKind kind, double now);
