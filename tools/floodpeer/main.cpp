// main.cpp — delvora-floodpeer: a hostile game server on loopback for the client's load tests.
// It takes one client, sends it a map and the game state like a server, then sends block edits
// as fast as the connection takes them: a cell is built in the air and destroyed again (each
// destruction makes the client's debris), column after column over a square of the map. It
// prints "listening port=N", "loaded" once the state is sent, "flood sent=N" once a second,
// and "gone reason=N" if the client leaves. It waits --wait seconds after the state data, then
// floods for --seconds (at --rate edits a second, or as fast as the connection takes them),
// says "flood over" in a system chat line (which the client logs once it has handled
// everything before it), waits --linger seconds and ends. --junk N sends, before the edits, a
// system chat line full of terminal control sequences and N one-byte packets of an id the
// client knows no handler for.
#include <enet/enet.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "net/packet.h"
#include "net/packet_write.h"

namespace {

struct Options {
    int port = 0;              // 0: any free port
    const char* map = nullptr; // VXL file to serve
    double seconds = 20;       // of flooding
    int side = 32;             // the flooded square's side, in columns around the map's middle
    double wait = 0;           // seconds from the state data to the first edit
    double linger = 2;         // seconds from the last edit to the end
    double rate = 0;           // edits a second; 0: as fast as the connection takes them
    long junk = 0;             // unknown one-byte packets sent before the flood
};

// An id no client handler takes.
constexpr uint8_t kUnknownId = 250;


// Edits handed to ENet at once while it has fewer than kQueued commands waiting to go out:
// as fast as the connection takes them, without this peer's own queue growing without end.
constexpr size_t kBatch = 256;
constexpr size_t kQueued = 4096;
constexpr size_t kMapPiece = 8192;
constexpr int kAirDepth = 20;  // map-frame depth of the flooded cells: high in the air

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void send(ENetPeer* peer, uint8_t id, const uint8_t* payload, size_t length) {
    std::vector<uint8_t> packet(length + 1);
    packet[0] = id;
    if (length)
        std::memcpy(packet.data() + 1, payload, length);
    enet_peer_send(peer, 0, enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
}

bool read_file(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return !out->empty();
}

void send_map_and_state(ENetPeer* peer, const std::vector<uint8_t>& vxl) {
    uLongf size = compressBound(uLong(vxl.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, vxl.data(), uLong(vxl.size()), 6);
    z.resize(size);
    uint8_t buf[kMapPiece + 64];
    PacketMapStart start{};
    start.size = uint32_t(z.size());
    send(peer, PACKET_MAP_START, buf, packet_write_map_start(&start, buf, sizeof buf));
    for (size_t at = 0; at < z.size(); at += kMapPiece) {
        PacketMapData piece = {z.data() + at, std::min(kMapPiece, z.size() - at)};
        send(peer, PACKET_MAP_DATA, buf, packet_write_map_data(&piece, buf, sizeof buf));
    }
    PacketStateData s{};
    s.player_id = 0;
    s.fog_color = 0xD8A880;
    s.team_color[0] = 0xE06028;
    s.team_color[1] = 0x30B038;
    text_copy(s.team_name[0], "Blue");
    text_copy(s.team_name[1], "Green");
    s.gamemode = PACKET_MODE_CTF;
    s.ctf.capture_limit = 10;
    const float places[4][3] = {{64, 256, 40}, {448, 256, 40}, {80, 256, 40}, {432, 256, 40}};
    std::memcpy(s.ctf.base, places, sizeof s.ctf.base);
    std::memcpy(s.ctf.intel_pos, places + 2, sizeof s.ctf.intel_pos);
    send(peer, PACKET_STATE_DATA, buf, packet_write_state_data(&s, buf, sizeof buf));
}

// A line that would clear the screen, retitle the window and ring the bell on a terminal that
// obeyed it, then the unknown packets.
void send_junk(ENetPeer* peer, long count) {
    PacketChatMessage line{};
    line.player_id = 0;
    line.chat_type = 2;
    text_copy(line.text, "\x1b[2J\x1b]0;owned\x07\x1b[31mred\r\n");
    uint8_t buf[300];
    send(peer, PACKET_CHAT_MESSAGE, buf, packet_write_chat_message(&line, buf, sizeof buf));
    for (long i = 0; i < count; i++)
        send(peer, kUnknownId, nullptr, 0);
}

// The n-th edit: cell n / 2 of the square is built, then destroyed.
void send_edit(ENetPeer* peer, const Options& o, long n) {
    const long cell = (n / 2) % (long(o.side) * o.side);
    const int x = 256 - o.side / 2 + int(cell % o.side), y = 256 - o.side / 2 + int(cell / o.side);
    PacketBlockAction a = {0, uint8_t(n % 2 == 0 ? 0 : 1), {x, y, kAirDepth}};
    uint8_t buf[16];
    send(peer, PACKET_BLOCK_ACTION, buf, packet_write_block_action(&a, buf, sizeof buf));
}

int run(const Options& o, const std::vector<uint8_t>& vxl) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = uint16_t(o.port);
    ENetHost* host = enet_host_create(&address, 1, 1, 0, 0);
    if (!host) {
        std::printf("no_host\n");
        return 1;
    }
    enet_host_compress_with_range_coder(host);
    ENetAddress bound;
    enet_socket_get_address(host->socket, &bound);
    std::printf("listening port=%u\n", unsigned(bound.port));
    std::fflush(stdout);

    ENetPeer* peer = nullptr;
    ENetEvent ev;
    auto flood_start = std::chrono::steady_clock::now(), report = flood_start;
    long sent = 0;
    bool flooding = false;
    bool loaded = false;
    auto loaded_at = flood_start;
    while (!flooding || seconds_since(flood_start) < o.seconds) {
        if (loaded && !flooding && seconds_since(loaded_at) >= o.wait) {
            flooding = true;
            if (o.junk > 0)
                send_junk(peer, o.junk);
            flood_start = report = std::chrono::steady_clock::now();
            std::printf("flooding\n");
            std::fflush(stdout);
        }
        if (flooding && enet_list_size(&peer->outgoingCommands) < kQueued) {
            // At a rate: as many as the time since the start allows (a busy server's digging).
            const long allowed = o.rate > 0 ? long(o.rate * seconds_since(flood_start)) : sent + long(kBatch);
            for (size_t i = 0; i < kBatch && sent < allowed; i++)
                send_edit(peer, o, sent++);
        }
        if (flooding && seconds_since(report) >= 1.0) {
            report = std::chrono::steady_clock::now();
            std::printf("flood sent=%ld\n", sent);
            std::fflush(stdout);
        }
        if (enet_host_service(host, &ev, flooding ? (o.rate > 0 ? 1 : 0) : 20) <= 0)
            continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT && !peer) {
            peer = ev.peer;
            send_map_and_state(peer, vxl);
            loaded = true;
            loaded_at = std::chrono::steady_clock::now();
            std::printf("loaded\n");
            std::fflush(stdout);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == peer) {
            std::printf("gone reason=%u\n", ev.data);
            enet_host_destroy(host);
            return 0;
        }
    }
    std::printf("flood done sent=%ld\n", sent);
    std::fflush(stdout);
    PacketChatMessage over{};
    over.player_id = 0;
    over.chat_type = 2;
    text_copy(over.text, "flood over");
    uint8_t buf[300];
    send(peer, PACKET_CHAT_MESSAGE, buf, packet_write_chat_message(&over, buf, sizeof buf));
    for (auto end = std::chrono::steady_clock::now(); seconds_since(end) < o.linger;) {
        if (enet_host_service(host, &ev, 20) <= 0)
            continue;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::printf("gone reason=%u\n", ev.data);
            enet_host_destroy(host);
            return 0;
        }
    }
    enet_peer_disconnect(peer, 0);
    while (enet_host_service(host, &ev, 500) > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
        else if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
            break;
    }
    enet_host_destroy(host);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* a = argv[i];
        const char* v = argv[i + 1];
        if (std::strcmp(a, "--port") == 0)
            o.port = std::atoi(v);
        else if (std::strcmp(a, "--map") == 0)
            o.map = v;
        else if (std::strcmp(a, "--seconds") == 0)
            o.seconds = std::atof(v);
        else if (std::strcmp(a, "--rate") == 0)
            o.rate = std::atof(v);
        else if (std::strcmp(a, "--linger") == 0)
            o.linger = std::atof(v);
        else if (std::strcmp(a, "--junk") == 0)
            o.junk = std::atol(v);
        else if (std::strcmp(a, "--wait") == 0)
            o.wait = std::atof(v);
        else if (std::strcmp(a, "--side") == 0)
            o.side = std::atoi(v) > 0 ? std::atoi(v) : 1;
        else {
            std::fprintf(stderr, "delvora-floodpeer: unknown argument %s\n", a);
            return 2;
        }
    }
    std::vector<uint8_t> vxl;
    if (!o.map || !read_file(o.map, &vxl)) {
        std::fprintf(stderr, "delvora-floodpeer: --map FILE.vxl is needed\n");
        return 2;
    }
    enet_initialize();
    int status = run(o, vxl);
    enet_deinitialize();
    return status;
}
