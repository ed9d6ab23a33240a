// network.cpp — the ENet game connection: connect with protocol 3 then 4, the per-frame
// receive loop and handler dispatch, sending, graceful disconnect, and the state each
// connection starts and ends with.
#include "net/network.h"

#include <enet/enet.h>

#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "core/log.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/game_state.h"
#include "game/messages.h"
#include "game/player.h"
#include "net/address.h"
#include "net/disconnect.h"
#include "net/handlers.h"
#include "net/local_send.h"
#include "net/map_transfer.h"
#include "net/net_limits.h"
#include "net/packet.h"
#include "net/packet_write.h"
#include "net/ping.h"

Network network;

namespace {

constexpr uint32_t COLOR_RED = 0x0000FF;  // 0x00BBGGRR
// A server that speaks the other protocol version ends the connection within this time.
constexpr float NET_PROBATION_SECONDS = 1.0f;

struct NetworkState {
    ENetHost* host;
    ENetPeer* peer;
    float stats_time;
    uint8_t send_buffer[1 + 512];
    // Received and not yet handled, oldest first (net_limits.h bounds it), and their bytes.
    std::deque<ENetPacket*> received;
    size_t received_bytes;
    // The connection's first second, in which the server may still refuse the protocol version
    // asked for (a refusal of 3 is answered with 4): the frames go on meanwhile.
    char host_text[64];
    int port;
    int version;
    float probation_end;
    NetworkClock clock;
};
NetworkState net;

void drop_received() {
    for (ENetPacket* packet : net.received)
        enet_packet_destroy(packet);
    net.received.clear();
    net.received_bytes = 0;
}

bool received_has_room() {
    return net.received.size() < NET_QUEUE_MAX_PACKETS && net.received_bytes < NET_QUEUE_MAX_BYTES;
}

void handle_packet(ENetPacket* packet) {
    if (packet->dataLength > 0) {
        uint8_t id = packet->data[0];
        if (network.handlers[id]) {
            log_debug("Packet id %i", id);
            network.handlers[id](packet->data + 1, packet->dataLength - 1);
        } else {
            log_error("Invalid packet id %i, length: %i", id, int(packet->dataLength) - 1);
        }
    }
    network.packets_received++;
    enet_packet_destroy(packet);
}

// Handles the oldest waiting packets until the budget's clock has run for its handling time;
// everything when whole.
void handle_received(const NetworkBudget& budget, bool whole) {
    const float start = budget.clock();
    while (!net.received.empty() && network.connected) {
        if (!whole && budget.clock() - start >= budget.handle_seconds)
            break;
        ENetPacket* packet = net.received.front();
        net.received.pop_front();
        net.received_bytes -= packet->dataLength;
        handle_packet(packet);
        if (network.refused[0])
            break;  // a handler ended the connection: the rest is not read
    }
}

// The state of the game and of the connection that no other connection may see: at the start
// of a connection and at its end.
void reset_connection_state() {
    drop_received();
    network_reset_connection();
    map_transfer_reset();
    game_reset_connection();
    game_reset_map();
}

// Services the host until this attempt's peer connects (true), is refused, or 2.5 s pass on
// ENet's own clock. What else the host reports meanwhile (the last attempt's peer going, a
// stray packet) belongs to no attempt and is dropped, not taken for this one's answer.
bool wait_for_connect(ENetPeer* peer) {
    constexpr enet_uint32 kWaitMs = 2500;
    const enet_uint32 start = enet_time_get();
    for (enet_uint32 waited = 0; waited < kWaitMs; waited = enet_time_get() - start) {
        ENetEvent event;
        const int got = enet_host_service(net.host, &event, kWaitMs - waited);
        if (got < 0)
            return false;
        if (got == 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        if (event.peer != peer)
            continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            return true;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            return false;
    }
    return false;
}

// Ends the connection at once, from this side: the server is told without waiting for its
// answer, the connection's state goes, and the reason is kept and shown as a disconnect's.
void end_connection(const char* why, float now) {
    char reason[sizeof network.disconnect_reason];
    text_copy(reason, sizeof reason, why);
    if (net.peer)
        enet_peer_disconnect_now(net.peer, 0);
    net.peer = nullptr;
    reset_connection_state();
    std::memcpy(network.disconnect_reason, reason, sizeof reason);
    centre_message_set(reason, COLOR_RED, 10.0f, now);
}

// The client's host for one connection, on a socket of its own (any earlier one closed): a
// datagram still on its way to the connection before — a refusal the server sends again because
// our acknowledgement had not reached it yet — would otherwise reach the next connection's peer,
// which reuses the same slot and cannot tell a stranger's command from its own while connecting
// (seen as a refusal of protocol 4 with the reason meant for protocol 3).
bool open_host() {
    if (net.host) {
        if (net.peer)
            enet_peer_reset(net.peer);
        net.peer = nullptr;
        enet_host_destroy(net.host);
    }
    net.host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!net.host) {
        log_error("could not create the client host");
        return false;
    }
    net.host->maximumPacketSize = NET_PACKET_MAX_BYTES;
    net.host->maximumWaitingData = NET_ENET_WAITING_MAX_BYTES;
    enet_host_compress_with_range_coder(net.host);
    return true;
}

}  // namespace

void network_reset_connection() {
    network.connected = false;
    network.joined = false;
    network.packets_received = 0;
    network.kick_reason[0] = 0;
    network.disconnect_reason[0] = 0;
    network.refused[0] = 0;
    std::memset(network.traffic_stats, 0, sizeof network.traffic_stats);
    // The next connection's first changes go out as if nothing had been sent yet.
    local_send_reset();
    net.stats_time = network.now;
}

void network_refuse(const char* reason) {
    if (!network.refused[0])
        text_copy(network.refused, sizeof network.refused, reason);
}

