// server_game.cpp — player slots, the join sequence, the game's relays and edits, and the
// checks on every client packet.
//
// [SECTION] state and sending
// [SECTION] checks shared by the handlers
// [SECTION] spawning and the join sequence
// [SECTION] client packets
// [SECTION] world updates, bots and respawns
// [SECTION] entry points
#include "server_game.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <span>

#include "core/color.h"
#include "core/log.h"
#include "core/text.h"
#include "net/packet.h"
#include "net/packet_cursor.h"
#include "net/packet_read.h"
#include "net/packet_write.h"
#include "server_bots.h"
#include "server_checks.h"
#include "server_ctf.h"
#include "server_combat.h"
#include "server_edit.h"
#include "server_ext.h"
#include "server_grenades.h"
#include "server_objectives.h"
#include "server_tc.h"
#include "server_inventory.h"
#include "server_limits.h"
#include "server_sim.h"
#include "world/edit.h"

namespace {

// ---- [SECTION] state and sending ---------------------------------------------------------

enum SlotState : uint8_t {
    SLOT_FREE,
    SLOT_MAP_START,  // map start sent, waiting for the client's map-cached answer
    SLOT_MAP_DATA,   // streaming the compressed map
    SLOT_LOADED,     // state data sent; choosing a team
    SLOT_PLAYING,    // has a player in the world
};

struct ServerPlayer {
    SlotState state;
    double since;            // when the state was entered
    ServerMapStream stream;  // the snapshot this client is sent
    size_t map_sent;         // compressed bytes of it sent so far
    // Map edits broadcast while the client was loading, as 2-byte lengths and packets:
    // sent after the state data, so that the snapshot and the edits add up to the map.
    std::vector<uint8_t> pending;
    char name[16];
    uint8_t team;
    uint8_t weapon;
    uint8_t tool;
    uint8_t keys;
    uint8_t buttons;
    uint32_t color;
    float pos[3];
    float orientation[3];
    bool alive;
    uint8_t health;     // 100 at a spawn
    int score;          // kills and captures
    double respawn_at;  // while dead: when the player comes back
    uint32_t kills;
    double last_strike;  // the last spade hit taken
    double tool_time;    // the last tool switch (or spawn): the gun fires only once it is up
    bool bot;
    ServerBot mind;
    int rounds_seen;     // a bot's magazine at its last step: fewer now are rounds fired
    double next_reload;  // a bot asks for a reload at most this often
    float tokens;  // packet budget; refills with time
    float chat_tokens;
    double tokens_time;
};

struct GameState {
    ServerGameConfig config;
    ServerOutbox outbox;
    ServerPlayer players[SERVER_MAX_SLOTS];
    PacketStateData state;  // the game's state data; player_id is filled per client
    double last_world_update;
    double last_bot_step;
    uint32_t spawn_count;  // spreads the spawns
    std::vector<ServerGrenade> grenades;  // in flight
    double grenade_clock;                 // time of the last flight tick
    double round_start;
    bool round_started;                   // round_start holds a time of the game's clock
    bool restart_due;                     // a round was won: the next tick starts the next one
    ServerLanding landings[SERVER_MAX_SLOTS];
    double now;  // of the last packet or tick
};

GameState game;

// Clients may send 200 packets a second with bursts of 400 (orientation alone may come 120
// times a second). One that runs its budget 400 packets into debt is flooding and goes.
constexpr float kPacketRate = 200.0f;
constexpr float kPacketBurst = 400.0f;
constexpr float kPacketDebt = -400.0f;
// Chat: bursts of 5 lines, then one a second.
constexpr float kChatRate = 1.0f;
constexpr float kChatBurst = 5.0f;
constexpr size_t kMaxClientPacket = SERVER_CLIENT_PACKET_MAX;
// A client that does not answer the map start in this time gets the map data anyway.
constexpr double kMapCachedWait = 5.0;
// Map data packets per tick and client: 128 KiB, far below ENet's waiting-data limit.
constexpr int kMapDataPerTick = 16;
constexpr double kWorldUpdateInterval = 0.1;
constexpr size_t kChatTextMax = SERVER_CHAT_TEXT_MAX;
// Edits queued for one loading client; past this its transfer starts over on a new snapshot.
constexpr size_t kPendingMax = 256 * 1024;
constexpr double kBotStep = 1.0 / 30.0;
// Three a life for every slot, twice over for lives cut short by team changes.
constexpr size_t kGrenadesInFlight = size_t(SERVER_MAX_SLOTS) * 2 * SERVER_GRENADES_MAX;
// Orientation packets of a length past this are refused.
constexpr float kLongestDirection = 1.5f;
// The client's wait after a tool switch before the gun fires.
constexpr double kGunRaise = 0.5;

void send_packet(int slot, uint8_t id, const uint8_t* payload, size_t length) {
    static uint8_t buffer[1 + PACKET_MAX_RECORD_PAYLOAD + SERVER_MAP_DATA_MAX];
    assert(length + 1 <= sizeof buffer && "server_game: packet past the send buffer");
    if (game.players[slot].bot)
        return;
    buffer[0] = id;
    if (length)
        std::memcpy(buffer + 1, payload, length);
    game.outbox.send(game.outbox.context, slot, buffer, length + 1);
}

bool in_world(SlotState state) { return state == SLOT_LOADED || state == SLOT_PLAYING; }

// To every client that shows the world, but `except` (−1: none).
void broadcast(uint8_t id, const uint8_t* payload, size_t length, int except) {
    for (int i = 0; i < game.config.max_players; i++)
        if (i != except && in_world(game.players[i].state))
            send_packet(i, id, payload, length);
}

// A whole packet (id byte first) from the objective rules or the extensions: to a slot, or to
// every client in the world for slot −1.
void send_whole(void*, int slot, const uint8_t* packet, size_t length) {
    if (slot >= 0)
        send_packet(slot, packet[0], packet + 1, length - 1);
    else
        broadcast(packet[0], packet + 1, length - 1, -1);
}

void set_state(int slot, SlotState state, double now) {
    game.players[slot].state = state;
    game.players[slot].since = now;
}

bool loading(const ServerPlayer* p) { return !p->bot && (p->state == SLOT_MAP_START || p->state == SLOT_MAP_DATA); }

void start_transfer(int slot, double now);

// A map edit: to the clients in the world now, and queued for those still loading.
void broadcast_edit(uint8_t id, const uint8_t* payload, size_t length, double now) {
    broadcast(id, payload, length, -1);
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (!loading(p))
            continue;
        if (p->pending.size() + 3 + length > kPendingMax) {
            log_info("client %d missed too many edits while loading; sending the map again", i);
            start_transfer(i, now);
            continue;
        }
        p->pending.push_back(uint8_t((length + 1) & 0xFF));
        p->pending.push_back(uint8_t((length + 1) >> 8));
        p->pending.push_back(id);
        p->pending.insert(p->pending.end(), payload, payload + length);
    }
}

void leave(int slot) {
    ServerPlayer* p = &game.players[slot];
    bool was_playing = p->state == SLOT_PLAYING;
    float pos[3] = {p->pos[0], p->pos[1], p->pos[2]};
    *p = ServerPlayer{};
    // The slot is free first: what the leaving player dropped goes to the others only.
    if (was_playing && game.config.mode == PACKET_MODE_CTF)
        server_ctf_on_leave(slot, pos);
    server_tc_on_leave(slot);
    server_ext_leave(slot);
    server_sim_remove(slot);
    if (was_playing) {
        PacketPlayerLeft left = {uint8_t(slot)};
        uint8_t payload[1];
        broadcast(PACKET_PLAYER_LEFT, payload, packet_write_player_left(&left, payload, sizeof payload), slot);
    }
}

