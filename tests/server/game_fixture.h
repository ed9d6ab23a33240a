// game_fixture.h — the server's game behind a recording outbox, on a flat map: what the game
// tests of every server module start from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "net/packet.h"
#include "net/packet_cursor.h"
#include "server_game.h"
#include "server_map.h"

using Bytes = std::vector<uint8_t>;

struct Sent {
    int slot;
    Bytes packet;
};

inline std::vector<Sent> sent;
inline std::vector<std::pair<int, uint32_t>> kicks;

inline void record_send(void*, int slot, const uint8_t* packet, size_t length) {
    sent.push_back({slot, Bytes(packet, packet + length)});
}

inline void record_kick(void*, int slot, uint32_t reason) { kicks.push_back({slot, reason}); }

// Flat ground: every column solid from z = 40 down, written as VXL spans (N 0, S 40, E 40,
// A 0, then the one surface colour blue, green, red, shade).
inline Bytes flat_vxl() {
    Bytes v;
    for (int i = 0; i < SERVER_MAP_SIZE * SERVER_MAP_SIZE; i++)
        v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
    return v;
}

inline ServerMap& test_map() {
    static ServerMap map;
    return map;
}

// The flat map afresh; its stream is swapped for one the game only forwards: 20000 bytes are
// three map data packets. An edit makes the game take a real snapshot again.
inline void reset_test_map() {
    ServerMap& map = test_map();
    Bytes v = flat_vxl();
    EXPECT_TRUE(server_map_from_vxl(&map, v.data(), v.size(), "test"));
    auto stream = std::make_shared<Bytes>();
    for (int i = 0; i < 20000; i++)
        stream->push_back(uint8_t(i * 7));
    map.compressed = stream;
    map.crc = 0xA1B2C3D4;
}

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override { start(PACKET_MODE_CTF, 4); }

    void start(uint8_t mode, int max_players, int protocol = 4, uint32_t map_rate = 0) {
        start_with({nullptr, mode, max_players, "test", protocol, map_rate, 10, 0, false, false, 0});
    }

    // The round trips the outbox reports (null: none known).
    int (*ping)(void* context, int slot) = nullptr;

    // A game of the settings given, on the flat map.
    void start_with(ServerGameConfig config) {
        sent.clear();
        kicks.clear();
        reset_test_map();
        config.map = &test_map();
        ServerOutbox outbox = {nullptr, record_send, record_kick, ping};
        server_game_init(&config, &outbox);
    }

    ServerVerdict receive(int slot, Bytes packet, double now = 1.0) {
        return server_game_receive(slot, packet.data(), packet.size(), now);
    }

    std::vector<Bytes> to(int slot, uint8_t id) {
        std::vector<Bytes> out;
        for (const Sent& s : sent)
            if (s.slot == slot && s.packet[0] == id)
                out.push_back(s.packet);
        return out;
    }

    // The game's client's own extension list: player properties, 0xC0, notices, kick reason.
    static Bytes client_ext_info() { return {PACKET_EXT_INFO, 4, 0x00, 1, 0xC0, 1, 0xC1, 1, 0xC2, 1}; }

    // Joins a slot as the game's client does: echoes the handshake and announces its
    // extensions, skips the map (cached) and creates its player on a team.
    // Without ext, as a client that knows no extensions: no echo, no list.
    void play(int slot, uint8_t team, const char* name = "P", bool ext = true) {
        ASSERT_EQ(server_game_free_slot(), slot);
        server_game_join(slot, 0.0);
        std::vector<Bytes> init = to(slot, PACKET_HANDSHAKE_INIT);
        ASSERT_FALSE(init.empty());
        Bytes echo = init.back();
        echo[0] = PACKET_HANDSHAKE_RETURN;
        if (ext) {
            ASSERT_EQ(receive(slot, echo), SERVER_PACKET_OK);
            ASSERT_EQ(receive(slot, client_ext_info()), SERVER_PACKET_OK);
        }
        ASSERT_EQ(receive(slot, {PACKET_MAP_CACHED, 1}), SERVER_PACKET_OK);
        Bytes join = {PACKET_EXISTING_PLAYER, uint8_t(slot), team, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        join.insert(join.end(), name, name + std::strlen(name) + 1);
        ASSERT_EQ(receive(slot, join), SERVER_PACKET_OK);
    }
};

// A packet of an id and three little-endian floats (positions, orientations).
inline Bytes f32x3(uint8_t id, float x, float y, float z) {
    Bytes b = {id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    packet_put_f32(&b[1], x);
    packet_put_f32(&b[5], y);
    packet_put_f32(&b[9], z);
    return b;
}
