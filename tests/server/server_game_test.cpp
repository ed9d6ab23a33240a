// server_game_test.cpp — the server's join sequence and its handling of hostile client packets,
// seen through a recording outbox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"
#include "server_game.h"
#include "server_map.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Sent {
    int slot;
    Bytes packet;
};

std::vector<Sent> sent;
std::vector<std::pair<int, uint32_t>> kicks;

void record_send(void*, int slot, const uint8_t* packet, size_t length) {
    sent.push_back({slot, Bytes(packet, packet + length)});
}

void record_kick(void*, int slot, uint32_t reason) { kicks.push_back({slot, reason}); }

// Flat ground: every column solid from z = 40 down, written as VXL spans (N 0, S 40, E 40,
// A 0, then the one surface colour blue, green, red, shade).
Bytes flat_vxl() {
    Bytes v;
    for (int i = 0; i < SERVER_MAP_SIZE * SERVER_MAP_SIZE; i++)
        v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
    return v;
}

// The flat map; its stream is swapped for one the game only forwards: 20000 bytes are three
// chunks. An edit makes the game take a real snapshot again.
ServerMap& test_map() {
    static ServerMap map;
    Bytes v = flat_vxl();
    EXPECT_TRUE(server_map_from_vxl(&map, v.data(), v.size(), "test"));
    auto stream = std::make_shared<Bytes>();
    for (int i = 0; i < 20000; i++)
        stream->push_back(uint8_t(i * 7));
    map.compressed = stream;
    map.crc = 0xA1B2C3D4;
    return map;
}

class ServerGame : public ::testing::Test {
protected:
    void SetUp() override { start(PACKET_MODE_CTF, 4); }

