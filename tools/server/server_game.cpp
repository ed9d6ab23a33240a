// server_game.cpp — player slots, the join sequence and the checks on every client packet.
//
// [SECTION] state and sending
// [SECTION] checks shared by the handlers
// [SECTION] the join sequence
// [SECTION] client packets
// [SECTION] entry points
#include "server_game.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"

namespace {

// ---- [SECTION] state and sending ---------------------------------------------------------

enum SlotState : uint8_t {
    // Must stay zero: `ServerPlayer{}` and `GameState{}` mark slots free by value-initialising
    // them.
    SLOT_FREE,
    SLOT_MAP_START,   // map start sent, waiting for the client's map-cached answer
    SLOT_MAP_CHUNKS,  // streaming the compressed map
    SLOT_LOADED,      // state data sent; choosing a team
    SLOT_PLAYING,     // has a player in the world
};

// One slot's data, valid for one connection. leave() and server_game_join() reset it as a whole,
// so a new field needs a zero that means "not set" or a start value in server_game_join().
struct ServerPlayer {
    SlotState state;
    double since;      // when the state was entered
    // Offset of the next byte to send in the map's compressed data; it carries the progress of
    // send_chunks from tick to tick.
    size_t map_sent;   // compressed bytes sent so far
    char name[16];
    uint8_t team;
    uint8_t weapon;
    uint8_t tool;
    uint8_t keys;
    uint8_t buttons;
    uint32_t color;
    float pos[3];
    float orientation[3];
    // May go negative: the packets dropped for being over budget are charged too, down to
    // kPacketDebt.
    float tokens;  // packet budget; refills with time
    float chat_tokens;
    double tokens_time;
};

struct GameState {
    ServerGameConfig config;
    ServerOutbox outbox;
    // The index is also the player id on the wire, so a slot number has to fit in a byte.
    ServerPlayer players[SERVER_MAX_SLOTS];
    PacketStateData state;  // the game's state data; player_id is filled per client
    double last_world_update;
};

// Shared by all the functions below without a lock, so calls into this code must not overlap.
GameState game;

// Clients may send 200 packets a second with bursts of 400 (orientation alone may come 120
// times a second). One that runs its budget 400 packets into debt is flooding and goes.
constexpr float kPacketRate = 200.0f;
constexpr float kPacketBurst = 400.0f;
// From a full budget, 400 packets at one instant pass, the next 400 are dropped, and the 801st
// brings the budget to −401 and gets the client kicked.
constexpr float kPacketDebt = -400.0f;
// Chat: bursts of 5 lines, then one a second.
constexpr float kChatRate = 1.0f;
constexpr float kChatBurst = 5.0f;
// No client packet is near this; the longest is a chat line of some 260 bytes.
constexpr size_t kMaxClientPacket = 1024;
// A client that does not answer the map start in this time gets the chunks anyway.
constexpr double kMapCachedWait = 5.0;
// Chunks per tick and client: 128 KiB, far below ENet's waiting-data limit.
constexpr int kChunksPerTick = 16;
constexpr double kWorldUpdateInterval = 0.1;
constexpr size_t kChatTextMax = 90;

// Puts the id byte in front of the payload and hands both to the outbox. The buffer is static and
// the next call overwrites it, so the bytes are good only until then.
void send_packet(int slot, uint8_t id, const uint8_t* payload, size_t length) {
    static uint8_t buffer[1 + PACKET_MAX_RECORD_PAYLOAD + SERVER_MAP_CHUNK];
    assert(length + 1 <= sizeof buffer && "server_game: packet past the send buffer");
    buffer[0] = id;
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length)
        std::memcpy(buffer + 1, payload, length);
    game.outbox.send(game.outbox.context, slot, buffer, length + 1);
}

// A loaded client has had its state data and the list of players, so it needs later changes too,
// although it has no player yet.
bool in_world(SlotState state) { return state == SLOT_LOADED || state == SLOT_PLAYING; }

// To every client that shows the world, but `except` (−1: none).
void broadcast(uint8_t id, const uint8_t* payload, size_t length, int except) {
    for (int i = 0; i < game.config.max_players; i++)
        if (i != except && in_world(game.players[i].state))
            send_packet(i, id, payload, length);
}