ServerVerdict kick(int slot, uint32_t reason, const char* why) {
    log_warn("client %d kicked (%s)", slot, why);
    leave(slot);
    game.outbox.kick(game.outbox.context, slot, reason);
    return SERVER_PACKET_GARBAGE;
}

// ---- [SECTION] checks shared by the handlers ---------------------------------------------

// Refills and spends one packet of the budget; false when the packet is over it.
bool spend(ServerPlayer* p, double now) {
    float elapsed = float(std::min(now - p->tokens_time, 10.0));
    p->tokens_time = now;
    if (elapsed > 0)
        p->tokens = std::min(kPacketBurst, p->tokens + elapsed * kPacketRate);
    if (elapsed > 0)
        p->chat_tokens = std::min(kChatBurst, p->chat_tokens + elapsed * kChatRate);
    p->tokens -= 1.0f;
    return p->tokens >= 0.0f;
}

// A packet a client sends once a connection: one that keeps sending it is flooding.
ServerVerdict once(int slot, ServerOnce kind) {
    if (server_limits_once(slot, kind) > SERVER_REPEATS_MAX)
        return kick(slot, DISCONNECT_KICKED, "flooding");
    return SERVER_PACKET_OK;
}

// A clean name that no other player holds: a taken one gets the slot appended.
bool clean_name(int slot, const char* in, char out[16]) {
    if (!server_name_clean(slot, in, out))
        return false;
    for (int i = 0; i < game.config.max_players; i++) {
        if (i != slot && game.players[i].state == SLOT_PLAYING && std::strcmp(game.players[i].name, out) == 0) {
            char unique[16];
            std::snprintf(unique, sizeof unique, "%.11s%d", out, slot);
            std::memcpy(out, unique, 16);
            break;
        }
    }
    return true;
}

// ---- [SECTION] spawning and the join sequence ---------------------------------------------

void spawn(int slot) {
    ServerPlayer* p = &game.players[slot];
    server_map_team_spawn(game.config.map, p->team, game.spawn_count++ + uint32_t(slot) * 7919u, p->pos);
    p->orientation[0] = p->team == 0 ? 1.0f : -1.0f;
    p->orientation[1] = p->orientation[2] = 0.0f;
    p->alive = true;
    p->health = 100;
    p->respawn_at = 0;
    p->keys = p->buttons = 0;
    p->last_strike = -1e9;
    p->tool_time = game.now;
    server_inventory_spawn(slot, p->weapon);
    if (p->team <= 1)
        server_sim_spawn(slot, p->pos, p->team, true);
    else
        server_sim_remove(slot);
    if (p->bot && server_sim_active(slot)) {
        server_bot_spawned(&p->mind, server_sim_body(slot), game.now);
        p->rounds_seen = server_inventory_ammo(slot);
    }
}

// Simulated: a body of a team that the shared movement walks, bots included.
bool simulated(int slot) { return server_sim_active(slot); }

// The trigger the server counts rounds by: the primary button with the gun up (half a second
// after a switch to it, as the client waits), not sprinting.
void update_trigger(int slot, double now) {
    const ServerPlayer* p = &game.players[slot];
    bool held = p->alive && (p->buttons & 1) && p->tool == TOOL_GUN && !(p->keys & INPUT_SPRINT) &&
                now - p->tool_time >= kGunRaise;
    server_inventory_trigger(slot, held, now);
}

void send_create_player(int slot) {
    const ServerPlayer* p = &game.players[slot];
    PacketCreatePlayer create{};
    create.player_id = uint8_t(slot);
    create.weapon = p->weapon;
    create.team = p->team;
    std::memcpy(create.pos, p->pos, sizeof create.pos);
    text_copy(create.name, p->name);
    uint8_t payload[64];
    broadcast(PACKET_CREATE_PLAYER, payload, packet_write_create_player(&create, payload, sizeof payload), -1);
}

void send_state(int slot, double now) {
    game.state.player_id = uint8_t(slot);
    if (game.config.mode == PACKET_MODE_CTF)
        server_ctf_state(&game.state.ctf);
    else
        server_tc_state(&game.state.tc);
    uint8_t payload[256];
    send_packet(slot, PACKET_STATE_DATA, payload, packet_write_state_data(&game.state, payload, sizeof payload));
    set_state(slot, SLOT_LOADED, now);
    server_limits_loaded(slot, now);
    // The players already in the world, after the state data so that their team names are known.
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* other = &game.players[i];
        if (i == slot || other->state != SLOT_PLAYING)
            continue;
        PacketExistingPlayer existing{};
        existing.player_id = uint8_t(i);
        existing.team = other->team;
        existing.weapon = other->weapon;
        existing.held_tool = other->tool;
        existing.kills = other->kills;
        existing.color = other->color;
        existing.kills = uint32_t(std::max(other->score, 0));
        text_copy(existing.name, other->name);
        uint8_t buf[64];
        send_packet(slot, PACKET_EXISTING_PLAYER, buf, packet_write_existing_player(&existing, buf, sizeof buf));
    }
    // The edits made since the snapshot was taken, after the players whose colours they use.
    ServerPlayer* p = &game.players[slot];
    for (size_t at = 0; at + 2 < p->pending.size();) {
        size_t n = size_t(p->pending[at]) | size_t(p->pending[at + 1]) << 8;
        send_packet(slot, p->pending[at + 2], p->pending.data() + at + 3, n - 1);
        at += 2 + n;
    }
    p->pending.clear();
    p->pending.shrink_to_fit();
    p->stream.reset();
    log_info("client %d has the map", slot);
}

// The largest piece of map data: a tenth of a second's worth under a rate, so that a slow
// transfer still moves some ten times a second.
size_t map_piece_max() {
    uint32_t rate = game.config.map_rate;
    return rate == 0 ? SERVER_MAP_DATA_MAX : std::clamp<size_t>(rate / 10, 1, SERVER_MAP_DATA_MAX);
}

// Pieces while their time has come: under a rate, the bytes sent never run ahead of the
// rate times the time since the transfer began (`since` of SLOT_MAP_DATA).
void send_map_data(int slot, double now) {
    ServerPlayer* p = &game.players[slot];
    const std::vector<uint8_t>& z = *p->stream;
    double allowed = double(game.config.map_rate) * (now - p->since);
    for (int i = 0; i < kMapDataPerTick && p->map_sent < z.size(); i++) {
        size_t n = std::min(map_piece_max(), z.size() - p->map_sent);
        if (game.config.map_rate != 0 && double(p->map_sent + n) > allowed)
            break;
        send_packet(slot, PACKET_MAP_DATA, z.data() + p->map_sent, n);
        p->map_sent += n;
    }
    if (p->map_sent >= z.size())
        send_state(slot, now);
}

void sink_score(void*, int slot, int points) { server_game_add_score(slot, points); }
void sink_round_won(void*, uint8_t) { game.restart_due = true; }

// The state data of the map, the operator's fog, and the mode's objectives from the start.
void setup_state() {
    server_map_state_data(game.config.map, game.config.mode, &game.state);
    game.state.fog_color = game.config.fog_color;
    ServerObjectiveSink sink = {nullptr, send_whole, sink_score, sink_round_won};
    if (game.config.mode == PACKET_MODE_CTF) {
        server_ctf_start(game.config.map, &game.state.ctf, game.config.capture_limit, &sink);
    } else {
        server_tc_place(game.config.map, &game.state.tc);
        server_tc_start(&game.state.tc, &sink);
    }
    game.restart_due = false;
    game.round_started = false;
}

// ---- [SECTION] client packets ------------------------------------------------------------

