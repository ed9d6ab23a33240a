// ping.cpp — the ping thread: pending "HELLO" requests timed, resent and dropped, and the
// servers on the local network taken from their answers to one "HELLOLAN" broadcast.
#include "net/ping.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/channel.h"
#include "core/config.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "core/text.h"
#include "net/serverlist.h"

namespace {

// Receive errors tolerated in one pass over ping_socket before the pass gives up, and the
// most datagrams read in one pass, so a flood cannot hold off the time-outs.
constexpr int MAX_ERRORS_PER_PASS = 16;
constexpr int MAX_DATAGRAMS_PER_PASS = 256;

using Clock = std::chrono::steady_clock;

// Requests from the server list (main thread) to the ping thread. Never destroyed:
// ping_close may run from the process's exit routine.
Channel& ping_queue = *new Channel();
// "HELLO"/"HI", and "HELLOLAN" with its answers (broadcast permitted); ENET_SOCKET_NULL
// before ping_init or when a socket could not be had.
ENetSocket ping_socket = ENET_SOCKET_NULL;
ENetSocket lan_socket = ENET_SOCKET_NULL;

struct PingState {
    bool started;
    std::atomic<bool> closing;
    // The module keeps its own clock: the thread runs beside the frame loop and may outlive
    // the window, so it must not read the window system's clock.
    Clock::time_point epoch;
    float start_time;
    PingTimings timings;  // fixed by ping_init
    HashTable pending;    // address key → PingRequest; the thread's own
    // Never destroyed: a process that ends without ping_close must not end on a joinable
    // thread's destructor.
    std::thread* thread;
};
PingState ping;

float seconds_now() {
    return std::chrono::duration<float>(Clock::now() - ping.epoch).count();
}

uint64_t address_key(uint32_t host, uint16_t port) { return uint64_t(host) << 16 | port; }

void send_text(ENetSocket socket, uint32_t host, uint16_t port, const char* text) {
    if (socket == ENET_SOCKET_NULL || ping.closing)
        return;
    ENetAddress to;
    to.host = host;
    to.port = port;
    ENetBuffer buffer;
    buffer.data = const_cast<char*>(text);
    buffer.dataLength = std::strlen(text);
    enet_socket_send(socket, &to, &buffer, 1);
}

// A datagram into data; its length, 0 when none is waiting, -1 for an error or a datagram
// longer than the buffer.
int receive(ENetSocket socket, ENetAddress* from, uint8_t* data) {
    if (socket == ENET_SOCKET_NULL || ping.closing)
        return 0;
    ENetBuffer buffer;
    buffer.data = data;
    buffer.dataLength = PING_DATAGRAM_MAX;
    return enet_socket_receive(socket, from, &buffer, 1);
}

// A number field truncated toward zero and held to the 32-bit range; 0 when missing or not
// a number.
int32_t json_int(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    if (it->is_number_unsigned()) {
        uint64_t u = it->get<uint64_t>();
        return u > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(u);
    }
    if (it->is_number_integer()) {
        int64_t i = it->get<int64_t>();
        return i > INT32_MAX ? INT32_MAX : (i < INT32_MIN ? INT32_MIN : int32_t(i));
    }
    double d = std::trunc(it->get<double>());
    if (!std::isfinite(d))
        return 0;
    return d > double(INT32_MAX) ? INT32_MAX : (d < double(INT32_MIN) ? INT32_MIN : int32_t(d));
}

// A string field cut to size − 1 bytes (and at an embedded NUL); empty when missing or not a
// string.
void json_text(const nlohmann::json& object, const char* key, char* out, size_t size) {
    out[0] = '\0';
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    text_copy(out, size, it->get_ref<const std::string&>().c_str());
}

void broadcast_lan() {
    ENetAddress target;
    if (enet_address_set_host_ip(&target, network_settings.lan_broadcast) != 0) {
        log_warn("LAN broadcast address '%s' is no IPv4 address; no LAN discovery",
                 network_settings.lan_broadcast);
        return;
    }
    for (int i = 0; i < LAN_PORT_COUNT; i++)
        send_text(lan_socket, target.host, uint16_t(LAN_PORT_FIRST + i), "HELLOLAN");
}

void add_pending(const PingRequest& request) {
    uint64_t key = address_key(request.host, request.port);
    if (!hashtable_put(&ping.pending, &key, &request))
        log_error("no memory for the ping of %s", request.identifier);
}

void take_requests() {
    // Only what is there now: the main thread may empty the queue meanwhile.
    int n = channel_count(&ping_queue);
    PingRequest request;
    for (int i = 0; i < n && channel_try_take(&ping_queue, &request); i++)
        add_pending(request);
    if (ping.pending.count == 0 && seconds_now() - ping.start_time >= ping.timings.lan_window) {
        channel_take(&ping_queue, &request);  // nothing to time or listen for: sleep here
        if (!ping.closing)  // ping_close wakes the thread with an empty request
            add_pending(request);
    }
}

void drain_answers() {
    uint8_t data[PING_DATAGRAM_MAX];
    int errors = 0;
    for (int i = 0; i < MAX_DATAGRAMS_PER_PASS; i++) {
        ENetAddress from;
        int got = receive(ping_socket, &from, data);
        if (got == 0)
            break;
        if (got < 0) {
            // No sender to trust: nothing pending is touched, and the next datagram is read.
            if (++errors >= MAX_ERRORS_PER_PASS)
                break;
            continue;
        }
        uint64_t key = address_key(from.host, from.port);
        PingRequest* request = static_cast<PingRequest*>(hashtable_get(&ping.pending, &key));
        if (!request)
            continue;
        if (ping_answer_is_hi(data, size_t(got))) {
            char identifier[sizeof request->identifier];
            std::memcpy(identifier, request->identifier, sizeof identifier);
            float seconds = seconds_now() - request->sent_time;
            hashtable_remove(&ping.pending, &key);
            serverlist_ping_result(nullptr, seconds, identifier);
        } else {
            request->retries++;
        }
    }
}

void resend_or_drop() {
    float now = seconds_now();
    hashtable_walk(&ping.pending, [now](void*, void* value) {
        PingRequest* r = static_cast<PingRequest*>(value);
        if (now - r->sent_time <= ping.timings.resend_after)
            return false;
        if (r->retries >= ping.timings.resends)
            return true;  // the server keeps its unknown ping
        send_text(ping_socket, r->host, r->port, "HELLO");
        r->retries++;
        r->sent_time = now;
        log_warn("Ping timeout on %s, retrying", r->identifier);
        return false;
    });
}

void read_lan_answer() {
    uint8_t data[PING_DATAGRAM_MAX];
    ENetAddress from;
    int got = receive(lan_socket, &from, data);
    if (got <= 0)
        return;
    ServerEntry entry;
    if (!ping_parse_lan_answer(data, size_t(got), from.host, from.port, &entry))
        return;
    float seconds = seconds_now() - ping.start_time;
    entry.ping = int32_t(std::ceil(seconds * 1000.0f));
    serverlist_ping_result(&entry, seconds, nullptr);
}

void ping_thread() {
    broadcast_lan();
    ping.start_time = seconds_now();
    hashtable_create(&ping.pending, int(sizeof(uint64_t)), int(sizeof(PingRequest)), 64);
    while (!ping.closing) {
        take_requests();
        drain_answers();
        resend_or_drop();
        read_lan_answer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    hashtable_free(&ping.pending);
}

ENetSocket open_socket(bool broadcast) {
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL)
        return s;
    if (enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1) != 0 ||
        (broadcast && enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1) != 0)) {
        enet_socket_destroy(s);
        return ENET_SOCKET_NULL;
    }
    return s;
}

}  // namespace

