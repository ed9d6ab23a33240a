// network.cpp — the ENet game connection: connect with protocol 3 then 4, the per-frame
// receive loop and handler dispatch, rate-limited local player sends, graceful disconnect.
#include "net/network.h"

#include <enet/enet.h>

#include <cmath>
#include <cstring>

#include "app/window.h"
#include "core/log.h"
#include "game/block_damage.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/address.h"
#include "net/handlers.h"
#include "net/packet.h"
#include "net/packet_write.h"
#include "net/ping.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_ingame.h"

TrafficStats traffic_stats[TRAFFIC_STATS_LEN];
bool network_connected = false;
bool network_joined = false;
uint32_t packets_received = 0;
char kick_reason[17];
PacketHandler packet_handlers[256];

namespace {

// The largest packet the client accepts, and what ENet may hold for one peer. Map chunks are
// the largest packets servers send (a few KiB); ENet's own defaults are 32 MiB.
constexpr size_t MAX_PACKET_SIZE = 4 * 1024 * 1024;
constexpr size_t MAX_WAITING_DATA = 8 * 1024 * 1024;

constexpr uint32_t COLOR_RED = 0x0000FF;  // 0x00BBGGRR

struct NetworkState {
    ENetHost* host;
    ENetPeer* peer;
    float stats_time;
    uint8_t sent_keys;
    uint8_t sent_buttons;
    uint8_t sent_tool;
    float sent_pos[3];
    float sent_pos_time;
    float sent_orientation[3];
    float sent_orientation_time;
    uint8_t send_buffer[1 + 512];
};
NetworkState net;

struct Reason {
    uint32_t code;
    const char* text;
};
constexpr Reason kReasons[] = {
    {1, "Banned"},         {2, "Connection limit"}, {3, "Wrong protocol"}, {4, "Server full"},
    {5, "Server shutdown"}, {10, "Kicked"},          {20, "Invalid name"},
};

void send_local_state() {
    if (!network_joined || local_player_id < 0 || local_player_id >= PLAYERS_MAX)
        return;
    Player& p = players[local_player_id];
    if (p.team == TEAM_SPECTATOR || !p.alive)
        return;
    uint8_t payload[32];
    uint8_t id = uint8_t(local_player_id);
    float now = window_time();

    if (p.input_keys != net.sent_keys) {
        PacketInputData rec{id, p.input_keys};
        network_send(PACKET_INPUT_DATA, payload, packet_write_input_data(&rec, payload, sizeof payload));
        net.sent_keys = p.input_keys;
    }
    if (p.input_buttons != net.sent_buttons && !(p.input_keys & INPUT_SPRINT)) {
        PacketWeaponInput rec{id, uint8_t(p.input_buttons & 3)};
        network_send(PACKET_WEAPON_INPUT, payload, packet_write_weapon_input(&rec, payload, sizeof payload));
        net.sent_buttons = p.input_buttons;
    }
    if (p.held_tool != net.sent_tool) {
        PacketSetTool rec{id, p.held_tool};
        network_send(PACKET_SET_TOOL, payload, packet_write_set_tool(&rec, payload, sizeof payload));
        net.sent_tool = p.held_tool;
    }
    float dx = p.pos[0] - net.sent_pos[0], dy = p.pos[1] - net.sent_pos[1], dz = p.pos[2] - net.sent_pos[2];
    if (now - net.sent_pos_time > 1.0f && dx * dx + dy * dy + dz * dz > 0.01f) {
        PacketPositionData rec;
        packet_position_to_wire(p.pos, rec.pos);
        network_send(PACKET_POSITION_DATA, payload, packet_write_position_data(&rec, payload, sizeof payload));
        std::memcpy(net.sent_pos, p.pos, sizeof net.sent_pos);
        net.sent_pos_time = now;
    }
    float dot = p.orientation[0] * net.sent_orientation[0] + p.orientation[1] * net.sent_orientation[1] +
                p.orientation[2] * net.sent_orientation[2];
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    if (now - net.sent_orientation_time > 1.0f / 120.0f && std::acos(dot) > 0.008726389f) {
        PacketOrientationData rec;
        packet_direction_to_wire(p.orientation, rec.orientation);
        network_send(PACKET_ORIENTATION_DATA, payload, packet_write_orientation_data(&rec, payload, sizeof payload));
        std::memcpy(net.sent_orientation, p.orientation, sizeof net.sent_orientation);
        net.sent_orientation_time = now;
    }
}

}  // namespace

const char* network_reason(uint32_t code) {
    for (const Reason& r : kReasons)
        if (r.code == code)
            return r.text;
    return "Unknown";
}