ServerVerdict on_map_cached(int slot, const PacketMapCached* in, double now) {
    ServerPlayer* p = &game.players[slot];
    if (p->state != SLOT_MAP_START)
        return SERVER_PACKET_DROPPED;
    if (in->cached) {
        log_info("client %d has the map cached", slot);
        send_state(slot, now);
    } else {
        set_state(slot, SLOT_MAP_DATA, now);
        send_map_data(slot, now);
    }
    return SERVER_PACKET_OK;
}

// Players of each team in the world.
void team_counts(int on_team[2]) {
    on_team[0] = on_team[1] = 0;
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_PLAYING && p->team < 2)
            on_team[p->team]++;
    }
}

ServerVerdict on_existing_player(int slot, const PacketExistingPlayer* in, double now) {
    ServerPlayer* p = &game.players[slot];
    if (p->state != SLOT_LOADED)
        return SERVER_PACKET_DROPPED;
    if (in->player_id != slot || !server_team_ok(in->team) || in->weapon > 2)
        return kick(slot, DISCONNECT_KICKED, "bad join request");
    char name[16];
    if (!clean_name(slot, in->name, name))
        return kick(slot, DISCONNECT_INVALID_NAME, "invalid name");
    std::memcpy(p->name, name, sizeof name);
    p->team = in->team;
    int on_team[2];
    team_counts(on_team);
    if (game.config.balance && p->team < 2 && on_team[p->team] > on_team[1 - p->team]) {
        p->team = uint8_t(1 - p->team);
        char line[64];
        std::snprintf(line, sizeof line, "Teams are balanced: you play for %s", game.state.team_name[p->team]);
        server_game_notice(slot, 4, line);
        log_info("player %d \"%s\" moved to team %d for balance", slot, p->name, p->team);
    }
    p->weapon = in->weapon;
    p->tool = 2;
    p->color = in->color & 0xFFFFFF;
    p->state = SLOT_PLAYING;
    p->since = now;
    spawn(slot);
    log_info("player %d \"%s\" joined team %d", slot, p->name, p->team);
    send_create_player(slot);
    return SERVER_PACKET_OK;
}

ServerVerdict on_chat(int slot, const PacketChatMessage* in) {
    ServerPlayer* p = &game.players[slot];
    if (in->player_id != slot)
        return kick(slot, DISCONNECT_KICKED, "chat in another's name");
    if (in->chat_type > 1 || p->state != SLOT_PLAYING)
        return SERVER_PACKET_DROPPED;
    if (p->chat_tokens < 1.0f)
        return SERVER_PACKET_DROPPED;
    p->chat_tokens -= 1.0f;
    PacketChatMessage out{};
    out.player_id = uint8_t(slot);
    out.chat_type = in->chat_type;
    if (server_chat_clean(in->text, out.text) == 0)
        return SERVER_PACKET_DROPPED;
    log_info("chat %s%s: %s", p->name, in->chat_type ? " (team)" : "", out.text);
    uint8_t payload[4 + kChatTextMax];
    size_t length = packet_write_chat_message(&out, payload, sizeof payload);
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* to = &game.players[i];
        if (in_world(to->state) && (in->chat_type == 0 || (to->state == SLOT_PLAYING && to->team == p->team)))
            send_packet(i, PACKET_CHAT_MESSAGE, payload, length);
    }
    return SERVER_PACKET_OK;
}

// The victim dies (the killer scores unless it is the victim) and comes back after the delay.
void kill(int slot, int killer, uint8_t kill_type, double now) {
    ServerPlayer* p = &game.players[slot];
    // What it carries drops where it fell, and it leaves any territory's count.
    server_game_player_died(slot);
    p->alive = false;
    p->health = 0;
    p->respawn_at = now + SERVER_RESPAWN_DELAY;
    p->keys = p->buttons = 0;
    server_inventory_trigger(slot, false, now);
    server_sim_remove(slot);
    if (killer != slot) {
        game.players[killer].kills++;
        server_game_add_score(killer, 1);
    }
    PacketKillAction k = {uint8_t(slot), uint8_t(killer), kill_type, uint8_t(SERVER_RESPAWN_DELAY)};
    uint8_t payload[4];
    broadcast(PACKET_KILL_ACTION, payload, packet_write_kill_action(&k, payload, sizeof payload), -1);
    log_info("player %d \"%s\" killed by %d (type %d)", slot, p->name, killer, kill_type);
}

// Damage to a living player from a wire source position: its new health as a hit (type 1)
// or another harm (type 0), or its death.
void hurt(int slot, int amount, int killer, uint8_t kill_type, uint8_t damage_type, const float source[3],
          double now) {
    ServerPlayer* p = &game.players[slot];
    if (amount <= 0)
        return;
    if (amount >= p->health) {
        kill(slot, killer, kill_type, now);
        return;
    }
    p->health = uint8_t(p->health - amount);
    PacketSetHP hp = {p->health, damage_type, {source[0], source[1]}};
    uint8_t payload[16];
    send_packet(slot, PACKET_SET_HP, payload, packet_write_set_hp(&hp, payload, sizeof payload));
}

// A team or weapon change: the player dies as kill type 5 or 6 and comes back after the delay.
void change_and_respawn(int slot, bool team, uint8_t value, double now) {
    ServerPlayer* p = &game.players[slot];
    if (team)
        p->team = value;
    else
        p->weapon = value;
    if (!p->alive)
        return;  // already waiting: the respawn takes the new choice
    if (game.config.mode == PACKET_MODE_CTF)
        server_ctf_on_death(slot, p->pos);
    p->alive = false;
    p->respawn_at = now + SERVER_RESPAWN_DELAY;
    server_inventory_trigger(slot, false, now);
    server_sim_remove(slot);
    PacketKillAction k = {uint8_t(slot), uint8_t(slot), uint8_t(team ? 5 : 6), uint8_t(SERVER_RESPAWN_DELAY)};
    uint8_t payload[4];
    broadcast(PACKET_KILL_ACTION, payload, packet_write_kill_action(&k, payload, sizeof payload), -1);
    log_info("player %d \"%s\" changes %s", slot, p->name, team ? "team" : "weapon");
}

// An edit at the pace of the tool it comes from: the block tool's for builds and lines, the
// spade's for digs and for breaks with the spade in hand, a round of the gun's (a pellet the
// round has left) for breaks with the gun. A break with another tool in hand is none a client
// sends. Actions past 2 are the edit rules' to refuse.
bool edit_in_pace(int slot, uint8_t action, double now) {
    const ServerPlayer* p = &game.players[slot];
    switch (action) {
    case EDIT_BUILD:
        return server_limits_edit(slot, SERVER_EDIT_BUILD, now);
    case EDIT_DESTROY:
        if (p->tool == TOOL_SPADE)
            return server_limits_edit(slot, SERVER_EDIT_SPADE_STRIKE, now);
        return p->tool == TOOL_GUN && server_inventory_claim_hit(slot, now);
    case EDIT_COLUMN:
        return server_limits_edit(slot, SERVER_EDIT_SPADE_DIG, now);
    default:
        return true;
    }
}

ServerBuilder builder_of(const ServerPlayer* p) {
    ServerBuilder b{};
    std::memcpy(b.eye, p->pos, sizeof b.eye);
    b.tool = p->tool;
    b.color = p->color;
    b.blocks = server_inventory_blocks(int(p - game.players));
    return b;
}

