// server_net.cpp — the ENet host of the server, its datagram intercept and the service loop.
#include "server_net.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "core/log.h"
#include "net/packet.h"
#include "server_datagram.h"
#include "server_game.h"
#include "server_limits.h"

namespace {

// The two directions of the peer and slot mapping change together: peers[slot] leads to the peer,
// and the peer's data leads back. Code that frees a slot clears both, so a late event from the old
// peer cannot reach the slot's next player.
struct NetState {
    ENetHost* host;
    ENetPeer* peers[SERVER_MAX_SLOTS];  // by slot
    // In milliseconds on ENet's 32-bit clock, not the seconds of now_seconds; free_silent uses it
    // as the earliest time a client can count as heard.
    enet_uint32 connected_at[SERVER_MAX_SLOTS];  // ENet's service time of each slot's connect
    ServerOptions options;
    std::chrono::steady_clock::time_point start;
    double answer_tokens;  // datagram answers still allowed; refills with time
    double answer_time;
};

// An answer is up to ~200 bytes for 8 received: a budget keeps the server from serving as
// an amplifier when it listens beyond loopback.
constexpr double kAnswerRate = 200.0;
// An empty budget refills in 400 / 200 = 2 seconds; a longer quiet spell saves up no more than
// these 400 answers.
constexpr double kAnswerBurst = 400.0;

NetState net;

// Peers carry their slot + 1 in data; 0 marks a peer without a slot (refused or kicked).
int peer_slot(const ENetPeer* peer) { return int(reinterpret_cast<intptr_t>(peer->data)) - 1; }
// Slot -1 stores 0, a null pointer, which peer_slot reads back as -1.
void set_peer_slot(ENetPeer* peer, int slot) { peer->data = reinterpret_cast<void*>(intptr_t(slot + 1)); }

// Seconds since server_net_start on a steady clock, so a change of the system time moves no
// deadline. Joins, packets and ticks all hand the game this clock.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - net.start).count();
}

// A slot without a peer drops the packet quietly, so the game may still send to a slot that was
// just freed.
void outbox_send(void*, int slot, const uint8_t* packet, size_t length) {
    ENetPeer* peer = net.peers[slot];
    if (!peer)
        return;
    // ENet copies the bytes here, so the caller may reuse its buffer as soon as this returns.
    ENetPacket* p = enet_packet_create(packet, length, ENET_PACKET_FLAG_RELIABLE);
    if (!p)
        FATAL_ALLOC("enet_packet_create");
    // ENet owns the packet only once it is queued; after a failed send it is still ours to
    // destroy.
    if (enet_peer_send(peer, 0, p) < 0)
        enet_packet_destroy(p);
}

void outbox_kick(void*, int slot, uint32_t reason) {
    ENetPeer* peer = net.peers[slot];
    if (!peer)
        return;
    // The slot is unlinked at once although the peer lingers until its queue is delivered. Its
    // later packets are ignored and its disconnect event does not call server_game_leave.
    net.peers[slot] = nullptr;
    set_peer_slot(peer, -1);
    // After what is queued, such as the kick reason.
    enet_peer_disconnect_later(peer, reason);
}

// ENet's round trip estimate in milliseconds; -1 when the slot has no peer.
int outbox_ping(void*, int slot) {
    const ENetPeer* peer = net.peers[slot];
    return peer ? int(peer->roundTripTime) : -1;
}

// Raw datagrams on the game port: ours are answered and kept from ENet.
int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    const char* mode = net.options.mode == PACKET_MODE_TC ? "tc" : "ctf";
    ServerAnnouncement info = {net.options.name, mode, server_game_map_name(), server_game_player_count(),
                               net.options.max_players};
    uint8_t answer[512];
    size_t n = server_datagram_answer(host->receivedData, host->receivedDataLength, &info, answer, sizeof answer);
    // Zero means the datagram is not one of ours, and returning 0 lets ENet process it; returning
    // 1 below keeps it from ENet.
    if (n == 0)
        return 0;
    double now = now_seconds();
    // Fractions of an answer carry over: with 0.4 left and 5 ms gone by, 0.4 + 0.005 * 200 = 1.4,
    // so this answer goes out and 0.4 stays.
    net.answer_tokens = std::min(kAnswerBurst, net.answer_tokens + (now - net.answer_time) * kAnswerRate);
    net.answer_time = now;
    if (net.answer_tokens < 1.0)
        return 1;  // ours, but over the budget: dropped
    net.answer_tokens -= 1.0;
    ENetBuffer buffer;
    buffer.data = answer;
    buffer.dataLength = n;
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