// Restarts the clock of the state. The tick reads `since` only for SLOT_MAP_START, to time the
// wait for the map-cached answer.
void set_state(int slot, SlotState state, double now) {
    game.players[slot].state = state;
    game.players[slot].since = now;
}

// Frees the slot first and tells the others afterwards, so the broadcast already sees it as free.
// Clients hear of it only if they had been told of a player.
void leave(int slot) {
    ServerPlayer* p = &game.players[slot];
    // Read before the reset below wipes the state.
    bool was_playing = p->state == SLOT_PLAYING;
    *p = ServerPlayer{};
    if (was_playing) {
        PacketPlayerLeft left = {uint8_t(slot)};
        uint8_t payload[1];
        broadcast(PACKET_PLAYER_LEFT, payload, packet_write_player_left(&left, payload, sizeof payload), slot);
    }
}

// Returns the verdict so that a handler can end with `return kick(...)`. The slot is blank
// afterwards, so the caller must not go on working with its player.
ServerVerdict kick(int slot, uint32_t reason, const char* why) {
    log_warn("client %d kicked (%s)", slot, why);
    leave(slot);
    game.outbox.kick(game.outbox.context, slot, reason);
    return SERVER_PACKET_GARBAGE;
}

// ---- [SECTION] checks shared by the handlers ---------------------------------------------

bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A wire position a player may hold: over the map, up to a map height above it.
bool position_ok(const float v[3]) {
    // z grows downwards, so the negative limit is the one above the map. Unlike block_ok, the far
    // edges count as inside, because a position is a point and not a cell index.
    return finite3(v) && v[0] >= 0 && v[0] <= SERVER_MAP_SIZE && v[1] >= 0 && v[1] <= SERVER_MAP_SIZE &&
           v[2] >= -SERVER_MAP_DEPTH && v[2] <= SERVER_MAP_DEPTH;
}

// Compares squares, which saves the root: with a limit of 1.5 the sum may reach 2.25, so (1, 1, 0)
// passes and (1, 1, 1) does not. Huge finite values overflow to infinity and fail as well.
bool direction_ok(const float v[3], float longest) {
    return finite3(v) && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= longest * longest;
}

bool block_ok(const int32_t v[3]) {
    return v[0] >= 0 && v[0] < SERVER_MAP_SIZE && v[1] >= 0 && v[1] < SERVER_MAP_SIZE && v[2] >= 0 &&
           v[2] < SERVER_MAP_DEPTH;
}

bool team_ok(uint8_t team) { return team == 0 || team == 1 || team == PACKET_TEAM_SPECTATOR; }

// Refills and spends one packet of the budget; false when the packet is over it.
bool spend(ServerPlayer* p, double now) {
    // The cap loses nothing, as 10 seconds bring 2000 packet tokens and 10 chat tokens, enough to
    // fill either budget from its lowest point. If time stands still or steps back there is no
    // refill.
    float elapsed = float(std::min(now - p->tokens_time, 10.0));
    p->tokens_time = now;
    if (elapsed > 0)
        p->tokens = std::min(kPacketBurst, p->tokens + elapsed * kPacketRate);
    if (elapsed > 0)
        p->chat_tokens = std::min(kChatBurst, p->chat_tokens + elapsed * kChatRate);
    p->tokens -= 1.0f;
    return p->tokens >= 0.0f;
}

// Player names: printable, trimmed, at most 15 characters, unique; empty gets a default.
bool clean_name(int slot, const char* in, char out[16]) {
    while (*in == ' ')
        in++;
    size_t n = 0;
    for (const char* c = in; *c && n < 15; c++) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F)
            return false;
        out[n++] = char(u);
    }
    // Trimmed after the cut, since cutting at 15 characters can leave a space at the end.
    while (n > 0 && out[n - 1] == ' ')
        n--;
    out[n] = 0;
    if (n == 0)
        std::snprintf(out, 16, "Player%d", slot);
    for (int i = 0; i < game.config.max_players; i++) {
        // Only playing slots hold a name, as it is stored when the join request is accepted.
        if (i != slot && game.players[i].state == SLOT_PLAYING && std::strcmp(game.players[i].name, out) == 0) {
            char unique[16];
            // Eleven characters of the name leave room for four more and the closing zero: a
            // second "Bob" in slot 4 becomes "Bob4". The text goes through its own buffer because
            // snprintf must not read from the array it writes.
            std::snprintf(unique, sizeof unique, "%.11s%d", out, slot);
            std::memcpy(out, unique, 16);
            break;
        }
    }
    return true;
}