// A hit the shooter's client claims: taken when the shooter could deal it (the tool in hand,
// a round of the server's count or a spade strike's pace), the victim is a living enemy (or
// friendly fire is on), and the geometry holds; then the damage of the table.
ServerVerdict on_hit(int slot, int target, uint8_t hit_type, double now) {
    ServerPlayer* p = &game.players[slot];
    ServerPlayer* victim = &game.players[target];
    if (p->team > 1 || !victim->alive || victim->team > 1 || !server_sim_active(slot) || !server_sim_active(target))
        return SERVER_PACKET_DROPPED;
    if (victim->team == p->team && !game.config.friendly_fire)
        return SERVER_PACKET_DROPPED;
    if (hit_type == SERVER_HIT_SPADE) {
        if (p->tool != TOOL_SPADE || now - p->last_strike < SERVER_SPADE_INTERVAL)
            return SERVER_PACKET_DROPPED;
    } else if (p->tool != TOOL_GUN || !server_inventory_claim_hit(slot, now)) {
        return SERVER_PACKET_DROPPED;
    }
    ServerHitGeometry geometry = server_combat_geometry(&game.config.map->world, server_sim_body(slot),
                                                        server_sim_body(target), hit_type, float(now));
    if (geometry != SERVER_HIT_PLAUSIBLE) {
        log_info("hit of %d on %d refused (geometry %d)", slot, target, int(geometry));
        return SERVER_PACKET_DROPPED;
    }
    if (hit_type == SERVER_HIT_SPADE)
        p->last_strike = now;
    hurt(target, server_combat_damage(p->weapon, hit_type), slot, server_combat_kill_type(hit_type), 1, p->pos, now);
    return SERVER_PACKET_OK;
}

