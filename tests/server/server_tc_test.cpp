// server_tc_test.cpp — territory control through the game: territories on the land, progress
// at the rate of the heads near a territory, a contested one standing still, the owners pushing
// foreign progress back, captures, the win when a team holds them all and the new round; the
// bars each player near a territory is sent; restocks at owned territories.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "net/packet.h"
#include "net/packet_read.h"
#include "server/game_fixture.h"
#include "server_tc.h"

namespace {

constexpr float kGround = 40.0f;  // the flat map's top cells
constexpr float kFar[2] = {256.5f, 60.5f};

class ServerTc : public GameFixture {
protected:
    double now = 1.0;

    void stand(int slot, float x, float y) {
        // Placed by the game (a client's report no longer moves its body anywhere).
        const float at[3] = {x, y, kGround - 2.5f};
        ASSERT_TRUE(server_game_move(slot, at));
    }
    void at_territory(int slot, int i) {
        PacketTcState live;
        server_tc_state(&live);
        stand(slot, live.territories[i].pos[0], live.territories[i].pos[1]);
    }
    void away(int slot) { stand(slot, kFar[0] + float(slot), kFar[1]); }

    void run(double seconds) {
        for (double end = now + seconds - 1e-9; now < end;) {
            now += 0.1;
            server_game_tick(now);
        }
    }

