// server_packet_fuzz.cpp — the server's game side under arbitrary joins, leaves, ticks and client
// packets. Everything it sends must be a packet the client's readers accept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/packet.h"
#include "server_datagram.h"
#include "server_game.h"
#include "server_map.h"

namespace {

constexpr int kSlots = 4;

ServerMap* small_map() {
    static ServerMap map;
    if (map.compressed.empty()) {
        // The game only forwards the stream: any 20 KB (three chunks) will do.
        map.compressed.resize(20000);
        for (size_t i = 0; i < map.compressed.size(); i++)
            map.compressed[i] = uint8_t(i * 31);
        map.crc = 0x12345678;
        std::strcpy(map.name, "fuzz");
        map.top.assign(size_t(SERVER_MAP_SIZE) * SERVER_MAP_SIZE, 40);
    }
    return &map;
}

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
    if (packet[0] == PACKET_MAP_CHUNK && length - 1 > SERVER_MAP_CHUNK)
        abort();
}

void on_kick(void*, int slot, uint32_t) {
    if (slot < 0 || slot >= kSlots || !connected[slot])
        abort();
    connected[slot] = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ServerGameConfig config = {small_map(), uint8_t(size && (data[0] & 1) ? 1 : 0), kSlots, "fuzz"};
    ServerOutbox outbox = {nullptr, on_send, on_kick};
    std::memset(connected, 0, sizeof connected);
    server_game_init(&config, &outbox);
    double now = 0;
    size_t p = 1;
    while (p + 1 < size) {
        uint8_t op = data[p++];
        uint8_t arg = data[p++];
        switch (op & 3) {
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
            now += arg * 0.01;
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
        }
    }
    // The datagram answers over the same bytes.
    ServerAnnouncement info = {"fuzz \"server\"\n", "ctf", "map", 1, 4};
    uint8_t answer[512];
    server_datagram_answer(data, size, &info, answer, sizeof answer);
    return 0;
}