// Packets of a player in the world. `id` is the packet's, `payload` its checked bytes.
ServerVerdict on_play(int slot, uint8_t id, const uint8_t* payload, size_t length, double now) {
    ServerPlayer* p = &game.players[slot];
    if (p->state != SLOT_PLAYING)
        return SERVER_PACKET_DROPPED;  // sends that raced the join or a team change
    // Ids in the payload's first byte must be the sender's own.
    bool names_self = id == PACKET_INPUT_DATA || id == PACKET_WEAPON_INPUT || id == PACKET_SET_TOOL ||
                      id == PACKET_SET_COLOR || id == PACKET_GRENADE || id == PACKET_BLOCK_ACTION ||
                      id == PACKET_BLOCK_LINE || id == PACKET_WEAPON_RELOAD || id == PACKET_CHANGE_TEAM ||
                      id == PACKET_CHANGE_WEAPON;
    PacketReader head = packet_reader(payload, length);
    uint8_t sender = 0;
    cursor_u8(&head, &sender);
    if (names_self && sender != slot)
        return kick(slot, DISCONNECT_KICKED, "packet in another's name");
    // The dead only choose what they come back as.
    if (!p->alive && id != PACKET_CHANGE_TEAM && id != PACKET_CHANGE_WEAPON)
        return SERVER_PACKET_DROPPED;
    uint8_t out[64];
    switch (id) {
    case PACKET_POSITION_DATA: {
        PacketPositionData in;
        packet_read_position_data(payload, length, &in);
        if (!server_position_ok(in.pos))
            return SERVER_PACKET_DROPPED;
        if (!simulated(slot)) {
            std::memcpy(p->pos, in.pos, sizeof p->pos);
            return SERVER_PACKET_OK;
        }
        float drift;
        if (!server_sim_report(slot, in.pos, &drift)) {
            // Too far from where its keys took it: the client is put back.
            PacketPositionData back;
            server_sim_position(slot, back.pos);
            log_info("player %d reported a position %.2f blocks off; corrected", slot, double(drift));
            send_packet(slot, PACKET_POSITION_DATA, out, packet_write_position_data(&back, out, sizeof out));
            return SERVER_PACKET_DROPPED;
        }
        log_debug("player %d reported a position %.2f blocks off", slot, double(drift));
        server_sim_position(slot, p->pos);
        return SERVER_PACKET_OK;
    }
    case PACKET_ORIENTATION_DATA: {
        PacketOrientationData in;
        packet_read_orientation_data(payload, length, &in);
        if (!server_direction_ok(in.orientation, kLongestDirection))
            return SERVER_PACKET_DROPPED;
        std::memcpy(p->orientation, in.orientation, sizeof p->orientation);
        if (server_sim_active(slot))
            server_sim_orientation(slot, in.orientation);
        return SERVER_PACKET_OK;
    }
    case PACKET_INPUT_DATA: {
        PacketInputData in;
        packet_read_input_data(payload, length, &in);
        p->keys = in.keys;
        if (simulated(slot))
            server_sim_keys(slot, in.keys, &game.config.map->world);
        update_trigger(slot, now);
        broadcast(PACKET_INPUT_DATA, out, packet_write_input_data(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_WEAPON_INPUT: {
        PacketWeaponInput in;
        packet_read_weapon_input(payload, length, &in);
        in.buttons &= 3;
        p->buttons = in.buttons;
        if (server_sim_active(slot))
            server_sim_buttons(slot, in.buttons);
        update_trigger(slot, now);
        broadcast(PACKET_WEAPON_INPUT, out, packet_write_weapon_input(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_SET_TOOL: {
        PacketSetTool in;
        packet_read_set_tool(payload, length, &in);
        if (in.tool != p->tool)
            p->tool_time = now;
        p->tool = in.tool;
        if (server_sim_active(slot))
            server_sim_tool(slot, in.tool);
        update_trigger(slot, now);
        broadcast(PACKET_SET_TOOL, out, packet_write_set_tool(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_SET_COLOR: {
        PacketSetColor in;
        packet_read_set_color(payload, length, &in);
        p->color = in.color & 0xFFFFFF;
        broadcast(PACKET_SET_COLOR, out, packet_write_set_color(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_HIT: {
        PacketHit in;
        packet_read_hit(payload, length, &in);
        if (in.hit_type > 4 || in.target_id >= game.config.max_players || in.target_id == slot ||
            game.players[in.target_id].state != SLOT_PLAYING)
            return SERVER_PACKET_DROPPED;
        return on_hit(slot, in.target_id, in.hit_type, now);
    }
    case PACKET_GRENADE: {
        PacketGrenade in;
        packet_read_grenade(payload, length, &in);
        if (!server_grenade_ok(&in))
            return SERVER_PACKET_DROPPED;
        if (game.grenades.size() >= kGrenadesInFlight || !server_inventory_take_grenade(slot))
            return SERVER_PACKET_DROPPED;
        if (game.grenades.empty())
            game.grenade_clock = now;
        ServerGrenade g = {uint8_t(slot), {in.pos[0], in.pos[1], in.pos[2]},
                           {in.velocity[0], in.velocity[1], in.velocity[2]}, in.fuse};
        game.grenades.push_back(g);
        broadcast(PACKET_GRENADE, out, packet_write_grenade(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_BLOCK_ACTION: {
        PacketBlockAction in;
        packet_read_block_action(payload, length, &in);
        ServerBuilder b = builder_of(p);
        if (!edit_in_pace(slot, in.action, now) || !server_edit_action(game.config.map, &b, &in))
            return SERVER_PACKET_DROPPED;
        server_inventory_set_blocks(slot, b.blocks);
        broadcast_edit(PACKET_BLOCK_ACTION, out, packet_write_block_action(&in, out, sizeof out), now);
        return SERVER_PACKET_OK;
    }
    case PACKET_BLOCK_LINE: {
        PacketBlockLine in;
        packet_read_block_line(payload, length, &in);
        ServerBuilder b = builder_of(p);
        if (!server_limits_edit(slot, SERVER_EDIT_BUILD, now) || !server_edit_line(game.config.map, &b, &in))
            return SERVER_PACKET_DROPPED;
        server_inventory_set_blocks(slot, b.blocks);
        broadcast_edit(PACKET_BLOCK_LINE, out, packet_write_block_line(&in, out, sizeof out), now);
        return SERVER_PACKET_OK;
    }
    case PACKET_WEAPON_RELOAD: {
        // The others play the reload sound; they refill from their own weapon table. The
        // reloading client hears the server's counts when the reload is done.
        PacketWeaponReload in;
        packet_read_weapon_reload(payload, length, &in);
        if (!server_inventory_reload(slot, now))
            return SERVER_PACKET_DROPPED;
        broadcast(PACKET_WEAPON_RELOAD, out, packet_write_weapon_reload(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_CHANGE_TEAM:
    case PACKET_CHANGE_WEAPON: {
        bool team = id == PACKET_CHANGE_TEAM;
        PacketChangeTeam to_team;
        PacketChangeWeapon to_weapon;
        packet_read_change_team(payload, length, &to_team);
        packet_read_change_weapon(payload, length, &to_weapon);
        uint8_t value = team ? to_team.team : to_weapon.weapon;
        if (team ? !server_team_ok(value) : value > 2)
            return SERVER_PACKET_DROPPED;
        if (value == (team ? p->team : p->weapon))
            return SERVER_PACKET_DROPPED;  // no change: nobody dies for it
        change_and_respawn(slot, team, value, now);
        return SERVER_PACKET_OK;
    }
    }
    return SERVER_PACKET_DROPPED;
}

// ---- [SECTION] world updates, bots and respawns -------------------------------------------

// Protocol 3 reads entries of 24 bytes by their index as the player id, so every slot up to
// the last one in play has its entry (the client skips those of players it does not know);
// protocol 4 names the player in 25-byte entries and lists only those in play.
void send_world_update() {
    static PacketWorldUpdate update;
    update.has_ids = game.config.protocol >= 4;
    update.count = 0;
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* p = &game.players[i];
        if (p->state != SLOT_PLAYING)
            continue;
        if (!update.has_ids) {
            while (update.count < uint32_t(i))
                update.entries[update.count++] = PacketWorldUpdateEntry{};
        }
        PacketWorldUpdateEntry* e = &update.entries[update.count++];
        e->player_id = uint8_t(i);
        std::memcpy(e->pos, p->pos, sizeof e->pos);
        std::memcpy(e->orientation, p->orientation, sizeof e->orientation);
    }
    if (update.count == 0)
        return;
    static uint8_t payload[PACKET_MAX_RECORD_PAYLOAD];
    broadcast(PACKET_WORLD_UPDATE, payload, packet_write_world_update(&update, payload, sizeof payload), -1);
}

// Where a bot walks: in capture the flag the enemy's intel, home with it when it carries it
// (and, for one bot in four, the own intel, which brings it home when it lies dropped); in
// territory control the nearest territory its team does not own. False: nowhere (roams).
bool bot_goal(int slot, float out[3]) {
    const ServerPlayer* p = &game.players[slot];
    uint8_t team = p->team, enemy = uint8_t(1 - team);
    if (game.config.mode == PACKET_MODE_CTF) {
        PacketCtfState ctf;
        server_ctf_state(&ctf);
        const float* to = ctf.intel_pos[enemy];
        if (server_ctf_carrier(enemy) >= 0)
            to = ctf.base[team];  // carrying it, or going home with the mate who does
        else if (slot % 4 == 3)
            to = server_ctf_carrier(team) >= 0 ? game.players[server_ctf_carrier(team)].pos : ctf.intel_pos[team];
        std::memcpy(out, to, 3 * sizeof(float));
        return true;
    }
    PacketTcState tc;
    server_tc_state(&tc);
    float best = 1e30f;
    for (int i = 0; i < tc.territory_count; i++) {
        const PacketTerritory& t = tc.territories[i];
        float d = std::hypot(t.pos[0] - p->pos[0], t.pos[1] - p->pos[1]);
        if (t.team != team && d < best) {
            best = d;
            std::memcpy(out, t.pos, 3 * sizeof(float));
        }
    }
    return best < 1e30f;
}

// The rounds a bot's trigger fired since its last step, each with the weapon's spread: the
// first body a pellet meets is claimed as a client claims a hit, through the same checks.
void bot_rounds(int slot, std::span<const ServerBotSeen> seen, double now) {
    ServerPlayer* p = &game.players[slot];
    int ammo = server_inventory_ammo(slot);
    int fired = std::max(0, p->rounds_seen - ammo);
    p->rounds_seen = ammo;
    for (int r = 0; r < fired && p->alive; r++) {
        const Player& body = server_sim_body(slot);
        float eye[3], pellets[8][3];
        server_bot_eye(body, eye);
        int n = server_bot_round(&p->mind, p->weapon, body.orientation, pellets);
        for (int k = 0; k < n; k++) {
            uint8_t part = 0;
            int target = server_bot_pellet(&game.config.map->world, eye, pellets[k], slot, seen, float(now), &part);
            if (target >= 0)
                on_hit(slot, target, part, now);
        }
    }
}

// A bot's orders, applied as its client's packets would be and told to the clients alike.
void bot_orders(int slot, const ServerBotOrders& o, double now) {
    ServerPlayer* p = &game.players[slot];
    uint8_t out[32];
    if (o.tool != p->tool) {
        p->tool = o.tool;
        p->tool_time = now;
        server_sim_tool(slot, o.tool);
        PacketSetTool tool = {uint8_t(slot), o.tool};
        broadcast(PACKET_SET_TOOL, out, packet_write_set_tool(&tool, out, sizeof out), -1);
    }
    if (o.keys != p->keys) {
        p->keys = o.keys;
        server_sim_keys(slot, o.keys, &game.config.map->world);
        PacketInputData input = {uint8_t(slot), o.keys};
        broadcast(PACKET_INPUT_DATA, out, packet_write_input_data(&input, out, sizeof out), -1);
    }
    std::memcpy(p->orientation, o.orientation, sizeof p->orientation);
    server_sim_orientation(slot, o.orientation);
    if (o.buttons != p->buttons) {
        p->buttons = o.buttons;
        server_sim_buttons(slot, o.buttons);
        PacketWeaponInput input = {uint8_t(slot), o.buttons};
        broadcast(PACKET_WEAPON_INPUT, out, packet_write_weapon_input(&input, out, sizeof out), -1);
    }
    update_trigger(slot, now);
    if (o.reload && now >= p->next_reload) {
        p->next_reload = now + 1.0;
        if (server_inventory_reload(slot, now)) {
            PacketWeaponReload reload = {uint8_t(slot), uint8_t(server_inventory_ammo(slot)),
                                         uint8_t(server_inventory_reserve(slot))};
            broadcast(PACKET_WEAPON_RELOAD, out, packet_write_weapon_reload(&reload, out, sizeof out), -1);
        }
    }
    if (o.edit != BOT_EDIT_NONE) {
        PacketBlockAction in = {uint8_t(slot), uint8_t(o.edit == BOT_EDIT_BUILD ? 0 : 2),
                                {o.edit_cell[0], o.edit_cell[1], o.edit_cell[2]}};
        ServerBuilder b = builder_of(p);
        if (edit_in_pace(slot, in.action, now) && server_edit_action(game.config.map, &b, &in)) {
            server_inventory_set_blocks(slot, b.blocks);
            broadcast_edit(PACKET_BLOCK_ACTION, out, packet_write_block_action(&in, out, sizeof out), now);
        }
    }
}

void step_bots(double now) {
    if (now - game.last_bot_step < kBotStep)
        return;
    float dt = float(std::min(now - game.last_bot_step, 0.25));
    game.last_bot_step = now;
    static ServerBotSeen seen[SERVER_MAX_SLOTS];
    int n = 0;
    bool any = false;
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_PLAYING && p->alive && p->team < 2 && server_sim_active(i)) {
            seen[n++] = {i, p->team, &server_sim_body(i)};
            any |= p->bot;
        }
    }
    if (!any)
        return;
    std::span<const ServerBotSeen> others(seen, size_t(n));
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (!p->bot || p->state != SLOT_PLAYING || !p->alive || !server_sim_active(i))
            continue;
        bot_rounds(i, others, now);
        if (!p->alive)
            continue;
        ServerBotSelf self = {i,
                              p->team,
                              p->weapon,
                              p->tool,
                              &server_sim_body(i),
                              server_inventory_ammo(i),
                              server_inventory_reserve(i),
                              server_inventory_blocks(i)};
        float goal[3];
        bool has_goal = bot_goal(i, goal);
        ServerBotOrders orders;
        server_bot_think(&p->mind, &game.config.map->world, self, others, has_goal ? goal : nullptr, now, dt,
                         &orders);
        bot_orders(i, orders, now);
    }
}

// A grenade's blast hurts the living around it in sight of it: the thrower itself, and the
// other team (its own team too with friendly fire), kill type 3.
void blast_players(const ServerGrenade* g, double now) {
    int thrower = g->thrower;
    bool thrower_here = thrower < game.config.max_players && game.players[thrower].state == SLOT_PLAYING;
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (p->state != SLOT_PLAYING || !p->alive || p->team > 1 || !server_sim_active(i))
            continue;
        if (i != thrower && thrower_here && p->team == game.players[thrower].team && !game.config.friendly_fire)
            continue;
        int damage = server_combat_blast(&game.config.map->world, g->pos, p->pos);
        // A thrower that left is no one's kill: the victim's own.
        hurt(i, damage, thrower_here ? thrower : i, SERVER_KILL_GRENADE, 1, g->pos, now);
    }
}

// Flight in the clients' fixed ticks; a grenade whose fuse ran out blows the cube around its
// cell, as the thrower's block action 3.
void step_grenades(double now) {
    if (now - game.grenade_clock > 1.0)
        game.grenade_clock = now - 1.0;  // a stalled loop catches up at most a second
    while (!game.grenades.empty() && now - game.grenade_clock >= SERVER_GRENADE_TICK) {
        game.grenade_clock += SERVER_GRENADE_TICK;
        for (size_t i = 0; i < game.grenades.size();) {
            ServerGrenade* g = &game.grenades[i];
            if (!server_grenade_step(&game.config.map->world, g)) {
                i++;
                continue;
            }
            blast_players(g, now);
            PacketBlockAction blast = {g->thrower, 3, {int32_t(std::floor(g->pos[0])), int32_t(std::floor(g->pos[1])),
                                                       int32_t(std::floor(g->pos[2]))}};
            if (server_edit_apply(game.config.map, 3, blast.pos, 0)) {
                uint8_t payload[16];
                broadcast_edit(PACKET_BLOCK_ACTION, payload, packet_write_block_action(&blast, payload, sizeof payload),
                               now);
            }
            game.grenades[i] = game.grenades.back();
            game.grenades.pop_back();
        }
    }
}

// The bodies' ticks: positions for the world updates, landings that hurt (kill type 4).
void step_bodies(double now) {
    ServerMap* map = game.config.map;
    int landed = server_sim_step(&map->world, now, game.landings, SERVER_MAX_SLOTS);
    for (int i = 0; i < landed; i++) {
        int slot = game.landings[i].slot;
        ServerPlayer* p = &game.players[slot];
        if (!p->alive || p->state != SLOT_PLAYING)
            continue;
        server_sim_position(slot, p->pos);
        hurt(slot, server_sim_fall_damage(game.landings[i].fall_speed), slot, SERVER_KILL_FALL, 0, p->pos, now);
    }
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (p->state != SLOT_PLAYING || !p->alive)
            continue;
        if (simulated(i))
            server_sim_position(i, p->pos);
        update_trigger(i, now);
        server_inventory_step(i, now);
        if (server_inventory_reload_done(i, now)) {
            PacketWeaponReload done = {uint8_t(i), uint8_t(server_inventory_ammo(i)),
                                       uint8_t(server_inventory_reserve(i))};
            uint8_t payload[4];
            send_packet(i, PACKET_WEAPON_RELOAD, payload, packet_write_weapon_reload(&done, payload, sizeof payload));
        }
    }
}

void respawn_due(double now) {
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_PLAYING && !p->alive && now >= p->respawn_at) {
            spawn(i);
            send_create_player(i);
        }
    }
}

// Every player in play back at a spawn of its team, as at a respawn.
void respawn_all() {
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_PLAYING && p->team < 2) {
            spawn(i);
            send_create_player(i);
        }
    }
}

void new_round(double now) {
    if (game.config.mode == PACKET_MODE_CTF)
        server_ctf_reset();
    else
        server_tc_reset();
    game.round_start = now;
    game.round_started = true;
    game.restart_due = false;
    respawn_all();
    log_info("a new round starts");
}

// The objectives see where every living player on a team is; a round won or timed out ends.
void step_objectives(double now) {
    if (!game.round_started) {
        game.round_start = now;
        game.round_started = true;
    }
    static ServerObjectivePlayer in_play[SERVER_MAX_SLOTS];
    int n = 0;
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_PLAYING && p->alive && p->team < 2) {
            in_play[n] = {i, p->team, {p->pos[0], p->pos[1], p->pos[2]}};
            n++;
        }
    }
    if (game.config.mode == PACKET_MODE_CTF)
        server_ctf_tick(in_play, n, now);
    else
        server_tc_tick(in_play, n, now);
    if (game.restart_due) {
        new_round(now);
        return;
    }
    if (game.config.time_limit > 0 && now - game.round_start >= game.config.time_limit) {
        log_info("the round's time is up");
        server_game_notice(-1, 4, "Time is up: a new round begins");
        new_round(now);
    }
}

void start_transfer(int slot, double now) {
    ServerPlayer* p = &game.players[slot];
    ServerMap* map = game.config.map;
    server_map_refresh(map);
    p->stream = map->compressed;
    p->map_sent = 0;
    p->pending.clear();
    set_state(slot, SLOT_MAP_START, now);
    uint32_t rate = game.config.map_rate;
    server_limits_loading(slot, now, rate ? double(p->stream->size()) / rate : 0.0);
    PacketMapStart start{};
    start.size = uint32_t(p->stream->size());
    start.has_crc = true;
    start.crc = map->crc;
    text_copy(start.name, map->name);
    uint8_t payload[8 + PACKET_MAP_NAME_SIZE];
    send_packet(slot, PACKET_MAP_START, payload, packet_write_map_start(&start, payload, sizeof payload));
}

// Chat type 2: from player 255 the client takes it as the kick reason, from another id it
// shows the text alone.
void send_system_chat(int slot, uint8_t from, const char* text) {
    PacketChatMessage chat{};
    chat.player_id = from;
    chat.chat_type = 2;
    std::snprintf(chat.text, sizeof chat.text, "%.*s", int(kChatTextMax), text);
    uint8_t payload[4 + kChatTextMax];
    size_t length = packet_write_chat_message(&chat, payload, sizeof payload);
    if (slot >= 0)
        send_packet(slot, PACKET_CHAT_MESSAGE, payload, length);
    else
        broadcast(PACKET_CHAT_MESSAGE, payload, length, -1);
}

}  // namespace

// ---- [SECTION] entry points --------------------------------------------------------------

void server_game_init(const ServerGameConfig* config, const ServerOutbox* outbox) {
    assert(config->max_players >= 1 && config->max_players <= SERVER_MAX_SLOTS &&
           "server_game: max_players out of range");
    game = GameState{};
    game.config = *config;
    game.outbox = *outbox;
    if (game.config.capture_limit < 1 || game.config.capture_limit > 255)
        game.config.capture_limit = SERVER_DEFAULT_CAPTURE_LIMIT;
    ServerExtOut ext = {nullptr, send_whole};
    server_ext_init(&ext, 0x2545F491u);
    server_sim_reset();
    server_inventory_reset();
    server_limits_reset();
    setup_state();
}

int server_game_free_slot() {
    for (int i = 0; i < game.config.max_players; i++)
        if (game.players[i].state == SLOT_FREE)
            return i;
    return -1;
}

void server_game_join(int slot, double now) {
    assert(slot >= 0 && slot < game.config.max_players && game.players[slot].state == SLOT_FREE &&
           "server_game: join into a slot in use");
    ServerPlayer* p = &game.players[slot];
    *p = ServerPlayer{};
    p->tokens = kPacketBurst;
    p->chat_tokens = kChatBurst;
    p->tokens_time = now;
    p->team = PACKET_TEAM_SPECTATOR;
    server_ext_join(slot);
    server_limits_join(slot);
    start_transfer(slot, now);
}

void server_game_leave(int slot) {
    if (slot >= 0 && slot < game.config.max_players && game.players[slot].state != SLOT_FREE)
        leave(slot);
}

ServerVerdict server_game_receive(int slot, const uint8_t* packet, size_t length, double now) {
    assert(slot >= 0 && slot < game.config.max_players && "server_game: packet for no slot");
    ServerPlayer* p = &game.players[slot];
    game.now = now;
    if (p->state == SLOT_FREE)
        return SERVER_PACKET_DROPPED;
    if (length == 0 || length > kMaxClientPacket)
        return kick(slot, DISCONNECT_KICKED, "packet length");
    uint8_t id = packet[0];
    const uint8_t* payload = packet + 1;
    size_t n = length - 1;
    const PacketLayout* layout = packet_layout(PACKET_TO_SERVER, id);
    if (!layout)
        return kick(slot, DISCONNECT_KICKED, "unknown packet id");
    // Checked through the table first: every handler below reads a payload its reader accepted.
    alignas(16) static uint8_t record[sizeof(PacketExtInfo) > sizeof(PacketChatMessage) ? sizeof(PacketExtInfo)
                                                                             : sizeof(PacketChatMessage)];
    static_assert(sizeof record >= sizeof(PacketVersionResponse) && sizeof record >= sizeof(PacketExistingPlayer));
    assert(layout->record_size <= sizeof record && "server_game: record past its buffer");
    if (!layout->read(payload, n, record))
        return kick(slot, DISCONNECT_KICKED, "malformed packet");
    if (!spend(p, now)) {
        if (p->tokens < kPacketDebt)
            return kick(slot, DISCONNECT_KICKED, "flooding");
        return SERVER_PACKET_DROPPED;
    }
    switch (id) {
    case PACKET_MAP_CACHED:
        return on_map_cached(slot, reinterpret_cast<const PacketMapCached*>(record), now);
    case PACKET_EXISTING_PLAYER:
        return on_existing_player(slot, reinterpret_cast<const PacketExistingPlayer*>(record), now);
    case PACKET_CHAT_MESSAGE:
        return on_chat(slot, reinterpret_cast<const PacketChatMessage*>(record));
    case PACKET_HANDSHAKE_RETURN: {
        if (ServerVerdict v = once(slot, SERVER_ONCE_HANDSHAKE); v != SERVER_PACKET_OK)
            return v;
        ServerVerdict v = server_ext_on_handshake(slot, payload, n);
        return v == SERVER_PACKET_GARBAGE ? kick(slot, DISCONNECT_KICKED, "wrong handshake echo") : v;
    }
    case PACKET_EXT_INFO:
        if (ServerVerdict v = once(slot, SERVER_ONCE_EXT_INFO); v != SERVER_PACKET_OK)
            return v;
        server_ext_on_ext_info(slot, reinterpret_cast<const PacketExtInfo*>(record));
        return SERVER_PACKET_OK;
    case PACKET_VERSION_RESPONSE:
        if (ServerVerdict v = once(slot, SERVER_ONCE_VERSION); v != SERVER_PACKET_OK)
            return v;
        server_ext_on_version(slot, reinterpret_cast<const PacketVersionResponse*>(record));
        return SERVER_PACKET_OK;
    default:
        return on_play(slot, id, payload, n, now);
    }
}

void server_game_tick(double now) {
    game.now = now;
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if ((loading(p) || (p->state == SLOT_LOADED && !p->bot)) && server_limits_load_overdue(i, now)) {
            server_game_kick(i, loading(p) ? "Not in the game in time after the map start" : "No team chosen in time");
            continue;
        }
        if (p->state == SLOT_MAP_START && now - p->since > kMapCachedWait) {
            log_info("client %d did not answer the map start; sending the map", i);
            set_state(i, SLOT_MAP_DATA, now);
        }
        if (p->state == SLOT_MAP_DATA)
            send_map_data(i, now);
    }
    respawn_due(now);
    step_bodies(now);
    step_bots(now);
    step_grenades(now);
    step_objectives(now);
    if (now - game.last_world_update >= kWorldUpdateInterval) {
        game.last_world_update = now;
        send_world_update();
    }
}

int server_game_player_count() {
    int n = 0;
    for (int i = 0; i < game.config.max_players; i++)
        n += game.players[i].state != SLOT_FREE;
    return n;
}

int server_game_add_bot(double now) {
    int slot = server_game_free_slot();
    if (slot < 0)
        return -1;
    int on_team[2];
    team_counts(on_team);
    ServerPlayer* p = &game.players[slot];
    *p = ServerPlayer{};
    p->bot = true;
    p->team = on_team[1] < on_team[0] ? 1 : 0;
    p->weapon = uint8_t(slot % 3);
    p->tool = 2;
    p->color = 0x707070;
    char name[16];
    std::snprintf(name, sizeof name, "Bot%d", slot);
    clean_name(slot, name, p->name);
    set_state(slot, SLOT_PLAYING, now);
    server_limits_join(slot);
    server_bot_init(&p->mind, uint32_t(slot) + 1, now);
    game.now = now;
    spawn(slot);
    send_create_player(slot);
    log_info("bot %d \"%s\" joined team %d", slot, p->name, p->team);
    return slot;
}

void server_game_say(const char* text) {
    log_info("server says: %s", text);
    // Not 255, which would make it a kick reason; no slot reaches this id.
    send_system_chat(-1, 254, text);
}

bool server_game_kick(int slot, const char* reason) {
    if (slot < 0 || slot >= game.config.max_players || game.players[slot].state == SLOT_FREE)
        return false;
    if (game.players[slot].bot) {
        log_info("bot %d removed", slot);
        leave(slot);
        return true;
    }
    // Only a client that announced it takes the line as the reason rather than as chat.
    if (server_ext_has(slot, SERVER_EXT_KICK_REASON))
        send_system_chat(slot, 255, reason);
    kick(slot, DISCONNECT_KICKED, reason[0] ? reason : "by the operator");
    return true;
}

bool server_game_block(uint8_t action, const int32_t pos[3], double now) {
    // The operator builds in the grey the clients give a player that never chose a colour.
    constexpr uint32_t kOperatorColor = color_rgb(0x6F, 0x6F, 0x6F);
    if (!server_edit_apply(game.config.map, action, pos, kOperatorColor))
        return false;
    PacketBlockAction edit = {SERVER_OPERATOR_ID, action, {pos[0], pos[1], pos[2]}};
    uint8_t payload[16];
    broadcast_edit(PACKET_BLOCK_ACTION, payload, packet_write_block_action(&edit, payload, sizeof payload), now);
    return true;
}

void server_game_change_map(ServerMap* map, double now) {
    game.config.map = map;
    game.grenades.clear();
    setup_state();
    log_info("map \"%s\" starts", map->name);
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_FREE)
            continue;
        if (p->bot) {
            spawn(i);
            continue;
        }
        // The client forgets every player with the map start; it joins again after loading.
        p->team = PACKET_TEAM_SPECTATOR;
        p->alive = false;
        server_sim_remove(i);
        server_inventory_trigger(i, false, now);
        start_transfer(i, now);
    }
}

bool server_game_set_hp(int slot, int health, const float* source) {
    assert(health >= 1 && health <= 100 && "server_game: health out of range");
    if (slot < 0 || slot >= game.config.max_players)
        return false;
    ServerPlayer* p = &game.players[slot];
    if (p->state != SLOT_PLAYING || !p->alive)
        return false;
    p->health = uint8_t(health);
    // Only x and y go on the wire: the client turns them into the damage direction.
    PacketSetHP hp = {p->health, 1, {source ? source[0] : p->pos[0], source ? source[1] : p->pos[1]}};
    uint8_t payload[16];
    send_packet(slot, PACKET_SET_HP, payload, packet_write_set_hp(&hp, payload, sizeof payload));
    log_info("player %d \"%s\" has %d hp", slot, p->name, health);
    return true;
}

const char* server_game_map_name() { return game.config.map->name; }

void server_game_list(FILE* to) {
    static const char* const kStates[] = {"free", "map start", "loading", "choosing", "playing"};
    int n = 0;
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_FREE)
            continue;
        const char* team = p->team == 0 ? game.state.team_name[0] : p->team == 1 ? game.state.team_name[1] : "Spectator";
        int ping = p->bot || !game.outbox.ping ? -1 : game.outbox.ping(game.outbox.context, i);
        char ping_text[16] = "-";
        if (ping >= 0)
            std::snprintf(ping_text, sizeof ping_text, "%dms", ping);
        std::fprintf(to, "%3d %-15s %-10s %-7s hp %3d score %4d ping %-6s %s%s%s\n", i, p->name[0] ? p->name : "-",
                     team, p->weapon == 0 ? "Rifle" : p->weapon == 1 ? "SMG" : "Shotgun",
                     p->state == SLOT_PLAYING && p->alive ? int(p->health) : 0, p->score, ping_text, kStates[p->state],
                     p->state == SLOT_PLAYING && !p->alive ? ", dead" : "", p->bot ? ", bot" : "");
        n++;
    }
    std::fprintf(to, "%d of %d slots in use on map \"%s\"\n", n, game.config.max_players, game.config.map->name);
    std::fflush(to);
}

