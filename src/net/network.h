// network.h — the one game connection: connecting, the per-frame service, sending, disconnecting.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TRAFFIC_STATS_LEN = 40;

struct TrafficStats {
    int32_t out_bytes;
    int32_t in_bytes;
    int32_t ping;
};

// Entry 0 accumulates the current second, entry 1 is the last complete one.
extern TrafficStats traffic_stats[TRAFFIC_STATS_LEN];
extern bool network_connected;
// Set once the server created the local player; gates the periodic sends.
extern bool network_joined;
extern uint32_t packets_received;
// A custom disconnect reason from the server, at most 16 characters.
extern char kick_reason[17];

using PacketHandler = void (*)(const uint8_t* payload, size_t length);
// Handler per packet id; an empty slot is an id the client does not accept.
extern PacketHandler packet_handlers[256];

// Sets up ENet, the client host and the handler table.
bool network_init();
// Connects to "vxp://host:port", trying protocol version 3, then 4.
bool network_connect(const char* address);
bool network_connect_host(const char* host, int port, int version);
// Once per frame; false when the server disconnected the client during this call.
bool network_update();
void network_send(int id, const void* payload, size_t length);
void network_disconnect();
// Text of an ENet disconnect code.
const char* network_reason(uint32_t code);