bool network_init() {
    if (enet_initialize() != 0) {
        log_error("could not initialise ENet");
        return false;
    }
    net.host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!net.host) {
        log_error("could not create the client host");
        return false;
    }
    net.host->maximumPacketSize = MAX_PACKET_SIZE;
    net.host->maximumWaitingData = MAX_WAITING_DATA;
    enet_host_compress_with_range_coder(net.host);
    handlers_install(packet_handlers);
    ping_init();  // without its sockets only the pings are missing
    return true;
}

bool network_connect(const char* address) {
    ServerAddress parsed;
    if (!address_parse(address, &parsed))
        return false;
    log_info("Connecting to %s at port %i", parsed.host, parsed.port);
    if (network_connected)
        network_disconnect();
    if (network_connect_host(parsed.host, parsed.port, 3))
        return true;
    if (network_connect_host(parsed.host, parsed.port, 4))
        return true;
    network_connected = false;
    return false;
}

bool network_connect_host(const char* host_text, int port, int version) {
    if (!net.host)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host_text) != 0)
        return false;
    address.port = uint16_t(port);
    net.peer = enet_host_connect(net.host, &address, 1, uint32_t(version));
    network_joined = false;
    // Damage belongs to the blocks of the last connection's map.
    block_damage_clear();
    std::memset(traffic_stats, 0, sizeof traffic_stats);
    kick_reason[0] = 0;
    if (!net.peer)
        return false;

    ENetEvent event;
    if (enet_host_service(net.host, &event, 2500) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
        packets_received = 0;
        network_connected = true;
        float start = window_time();
        while (window_time() - start < 1.0f) {
            if (!network_update()) {
                if (net.peer)
                    enet_peer_reset(net.peer);
                net.peer = nullptr;
                return false;
            }
        }
        return true;
    }
    log_warn("No response");
    centre_message_set("No response", COLOR_RED, 3.0f, window_time());
    enet_peer_reset(net.peer);
    net.peer = nullptr;
    return false;
}

bool network_update() {
    if (network_connected && net.host) {
        float now = window_time();
        if (now - net.stats_time >= 1.0f) {
            std::memmove(traffic_stats + 1, traffic_stats, sizeof(TrafficStats) * (TRAFFIC_STATS_LEN - 1));
            traffic_stats[0] = {0, 0, net.peer ? int32_t(net.peer->roundTripTime) : 0};
            net.stats_time = now;
        }

        ENetEvent event;
        while (network_connected && enet_host_service(net.host, &event, 0) > 0) {
            switch (event.type) {
            case ENET_EVENT_TYPE_DISCONNECT: {
                // ENet has already let go of the peer; forgetting it first keeps the browser's
                // disconnect from waiting seconds for an answer that cannot come.
                net.peer = nullptr;
                set_hud(&hud_serverlist);
                const char* reason = kick_reason[0] ? kick_reason : network_reason(event.data);
                centre_message_set(reason, COLOR_RED, 10.0f, window_time());
                log_error("server disconnected! reason: %s", reason);
                network_connected = false;
                network_joined = false;
                return false;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                ENetPacket* packet = event.packet;
                traffic_stats[0].in_bytes += int32_t(packet->dataLength);
                if (packet->dataLength > 0) {
                    uint8_t id = packet->data[0];
                    if (packet_handlers[id]) {
                        log_debug("Packet id %i", id);
                        packet_handlers[id](packet->data + 1, packet->dataLength - 1);
                    } else {
                        log_error("Invalid packet id %i, length: %i", id, int(packet->dataLength) - 1);
                    }
                }
                packets_received++;
                enet_packet_destroy(packet);
                break;
            }
            default:
                break;
            }
        }
        if (network_connected)
            send_local_state();
    }
    return true;
}

void network_send(int id, const void* payload, size_t length) {
    if (!network_connected || !net.peer || length + 1 > sizeof net.send_buffer)
        return;
    net.send_buffer[0] = uint8_t(id);
    if (length)
        std::memcpy(net.send_buffer + 1, payload, length);
    traffic_stats[0].out_bytes += int32_t(length + 1);
    ENetPacket* packet = enet_packet_create(net.send_buffer, length + 1, ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(net.peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void network_disconnect() {
    if (!net.host || !net.peer) {
        network_connected = false;
        network_joined = false;
        return;
    }
    enet_peer_disconnect(net.peer, 0);
    network_connected = false;
    network_joined = false;
    ENetEvent event;
    while (true) {
        int got = enet_host_service(net.host, &event, 3000);
        if (got <= 0) {
            enet_peer_reset(net.peer);
            break;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            break;
        }
    }
    net.peer = nullptr;
}