// Connections with a slot from the address (the port aside).
int connections_from(enet_uint32 host) {
    int n = 0;
    for (const ENetPeer* peer : net.peers)
        n += peer && peer->address.host == host;
    return n;
}

// Slots whose client has sent nothing for the silence limit, not even ENet's acknowledgements
// of the server's pings, are freed: a connection that stopped answering holds no slot.
void free_silent() {
    enet_uint32 limit_ms = enet_uint32(net.options.silence * 1000.0);
    for (int slot = 0; slot < SERVER_MAX_SLOTS; slot++) {
        ENetPeer* peer = net.peers[slot];
        if (!peer)
            continue;
        // The later of the last receipt and the connect counts, so a new client gets the whole
        // limit even when the peer's receive time is older. ENet's time macros keep this right
        // when the millisecond clock wraps.
        enet_uint32 heard = peer->lastReceiveTime;
        if (ENET_TIME_LESS(heard, net.connected_at[slot]))
            heard = net.connected_at[slot];
        enet_uint32 silent_ms = ENET_TIME_DIFFERENCE(net.host->serviceTime, heard);
        if (silent_ms <= limit_ms)
            continue;
        log_info("client %d silent for %.1f s: its slot is freed", slot, silent_ms / 1000.0);
        // Unlinked before server_game_leave, so whatever the game sends to this slot while it
        // leaves is dropped by outbox_send. enet_peer_disconnect_now raises no disconnect event,
        // so the game has to be told here.
        net.peers[slot] = nullptr;
        set_peer_slot(peer, -1);
        server_game_leave(slot);
        enet_peer_disconnect_now(peer, DISCONNECT_KICKED);
    }
}

void on_connect(ENetPeer* peer, uint32_t version) {
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    // ENet reuses its peer records, so an old mark is cleared first. A refused peer keeps this
    // one, and its disconnect event never reaches the game.
    set_peer_slot(peer, -1);
    if (version != uint32_t(net.options.protocol)) {
        log_info("%s:%u connects with protocol %u, not %d: refused", ip, peer->address.port, version,
                 net.options.protocol);
        enet_peer_disconnect(peer, DISCONNECT_WRONG_PROTOCOL);
        return;
    }
    // The new peer is not in net.peers yet, so only the others count: with a limit of 4, a fourth
    // connection sees 3 and is admitted, a fifth sees 4 and is refused.
    if (!server_limits_address_admits(connections_from(peer->address.host), net.options.per_address)) {
        log_info("%s:%u refused: %d connections from that address already", ip, peer->address.port,
                 net.options.per_address);
        enet_peer_disconnect(peer, DISCONNECT_CONNECTION_LIMIT);
        return;
    }
    int slot = server_game_free_slot();
    if (slot < 0) {
        log_info("%s:%u refused: server full", ip, peer->address.port);
        enet_peer_disconnect(peer, DISCONNECT_SERVER_FULL);
        return;
    }
    log_info("client %d connected from %s:%u", slot, ip, peer->address.port);
    // The mapping must stand before server_game_join, or packets the game sends during the join
    // would find no peer and be dropped.
    net.peers[slot] = peer;
    net.connected_at[slot] = net.host->serviceTime;
    set_peer_slot(peer, slot);
    server_game_join(slot, now_seconds());
}

