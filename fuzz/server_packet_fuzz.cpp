// server_packet_fuzz.cpp — the server's game side under arbitrary joins, leaves, ticks, client
// packets (hits, reloads, positions against the simulation included), bots, operator commands
// and the rules the modes call. Everything it sends must be a packet the client's
// readers accept, to a connected client.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "net/packet.h"
#include "net/packet_write.h"
#include "server_ctf.h"
#include "server_datagram.h"
#include "server_game.h"
#include "server_map.h"
#include "server_tc.h"
#include "world/vxl.h"

namespace {

constexpr int kSlots = 4;

// Flat ground at z = 40, decoded once. Inputs that edit the map get the pristine copy back for
// the next one (a copy over the edited map reuses its memory), so each run starts from the
// same map without decoding, and snapshotting, one again.
ServerMap* fuzz_map(bool fresh) {
    static ServerMap map;
    static VxlMap pristine;
    // The game only forwards the stream until an edit: any 20 KB (three chunks) will do.
    static ServerMapStream stream;
    if (!stream) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(20000);
        for (size_t i = 0; i < bytes->size(); i++)
            (*bytes)[i] = uint8_t(i * 31);
        stream = bytes;
    }
    if (!map.compressed) {
        std::vector<uint8_t> v;
        for (int i = 0; i < SERVER_MAP_SIZE * SERVER_MAP_SIZE; i++)
            v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
        if (!server_map_from_vxl(&map, v.data(), v.size(), "fuzz"))
            abort();
        vxl_copy(&pristine, &map.world);
        fresh = true;
    } else if (fresh) {
        vxl_copy(&map.world, &pristine);
    }
    if (fresh) {
        map.compressed = stream;
        map.crc = 0x12345678;
        map.edited = false;
    }
    return &map;
}

bool edited;

bool connected[kSlots];

void on_send(void*, int slot, const uint8_t* packet, size_t length) {
    if (slot < 0 || slot >= kSlots || !connected[slot] || length == 0)
        abort();  // sent to no client
    const PacketLayout* layout = packet_layout(PACKET_TO_CLIENT, packet[0]);
    if (!layout)
        abort();  // an id the client has no handler for
    std::vector<uint8_t> record(layout->record_size + 1);
    std::vector<uint8_t> payload(packet + 1, packet + length);
    if (!layout->read(payload.data(), payload.size(), record.data()))
        abort();  // a packet the client would ignore
    if (packet[0] == PACKET_MAP_DATA && length - 1 > SERVER_MAP_DATA_MAX)
        abort();
    if (packet[0] == PACKET_BLOCK_ACTION || packet[0] == PACKET_BLOCK_LINE)
        edited = true;
}

void on_kick(void*, int slot, uint32_t) {
    if (slot < 0 || slot >= kSlots || !connected[slot])
        abort();
    connected[slot] = false;
}

// A position packet of a slot to one of the objectives (where the game has them now), a few
// cells off: random floats would never find them.
void walk_to_objective(uint8_t mode, uint8_t arg, double now) {
    int slot = arg % kSlots;
    if (!connected[slot])
        return;
    float spots[PACKET_MAX_TERRITORIES][3];
    size_t n = 0;
    if (mode == PACKET_MODE_CTF) {
        PacketCtfState ctf;
        server_ctf_state(&ctf);
        for (const float* at : {ctf.intel_pos[0], ctf.intel_pos[1], ctf.base[0], ctf.base[1]})
            std::memcpy(spots[n++], at, sizeof spots[0]);
    } else {
        PacketTcState tc;
        server_tc_state(&tc);
        for (int i = 0; i < tc.territory_count; i++)
            std::memcpy(spots[n++], tc.territories[i].pos, sizeof spots[0]);
    }
    if (n == 0)
        return;
    const float* c = spots[(arg >> 2) % n];
    PacketPositionData at = {{c[0] + float(arg >> 6) * 2.0f, c[1], c[2] - 2.5f}};
    uint8_t packet[16] = {PACKET_POSITION_DATA};
    size_t length = packet_write_position_data(&at, packet + 1, sizeof packet - 1);
    server_game_receive(slot, packet, length + 1, now);
}

