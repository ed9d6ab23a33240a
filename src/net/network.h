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

using PacketHandler = void (*)(const uint8_t* payload, size_t length);

// What the update of a frame reports to the screens above.
enum NetworkEvent : int {
    NETWORK_EVENT_NONE = 0,
    NETWORK_EVENT_DISCONNECTED,  // the connection ended (by the server, or refused); disconnect_reason says why
};

// The connection as others see it. The per-connection part is cleared by network_reset_connection.
struct Network {
    bool connected;
    // Set once the server created the local player; gates the periodic sends.
    bool joined;
    uint32_t packets_received;
    // A custom disconnect reason from the server, at most 16 characters.
    char kick_reason[17];
    // What the last server disconnect was shown as: the kick reason or the code's text.
    char disconnect_reason[32];
    // Why a handler refused what the server sent (network_refuse); empty while nothing was.
    char refused[32];
    // The clock of the update or connect now running; handlers stamp what they record with it.
    float now;
    // Entry 0 accumulates the current second, entry 1 is the last complete one.
    TrafficStats traffic_stats[TRAFFIC_STATS_LEN];
    // Handler per packet id; an empty slot is an id the client does not accept.
    PacketHandler handlers[256];
};
extern Network network;

// The time source of the connect's probation second (seconds, any origin).
using NetworkClock = float (*)();

// Sets up ENet, the client host and the handler table.
bool network_init();
// Connects to "vxp://host:port" with protocol version 3 and returns at once; the clock times
// the first second, in which the server may still refuse the version: the update that hears
// that refusal connects again with version 4 while the frames go on.
bool network_connect(const char* address, NetworkClock clock);
// The connection is in its first second (on the connect's clock), in which it may still be
// refused.
bool network_in_first_second(float now);
bool network_connect_host(const char* host, int port, int version, NetworkClock clock);
// The clock that times the work of an update: steady seconds from the first reading.
float network_work_clock();
// How long an update may take in from ENet and handle packets, on its clock.
struct NetworkBudget {
    NetworkClock clock;
    float receive_seconds;
    float handle_seconds;
};
// A frame's: the work clock and the times of net/net_limits.h.
NetworkBudget network_frame_budget();
// Once per frame with the frame's clock: takes in what arrived, for the budget's receiving
// time, then handles the waiting packets, oldest first, for its handling time; the rest waits
// for the next update. A server that ends the connection has every packet it sent before that
// was taken in handled first. NETWORK_EVENT_DISCONNECTED when the server ended the connection
// in this call.
NetworkEvent network_update(float now, const NetworkBudget& budget = network_frame_budget());
// Packets received and waiting for an update to handle them.
size_t network_waiting_packets();
// Bytes of packets ENet holds for the connection that no update has taken in yet.
size_t network_enet_waiting_bytes();
void network_send(int id, const void* payload, size_t length);
// A handler's verdict that the server sent what no server may (a map stream past its bounds):
// once the handler returns, the update ends the connection, and reports it and shows the
// reason as it does a server's disconnect. The reason is cut to 31 characters.
void network_refuse(const char* reason);
void network_disconnect();
// Text of an ENet disconnect code.
const char* network_reason(uint32_t code);

// The per-connection state of the network record: not connected, not joined, no counts, no
// reasons. Called by connect and disconnect.
void network_reset_connection();