// ---- [SECTION] the join sequence ---------------------------------------------------------

void spawn(int slot) {
    ServerPlayer* p = &game.players[slot];
    int x, y;
    // Scatters players by slot without random numbers, so a slot returns to the same column for
    // the same team. For team 0, slot 1 gives 37 and column (77, 232); slot 2 gives 74, which
    // wraps to 26 and one row on, column (66, 233).
    unsigned spread = unsigned(slot) * 37u;
    if (p->team == 0) {
        x = 40 + int(spread % 48), y = 232 + int((spread / 48) % 48);
    } else if (p->team == 1) {
        x = 424 + int(spread % 48), y = 232 + int((spread / 48) % 48);
    } else {
        x = 256, y = 256;
    }
    server_map_spawn_point(game.config.map, x, y, p->pos);
    if (p->team == PACKET_TEAM_SPECTATOR)
        p->pos[2] = 10.0f;
    // Team 0 starts at low x and looks towards higher x, team 1 the other way, so both face the
    // middle.
    p->orientation[0] = p->team == 0 ? 1.0f : -1.0f;
    p->orientation[1] = p->orientation[2] = 0.0f;
}

// Goes to the new player as well (−1), because this packet also tells a client where its own
// player stands.
void send_create_player(int slot) {
    const ServerPlayer* p = &game.players[slot];
    PacketCreatePlayer create{};
    create.player_id = uint8_t(slot);
    create.weapon = p->weapon;
    create.team = p->team;
    std::memcpy(create.pos, p->pos, sizeof create.pos);
    std::snprintf(create.name, sizeof create.name, "%s", p->name);
    uint8_t payload[64];
    broadcast(PACKET_CREATE_PLAYER, payload, packet_write_create_player(&create, payload, sizeof payload), -1);
}

// Ends the map phase for one client. Broadcasts skipped it until now, so the loop below catches it
// up on the players who joined before; later ones reach it through send_create_player.
void send_state(int slot, double now) {
    // The record is shared by all clients, so the id has to be set right before each write.
    game.state.player_id = uint8_t(slot);
    uint8_t payload[256];
    send_packet(slot, PACKET_STATE_DATA, payload, packet_write_state_data(&game.state, payload, sizeof payload));
    set_state(slot, SLOT_LOADED, now);
    // The players already in the world, after the state data so that their team names are known.
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* other = &game.players[i];
        // A client still choosing a team has no player to show; it is announced when it joins.
        if (i == slot || other->state != SLOT_PLAYING)
            continue;
        PacketExistingPlayer existing{};
        existing.player_id = uint8_t(i);
        existing.team = other->team;
        existing.weapon = other->weapon;
        existing.held_tool = other->tool;
        existing.color = other->color;
        std::snprintf(existing.name, sizeof existing.name, "%s", other->name);
        uint8_t buf[64];
        send_packet(slot, PACKET_EXISTING_PLAYER, buf, packet_write_existing_player(&existing, buf, sizeof buf));
    }
    log_info("client %d has the map", slot);
}

// Sends the next batch and moves the client on once everything is out. With 40 chunks of data,
// three calls send 16, 16 and 8, and the third also sends the state data.
void send_chunks(int slot, double now) {
    ServerPlayer* p = &game.players[slot];
    const std::vector<uint8_t>& z = game.config.map->compressed;
    for (int i = 0; i < kChunksPerTick && p->map_sent < z.size(); i++) {
        // The last chunk carries just what is left and is usually shorter.
        size_t n = std::min(SERVER_MAP_CHUNK, z.size() - p->map_sent);
        send_packet(slot, PACKET_MAP_CHUNK, z.data() + p->map_sent, n);
        p->map_sent += n;
    }
    // Tested after the loop, so the state data follows the last chunk in the same call and stays
    // behind it in sending order.
    if (p->map_sent >= z.size())
        send_state(slot, now);
}