    bool last_bar(int slot, PacketProgressBar* out) {
        std::vector<Bytes> bars = to(slot, PACKET_PROGRESS_BAR);
        return !bars.empty() && packet_read_progress_bar(bars.back().data() + 1, bars.back().size() - 1, out);
    }
};

TEST_F(ServerTc, TerritoriesLieOnTheLandAcrossTheMap) {
    // A strip of land at rows 300-340 (top cell 40); elsewhere only the bottom cell 63, water.
    Bytes vxl;
    for (int y = 0; y < SERVER_MAP_SIZE; y++)
        for (int x = 0; x < SERVER_MAP_SIZE; x++) {
            uint8_t top = y >= 300 && y <= 340 ? 40 : 63;
            vxl.insert(vxl.end(), {0, top, top, 0, 0x30, 0x80, 0x40, 0x7F});
        }
    ServerMap strip{};  // zeroed: the reader frees what the record held before
    ASSERT_TRUE(server_map_from_vxl(&strip, vxl.data(), vxl.size(), "strip"));
    PacketTcState placed;
    server_tc_place(&strip, &placed);
    server_map_free(&strip);
    ASSERT_EQ(placed.territory_count, SERVER_TC_TERRITORIES);
    for (int i = 0; i < placed.territory_count; i++) {
        const PacketTerritory& t = placed.territories[i];
        // Each in its seventh of the strip, west to east (to the 8 cells of the land's grid).
        EXPECT_GE(t.pos[0], 512.0f * float(i) / 7.0f - 8.0f) << i;
        EXPECT_LE(t.pos[0], 512.0f * float(i + 1) / 7.0f + 8.0f) << i;
        EXPECT_GE(t.pos[1], 300.0f) << i << ": on the land";
        EXPECT_LE(t.pos[1], 341.0f) << i << ": on the land";
        EXPECT_EQ(t.pos[2], kGround) << i << ": on its top cell";
        EXPECT_EQ(t.team, i < 3 ? 0 : i > 3 ? 1 : 2) << i << ": the ends owned, the middle neutral";
    }
    // Land only in the east half: all seven share it.
    Bytes east;
    for (int y = 0; y < SERVER_MAP_SIZE; y++)
        for (int x = 0; x < SERVER_MAP_SIZE; x++) {
            uint8_t top = x >= 256 ? 40 : 63;
            east.insert(east.end(), {0, top, top, 0, 0x30, 0x80, 0x40, 0x7F});
        }
    ASSERT_TRUE(server_map_from_vxl(&strip, east.data(), east.size(), "east"));
    server_tc_place(&strip, &placed);
    server_map_free(&strip);
    for (int i = 0; i < placed.territory_count; i++) {
        EXPECT_GE(placed.territories[i].pos[0], 256.0f) << i << ": on the land";
        EXPECT_EQ(placed.territories[i].pos[2], kGround) << i;
        if (i > 0) {
            EXPECT_GT(placed.territories[i].pos[0], placed.territories[i - 1].pos[0] + 16.0f) << i << ": spread";
        }
    }
}

struct TcStep {
    const char* what;
    std::vector<std::pair<int, int>> moves;  // slot to territory (−1: away)
    double seconds;
    int territory;       // watched
    int near;            // a player near it, whose last bar is checked
    int rate;            // of that bar
    float progress;      // after the seconds
    uint8_t capturer;
    uint8_t owner;
};

TEST_F(ServerTc, HeadsMoveTheProgressContestsStopItAndOwnersPushItBack) {
    start(PACKET_MODE_TC, 5);
    play(0, 0, "A");
    play(1, 1, "B");
    play(2, 0, "C");
    play(3, 1, "D");
    play(4, PACKET_TEAM_SPECTATOR, "W");
    for (int slot = 0; slot < 4; slot++)
        away(slot);
    run(0.1);
    const TcStep steps[] = {
        {"A alone at the neutral territory 3: team 0 at one head", {{0, 3}}, 2.0, 3, 0, 1, 0.1f, 0, 2},
        {"C comes too: two heads", {{2, 3}}, 2.0, 3, 0, 2, 0.3f, 0, 2},
        {"B arrives: contested, the bar stands", {{1, 3}}, 2.0, 3, 1, 0, 0.3f, 0, 2},
        {"D too: still contested", {{3, 3}}, 1.0, 3, 3, 0, 0.3f, 0, 2},
        {"B and D leave: two heads again", {{1, -1}, {3, -1}}, 3.0, 3, 2, 2, 0.6f, 0, 2},
        {"the bar fills: team 0 owns it, the bar is gone", {}, 4.5, 3, 0, 0, 0.0f, 0, 0},
        {"A and C leave; B alone at territory 2 of team 0", {{0, -1}, {2, -1}, {1, 2}}, 4.0, 2, 1, 1, 0.2f, 1, 0},
        {"B leaves, A comes: the owner pushes back", {{1, -1}, {0, 2}}, 1.0, 2, 0, -1, 0.15f, 1, 0},
        {"the foreign progress is gone and stays gone", {}, 5.0, 2, 0, 0, 0.0f, 1, 0},
    };
    for (const TcStep& step : steps) {
        sent.clear();
        for (auto [slot, territory] : step.moves) {
            if (territory < 0)
                away(slot);
            else
                at_territory(slot, territory);
        }
        run(step.seconds);
        uint8_t capturer = 0;
        float progress = server_tc_progress(step.territory, &capturer);
        EXPECT_NEAR(progress, step.progress, 0.011f) << step.what;
        if (step.progress > 0) {
            EXPECT_EQ(capturer, step.capturer) << step.what;
        }
        PacketTcState live;
        server_tc_state(&live);
        EXPECT_EQ(live.territories[step.territory].team, step.owner) << step.what;
        // The last bar the player near it was sent during the step.
        PacketProgressBar bar{};
        ASSERT_TRUE(last_bar(step.near, &bar)) << step.what;
        EXPECT_EQ(bar.territory, step.territory) << step.what;
        EXPECT_EQ(bar.rate, step.rate) << step.what;
    }
    EXPECT_TRUE(to(4, PACKET_PROGRESS_BAR).empty()) << "a spectator far from every territory sees no bar";
}

TEST_F(ServerTc, HoldingEveryTerritoryWinsAndTheNextRoundStartsOver) {
    start(PACKET_MODE_TC, 4);
    play(0, 0, "A");
    play(1, 0, "C");
    play(2, 1, "B");
    play(3, PACKET_TEAM_SPECTATOR, "W");
    away(2);
    std::vector<Bytes> captures;
    for (int t : {3, 4, 5, 6}) {
        sent.clear();
        at_territory(0, t);
        at_territory(1, t);
        run(10.5);  // two heads: 0.1 a second
        for (const Bytes& b : to(3, PACKET_TERRITORY_CAPTURE))
            captures.push_back(b);
    }
    // Index, winning, the new owner.
    EXPECT_EQ(captures, (std::vector<Bytes>{{PACKET_TERRITORY_CAPTURE, 3, 0, 0},
                                            {PACKET_TERRITORY_CAPTURE, 4, 0, 0},
                                            {PACKET_TERRITORY_CAPTURE, 5, 0, 0},
                                            {PACKET_TERRITORY_CAPTURE, 6, 1, 0}}));
    // The new round: every territory back to its first owner, told as its object.
    PacketTcState live;
    server_tc_state(&live);
    std::vector<Bytes> moves = to(3, PACKET_MOVE_OBJECT);
    ASSERT_EQ(moves.size(), size_t(SERVER_TC_TERRITORIES));
    for (int i = 0; i < SERVER_TC_TERRITORIES; i++) {
        uint8_t first = i < 3 ? 0 : i > 3 ? 1 : 2;
        EXPECT_EQ(live.territories[i].team, first) << i;
        EXPECT_EQ(moves[size_t(i)][1], i) << i;
        EXPECT_EQ(moves[size_t(i)][2], first) << i;
    }
    EXPECT_EQ(to(3, PACKET_CREATE_PLAYER).size(), 3u) << "everyone in play respawns";
}

TEST_F(ServerTc, AnOwnedTerritoryRestocksItsTeam) {
    start(PACKET_MODE_TC, 2);
    play(0, 0, "A");
    play(1, 1, "B");
    away(0);
    away(1);
    run(0.1);
    sent.clear();
    at_territory(0, 3);  // neutral
    at_territory(1, 1);  // team 0's
    run(0.2);
    EXPECT_TRUE(to(0, PACKET_RESTOCK).empty()) << "a neutral territory restocks nobody";
    EXPECT_TRUE(to(1, PACKET_RESTOCK).empty()) << "nor does the enemy's";
    at_territory(0, 0);
    at_territory(1, 6);
    run(0.2);
    EXPECT_EQ(to(0, PACKET_RESTOCK), (std::vector<Bytes>{{PACKET_RESTOCK, 0}}));
    EXPECT_EQ(to(1, PACKET_RESTOCK), (std::vector<Bytes>{{PACKET_RESTOCK, 1}}));
}

}  // namespace
