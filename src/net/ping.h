// ping.h — round-trip times of listed servers ("HELLO"/"HI") and discovery of servers on the
// local network ("HELLOLAN" and their JSON announcements), run by the ping thread.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>


// One row of the server list, shared by the ping thread, the list and the browser.
struct ServerEntry {
    int32_t players_current;
    int32_t players_max;
    char name[32];
    char map[21];
    char game_mode[8];
    int32_t ping;  // milliseconds; -1 until measured
    char identifier[32];  // "vxp://%u:%u" or host:port
    char country[4];      // "LAN" for servers found on the local network
};
static_assert(sizeof(ServerEntry) == 112, "ServerEntry layout");

// One server to time. host is in network byte order.
struct PingRequest {
    uint32_t host;
    uint16_t port;
    char identifier[64];
    float sent_time;  // of the last "HELLO", seconds on the ping module's own clock
    int32_t retries;  // "HELLO" resends so far
};
static_assert(sizeof(PingRequest) == 80, "PingRequest layout");

// The waits of the ping thread.
struct PingTimings {
    float resend_after;  // seconds without an answer before "HELLO" goes out again
    int resends;         // then the request is dropped
    float lan_window;    // seconds after start-up during which LAN answers are read
};
constexpr PingTimings PING_TIMINGS_DEFAULT = {2.0f, 3, 8.0f};

constexpr int LAN_PORT_FIRST = 32882;
constexpr int LAN_PORT_COUNT = 10;
// The most read of one datagram; a longer one is refused.
constexpr size_t PING_DATAGRAM_MAX = 512;

// Creates the queue and both sockets and starts the ping thread, whose first act is the
// LAN broadcast to network_settings.lan_broadcast. Once per process; false when a socket
// could not be made (pinging is then off, the game goes on).
bool ping_init(const PingTimings& timings);
// Queues a ping of host:port (resolved here) reported under identifier, and sends the first
// "HELLO". False when the host does not resolve or pinging is off.
bool ping_server(const char* identifier, const char* host, int port);
// Drops every request still waiting in the queue.
void ping_queue_clear();
// Ends the ping thread (waiting for it) and closes both sockets; at exit, before the window
// system goes. Pinging stays off for the rest of the process.
void ping_close();
// The thread was started and has not been ended by ping_close.
bool ping_thread_running();
// Both sockets are open: after a successful ping_init, before ping_close.
bool ping_sockets_open();

// A ping answer: "HI", alone or followed by a NUL and anything.
bool ping_answer_is_hi(const uint8_t* data, size_t length);
// A LAN announcement from host:port (a JSON object, a UTF-8 byte-order mark allowed first)
// into out, ping and all; false for anything else. At most PING_DATAGRAM_MAX bytes are
// accepted.
bool ping_parse_lan_answer(const uint8_t* data, size_t length, uint32_t host, uint16_t port, ServerEntry* out);