// Builds the state data once for all clients. It reads the mode and the map's ground heights from
// game.config, which must be set before.
void setup_state() {
    PacketStateData* s = &game.state;
    *s = PacketStateData{};
    s->fog_color = 0x80A8D8;
    s->team_color[0] = 0x2860E0;
    s->team_color[1] = 0x38B030;
    std::snprintf(s->team_name[0], sizeof s->team_name[0], "Blue");
    std::snprintf(s->team_name[1], sizeof s->team_name[1], "Green");
    s->gamemode = game.config.mode;
    // server_map_spawn_point returns the top cell's z less 2.5, and adding it back restores the
    // cell: a top of 50 comes as 47.5 and leaves as 50.
    auto ground = [](int x, int y, float out[3]) {
        server_map_spawn_point(game.config.map, x, y, out);
        out[2] += 2.5f;  // objects lie on the top cell, not at eye height
    };
    if (s->gamemode == PACKET_MODE_CTF) {
        s->ctf.capture_limit = 10;
        ground(64, 256, s->ctf.base[0]);
        ground(448, 256, s->ctf.base[1]);
        // Each intel lies 16 columns from its base towards the middle.
        ground(80, 256, s->ctf.intel_pos[0]);
        ground(432, 256, s->ctf.intel_pos[1]);
    } else {
        // Five territories across the map: each team owns its end, the middle is neutral (2).
        s->tc.territory_count = 5;
        for (int i = 0; i < 5; i++) {
            // x runs 64, 160, 256, 352, 448 while y alternates between 208 and 304, so the
            // territories zigzag. The teams on the next line come out as 0, 0, 2, 1, 1.
            ground(64 + 96 * i, 256 + (i % 2 ? 48 : -48), s->tc.territories[i].pos);
            s->tc.territories[i].team = i < 2 ? 0 : i > 2 ? 1 : 2;
        }
    }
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
        set_state(slot, SLOT_MAP_CHUNKS, now);
        // Starts streaming at once instead of at the next tick. A map that fits in one batch takes
        // the client to SLOT_LOADED within this call.
        send_chunks(slot, now);
    }
    return SERVER_PACKET_OK;
}

// Turns a loaded client into a player. The state check drops a repeated request, so a later change
// of team or weapon has to come through on_play.
ServerVerdict on_existing_player(int slot, const PacketExistingPlayer* in) {
    ServerPlayer* p = &game.players[slot];
    if (p->state != SLOT_LOADED)
        return SERVER_PACKET_DROPPED;
    if (in->player_id != slot || !team_ok(in->team) || in->weapon > 2)
        return kick(slot, SERVER_REASON_KICKED, "bad join request");
    char name[16];
    if (!clean_name(slot, in->name, name))
        return kick(slot, SERVER_REASON_INVALID_NAME, "invalid name");
    std::memcpy(p->name, name, sizeof name);
    p->team = in->team;
    p->weapon = in->weapon;
    // The held tool in the request is ignored.
    p->tool = 2;
    p->color = in->color & 0xFFFFFF;
    p->state = SLOT_PLAYING;
    // Must run before send_create_player, which copies the position set here.
    spawn(slot);
    log_info("player %d \"%s\" joined team %d", slot, p->name, p->team);
    send_create_player(slot);
    return SERVER_PACKET_OK;
}

ServerVerdict on_chat(int slot, const PacketChatMessage* in) {
    ServerPlayer* p = &game.players[slot];
    // Tested before the state, so a false id gets the client kicked even while it is still
    // joining.
    if (in->player_id != slot)
        return kick(slot, SERVER_REASON_KICKED, "chat in another's name");
    if (in->chat_type > 1 || p->state != SLOT_PLAYING)
        return SERVER_PACKET_DROPPED;
    // Asks for a whole token, because the refill adds fractions: half a second after the budget
    // ran out it holds 0.5 and the line is dropped.
    if (p->chat_tokens < 1.0f)
        return SERVER_PACKET_DROPPED;
    p->chat_tokens -= 1.0f;
    // Zeroed, so the text is terminated wherever the copy below stops.
    PacketChatMessage out{};
    out.player_id = uint8_t(slot);
    out.chat_type = in->chat_type;
    size_t n = 0;
    // Control characters are left out and do not count towards the limit, as `n` grows only for
    // kept characters. A line made of nothing else ends up empty and is dropped, its token already
    // spent.
    for (const char* c = in->text; *c && n < kChatTextMax; c++)
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F)
            out.text[n++] = *c;
    if (n == 0)
        return SERVER_PACKET_DROPPED;
    log_info("chat %s%s: %s", p->name, in->chat_type ? " (team)" : "", out.text);
    uint8_t payload[4 + kChatTextMax];
    size_t length = packet_write_chat_message(&out, payload, sizeof payload);
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* to = &game.players[i];
        // Open chat also reaches clients still choosing a team; team chat needs a playing member
        // of the sender's team. The sender passes both tests and gets its own line back.
        if (in_world(to->state) && (in->chat_type == 0 || (to->state == SLOT_PLAYING && to->team == p->team)))
            send_packet(i, PACKET_CHAT_MESSAGE, payload, length);
    }
    return SERVER_PACKET_OK;
}

