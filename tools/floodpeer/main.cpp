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
// client knows no handler for. --marker S puts the client's player on flat ground facing east
// and, every S seconds of the flood, has a second player build a red wall of 3 x 3 blocks
// three cells before its eye or take it down again, printing "marker on n=K at=T" or
// "marker off n=K at=T" (T: the monotonic clock's seconds when the edits were handed to ENet),
// so that a test can time the wall's arrival on screen.
#include <enet/enet.h>
#include <zlib.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/text.h"
#include "net/packet.h"
#include "net/packet_write.h"
#include "world/vxl.h"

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
    double marker = 0;         // seconds between the marker wall's changes; 0: no marker
};

// Where the client's player stands (map frame: x, y, depth of its eye cell) and where the
// marker wall goes: the wall's middle cell is kWallAhead cells east of the eye.
struct Stage {
    int x, y, eye;
};
constexpr int kWallAhead = 3;
constexpr uint8_t kBuilder = 1;          // the player id that builds the wall
constexpr uint32_t kWallColor = 0x1010E0; // red (red in the low byte)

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

// The top solid cell of a column (map-frame depth), 63 for an empty one.
int top_of(const VxlMap& map, int x, int y) {
    uint64_t column = vxl_column(&map, x, y);
    return column ? std::countr_zero(column) : 63;
}

// A stretch of flat ground west of the flooded square: the player's column and the cells up to
// the wall (three columns wide) all have one top, and the air above reaches past the wall.
bool find_stage(const std::vector<uint8_t>& vxl, Stage* out) {
    VxlMap map{};
    if (!vxl_create(&map, 512, 512, 64, vxl.data(), vxl.size()))
        return false;
    bool found = false;
    for (int y = 256; y < 400 && !found; y += 3) {
        for (int x = 100; x < 200 && !found; x++) {
            const int top = top_of(map, x, y);
            if (top < 6 || top > 60)
                continue;
            bool flat = true;
            for (int dx = 0; dx <= kWallAhead + 1 && flat; dx++)
                for (int dy = -1; dy <= 1 && flat; dy++)
                    flat = top_of(map, x + dx, y + dy) == top;
            if (flat) {
                *out = {x, y, top - 3};
                found = true;
            }
        }
    }
    vxl_free(&map);
    return found;
}

// The client's player on the stage (facing east, the way team 0 spawns) and the builder far off
// in a corner with its red.
void send_players(ENetPeer* peer, const Stage& stage) {
    uint8_t buf[128];
    PacketCreatePlayer me{};
    me.player_id = 0;
    me.team = 0;
    me.pos[0] = float(stage.x) + 0.5f;
    me.pos[1] = float(stage.y) + 0.5f;
    me.pos[2] = float(stage.eye) + 0.5f;
    text_copy(me.name, "flooded");
    send(peer, PACKET_CREATE_PLAYER, buf, packet_write_create_player(&me, buf, sizeof buf));
    PacketCreatePlayer builder = me;
    builder.player_id = kBuilder;
    builder.team = 1;
    builder.pos[0] = builder.pos[1] = 500.5f;
    builder.pos[2] = 10.5f;
    text_copy(builder.name, "builder");
    send(peer, PACKET_CREATE_PLAYER, buf, packet_write_create_player(&builder, buf, sizeof buf));
    PacketSetColor red = {kBuilder, kWallColor};
    send(peer, PACKET_SET_COLOR, buf, packet_write_set_color(&red, buf, sizeof buf));
}

// The wall: three lines of three blocks, up from below the eye; taken down by one cube
// destruction around its middle.
void send_wall(ENetPeer* peer, const Stage& stage, bool up) {
    uint8_t buf[64];
    const int x = stage.x + kWallAhead;
    if (!up) {
        PacketBlockAction cube = {kBuilder, 3, {x, stage.y, stage.eye}};
        send(peer, PACKET_BLOCK_ACTION, buf, packet_write_block_action(&cube, buf, sizeof buf));
        return;
    }
    for (int dy = -1; dy <= 1; dy++) {
        PacketBlockLine line = {kBuilder, {x, stage.y + dy, stage.eye - 1}, {x, stage.y + dy, stage.eye + 1}};
        send(peer, PACKET_BLOCK_LINE, buf, packet_write_block_line(&line, buf, sizeof buf));
    }
}

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
    Stage stage{};
    if (o.marker > 0 && !find_stage(vxl, &stage)) {
        std::printf("no_stage\n");
        return 1;
    }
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
    long markers = 0;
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
        if (flooding && o.marker > 0 && seconds_since(flood_start) >= o.marker * double(markers + 1)) {
            const bool up = markers % 2 == 0;
            send_wall(peer, stage, up);
            std::printf("marker %s n=%ld at=%.4f\n", up ? "on" : "off", markers / 2, monotonic_seconds());
            std::fflush(stdout);
            markers++;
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
            if (o.marker > 0)
                send_players(peer, stage);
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
        else if (std::strcmp(a, "--marker") == 0)
            o.marker = std::atof(v);
        else if (std::strcmp(a, "--wait") == 0)
            o.wait = std::atof(v);
        else if (std::strcmp(a, "--side") == 0)
            o.side = std::atoi(v) > 0 ? std::atoi(v) : 1;
        else {
            std::fprintf(stderr, "delvora-floodpeer: unknown argument %s\n", a);
            return 2;
        }
    }
    size_t size = 0;
    char* bytes = o.map ? file_try_load(o.map, &size) : nullptr;
    if (!bytes || size == 0) {
        std::free(bytes);
        std::fprintf(stderr, "delvora-floodpeer: --map FILE.vxl is needed\n");
        return 2;
    }
    const std::vector<uint8_t> vxl(bytes, bytes + size);
    std::free(bytes);
    enet_initialize();
    int status = run(o, vxl);
    enet_deinitialize();
    return status;
}