bool ping_answer_is_hi(const uint8_t* data, size_t length) {
    return length >= 2 && data[0] == 'H' && data[1] == 'I' && (length == 2 || data[2] == 0);
}

bool ping_parse_lan_answer(const uint8_t* data, size_t length, uint32_t host, uint16_t port, ServerEntry* out) {
    if (length > PING_DATAGRAM_MAX)
        return false;
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        length -= 3;
    }
    nlohmann::json root = nlohmann::json::parse(data, data + length, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return false;
    *out = ServerEntry{};
    out->players_current = json_int(root, "players_current");
    out->players_max = json_int(root, "players_max");
    json_text(root, "name", out->name, sizeof out->name);
    json_text(root, "game_mode", out->game_mode, sizeof out->game_mode);
    json_text(root, "map", out->map, sizeof out->map);
    out->ping = -1;
    std::snprintf(out->identifier, sizeof out->identifier, "vxp://%u:%u", unsigned(host), unsigned(port));
    text_copy(out->country, sizeof out->country, "LAN");
    return true;
}

bool ping_init(const PingTimings& timings) {
    if (ping.started)
        return ping_socket != ENET_SOCKET_NULL;
    ping.started = true;
    ping.timings = timings;
    ping.epoch = Clock::now();
    channel_create(&ping_queue, int(sizeof(PingRequest)), 64);
    ping_socket = open_socket(false);
    lan_socket = open_socket(true);
    if (ping_socket == ENET_SOCKET_NULL || lan_socket == ENET_SOCKET_NULL) {
        log_error("could not create the ping sockets; no server pings");
        ping_close();
        return false;
    }
    ping.thread = new std::thread(ping_thread);
    return true;
}

bool ping_server(const char* identifier, const char* host, int port) {
    if (ping_socket == ENET_SOCKET_NULL || ping.closing)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0) {
        log_warn("cannot resolve %s to ping it", host);
        return false;
    }
    PingRequest request{};
    request.host = address.host;
    request.port = uint16_t(port);
    text_copy(request.identifier, sizeof request.identifier, identifier);
    request.sent_time = seconds_now();
    request.retries = 0;
    channel_put(&ping_queue, &request);
    send_text(ping_socket, request.host, request.port, "HELLO");
    return true;
}

void ping_queue_clear() {
    if (!ping.started)
        return;
    PingRequest request;
    while (channel_try_take(&ping_queue, &request)) {
    }
}

bool ping_sockets_open() {
    return ping_socket != ENET_SOCKET_NULL && lan_socket != ENET_SOCKET_NULL;
}

bool ping_thread_running() {
    return ping.thread != nullptr;
}

void ping_close() {
    ping.closing = true;
    if (ping.thread) {
        PingRequest wake{};
        channel_put(&ping_queue, &wake);
        ping.thread->join();
        delete ping.thread;
        ping.thread = nullptr;
    }
    if (ping_socket != ENET_SOCKET_NULL)
        enet_socket_destroy(ping_socket);
    if (lan_socket != ENET_SOCKET_NULL)
        enet_socket_destroy(lan_socket);
    ping_socket = lan_socket = ENET_SOCKET_NULL;
}
