// server_ext_test.cpp — the extension negotiation through the game (the handshake echo checked,
// the client's list honoured), team balance on joining, the fog, and the operator's settings:
// capture limit, friendly fire, the round clock and restarts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "net/packet.h"
#include "net/packet_read.h"
#include "server/game_fixture.h"
#include "server_ctf.h"
#include "server_ext.h"

namespace {

// Drives the server through GameFixture and reads the packets it recorded, to check the extension
// handshake, which clients get notices and kick reasons, team balance, fog and the operator's
// settings. A test starts a game, brings players in with play, clears the sent list, makes one
// change and then looks at what each slot was sent. Clearing just before the change matters, since
// the counts would otherwise include the packets of the joins. Time is passed in by hand, so round
// lengths are exact.
class ServerExt : public GameFixture {};

struct EchoCase {
    const char* what;
    // A function and not fixed bytes, because the challenge is known only once the slot has
    // joined.
    std::function<Bytes(const Bytes& challenge)> echo;  // the payload sent back
    int times;                                          // sent this often
    ServerVerdict last;                                 // the verdict on the last one
};

// A repeated correct echo is merely dropped, while a wrong one of whatever length is garbage and
// costs the client its slot.
const EchoCase kEchoes[] = {
    {"the challenge byte for byte", [](const Bytes& c) { return c; }, 1, SERVER_PACKET_OK},
    {"a second echo", [](const Bytes& c) { return c; }, 2, SERVER_PACKET_DROPPED},
    {"one byte changed",
     [](const Bytes& c) {
         Bytes e = c;
         // Flipping one bit guarantees a byte that differs, whatever the challenge was.
         e[2] ^= 0x40;
         return e;
     },
     1, SERVER_PACKET_GARBAGE},
    {"cut short", [](const Bytes& c) { return Bytes(c.begin(), c.end() - 1); }, 1, SERVER_PACKET_GARBAGE},
    {"empty", [](const Bytes&) { return Bytes{}; }, 1, SERVER_PACKET_GARBAGE},
    {"one byte more",
     [](const Bytes& c) {
         Bytes e = c;
         e.push_back(0);
         return e;
     },
     1, SERVER_PACKET_GARBAGE},
};

TEST_F(ServerExt, TheHandshakeMustComeBackByteForByte) {
    for (const EchoCase& c : kEchoes) {
        start(PACKET_MODE_CTF, 2);
        server_game_join(0, 0.0);
        std::vector<Bytes> init = to(0, PACKET_HANDSHAKE_INIT);
        ASSERT_EQ(init.size(), 1u) << c.what;
        // The packet is the id byte and four challenge bytes; only the latter are to be echoed.
        Bytes challenge(init[0].begin() + 1, init[0].end());
        ASSERT_EQ(challenge.size(), 4u) << c.what;
        Bytes packet = {PACKET_HANDSHAKE_RETURN};
        Bytes echo = c.echo(challenge);
        packet.insert(packet.end(), echo.begin(), echo.end());
        ServerVerdict v = SERVER_PACKET_OK;
        for (int i = 0; i < c.times; i++)
            v = receive(0, packet);
        EXPECT_EQ(v, c.last) << c.what;
        bool kicked = c.last == SERVER_PACKET_GARBAGE;
        using Kicks = std::vector<std::pair<int, uint32_t>>;
        Kicks want = kicked ? Kicks{{0, DISCONNECT_KICKED}} : Kicks{};
        EXPECT_EQ(kicks, want) << c.what;
        // This covers the repeated echo too: being dropped does not undo the verification the
        // first one earned.
        if (!kicked) {
            EXPECT_TRUE(server_ext_verified(0)) << c.what;
        }
    }
    // Every join gets a challenge of its own.
    start(PACKET_MODE_CTF, 2);
    server_game_join(0, 0.0);
    server_game_join(1, 0.0);
    // Both packets start with the same id, so a difference can only lie in the challenge bytes.
    EXPECT_NE(to(0, PACKET_HANDSHAKE_INIT), to(1, PACKET_HANDSHAKE_INIT));
}

TEST_F(ServerExt, NoticesAndKickReasonsGoOnlyToClientsThatAnnouncedThem) {
    start(PACKET_MODE_CTF, 3);
    play(0, 0, "New");
    play(1, 1, "Old", false);
    sent.clear();
    // Slot -1 addresses everyone. The server picks the form for each client: slot 0 gets type 5 as
    // asked, slot 1 falls back to type 2.
    server_game_notice(-1, 5, "hi");
    // id 17; from 254; type 5 (a yellow centre message) or 2 (a plain red line); "hi".
    EXPECT_EQ(to(0, PACKET_CHAT_MESSAGE), (std::vector<Bytes>{{17, 254, 5, 'h', 'i', 0}}));
    EXPECT_EQ(to(1, PACKET_CHAT_MESSAGE), (std::vector<Bytes>{{17, 254, 2, 'h', 'i', 0}}));

    sent.clear();
    EXPECT_TRUE(server_game_kick(1, "bye"));
    EXPECT_TRUE(to(1, PACKET_CHAT_MESSAGE).empty()) << "no reason line for a client that would show it as chat";
    EXPECT_TRUE(server_game_kick(0, "bye"));
    EXPECT_EQ(to(0, PACKET_CHAT_MESSAGE), (std::vector<Bytes>{{17, 255, 2, 'b', 'y', 'e', 0}}));

    // A later list replaces the first: without 0xC2 the reason line goes.
    play(0, 0, "Again");
    // One entry: extension 0xC1 in version 1. The list play sent before also held the kick reason,
    // which must not survive this one.
    ASSERT_EQ(receive(0, {PACKET_EXT_INFO, 1, 0xC1, 1}), SERVER_PACKET_OK);
    EXPECT_TRUE(server_ext_has(0, SERVER_EXT_NOTICES));
    EXPECT_FALSE(server_ext_has(0, SERVER_EXT_KICK_REASON));
    sent.clear();
    EXPECT_TRUE(server_game_kick(0, "bye"));
    EXPECT_TRUE(to(0, PACKET_CHAT_MESSAGE).empty());
    // A list shorter than its count is refused by the layout: garbage.
    play(0, 0, "Short");
    // The count promises three entries of two bytes, but only three bytes follow.
    EXPECT_EQ(receive(0, {PACKET_EXT_INFO, 3, 0xC1, 1, 0xC2}), SERVER_PACKET_GARBAGE);
}

struct BalanceCase {
    const char* what;
    bool balance;
    std::vector<uint8_t> before;  // the teams of the players already in
    uint8_t asked;
    uint8_t got;
};

// A lead of one is enough to be the fuller team: with one player on team 1 and none on team 0, a
// request for team 1 ends on team 0.
const BalanceCase kBalance[] = {
    {"off: the fuller team is the player's choice", false, {0, 0}, 0, 0},
    {"on: a join to the fuller team goes to the other", true, {0, 0}, 0, 1},
    {"on: one ahead is fuller", true, {1}, 1, 0},
    {"on: even teams take the choice", true, {0, 1}, 0, 0},
    {"on: a join to the emptier team stays", true, {0, 0}, 1, 1},
    {"on: spectators are not moved", true, {0, 0}, PACKET_TEAM_SPECTATOR, PACKET_TEAM_SPECTATOR},
};

TEST_F(ServerExt, BalanceMovesAJoinToTheFullerTeamToTheOther) {
    for (const BalanceCase& c : kBalance) {
        // The teams as they are, then the setting as the operator makes it.
        start(PACKET_MODE_CTF, 8);
        int slot = 0;
        for (uint8_t team : c.before)
            play(slot++, team);
        // Switched on only after the earlier players are in; otherwise the second join to team 0
        // would itself be moved and the {0, 0} rows could not be set up.
        server_game_set_balance(c.balance);
        sent.clear();
        play(slot, c.asked, "Late");
        std::vector<Bytes> created = to(slot, PACKET_CREATE_PLAYER);
        ASSERT_EQ(created.size(), 1u) << c.what;
        // Create player: id 12, player, weapon, team.
        EXPECT_EQ(created[0][1], slot) << c.what;
        EXPECT_EQ(created[0][3], c.got) << c.what;
        bool moved = c.got != c.asked;
        EXPECT_EQ(to(slot, PACKET_CHAT_MESSAGE).size(), moved ? 1u : 0u) << c.what << ": the player is told";
    }
    // From the command line: the second of two joins to team 0 is moved.
    start_with({nullptr, PACKET_MODE_CTF, 8, "test", 4, 0, 10, 0, true, false, 0});
    play(0, 0);
    play(1, 0);
    // Byte 3 is the team: slot 1 asked for 0 and was created on 1.
    EXPECT_EQ(to(1, PACKET_CREATE_PLAYER).back()[3], 1);
}

TEST_F(ServerExt, FogFromTheSettingAndTheOperator) {
    // Fog 200, 100, 50 in memory order: red in the low byte.
    start_with({nullptr, PACKET_MODE_CTF, 2, "test", 4, 0, 10, 0x3264C8, false, false, 0});
    play(0, 0);
    std::vector<Bytes> state = to(0, PACKET_STATE_DATA);
    ASSERT_EQ(state.size(), 1u);
    // State data: player id, then the fog as blue, green, red.
    EXPECT_EQ(Bytes(state[0].begin() + 2, state[0].begin() + 5), (Bytes{50, 100, 200}));
    sent.clear();
    // The low byte 0x1E is red 30, then green 0x14 is 20 and blue 0x0A is 10. The packet carries
    // them as blue, green, red after the id and one zero byte.
    server_game_set_fog(0x0A141E);  // 30, 20, 10
    EXPECT_EQ(to(0, PACKET_FOG_COLOR), (std::vector<Bytes>{{27, 0, 10, 20, 30}}));
    play(1, 1);
    state = to(1, PACKET_STATE_DATA);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(Bytes(state[0].begin() + 2, state[0].begin() + 5), (Bytes{10, 20, 30})) << "newcomers too";
}

TEST_F(ServerExt, OperatorSettingsTheRoundClockAndRestarts) {
    // A round of 60 seconds.
    start_with({nullptr, PACKET_MODE_CTF, 3, "test", 4, 0, 10, 0, false, false, 60});
    play(0, 0);
    play(1, 1);
    // The first tick starts the round clock, so the round runs from 10 to 70; at 40 half of its 60
    // seconds are gone.
    server_game_tick(10.0);
    double left = 0;
    EXPECT_DOUBLE_EQ(server_game_round_time(40.0, &left), 30.0);
    EXPECT_DOUBLE_EQ(left, 30.0);

    server_game_set_friendly_fire(true);
    EXPECT_TRUE(server_game_config()->friendly_fire);
    sent.clear();
    server_game_set_capture_limit(3);
    EXPECT_EQ(server_ctf_capture_limit(), 3);
    EXPECT_EQ(to(0, PACKET_CHAT_MESSAGE).size(), 1u) << "everyone hears of the new limit";
    play(2, 0);
    PacketStateData s{};
    std::vector<Bytes> state = to(2, PACKET_STATE_DATA);
    ASSERT_EQ(state.size(), 1u);
    ASSERT_TRUE(packet_read_state_data(state[0].data() + 1, state[0].size() - 1, &s));
    EXPECT_EQ(s.ctf.capture_limit, 3) << "a newcomer learns the limit";

    sent.clear();
    server_game_tick(69.9);
    EXPECT_TRUE(to(0, PACKET_CREATE_PLAYER).empty()) << "the round runs to its 60 s";
    // Exactly 60 seconds after the first tick. The next round counts from here, which is why 75
    // reads as 5 seconds in.
    server_game_tick(70.0);
    EXPECT_EQ(to(0, PACKET_CREATE_PLAYER).size(), 3u) << "time is up: everyone back at a spawn";
    EXPECT_EQ(to(0, PACKET_MOVE_OBJECT).size(), 2u) << "both intels home";
    EXPECT_DOUBLE_EQ(server_game_round_time(75.0, &left), 5.0);

    sent.clear();
    // A restart begins the clock anew at the time given, with the full 60 seconds left.
    server_game_restart(80.0);
    EXPECT_EQ(to(1, PACKET_CREATE_PLAYER).size(), 3u);
    EXPECT_DOUBLE_EQ(server_game_round_time(80.0, &left), 0.0);
    EXPECT_DOUBLE_EQ(left, 60.0);
}

}  // namespace

namespace {

TEST_F(ServerExt, TheListShowsHealthScoreAndPing) {
    // A ping of -1 means none is known, and the list prints a dash for it.
    ping = [](void*, int slot) { return slot == 0 ? 42 : -1; };
    start(PACKET_MODE_CTF, 3);
    play(0, 0, "Ann");
    play(1, 1, "Bob");
    ASSERT_TRUE(server_game_set_hp(1, 35, nullptr));
    server_game_add_score(1, 7);
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    server_game_list(out);
    // A memstream's text and length are valid only after a flush or close, and the buffer is then
    // the caller's to free.
    std::fclose(out);
    EXPECT_NE(std::strstr(text, "Ann             Blue       Rifle   hp 100 score    0 ping 42ms"), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Bob             Green      Rifle   hp  35 score    7 ping -"), nullptr) << text;
    std::free(text);
}

}  // namespace