void on_event(const ENetEvent* event) {
    switch (event->type) {
    case ENET_EVENT_TYPE_CONNECT:
        on_connect(event->peer, event->data);
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        int slot = peer_slot(event->peer);
        if (slot >= 0)
            server_game_receive(slot, event->packet->data, event->packet->dataLength, now_seconds());
        // A received packet belongs to us, also when its peer has no slot. The game's pointer into
        // it is good only during the call above.
        enet_packet_destroy(event->packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
        int slot = peer_slot(event->peer);
        // Peers that were refused, kicked or already freed have no slot here, so a leave is not
        // reported twice.
        if (slot >= 0) {
            log_info("client %d disconnected", slot);
            net.peers[slot] = nullptr;
            server_game_leave(slot);
        }
        set_peer_slot(event->peer, -1);
        break;
    }
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

}  // namespace

bool server_net_start(const ServerOptions* options, ServerMap* map) {
    net = NetState{};
    net.options = *options;
    net.start = std::chrono::steady_clock::now();
    net.answer_tokens = kAnswerBurst;
    if (enet_initialize() != 0) {
        log_error("ENet cannot start");
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, options->bind) != 0) {
        log_error("bad bind address \"%s\"", options->bind);
        return false;
    }
    address.port = uint16_t(options->port);
    // A few more peers than players, so that the surplus hears "Server full".
    net.host = enet_host_create(&address, size_t(options->max_players) + 8, 1, 0, 0);
    if (!net.host) {
        log_error("cannot listen on %s:%d", options->bind, options->port);
        return false;
    }
    // Both ends must use the same compressor, so a client without the range coder cannot talk to
    // this host.
    enet_host_compress_with_range_coder(net.host);
    // ENet's defaults (32 MiB each) let one peer pin that much memory.
    net.host->maximumPacketSize = SERVER_ENET_PACKET_MAX;
    net.host->maximumWaitingData = SERVER_ENET_WAITING_MAX;
    net.host->intercept = intercept;

    ServerGameConfig config = {map,
                               options->mode,
                               options->max_players,
                               options->name,
                               options->protocol,
                               options->map_rate,
                               options->capture_limit,
                               options->fog_color,
                               options->balance,
                               options->friendly_fire,
                               options->time_limit};
    ServerOutbox outbox = {nullptr, outbox_send, outbox_kick, outbox_ping};
    server_limits_set_load_deadline(options->load_deadline);
    // The game is set up before the first service call, since intercept asks it for the map name
    // and player count.
    server_game_init(&config, &outbox);
    log_info("listening on %s:%d, protocol %d, %s, map \"%s\"", options->bind, options->port, options->protocol,
             options->mode == PACKET_MODE_TC ? "territory control" : "capture the flag", map->name);
    return true;
}

// Needs a host from a successful server_net_start. Only the first call waits, up to wait_ms; the
// loop then drains the events already queued.
void server_net_service(int wait_ms) {
    ENetEvent event;
    int got = enet_host_service(net.host, &event, enet_uint32(wait_ms));
    while (got > 0) {
        on_event(&event);
        got = enet_host_check_events(net.host, &event);
    }
    if (got < 0)
        log_warn("host service failed");
    // Runs after the events, so datagrams just read count as signs of life.
    free_silent();
    server_game_tick(now_seconds());
    // Sends what the tick queued now instead of at the next service call.
    enet_host_flush(net.host);
}

double server_net_now() { return now_seconds(); }

void server_net_stop() {
    if (!net.host)
        return;
    int waiting = 0;
    for (int i = 0; i < SERVER_MAX_SLOTS; i++) {
        if (net.peers[i]) {
            // Unlike the kick's delayed disconnect, this drops what is still queued for the
            // client.
            enet_peer_disconnect(net.peers[i], DISCONNECT_SERVER_SHUTDOWN);
            set_peer_slot(net.peers[i], -1);
            net.peers[i] = nullptr;
            waiting++;
        }
    }
    // Up to a second for the clients to acknowledge.
    ENetEvent event;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (waiting > 0 && std::chrono::steady_clock::now() < until) {
        // Short waits let the loop recheck its deadline, so a client that never answers cannot
        // hold up the stop. Packets arriving now are destroyed without reaching the game.
        int got = enet_host_service(net.host, &event, 50);
        if (got > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
            waiting--;
        else if (got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    enet_host_destroy(net.host);
    // A null host makes a second stop return at once.
    net.host = nullptr;
    enet_deinitialize();
    log_info("server stopped");
}