const ServerGameConfig* server_game_config() { return &game.config; }

void server_game_set_capture_limit(int limit) {
    assert(limit >= 1 && limit <= 255 && "server_game: capture limit out of range");
    game.config.capture_limit = limit;
    game.state.ctf.capture_limit = uint8_t(limit);
    if (game.config.mode == PACKET_MODE_CTF)
        server_ctf_set_capture_limit(limit);
    char line[64];
    std::snprintf(line, sizeof line, "The capture limit is now %d", limit);
    server_game_notice(-1, 4, line);
}

void server_game_set_balance(bool on) {
    game.config.balance = on;
    log_info("team balance %s", on ? "on" : "off");
}

void server_game_set_friendly_fire(bool on) {
    game.config.friendly_fire = on;
    server_game_notice(-1, 4, on ? "Friendly fire is on" : "Friendly fire is off");
}

void server_game_set_fog(uint32_t color) {
    game.config.fog_color = color & 0xFFFFFF;
    game.state.fog_color = game.config.fog_color;
    PacketFogColor fog = {game.config.fog_color};
    uint8_t payload[8];
    broadcast(PACKET_FOG_COLOR, payload, packet_write_fog_color(&fog, payload, sizeof payload), -1);
}

void server_game_restart(double now) {
    server_game_notice(-1, 4, "The round starts again");
    new_round(now);
}

