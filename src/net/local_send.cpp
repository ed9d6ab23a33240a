// local_send.cpp — the local player's packets: queued actions in order, then rate-limited state changes.
#include "net/local_send.h"

#include <cmath>
#include <cstring>

#include "core/color.h"
#include "core/config.h"
#include "core/text.h"
#include "game/intent.h"
#include "game/player.h"
#include "net/network.h"
#include "net/packet.h"
#include "net/packet_write.h"

namespace {

// An orientation goes out when it turned by more than half a degree, at most 120 times a
// second; a position when it moved by more than 0.1 blocks, at most once a second.
constexpr float kOrientationAngle = 0.008726389f;
constexpr float kOrientationInterval = 1.0f / 120.0f;
constexpr float kPositionInterval = 1.0f;
// Squared, so the moved distance is compared without a square root: 0.1 blocks times itself is
// 0.01.
constexpr float kPositionDistance2 = 0.01f;

// What the server last heard, one entry per packet kind.
struct LocalSendState {
    // Never null, since local_send_set_sink swaps null for network_send; the senders call it
    // unchecked.
    LocalSendSink sink = network_send;
    uint8_t keys;
    // Holds just the primary and secondary bits, as they were sent, so whatever is compared with
    // it must be masked the same way.
    uint8_t buttons;
    uint8_t tool;
    float pos[3];
    float pos_time;
    // All zero until the first send. Its dot product with any view is then 0, an angle of 90
    // degrees, so the first orientation passes the angle test whichever way the player looks.
    float orientation[3];
    float orientation_time;
};
LocalSendState sent;

uint8_t local_id() {
    return uint8_t(local_player_id);
}

// Records the masked buttons it sent. When a shot has already sent them, send_state_changes finds
// no difference later in the same frame and does not repeat the packet.
void send_weapon_input(uint8_t buttons) {
    uint8_t payload[4];
    PacketWeaponInput rec{local_id(), uint8_t(buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY))};
    sent.sink(PACKET_WEAPON_INPUT, payload, packet_write_weapon_input(&rec, payload, sizeof payload));
    sent.buttons = rec.buttons;
}

// Applies no rate rule itself; the caller decides. It remembers the direction in the game's own
// axes, not the wire's, because the next comparison is made against the player's orientation.
void send_orientation(const float direction[3], float now) {
    uint8_t payload[16];
    PacketOrientationData rec;
    packet_direction_to_wire(direction, rec.orientation);
    sent.sink(PACKET_ORIENTATION_DATA, payload, packet_write_orientation_data(&rec, payload, sizeof payload));
    std::memcpy(sent.orientation, direction, sizeof sent.orientation);
    sent.orientation_time = now;
}

// The join request: the server answers with the local player's PacketCreatePlayer.
void send_join(uint8_t team, uint8_t weapon) {
    const uint8_t* c = players[local_player_id].block_color;
    PacketExistingPlayer rec{};
    rec.player_id = local_id();
    rec.team = team;
    rec.weapon = weapon;
    rec.held_tool = TOOL_GUN;
    rec.kills = 0;
    rec.color = color_rgb(c[0], c[1], c[2]);
    text_copy(rec.name, settings.name);
    uint8_t payload[12 + PACKET_NAME_SIZE];
    sent.sink(PACKET_EXISTING_PLAYER, payload, packet_write_existing_player(&rec, payload, sizeof payload));
}

