// server_limits_test.cpp — a player's edits at the pace of its tools (faster ones dropped, the
// operator's not), block lines no longer than a client can drag, the deadline from the map
// start to the join, and the packets a client sends once a connection.
#include <gtest/gtest.h>

#include <array>

#include "game_fixture.h"
#include "server_limits.h"

namespace {

Bytes block_action(uint8_t action, int32_t x, int32_t y, int32_t z) {
    Bytes b = {PACKET_BLOCK_ACTION, 0, action};
    for (int32_t v : {x, y, z})
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return b;
}

Bytes block_line(std::array<int32_t, 3> a, std::array<int32_t, 3> b) {
    Bytes out = {PACKET_BLOCK_LINE, 0};
    for (const auto& p : {a, b})
        for (int32_t v : p)
            for (int i = 0; i < 4; i++)
                out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

// The i-th edit of a run: each on a cell of its own around the player, whose eye stands at
// (100.5, 100.5, 37.5) over flat ground at z = 40.
enum EditShape { BREAK, BUILD, DIG, LINE };

Bytes nth_edit(EditShape shape, int i) {
    int x = 96 + i % 10, y = 96 + i / 10;
    switch (shape) {
    case BREAK:
        return block_action(1, x, y, 40);
    case BUILD:
        return block_action(0, x, y, 39);
    case DIG:
        return block_action(2, x, y, 41);
    case LINE:
        return block_line({98, 96 + i, 39}, {100, 96 + i, 39});
    }
    return {};
}

struct PaceCase {
    const char* what;
    uint8_t tool;  // 0 spade, 1 block, 2 gun
    EditShape shape;
    std::vector<double> gaps;  // seconds between one edit and the next
    std::vector<bool> taken;   // of each edit
};

std::vector<double> every(double gap, int n) { return std::vector<double>(size_t(n - 1), gap); }

// Paces: the spade strikes every 0.2 s, the block tool every 0.5 s, digs every 1 s; an edit
// may come 0.1 s ahead of its turn (the network bunches packets), but its next turn counts
// from the one it took.
const PaceCase kPaces[] = {
    {"spade strikes at the spade's pace", 0, BREAK, every(0.2, 8), std::vector<bool>(8, true)},
    {"spade strikes twice as fast", 0, BREAK, every(0.1, 10), {1, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
    {"builds at the block tool's pace", 1, BUILD, every(0.5, 8), std::vector<bool>(8, true)},
    {"builds as a network delivers them", 1, BUILD, {0.45, 0.55, 0.45, 0.55, 0.42, 0.58}, std::vector<bool>(7, true)},
    {"builds twice as fast", 1, BUILD, every(0.25, 10), {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
    {"builds a little too fast", 1, BUILD, every(0.45, 10), {1, 1, 1, 0, 1, 1, 1, 0, 1, 1}},
    {"200 builds a second", 1, BUILD, every(0.005, 20), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"lines at the block tool's pace", 1, LINE, every(0.5, 6), std::vector<bool>(6, true)},
    {"lines twice as fast", 1, LINE, every(0.25, 6), {1, 0, 1, 0, 1, 0}},
    {"digs at the spade's pace", 0, DIG, every(1.0, 5), std::vector<bool>(5, true)},
    {"digs twice as fast", 0, DIG, every(0.5, 6), {1, 0, 1, 0, 1, 0}},
    // The rifle (the join's weapon 0) breaks with a round of its own, one each 0.5 s.
    {"rifle breaks at its pace", 2, BREAK, every(0.5, 6), std::vector<bool>(6, true)},
    {"rifle breaks five times as fast", 2, BREAK, every(0.1, 10), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
    {"breaks with the block tool in hand", 1, BREAK, every(1.0, 3), {0, 0, 0}},
};

class ServerLimits : public GameFixture {
protected:
    // Slot 0 on team 0 at the edit spot, holding the tool.
    void editor(uint8_t tool) {
        start(PACKET_MODE_CTF, 4);
        play(0, 0);
        const float at[3] = {100.5f, 100.5f, 37.5f};
        ASSERT_TRUE(server_game_move(0, at));
        ASSERT_EQ(receive(0, {PACKET_SET_TOOL, 0, tool}, 1.0), SERVER_PACKET_OK);
    }
};

TEST_F(ServerLimits, EditsComeNoFasterThanTheirToolsAllow) {
    for (const PaceCase& c : kPaces) {
        ASSERT_EQ(c.gaps.size() + 1, c.taken.size()) << c.what;
        editor(c.tool);
        double now = 2.0;
        for (size_t i = 0; i < c.taken.size(); i++) {
            if (i > 0)
                now += c.gaps[i - 1];
            sent.clear();
            Bytes edit = nth_edit(c.shape, int(i));
            ServerVerdict v = receive(0, edit, now);
            EXPECT_EQ(v, c.taken[i] ? SERVER_PACKET_OK : SERVER_PACKET_DROPPED) << c.what << ", edit " << i;
            // Nothing of a dropped edit reaches anyone: the clients' maps stay the server's.
            EXPECT_EQ(to(0, edit[0]).size(), c.taken[i] ? 1u : 0u) << c.what << ", edit " << i;
        }
        EXPECT_TRUE(kicks.empty()) << c.what << ": too fast is dropped, not kicked";
    }
}

TEST_F(ServerLimits, BuildsAndLinesShareTheBlockToolsPace) {
    editor(1);
    EXPECT_EQ(receive(0, nth_edit(BUILD, 0), 2.0), SERVER_PACKET_OK);
    EXPECT_EQ(receive(0, nth_edit(LINE, 1), 2.2), SERVER_PACKET_DROPPED) << "a line just after a build";
    EXPECT_EQ(receive(0, nth_edit(LINE, 1), 2.5), SERVER_PACKET_OK);
    EXPECT_EQ(receive(0, nth_edit(BUILD, 2), 2.7), SERVER_PACKET_DROPPED) << "a build just after a line";
    // The spade's clocks are others: a strike and a dig right after a build are taken.
    ASSERT_EQ(receive(0, {PACKET_SET_TOOL, 0, 0}, 2.8), SERVER_PACKET_OK);
    EXPECT_EQ(receive(0, nth_edit(BREAK, 3), 2.8), SERVER_PACKET_OK);
    EXPECT_EQ(receive(0, nth_edit(DIG, 4), 2.8), SERVER_PACKET_OK);
}

TEST_F(ServerLimits, TheOperatorsEditsAreNotPaced) {
    editor(1);
    for (int i = 0; i < 20; i++) {
        const int32_t pos[3] = {200 + i, 200, 39};
        EXPECT_TRUE(server_game_block(0, pos, 2.0)) << i;
        EXPECT_TRUE(vxl_is_solid(&test_map().world, pos[0], pos[1], pos[2])) << i;
    }
}

struct SpanCase {
    const char* what;
    std::array<int32_t, 3> a, b;
    bool taken;
};

// Both ends within the server's reach of the eye; a client drags between two cells within 5
// of its camera, so at most 10 apart.
const SpanCase kSpans[] = {
    {"ten along x", {95, 98, 39}, {105, 98, 39}, true},
    {"eleven along x", {95, 98, 39}, {106, 98, 39}, false},
    {"ten across a diagonal of the ground (6, 8)", {97, 96, 39}, {103, 104, 39}, true},
    {"10.3 up a slope (9, 0, -5)", {96, 100, 39}, {105, 100, 34}, false},
};

TEST_F(ServerLimits, LinesLongerThanAClientCanDragAreRefused) {
    for (const SpanCase& c : kSpans) {
        editor(1);
        EXPECT_EQ(receive(0, block_line(c.a, c.b), 2.0), c.taken ? SERVER_PACKET_OK : SERVER_PACKET_DROPPED) << c.what;
        EXPECT_EQ(vxl_is_solid(&test_map().world, c.b[0], c.b[1], c.b[2]), c.taken) << c.what;
    }
}

TEST_F(ServerLimits, AClientNotInTheGameInTimeAfterItsMapStartIsKicked) {
    // A transfer that never ends (a map rate of a byte a second): the deadline runs from the
    // join at 0, the transfer's own time on top.
    start(PACKET_MODE_CTF, 4, 4, 1);
    server_game_join(0, 0.0);
    ASSERT_EQ(receive(0, {PACKET_MAP_CACHED, 0}, 0.0), SERVER_PACKET_OK);
    server_game_tick(SERVER_LOAD_DEADLINE + 19999.9);
    EXPECT_TRUE(kicks.empty());
    server_game_tick(SERVER_LOAD_DEADLINE + 20000.1);
    EXPECT_EQ(kicks, (std::vector<std::pair<int, uint32_t>>{{0, DISCONNECT_KICKED}}));
    EXPECT_EQ(server_game_free_slot(), 0) << "the slot is free again";

    // No answer to the map start: the map goes out after the wait, and a client that has it
    // has the time to choose a team from then on.
    start(PACKET_MODE_CTF, 4);
    server_game_join(0, 0.0);
    server_game_tick(6.0);
    ASSERT_FALSE(to(0, PACKET_STATE_DATA).empty());
    server_game_tick(6.0 + SERVER_CHOOSE_DEADLINE - 0.1);
    EXPECT_TRUE(kicks.empty());
    server_game_tick(6.0 + SERVER_CHOOSE_DEADLINE + 0.1);
    EXPECT_EQ(kicks.size(), 1u);

    // A client that has joined stays however long it plays.
    kicks.clear();
    play(0, 0);
    server_game_tick(10 * SERVER_LOAD_DEADLINE);
    EXPECT_TRUE(kicks.empty());

    // A new map starts every client's deadline again (its map sent after the wait, then the
    // choosing time).
    server_game_change_map(&test_map(), 1000.0);
    server_game_tick(1006.0);
    server_game_tick(1006.0 + SERVER_CHOOSE_DEADLINE - 0.1);
    EXPECT_TRUE(kicks.empty());
    server_game_tick(1006.0 + SERVER_CHOOSE_DEADLINE + 0.1);
    EXPECT_EQ(kicks.size(), 1u);
}

TEST_F(ServerLimits, AMapRateLengthensTheDeadlineByTheTransfersTime) {
    // 20000 bytes at 1000 a second: 20 s of transfer on top of the deadline, then the time to
    // choose a team from the state data on.
    start(PACKET_MODE_CTF, 4, 4, 1000);
    server_game_join(0, 0.0);
    double loaded = -1;
    for (double now = 0.5; now < SERVER_LOAD_DEADLINE + 19.9 && loaded < 0; now += 0.5) {
        server_game_tick(now);
        if (!to(0, PACKET_STATE_DATA).empty())
            loaded = now;
    }
    EXPECT_TRUE(kicks.empty());
    ASSERT_GE(loaded, 20.0) << "the paced map went out at its pace";
    server_game_tick(loaded + SERVER_CHOOSE_DEADLINE - 0.1);
    EXPECT_TRUE(kicks.empty());
    server_game_tick(loaded + SERVER_CHOOSE_DEADLINE + 0.1);
    EXPECT_EQ(kicks.size(), 1u) << "had the map, never joined";
}

TEST_F(ServerLimits, PacketsOfOnceAConnectionRepeatedAreFlooding) {
    play(0, 0);  // its extension list was the first
    for (int i = 2; i <= SERVER_REPEATS_MAX; i++)
        EXPECT_EQ(receive(0, client_ext_info()), SERVER_PACKET_OK) << i;
    EXPECT_TRUE(kicks.empty());
    EXPECT_EQ(receive(0, client_ext_info()), SERVER_PACKET_GARBAGE);
    EXPECT_EQ(kicks, (std::vector<std::pair<int, uint32_t>>{{0, DISCONNECT_KICKED}}));
}

}  // namespace