void operator_command(uint8_t arg, double now) {
    switch (arg % 7) {
    case 1:
        server_game_set_capture_limit(1 + arg / 7 % 3);
        break;
    case 2:
        server_game_set_balance(arg & 8);
        break;
    case 3:
        server_game_set_friendly_fire(arg & 8);
        break;
    case 4:
        server_game_set_fog(uint32_t(arg) * 0x10101u);
        break;
    case 5:
        server_game_restart(now);
        break;
    case 6:
        server_game_notice(arg & 8 ? -1 : arg / 16 % kSlots, uint8_t(3 + arg / 7 % 4), "fuzz notice");
        server_game_player_died(arg / 16 % (kSlots + 1));
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_ERROR;  // the game logs every join and kick: millions of lines otherwise
    ServerMap* map = fuzz_map(edited);
    edited = false;
    // Low capture limits and round times, so that wins and new rounds come within a run.
    uint8_t head = size ? data[0] : 0;
    ServerGameConfig config = {map,
                               uint8_t(head & 1),
                               kSlots,
                               "fuzz",
                               head & 2 ? 4 : 3,
                               head & 4 ? 50000u : 0u,
                               1 + (head >> 3 & 1),
                               0x406080,
                               (head & 16) != 0,
                               (head & 32) != 0,
                               head & 64 ? 3 : 0};
    ServerOutbox outbox = {nullptr, on_send, on_kick, nullptr};
    std::memset(connected, 0, sizeof connected);
    server_game_init(&config, &outbox);
    double now = 0;
    size_t p = 1;
    while (p + 1 < size) {
        uint8_t op = data[p++];
        uint8_t arg = data[p++];
        // Snapshots of the edited map run the map store's writer (fuzzed on its own) over the
        // whole map and cost a hundred times the rest of a run: joins keep the forwarded stream.
        map->edited = false;
        switch (op & 7) {
        case 0: {
            int slot = server_game_free_slot();
            if (slot >= 0) {
                connected[slot] = true;
                server_game_join(slot, now);
            }
            break;
        }
        case 1:
            if (connected[arg % kSlots]) {
                connected[arg % kSlots] = false;
                server_game_leave(arg % kSlots);
            }
            break;
        case 2:
            // Mostly steps of a few ticks (the bodies' simulation is most of a run's time);
            // now and then a jump of seconds to a minute, past the deadlines and round ends
            // (the simulation itself catches up at most a second of it).
            now += arg < 240 ? arg * 0.0005 : (arg - 239) * 4.0;
            server_game_tick(now);
            break;
        case 3: {
            // A packet of (op >> 2) * 4 + the slot's low bits bytes, cut to what is left.
            int slot = arg % kSlots;
            size_t length = size_t(op >> 2) * 4 + (arg >> 6);
            if (length > size - p)
                length = size - p;
            if (connected[slot]) {
                std::vector<uint8_t> packet(data + p, data + p + length);
                server_game_receive(slot, packet.data(), packet.size(), now);
            }
            p += length;
            break;
        }
        case 4:
            server_game_add_bot(now);
            break;
        case 5: {
            // The operator's edit: action and position from the next bytes.
            if (p + 4 > size)
                return 0;
            int32_t pos[3] = {data[p] * 2 + (arg & 1), data[p + 1] * 2 + (arg >> 1 & 1), data[p + 2] % 70};
            server_game_block(uint8_t(data[p + 3] % 5), pos, now);
            p += 4;
            break;
        }
        case 6:
            if ((arg & 3) == 3) {
                float source[3] = {float(arg) * 2.0f, 100.5f, 30.0f};
                server_game_set_hp((arg >> 2) % (kSlots + 1), 1 + arg % 100, arg & 4 ? source : nullptr);
            } else if ((arg & 3) == 2 && (arg & 4)) {
                // The rules the modes call: kill, damage, restock, move.
                int slot = (arg >> 5) % (kSlots + 1);
                const float at[3] = {float(arg) * 2.0f, 100.5f, 30.0f};
                switch (arg >> 3 & 3) {
                case 0: server_game_kill(slot, arg % 7, uint8_t(arg % 7), now); break;
                case 1: server_game_damage(slot, arg % 120, (arg >> 1) % (kSlots + 2), uint8_t(arg % 5), now); break;
                case 2: server_game_restock(slot); break;
                default: server_game_move(slot, at); break;
                }
            } else if ((arg & 3) == 2) {
                walk_to_objective(config.mode, arg >> 2, now);
            } else if (arg & 1)
                server_game_say("fuzz says");
            else if (connected[(arg >> 1) % kSlots])
                server_game_kick((arg >> 1) % kSlots, "fuzzed out");
            else
                server_game_kick(arg >> 1, "");  // bots and empty slots
            break;
        case 7:
            operator_command(arg, now);
            if (arg == 0)
                server_game_change_map(map, now);
            break;
        }
        // Edits no client heard of (none connected) changed the map all the same.
        edited = edited || map->edited;
    }
    // The datagram answers over the same bytes.
    ServerAnnouncement info = {"fuzz \"server\"\n", "ctf", "map", 1, 4};
    uint8_t answer[512];
    server_datagram_answer(data, size, &info, answer, sizeof answer);
    return 0;
}