// Each packet is built in a buffer on the stack, so a sink must use or copy the bytes before it
// returns. The packet writer's return value is the length passed on.
void send_action(const IntentAction& a, float now) {
    uint8_t payload[32];
    switch (a.kind) {
    case INTENT_BLOCK: {
        PacketBlockAction rec{};
        rec.player_id = local_id();
        rec.action = a.block;
        const int32_t cell[3] = {a.cell[0], a.cell[1], a.cell[2]};
        packet_block_to_wire(cell, rec.pos);
        sent.sink(PACKET_BLOCK_ACTION, payload, packet_write_block_action(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_BLOCK_LINE: {
        PacketBlockLine rec{};
        rec.player_id = local_id();
        const int32_t start[3] = {a.cell[0], a.cell[1], a.cell[2]};
        const int32_t end[3] = {a.cell_end[0], a.cell_end[1], a.cell_end[2]};
        packet_block_to_wire(start, rec.start);
        packet_block_to_wire(end, rec.end);
        sent.sink(PACKET_BLOCK_LINE, payload, packet_write_block_line(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_SHOT:
        // The server checks the hit that follows against the buttons and the view it knows.
        if ((a.buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY)) != sent.buttons)
            send_weapon_input(a.buttons);
        // Sent whatever the angle or interval, so the view known to the server is the shot's own.
        // It also restarts the interval, which keeps send_state_changes from sending another
        // orientation in this frame.
        send_orientation(a.direction, now);
        break;
    case INTENT_HIT: {
        PacketHit rec{a.target, a.part};
        sent.sink(PACKET_HIT, payload, packet_write_hit(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_GRENADE: {
        PacketGrenade rec{};
        rec.player_id = local_id();
        rec.fuse = a.fuse;
        // The velocity is a vector, not a place, so it takes the direction's conversion while the
        // position takes its own.
        packet_position_to_wire(a.position, rec.pos);
        packet_direction_to_wire(a.velocity, rec.velocity);
        sent.sink(PACKET_GRENADE, payload, packet_write_grenade(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_RELOAD: {
        PacketWeaponReload rec{local_id(), a.ammo, a.reserve};
        sent.sink(PACKET_WEAPON_RELOAD, payload, packet_write_weapon_reload(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_JOIN:
        send_join(a.team, a.weapon);
        break;
    case INTENT_CHANGE_TEAM: {
        PacketChangeTeam rec{local_id(), a.team};
        sent.sink(PACKET_CHANGE_TEAM, payload, packet_write_change_team(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_CHANGE_WEAPON: {
        PacketChangeWeapon rec{local_id(), a.weapon};
        sent.sink(PACKET_CHANGE_WEAPON, payload, packet_write_change_weapon(&rec, payload, sizeof payload));
        break;
    }
    case INTENT_CHAT: {
        PacketChatMessage rec{};
        rec.player_id = local_id();
        // For a chat action the team field carries the chat type.
        rec.chat_type = a.team;
        text_copy(rec.text, a.text);
        // Chat text gets a buffer sized from PACKET_CHAT_SIZE instead of the 32 bytes shared by
        // the other kinds.
        uint8_t chat[PACKET_CHAT_SIZE + 8];
        sent.sink(PACKET_CHAT_MESSAGE, chat, packet_write_chat_message(&rec, chat, sizeof chat));
        break;
    }
    case INTENT_SET_COLOR: {
        PacketSetColor rec{local_id(), color_rgb(a.color[0], a.color[1], a.color[2])};
        sent.sink(PACKET_SET_COLOR, payload, packet_write_set_color(&rec, payload, sizeof payload));
        break;
    }
    }
}

// The id is range-checked before it indexes players. An early return leaves the sent record
// untouched, so a change made meanwhile still differs and goes out once the player is joined,
// alive and in a team.
void send_state_changes(float now) {
    if (!network.joined || local_player_id < 0 || local_player_id >= PLAYERS_MAX)
        return;
    const Player& p = players[local_player_id];
    if (p.team == TEAM_SPECTATOR || !p.alive)
        return;
    uint8_t payload[32];
    if (p.input_keys != sent.keys) {
        PacketInputData rec{local_id(), p.input_keys};
        sent.sink(PACKET_INPUT_DATA, payload, packet_write_input_data(&rec, payload, sizeof payload));
        sent.keys = p.input_keys;
    }
    // A sprinter holds no tool up: its buttons wait for the sprint to end.
    if ((p.input_buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY)) != sent.buttons && !(p.input_keys & INPUT_SPRINT))
        send_weapon_input(p.input_buttons);
    if (p.held_tool != sent.tool) {
        PacketSetTool rec{local_id(), p.held_tool};
        sent.sink(PACKET_SET_TOOL, payload, packet_write_set_tool(&rec, payload, sizeof payload));
        sent.tool = p.held_tool;
    }
    // Measured from the last position sent, not from the last frame, so slow movement adds up: at
    // 0.02 blocks a frame, the sixth frame gives 0.12, whose square 0.0144 passes 0.01.
    float dx = p.pos[0] - sent.pos[0], dy = p.pos[1] - sent.pos[1], dz = p.pos[2] - sent.pos[2];
    if (now - sent.pos_time > kPositionInterval && dx * dx + dy * dy + dz * dz > kPositionDistance2) {
        PacketPositionData rec;
        packet_position_to_wire(p.pos, rec.pos);
        sent.sink(PACKET_POSITION_DATA, payload, packet_write_position_data(&rec, payload, sizeof payload));
        std::memcpy(sent.pos, p.pos, sizeof sent.pos);
        sent.pos_time = now;
    }
    // For two unit vectors the dot product is the cosine of the angle between them.
    float dot = p.orientation[0] * sent.orientation[0] + p.orientation[1] * sent.orientation[1] +
                p.orientation[2] * sent.orientation[2];
    // Rounding can push the product slightly outside -1 to 1, where acos gives NaN. Every
    // comparison with NaN is false, so an exact half turn could go unsent without the clamp.
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    if (now - sent.orientation_time > kOrientationInterval && std::acos(dot) > kOrientationAngle)
        send_orientation(p.orientation, now);
}

}  // namespace

// Queued actions skip the joined and alive checks, which a join request could not pass. They go
// before the state changes, so those are compared with what the shots have just sent.
void network_send_local(float now) {
    for (int i = 0; i < intent.action_count; i++)
        send_action(intent.actions[i], now);
    intent_clear_actions();
    send_state_changes(now);
}

void local_send_set_sink(LocalSendSink sink) {
    sent.sink = sink ? sink : network_send;
}

// The sink is carried over because a fresh LocalSendState would put network_send back and cut off
// a listener set earlier.
void local_send_reset() {
    LocalSendSink sink = sent.sink;
    sent = LocalSendState{};
    sent.sink = sink;
}