const char* network_reason(uint32_t code) { return disconnect_reason_text(code); }


bool network_init() {
    if (enet_initialize() != 0) {
        log_error("could not initialise ENet");
        return false;
    }
    if (!open_host())
        return false;
    handlers_install(network.handlers);
    ping_init(PING_TIMINGS_DEFAULT);  // without its sockets only the pings are missing
    return true;
}

bool network_connect(const char* address, NetworkClock clock) {
    ServerAddress parsed;
    if (!address_parse(address, &parsed))
        return false;
    log_info("Connecting to %s at port %i", parsed.host, parsed.port);
    if (network.connected)
        network_disconnect();
    if (network_connect_host(parsed.host, parsed.port, 3, clock))
        return true;
    if (network_connect_host(parsed.host, parsed.port, 4, clock))
        return true;
    network.connected = false;
    return false;
}

bool network_connect_host(const char* host_text, int port, int version, NetworkClock clock) {
    assert(clock && "network: connecting needs a clock");
    if (!net.host)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host_text) != 0)
        return false;
    address.port = uint16_t(port);
    network.now = clock();
    reset_connection_state();
    if (!open_host())
        return false;
    net.peer = enet_host_connect(net.host, &address, 1, uint32_t(version));
    if (!net.peer)
        return false;

    if (wait_for_connect(net.peer)) {
        network.connected = true;
        text_copy(net.host_text, sizeof net.host_text, host_text);
        net.port = port;
        net.version = version;
        net.clock = clock;
        net.probation_end = clock() + NET_PROBATION_SECONDS;
        return true;
    }
    log_warn("No response");
    centre_message_set("No response", COLOR_RED, 3.0f, clock());
    enet_peer_reset(net.peer);
    net.peer = nullptr;
    return false;
}

bool network_in_first_second(float now) { return network.connected && now < net.probation_end; }

float network_work_clock() {
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - origin).count();
}

size_t network_waiting_packets() {
    return net.received.size();
}

size_t network_enet_waiting_bytes() {
    return net.peer ? net.peer->totalWaitingData : 0;
}

NetworkBudget network_frame_budget() {
    return {network_work_clock, NET_RECEIVE_BUDGET_SECONDS, NET_HANDLE_BUDGET_SECONDS};
}

NetworkEvent network_update(float now, const NetworkBudget& budget) {
    network.now = now;
    if (!network.connected || !net.host)
        return NETWORK_EVENT_NONE;
    TrafficStats* stats = network.traffic_stats;
    if (now - net.stats_time >= 1.0f) {
        std::memmove(stats + 1, stats, sizeof(TrafficStats) * (TRAFFIC_STATS_LEN - 1));
        stats[0] = {0, 0, net.peer ? int32_t(net.peer->roundTripTime) : 0};
        net.stats_time = now;
    }

    // What ENet has taken in moves to the queue (ENet serves its socket, and so sends its
    // acknowledgements, only once its own queue is empty) while the queue has room and the
    // receiving time lasts: reading and decoding datagrams is work too, and a sender that
    // outruns it is left unacknowledged, which slows it down.
    bool lost = false;
    uint32_t lost_code = 0;
    ENetEvent event;
    const float receive_start = budget.clock();
    while (received_has_room() && budget.clock() - receive_start < budget.receive_seconds &&
           enet_host_service(net.host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            lost = true;
            lost_code = event.data;
            break;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            stats[0].in_bytes += int32_t(event.packet->dataLength);
            net.received.push_back(event.packet);
            net.received_bytes += event.packet->dataLength;
        }
    }

    // A connection's last packets (a kick reason among them) are all handled before its end.
    handle_received(budget, lost);
    if (network.refused[0] && network.connected) {
        log_error("connection ended: %s", network.refused);
        end_connection(network.refused, now);
        return NETWORK_EVENT_DISCONNECTED;
    }

    if (lost && network.connected) {
        // ENet has already let go of the peer; forgetting it first keeps the browser's
        // disconnect from waiting seconds for an answer that cannot come.
        net.peer = nullptr;
        if (net.version == 3 && now < net.probation_end && lost_code == DISCONNECT_WRONG_PROTOCOL &&
            !network.kick_reason[0]) {
            // Refused within the first second for its version: the server speaks the other.
            log_error("server disconnected! reason: %s", network_reason(lost_code));
            log_info("trying protocol 4");
            char host_text[sizeof net.host_text];
            text_copy(host_text, sizeof host_text, net.host_text);
            if (network_connect_host(host_text, net.port, 4, net.clock))
                return NETWORK_EVENT_NONE;
        }
        char reason[sizeof network.disconnect_reason];
        std::snprintf(reason, sizeof reason, "%s",
                      network.kick_reason[0] ? network.kick_reason : network_reason(lost_code));
        log_error("server disconnected! reason: %s", reason);
        reset_connection_state();
        std::memcpy(network.disconnect_reason, reason, sizeof reason);
        centre_message_set(reason, COLOR_RED, 10.0f, now);
        return NETWORK_EVENT_DISCONNECTED;
    }
    return NETWORK_EVENT_NONE;
}

void network_send(int id, const void* payload, size_t length) {
    if (!network.connected || !net.peer || length + 1 > sizeof net.send_buffer)
        return;
    net.send_buffer[0] = uint8_t(id);
    if (length)
        std::memcpy(net.send_buffer + 1, payload, length);
    network.traffic_stats[0].out_bytes += int32_t(length + 1);
    ENetPacket* packet = enet_packet_create(net.send_buffer, length + 1, ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(net.peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void network_disconnect() {
    if (!net.host || !net.peer) {
        reset_connection_state();
        return;
    }
    enet_peer_disconnect(net.peer, 0);
    reset_connection_state();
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