double server_game_round_time(double now, double* left) {
    double played = game.round_started ? now - game.round_start : 0.0;
    if (left)
        *left = game.config.time_limit > 0 ? std::max(0.0, game.config.time_limit - played) : -1.0;
    return played;
}

void server_game_notice(int slot, uint8_t type, const char* text) {
    assert(type >= 3 && type <= 6 && "server_game: notice of a chat type that is none");
    PacketChatMessage chat{};
    chat.player_id = 254;  // no player: never a kick reason
    std::snprintf(chat.text, sizeof chat.text, "%.*s", int(kChatTextMax), text);
    for (int i = 0; i < game.config.max_players; i++) {
        if ((slot >= 0 && i != slot) || !in_world(game.players[i].state))
            continue;
        chat.chat_type = server_ext_has(i, SERVER_EXT_NOTICES) ? type : 2;
        uint8_t payload[4 + kChatTextMax];
        send_packet(i, PACKET_CHAT_MESSAGE, payload, packet_write_chat_message(&chat, payload, sizeof payload));
    }
}

void server_game_add_score(int slot, int points) {
    assert(slot >= 0 && slot < SERVER_MAX_SLOTS && "server_game: score for no slot");
    game.players[slot].score += points;
}

void server_game_player_died(int slot) {
    if (slot < 0 || slot >= game.config.max_players || game.players[slot].state != SLOT_PLAYING)
        return;
    if (game.config.mode == PACKET_MODE_CTF)
        server_ctf_on_death(slot, game.players[slot].pos);
    server_tc_on_leave(slot);
}