// Packets of a player in the world. `id` is the packet's, `payload` its checked bytes.
ServerVerdict on_play(int slot, uint8_t id, const uint8_t* payload, size_t length) {
    ServerPlayer* p = &game.players[slot];
    if (p->state != SLOT_PLAYING)
        return SERVER_PACKET_DROPPED;  // sends that raced the join or a team change
    // Ids in the payload's first byte must be the sender's own.
    bool names_self = id == PACKET_INPUT_DATA || id == PACKET_WEAPON_INPUT || id == PACKET_SET_TOOL ||
                      id == PACKET_SET_COLOR || id == PACKET_GRENADE || id == PACKET_BLOCK_ACTION ||
                      id == PACKET_BLOCK_LINE || id == PACKET_WEAPON_RELOAD || id == PACKET_CHANGE_TEAM ||
                      id == PACKET_CHANGE_WEAPON;
    // These ten kinds carry the sender's id first, so one look at the raw byte covers them before
    // any decoding. A hit names its target instead and is checked in its own case.
    if (names_self && payload[0] != slot)
        return kick(slot, SERVER_REASON_KICKED, "packet in another's name");
    uint8_t out[64];
    switch (id) {
    case PACKET_POSITION_DATA: {
        PacketPositionData in;
        packet_read_position_data(payload, length, &in);
        // A bad position is dropped without a kick, and the player keeps the last good one.
        // Accepted positions are not relayed here; they go out with the next world update.
        if (!position_ok(in.pos))
            return SERVER_PACKET_DROPPED;
        std::memcpy(p->pos, in.pos, sizeof p->pos);
        return SERVER_PACKET_OK;
    }
    case PACKET_ORIENTATION_DATA: {
        PacketOrientationData in;
        packet_read_orientation_data(payload, length, &in);
        // The limit leaves slack above a length of 1, so rounding in the client's vector does no
        // harm.
        if (!direction_ok(in.orientation, 1.5f))
            return SERVER_PACKET_DROPPED;
        std::memcpy(p->orientation, in.orientation, sizeof p->orientation);
        return SERVER_PACKET_OK;
    }
    case PACKET_INPUT_DATA: {
        PacketInputData in;
        packet_read_input_data(payload, length, &in);
        p->keys = in.keys;
        broadcast(PACKET_INPUT_DATA, out, packet_write_input_data(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_WEAPON_INPUT: {
        PacketWeaponInput in;
        packet_read_weapon_input(payload, length, &in);
        // Masked before storing and relaying, so the others see only the two low bits: 7 becomes
        // 3.
        in.buttons &= 3;
        p->buttons = in.buttons;
        broadcast(PACKET_WEAPON_INPUT, out, packet_write_weapon_input(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_SET_TOOL: {
        PacketSetTool in;
        packet_read_set_tool(payload, length, &in);
        // Kept as well as relayed, because send_state passes tool and colour on to clients that
        // arrive later.
        p->tool = in.tool;
        broadcast(PACKET_SET_TOOL, out, packet_write_set_tool(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_SET_COLOR: {
        PacketSetColor in;
        packet_read_set_color(payload, length, &in);
        p->color = in.color;
        broadcast(PACKET_SET_COLOR, out, packet_write_set_color(&in, out, sizeof out), slot);
        return SERVER_PACKET_OK;
    }
    case PACKET_HIT: {
        PacketHit in;
        packet_read_hit(payload, length, &in);
        // The range test on the target must come before its slot is looked up, since the id comes
        // straight from the packet.
        if (in.hit_type > 4 || in.target_id >= game.config.max_players || in.target_id == slot ||
            game.players[in.target_id].state != SLOT_PLAYING)
            return SERVER_PACKET_DROPPED;
        return SERVER_PACKET_OK;
    }
    case PACKET_GRENADE: {
        PacketGrenade in;
        packet_read_grenade(payload, length, &in);
        // The finite test is needed for the fuse: a NaN is neither below 0 nor above 5 and would
        // pass both comparisons.
        if (!std::isfinite(in.fuse) || in.fuse < 0 || in.fuse > 5 || !position_ok(in.pos) ||
            !direction_ok(in.velocity, 10.0f))
            return SERVER_PACKET_DROPPED;
        return SERVER_PACKET_OK;
    }
    case PACKET_BLOCK_ACTION: {
        PacketBlockAction in;
        packet_read_block_action(payload, length, &in);
        // Action 3 (the grenade's cube) is the server's own to send.
        if (in.action > 2 || !block_ok(in.pos))
            return SERVER_PACKET_DROPPED;
        return SERVER_PACKET_OK;
    }
    case PACKET_BLOCK_LINE: {
        PacketBlockLine in;
        packet_read_block_line(payload, length, &in);
        // Checking the two ends is enough, because a straight line between two cells inside a box
        // stays inside it.
        if (!block_ok(in.start) || !block_ok(in.end))
            return SERVER_PACKET_DROPPED;
        return SERVER_PACKET_OK;
    }
    case PACKET_WEAPON_RELOAD:
        return SERVER_PACKET_OK;
    case PACKET_CHANGE_TEAM:
    case PACKET_CHANGE_WEAPON: {
        // Both packets hold the sender's id and then the new value, so one raw byte serves for
        // either.
        uint8_t value = payload[1];
        if (id == PACKET_CHANGE_TEAM ? !team_ok(value) : value > 2)
            return SERVER_PACKET_DROPPED;
        if (id == PACKET_CHANGE_TEAM)
            p->team = value;
        else
            p->weapon = value;
        // A change of team or weapon puts the player back at the spawn place, and the create
        // packet below tells everyone, the sender included.
        spawn(slot);
        send_create_player(slot);
        return SERVER_PACKET_OK;
    }
    }
    return SERVER_PACKET_DROPPED;
}

// Collects the playing slots into a packed list, so an entry's index is not a slot number: with
// slots 0, 2 and 5 playing, entries 0 to 2 carry ids 0, 2 and 5.
void send_world_update() {
    static PacketWorldUpdate update;
    update.has_ids = true;
    // The record is static and keeps the entries of the last update; the count says how many are
    // valid.
    update.count = 0;
    for (int i = 0; i < game.config.max_players; i++) {
        const ServerPlayer* p = &game.players[i];
        if (p->state != SLOT_PLAYING)
            continue;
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

}  // namespace

// ---- [SECTION] entry points --------------------------------------------------------------

void server_game_init(const ServerGameConfig* config, const ServerOutbox* outbox) {
    assert(config->max_players >= 1 && config->max_players <= SERVER_MAX_SLOTS &&
           "server_game: max_players out of range");
    game = GameState{};
    game.config = *config;
    game.outbox = *outbox;
    // Comes last, as it reads the config stored above.
    setup_state();
}

// Returns the lowest free slot, or −1 when the server is full. It reserves nothing: the slot stays
// free until server_game_join takes it.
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
    // The budgets start full; at zero, a client's first packets could be dropped.
    p->tokens = kPacketBurst;
    p->chat_tokens = kChatBurst;
    p->tokens_time = now;
    // Zero would be a real team, so a client without a player is given the spectator value.
    p->team = PACKET_TEAM_SPECTATOR;
    set_state(slot, SLOT_MAP_START, now);
    const ServerMap* map = game.config.map;
    PacketMapStart start{};
    // The size is that of the compressed stream, while the checksum covers the map before
    // compression.
    start.size = uint32_t(map->compressed.size());
    start.has_crc = true;
    start.crc = map->crc;
    std::snprintf(start.name, sizeof start.name, "%s", map->name);
    uint8_t payload[8 + PACKET_MAP_NAME_SIZE];
    send_packet(slot, PACKET_MAP_START, payload, packet_write_map_start(&start, payload, sizeof payload));
}

// Does nothing for a free slot, so it may be called for a client that kick() has already removed.
void server_game_leave(int slot) {
    if (slot >= 0 && slot < game.config.max_players && game.players[slot].state != SLOT_FREE)
        leave(slot);
}

// Runs the checks in a fixed order: slot in use, length, known id, readable payload, budget, then
// the handler. All but the first and the budget kick at the first failure; going over budget only
// drops the packet until the debt limit is passed.
ServerVerdict server_game_receive(int slot, const uint8_t* packet, size_t length, double now) {
    assert(slot >= 0 && slot < game.config.max_players && "server_game: packet for no slot");
    ServerPlayer* p = &game.players[slot];
    if (p->state == SLOT_FREE)
        return SERVER_PACKET_DROPPED;
    // An empty packet has no id byte to read. A length of 1 is fine and gives an empty payload,
    // which the reader then judges.
    if (length == 0 || length > kMaxClientPacket)
        return kick(slot, SERVER_REASON_KICKED, "packet length");
    uint8_t id = packet[0];
    const uint8_t* payload = packet + 1;
    size_t n = length - 1;
    const PacketLayout* layout = packet_layout(PACKET_TO_SERVER, id);
    if (!layout)
        return kick(slot, SERVER_REASON_KICKED, "unknown packet id");
    // Checked through the table first: every handler below reads a payload its reader accepted.
    alignas(16) static uint8_t record[sizeof(PacketExtInfo) > sizeof(PacketChatMessage) ? sizeof(PacketExtInfo)
                                                                             : sizeof(PacketChatMessage)];
    static_assert(sizeof record >= sizeof(PacketVersionResponse) && sizeof record >= sizeof(PacketExistingPlayer));
    // Guards the shared record: a layout with a larger record would write past its end, so a new
    // packet type may need a bigger buffer.
    assert(layout->record_size <= sizeof record && "server_game: record past its buffer");
    if (!layout->read(payload, n, record))
        return kick(slot, SERVER_REASON_KICKED, "malformed packet");
    if (!spend(p, now)) {
        if (p->tokens < kPacketDebt)
            return kick(slot, SERVER_REASON_KICKED, "flooding");
        return SERVER_PACKET_DROPPED;
    }
    switch (id) {
    case PACKET_MAP_CACHED:
        // The casts in this switch hold because the table's reader for this same id has just
        // filled the record.
        return on_map_cached(slot, reinterpret_cast<const PacketMapCached*>(record), now);
    case PACKET_EXISTING_PLAYER:
        return on_existing_player(slot, reinterpret_cast<const PacketExistingPlayer*>(record));
    case PACKET_CHAT_MESSAGE:
        return on_chat(slot, reinterpret_cast<const PacketChatMessage*>(record));
    case PACKET_HANDSHAKE_RETURN:
    case PACKET_EXT_INFO:
        return SERVER_PACKET_OK;
    case PACKET_VERSION_RESPONSE: {
        const auto* v = reinterpret_cast<const PacketVersionResponse*>(record);
        log_info("client %d runs '%c' %d.%d.%d", slot, v->client_id, v->major, v->minor, v->revision);
        return SERVER_PACKET_OK;
    }
    default:
        // Gets the raw payload, not the record, and decodes it again by id.
        return on_play(slot, id, payload, n);
    }
}

void server_game_tick(double now) {
    for (int i = 0; i < game.config.max_players; i++) {
        ServerPlayer* p = &game.players[i];
        if (p->state == SLOT_MAP_START && now - p->since > kMapCachedWait) {
            log_info("client %d did not answer the map start; sending the map", i);
            set_state(i, SLOT_MAP_CHUNKS, now);
        }
        // Tests the state afresh, so a slot that has just timed out gets its first chunks in this
        // same tick.
        if (p->state == SLOT_MAP_CHUNKS)
            send_chunks(i, now);
    }
    if (now - game.last_world_update >= kWorldUpdateInterval) {
        // Set to now instead of moved on by the interval, so a late tick sends one update and no
        // burst to catch up.
        game.last_world_update = now;
        send_world_update();
    }
}

// Counts clients from the map start on, including those with no player in the world yet.
int server_game_player_count() {
    int n = 0;
    for (int i = 0; i < game.config.max_players; i++)
        n += game.players[i].state != SLOT_FREE;
    return n;
}
