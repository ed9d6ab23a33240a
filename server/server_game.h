// server_game.h — the server's game side: player slots, the join sequence (map start, map
// data, state data, the join request), the world updates, relays, map edits, team and
// weapon changes, bots, the operator's commands, and the checks every client packet passes
// before it changes anything.
//
// It knows no sockets: whatever it sends or ends goes through a ServerOutbox, so the network
// side, the fuzz target and tests can stand behind it alike. Slots are the player ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "net/disconnect.h"
#include "server_map.h"

constexpr int SERVER_MAX_SLOTS = 128;

enum ServerVerdict {
    SERVER_PACKET_OK,       // taken
    SERVER_PACKET_DROPPED,  // well-formed but out of turn or over the rate; the client stays
    SERVER_PACKET_GARBAGE,  // malformed or lying: the client has been kicked
};

struct ServerOutbox {
    void* context;
    // One reliable game packet (id byte, then the payload) to the client in a slot.
    void (*send)(void* context, int slot, const uint8_t* packet, size_t length);
    // Ends the client's connection with a reason; the slot is already free when this runs.
    void (*kick)(void* context, int slot, uint32_t reason);
    // The round trip to the client in milliseconds, −1 when unknown; may be null.
    int (*ping)(void* context, int slot);
};

struct ServerGameConfig {
    ServerMap* map;  // edited by the game
    uint8_t mode;    // PACKET_MODE_CTF or PACKET_MODE_TC
    int max_players;
    const char* name;
    int protocol;  // 3: world updates of 24-byte entries by slot; 4: 25-byte entries with ids
    // Compressed map bytes a second to each loading client; 0: as fast as the pieces go out.
    uint32_t map_rate;
    int capture_limit;      // captures that win a round of capture the flag, 1-255
    uint32_t fog_color;     // core/color.h order
    bool balance;           // a join to the fuller team goes to the other
    bool friendly_fire;     // hits on team mates count (read by the combat rules)
    int time_limit;         // seconds a round lasts; 0: until a team wins
};

constexpr int SERVER_DEFAULT_CAPTURE_LIMIT = 10;

// Seconds from a death (a kill, a fall, a team or weapon change) to the respawn.
constexpr int SERVER_RESPAWN_DELAY = 5;
// The player id of the operator's edits.
constexpr uint8_t SERVER_OPERATOR_ID = 255;

// Resets every slot; the map and the outbox must outlive the game.
void server_game_init(const ServerGameConfig* config, const ServerOutbox* outbox);
// A free slot for a new connection, or -1 when max_players are connected.
int server_game_free_slot();
// A client of the right protocol takes the slot: it is sent the map start.
void server_game_join(int slot, double now);
// The client is gone (its disconnect, or a time-out); the others hear of it.
void server_game_leave(int slot);
// One packet (id byte and payload) from the client in the slot.
ServerVerdict server_game_receive(int slot, const uint8_t* packet, size_t length, double now);
// Paces the map transfers, moves the bots, respawns, sends world updates.
void server_game_tick(double now);
// Players and connections in slots, bots included.
int server_game_player_count();

// A bot in the next free slot, on the team with fewer players; its slot, or −1 when full.
int server_game_add_bot(double now);

// The operator's commands. say: a system line to every client in the world.
void server_game_say(const char* text);
// The reason as the kick chat line, then disconnect code 10. False: no player in the slot.
bool server_game_kick(int slot, const char* reason);
// An edit of action 0-3 at wire (x, y, z), applied and broadcast. False: off the map.
bool server_game_block(uint8_t action, const int32_t pos[3], double now);
// Serves another map: every client starts its map transfer again, bots respawn on it.
// The old map must stay alive until this returns.
void server_game_change_map(ServerMap* map, double now);
// Sets a living player's health (1-100) and tells its client as a hit (PacketSetHP, type 1)
// from wire (x, y) of source, or from the player's own position when source is null.
// False: no living player in the slot.
bool server_game_set_hp(int slot, int health, const float* source);
// The name of the map being served.
const char* server_game_map_name();
// One line per slot in use: id, name, team, weapon, health, score, ping, state.
void server_game_list(FILE* to);

// The configuration in force, with the operator's changes (friendly fire, balance, limits).
const ServerGameConfig* server_game_config();
// Captures that win from now on, told to every client; 1-255.
void server_game_set_capture_limit(int limit);
void server_game_set_balance(bool on);
void server_game_set_friendly_fire(bool on);
// The fog colour of every client and of those joining (PacketFogColor).
void server_game_set_fog(uint32_t color);
// A new round now: objectives home, team scores 0, every player back at a spawn.
void server_game_restart(double now);
// Seconds the round has run, and those left (−1 without a time limit).
double server_game_round_time(double now, double* left);
// A centre message (chat type 3-6) to a slot or everyone (−1); a client that did not announce
// the notices gets it as a system chat line.
void server_game_notice(int slot, uint8_t type, const char* text);
// Points to a player's score (kills, captures).
void server_game_add_score(int slot, int points);
// A death of a player in play: it drops what it carries (the combat rules call this).
void server_game_player_died(int slot);
// The rules other parts of the game (the modes, the console) call.
// A living player of a team is in the slot.
bool server_game_alive(int slot);
// The player dies of kill_type (0-6, PacketKillAction) by killer (its own slot when killer is
// no player in the game; the killer scores unless it is the victim), everyone is told, and it
// respawns after SERVER_RESPAWN_DELAY. False: no living player in the slot.
bool server_game_kill(int slot, int killer, uint8_t kill_type, double now);
// Damage from killer (health down, as a hit from the killer's position; a kill of kill_type
// when it reaches 0). False: no living player in the slot, or no damage.
bool server_game_damage(int slot, int amount, int killer, uint8_t kill_type, double now);
// Health, reserve, blocks and grenades full (the magazine keeps its rounds); the client is
// sent PacketRestock. False: no living player in the slot.
bool server_game_restock(int slot);
// Kills the player in the slot has scored since it joined.
uint32_t server_game_kills(int slot);
// Puts a living player at a wire position (a mode's or the operator's move); its client is
// sent the position. False: no living player in the slot, or no position a player may hold.
bool server_game_move(int slot, const float pos[3]);