    void start(uint8_t mode, int max_players, int protocol = 4) {
        sent.clear();
        kicks.clear();
        ServerGameConfig config = {&test_map(), mode, max_players, "test", protocol};
        ServerOutbox outbox = {nullptr, record_send, record_kick};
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

    // Joins a slot, skips the map (cached) and creates its player on a team.
    void play(int slot, uint8_t team, const char* name = "P") {
        ASSERT_EQ(server_game_free_slot(), slot);
        server_game_join(slot, 0.0);
        ASSERT_EQ(receive(slot, {PACKET_MAP_CACHED, 1}), SERVER_PACKET_OK);
        Bytes join = {PACKET_EXISTING_PLAYER, uint8_t(slot), team, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        join.insert(join.end(), name, name + std::strlen(name) + 1);
        ASSERT_EQ(receive(slot, join), SERVER_PACKET_OK);
    }
};

TEST_F(ServerGame, JoinSequenceSendsMapStartChunksAndStateData) {
    server_game_join(0, 0.0);
    ASSERT_EQ(sent.size(), 1u);
    // id 18; size 20000 (0x4E20); CRC-32; "test" with its NUL.
    EXPECT_EQ(sent[0].packet, (Bytes{18, 0x20, 0x4E, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 't', 'e', 's', 't', 0}));

    ASSERT_EQ(receive(0, {PACKET_MAP_CACHED, 0}), SERVER_PACKET_OK);
    for (double t = 1.0; t < 2.0; t += 0.01)
        server_game_tick(t);
    Bytes stream;
    size_t chunks = 0, state_at = 0;
    for (size_t i = 0; i < sent.size(); i++) {
        const Bytes& p = sent[i].packet;
        if (p[0] == PACKET_MAP_CHUNK) {
            EXPECT_LE(p.size() - 1, 8192u);
            EXPECT_EQ(state_at, 0u) << "a chunk after the state data";
            stream.insert(stream.end(), p.begin() + 1, p.end());
            chunks++;
        } else if (p[0] == PACKET_STATE_DATA) {
            state_at = i;
        }
    }
    EXPECT_EQ(chunks, 3u);
    EXPECT_EQ(stream, *test_map().compressed);
    ASSERT_GT(state_at, 0u);
    PacketStateData state;
    const Bytes& p = sent[state_at].packet;
    ASSERT_TRUE(packet_read_state_data(p.data() + 1, p.size() - 1, &state));
    EXPECT_EQ(state.player_id, 0);
    EXPECT_EQ(state.gamemode, PACKET_MODE_CTF);
    EXPECT_STREQ(state.team_name[0], "Blue");
    EXPECT_STREQ(state.team_name[1], "Green");
    EXPECT_NE(state.team_color[0], state.team_color[1]);
    EXPECT_EQ(to(0, PACKET_STATE_DATA).size(), 1u);
}

TEST_F(ServerGame, CachedMapSkipsChunksAndSilentClientGetsThemLater) {
    server_game_join(0, 0.0);
    server_game_join(1, 0.0);
    ASSERT_EQ(receive(0, {PACKET_MAP_CACHED, 1}), SERVER_PACKET_OK);
    EXPECT_EQ(to(0, PACKET_MAP_CHUNK).size(), 0u);
    EXPECT_EQ(to(0, PACKET_STATE_DATA).size(), 1u);

    // Slot 1 never answers: after 5 s it is sent the map all the same.
    server_game_tick(4.0);
    EXPECT_EQ(to(1, PACKET_MAP_CHUNK).size(), 0u);
    server_game_tick(5.5);
    server_game_tick(5.6);
    EXPECT_EQ(to(1, PACKET_MAP_CHUNK).size(), 3u);
    EXPECT_EQ(to(1, PACKET_STATE_DATA).size(), 1u);
    // A late answer is out of turn, not garbage.
    EXPECT_EQ(receive(1, {PACKET_MAP_CACHED, 0}, 6.0), SERVER_PACKET_DROPPED);
    EXPECT_TRUE(kicks.empty());
}

TEST_F(ServerGame, TerritoryModeStateData) {
    start(PACKET_MODE_TC, 4);
    server_game_join(0, 0.0);
    receive(0, {PACKET_MAP_CACHED, 1});
    Bytes p = to(0, PACKET_STATE_DATA).at(0);
    ASSERT_EQ(p.size(), 1u + 240u);
    PacketStateData state;
    ASSERT_TRUE(packet_read_state_data(p.data() + 1, p.size() - 1, &state));
    EXPECT_EQ(state.gamemode, PACKET_MODE_TC);
    EXPECT_GT(state.tc.territory_count, 0);
}

struct HostileCase {
    const char* what;
    Bytes packet;
    ServerVerdict verdict;
    uint32_t reason;  // of the kick, for garbage
};

Bytes f32x3(uint8_t id, float x, float y, float z) {
    Bytes b = {id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    packet_put_f32(&b[1], x);
    packet_put_f32(&b[5], y);
    packet_put_f32(&b[9], z);
    return b;
}

const HostileCase kHostile[] = {
    {"empty packet", {}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"unknown id", {200, 1, 2, 3}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"a server-only id", {PACKET_MAP_START, 0, 0, 0, 0}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"set tool cut short", {PACKET_SET_TOOL, 0}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"tool 9", {PACKET_SET_TOOL, 0, 9}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"input in another's name", {PACKET_INPUT_DATA, 3, 1}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"chat in another's name", {PACKET_CHAT_MESSAGE, 2, 0, 'x', 0}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"ext info past its count", {PACKET_EXT_INFO, 3, 0, 1}, SERVER_PACKET_GARBAGE, SERVER_REASON_KICKED},
    {"position NaN", f32x3(PACKET_POSITION_DATA, NAN, 1, 1), SERVER_PACKET_DROPPED, 0},
    {"position off the map", f32x3(PACKET_POSITION_DATA, 900, 1, 1), SERVER_PACKET_DROPPED, 0},
    {"orientation of length 5", f32x3(PACKET_ORIENTATION_DATA, 3, 4, 0), SERVER_PACKET_DROPPED, 0},
    {"grenade cube from a client", {PACKET_BLOCK_ACTION, 0, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
     SERVER_PACKET_DROPPED, 0},
    {"block below the map", {PACKET_BLOCK_ACTION, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0},
     SERVER_PACKET_DROPPED, 0},
    {"hit on nobody", {PACKET_HIT, 3, 0}, SERVER_PACKET_DROPPED, 0},
    {"team 7", {PACKET_CHANGE_TEAM, 0, 7}, SERVER_PACKET_DROPPED, 0},
    {"a second join request", {PACKET_EXISTING_PLAYER, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'Q', 0},
     SERVER_PACKET_DROPPED, 0},
    {"map cached while playing", {PACKET_MAP_CACHED, 1}, SERVER_PACKET_DROPPED, 0},
    {"position in range", f32x3(PACKET_POSITION_DATA, 100, 200, 30), SERVER_PACKET_OK, 0},
};

TEST_F(ServerGame, HostilePacketsAreRefusedAndGarbageKicks) {
    for (const HostileCase& c : kHostile) {
        start(PACKET_MODE_CTF, 4);
        play(0, 0);
        play(1, 1);
        ServerVerdict v = receive(0, c.packet);
        EXPECT_EQ(v, c.verdict) << c.what;
        if (c.verdict == SERVER_PACKET_GARBAGE) {
            ASSERT_EQ(kicks.size(), 1u) << c.what;
            EXPECT_EQ(kicks[0].first, 0) << c.what;
            EXPECT_EQ(kicks[0].second, c.reason) << c.what;
            EXPECT_EQ(server_game_free_slot(), 0) << c.what << ": the slot is free again";
            EXPECT_EQ(to(1, PACKET_PLAYER_LEFT).size(), 1u) << c.what << ": the others hear of it";
        } else {
            EXPECT_TRUE(kicks.empty()) << c.what;
        }
        // Either way the other client goes on.
        EXPECT_EQ(receive(1, f32x3(PACKET_POSITION_DATA, 10, 10, 10)), SERVER_PACKET_OK) << c.what;
    }
}

TEST_F(ServerGame, OversizedPacketKicks) {
    play(0, 0);
    Bytes chat = {PACKET_CHAT_MESSAGE, 0, 0};
    chat.resize(2000, 'a');
    EXPECT_EQ(receive(0, chat), SERVER_PACKET_GARBAGE);
}

TEST_F(ServerGame, NamesAreCheckedCleanedAndUnique) {
    play(0, 0, "  Ann ");
    play(1, 1, "Ann");
    play(2, 0, "");
    std::vector<std::string> names;
    for (const Sent& s : sent) {
        if (s.slot != 3 && s.packet[0] == PACKET_CREATE_PLAYER) {
            PacketCreatePlayer c;
            ASSERT_TRUE(packet_read_create_player(s.packet.data() + 1, s.packet.size() - 1, &c));
            if (s.slot == c.player_id)
                names.push_back(c.name);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Ann1", "Player2"}));

    server_game_join(3, 0.0);
    receive(3, {PACKET_MAP_CACHED, 1});
    Bytes bad = {PACKET_EXISTING_PLAYER, 3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'a', 0x07, 'b', 0};
    EXPECT_EQ(receive(3, bad), SERVER_PACKET_GARBAGE);
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_EQ(kicks[0].second, SERVER_REASON_INVALID_NAME);
}

TEST_F(ServerGame, FloodingIsDroppedThenKicked) {
    play(0, 0);
    // 150 packets a second for ten seconds is within the budget.
    for (int i = 0; i < 1500; i++)
        ASSERT_EQ(receive(0, f32x3(PACKET_ORIENTATION_DATA, 1, 0, 0), 1.0 + i / 150.0), SERVER_PACKET_OK) << i;
    // A burst at one instant: the budget runs out, then the debt limit ends the client.
    ServerVerdict v = SERVER_PACKET_OK;
    int n = 0;
    while (v != SERVER_PACKET_GARBAGE && n < 5000) {
        v = receive(0, f32x3(PACKET_ORIENTATION_DATA, 1, 0, 0), 20.0);
        n++;
    }
    EXPECT_EQ(v, SERVER_PACKET_GARBAGE);
    EXPECT_GT(n, 400);
    EXPECT_LT(n, 1000);
}

TEST_F(ServerGame, ChatGoesToTheRightClientsAtARate) {
    play(0, 0);
    play(1, 1);
    play(2, 0);
    sent.clear();
    EXPECT_EQ(receive(0, {PACKET_CHAT_MESSAGE, 0, 1, 'h', 0x01, 'i', 0}), SERVER_PACKET_OK);  // team
    EXPECT_EQ(to(1, PACKET_CHAT_MESSAGE).size(), 0u);
    ASSERT_EQ(to(2, PACKET_CHAT_MESSAGE).size(), 1u);
    EXPECT_EQ(to(2, PACKET_CHAT_MESSAGE)[0], (Bytes{PACKET_CHAT_MESSAGE, 0, 1, 'h', 'i', 0}));

    // Five lines in a burst pass (one was spent above); the next waits for the refill.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(receive(0, {PACKET_CHAT_MESSAGE, 0, 0, 'a', 0}), SERVER_PACKET_OK) << i;
    EXPECT_EQ(receive(0, {PACKET_CHAT_MESSAGE, 0, 0, 'a', 0}), SERVER_PACKET_DROPPED);
    EXPECT_EQ(receive(0, {PACKET_CHAT_MESSAGE, 0, 0, 'a', 0}, 3.0), SERVER_PACKET_OK);
    EXPECT_TRUE(kicks.empty());
}

TEST_F(ServerGame, FullServerAndLeaving) {
    play(0, 0);
    play(1, 1);
    play(2, 0);
    play(3, 1);
    EXPECT_EQ(server_game_free_slot(), -1);
    EXPECT_EQ(server_game_player_count(), 4);
    sent.clear();
    server_game_leave(2);
    EXPECT_EQ(server_game_free_slot(), 2);
    EXPECT_EQ(to(0, PACKET_PLAYER_LEFT), (std::vector<Bytes>{{PACKET_PLAYER_LEFT, 2}}));
    EXPECT_EQ(to(2, PACKET_PLAYER_LEFT).size(), 0u);

    // World updates name the players still in the world.
    server_game_tick(50.0);
    std::vector<Bytes> updates = to(0, PACKET_WORLD_UPDATE);
    ASSERT_EQ(updates.size(), 1u);
    PacketWorldUpdate update;
    ASSERT_TRUE(packet_read_world_update(updates[0].data() + 1, updates[0].size() - 1, &update));
    EXPECT_TRUE(update.has_ids);
    ASSERT_EQ(update.count, 3u);
    EXPECT_EQ(update.entries[2].player_id, 3);
}

}  // namespace