// The modes' restock (own base, owned territory): what the combat side keeps, full again.
void server_inventory_restock(int slot) {
    if (server_game_restock(slot))
        log_info("player %d restocked", slot);
}

bool server_game_alive(int slot) {
    if (slot < 0 || slot >= game.config.max_players)
        return false;
    const ServerPlayer* p = &game.players[slot];
    return p->state == SLOT_PLAYING && p->alive && p->team <= 1;
}

bool server_game_kill(int slot, int killer, uint8_t kill_type, double now) {
    if (!server_game_alive(slot))
        return false;
    if (killer < 0 || killer >= game.config.max_players || game.players[killer].state != SLOT_PLAYING)
        killer = slot;
    kill(slot, killer, kill_type, now);
    return true;
}

bool server_game_damage(int slot, int amount, int killer, uint8_t kill_type, double now) {
    if (!server_game_alive(slot) || amount <= 0)
        return false;
    if (killer < 0 || killer >= game.config.max_players || game.players[killer].state != SLOT_PLAYING)
        killer = slot;
    hurt(slot, amount, killer, kill_type, 1, game.players[killer].pos, now);
    return true;
}

bool server_game_restock(int slot) {
    if (!server_game_alive(slot))
        return false;
    ServerPlayer* p = &game.players[slot];
    server_inventory_refill(slot);
    p->health = 100;
    PacketRestock restock = {uint8_t(slot)};
    uint8_t payload[4];
    send_packet(slot, PACKET_RESTOCK, payload, packet_write_restock(&restock, payload, sizeof payload));
    return true;
}

uint32_t server_game_kills(int slot) {
    if (slot < 0 || slot >= game.config.max_players)
        return 0;
    return game.players[slot].kills;
}

bool server_game_move(int slot, const float pos[3]) {
    if (!server_game_alive(slot) || !server_position_ok(pos))
        return false;
    ServerPlayer* p = &game.players[slot];
    std::memcpy(p->pos, pos, sizeof p->pos);
    if (server_sim_active(slot))
        server_sim_place(slot, pos, p->orientation);
    PacketPositionData to = {{pos[0], pos[1], pos[2]}};
    uint8_t payload[16];
    send_packet(slot, PACKET_POSITION_DATA, payload, packet_write_position_data(&to, payload, sizeof payload));
    return true;
}
