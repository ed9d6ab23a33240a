// server_ctf_test.cpp — capture the flag through the game: pickups on touch, the drop where the
// carrier dies or leaves, returns, captures only while the own intel is home, the win at the
// capture limit and the new round, restocks at the own base; seen by a spectator's client.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "net/packet.h"
#include "net/packet_read.h"
#include "server/game_fixture.h"
#include "server_ctf.h"
#include "world/vxl.h"

namespace {

// The flat map's top cells are at z 40; a player's eye stands 2.5 above its top cell.
constexpr float kGround = 40.0f;

struct Spot {
    float x, y;
};
// Where the map's state data puts them (checked below), and an empty field.
constexpr Spot kIntel0 = {80.5f, 256.5f}, kIntel1 = {432.5f, 256.5f};
constexpr Spot kBase0 = {64.5f, 256.5f}, kBase1 = {448.5f, 256.5f};
constexpr Spot kField = {256.5f, 100.5f};

Bytes move_object(uint8_t id, Spot s) {
    Bytes b = {PACKET_MOVE_OBJECT, id, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    packet_put_f32(&b[3], s.x);
    packet_put_f32(&b[7], s.y);
    packet_put_f32(&b[11], kGround);
    return b;
}

Bytes intel_drop(uint8_t id, Spot s) {
    Bytes b = {PACKET_INTEL_DROP, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    packet_put_f32(&b[2], s.x);
    packet_put_f32(&b[6], s.y);
    packet_put_f32(&b[10], kGround);
    return b;
}

class ServerCtf : public GameFixture {
protected:
    double now = 1.0;

    // The slot stands on the spot (its eye over the ground) for one tick.
    void walk(int slot, Spot s) {
        // Placed by the game (a client's report no longer moves its body anywhere).
        const float at[3] = {s.x, s.y, kGround - 2.5f};
        ASSERT_TRUE(server_game_move(slot, at));
        server_game_tick(now);
        now += 0.1;
    }

    // The objective packets a client was sent (move object, captures, pickups, drops).
    std::vector<Bytes> objectives(int slot) {
        static const std::set<uint8_t> kIds = {PACKET_MOVE_OBJECT, PACKET_INTEL_CAPTURE, PACKET_INTEL_PICKUP,
                                               PACKET_INTEL_DROP};
        std::vector<Bytes> out;
        for (const Sent& s : sent)
            if (s.slot == slot && kIds.count(s.packet[0]))
                out.push_back(s.packet);
        return out;
    }

    PacketStateData state_of(int slot) {
        std::vector<Bytes> states = to(slot, PACKET_STATE_DATA);
        PacketStateData s{};
        EXPECT_FALSE(states.empty());
        if (!states.empty()) {
            EXPECT_TRUE(packet_read_state_data(states.back().data() + 1, states.back().size() - 1, &s));
        }
        return s;
    }
};

enum Act { WALK, WEAPON_CHANGE, LEAVE };

struct CtfStep {
    const char* what;
    int slot;
    Spot where;
    Act act;
    std::vector<Bytes> want;  // what the spectator's client is sent
};

TEST_F(ServerCtf, IntelIsTakenDroppedReturnedAndCapturedUntilTheLimitWins) {
    start_with({nullptr, PACKET_MODE_CTF, 5, "test", 4, 0, 2, 0, false, false, 0});
    play(0, 0, "A");
    play(1, 1, "B");
    play(2, 0, "C");
    play(3, PACKET_TEAM_SPECTATOR, "W");
    PacketStateData s = state_of(3);
    ASSERT_EQ(s.ctf.capture_limit, 2);
    const float* placed[4] = {s.ctf.intel_pos[0], s.ctf.intel_pos[1], s.ctf.base[0], s.ctf.base[1]};
    const Spot spots[4] = {kIntel0, kIntel1, kBase0, kBase1};
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(placed[i][0] == spots[i].x && placed[i][1] == spots[i].y && placed[i][2] == kGround) << i;
    // A roof over the field at z 30, held by a pillar beside it: what falls there lies on the
    // ground under the roof.
    for (int32_t z = 39; z >= 30; z--) {
        const int32_t pillar[3] = {257, 100, z};
        ASSERT_TRUE(server_game_block(0, pillar, now));
    }
    const int32_t roof[3] = {256, 100, 30};
    ASSERT_TRUE(server_game_block(0, roof, now));
    ASSERT_TRUE(vxl_is_solid(&test_map().world, 256, 100, 30));
    // Everyone away from the objectives first.
    for (int slot = 0; slot < 3; slot++)
        walk(slot, {kField.x + 40.0f * float(slot), 400.5f});

    const CtfStep steps[] = {
        {"B on its own intel at home: nothing", 1, kIntel1, WALK, {}},
        {"A touches the enemy intel and carries it", 0, kIntel1, WALK, {{PACKET_INTEL_PICKUP, 0}}},
        {"B touches a carried intel's home: nothing", 1, kIntel1, WALK, {}},
        {"B takes team 0's intel", 1, kIntel0, WALK, {{PACKET_INTEL_PICKUP, 1}}},
        {"A on its base while its own intel is away: no capture", 0, kBase0, WALK, {}},
        {"B walks into the field", 1, kField, WALK, {}},
        {"B dies (a weapon change): the intel falls under it", 1, kField, WEAPON_CHANGE, {intel_drop(1, kField)}},
        {"C brings its dropped intel home", 2, kField, WALK, {move_object(0, kIntel0)}},
        {"A, still on its base, captures once its intel is home",
         0,
         kBase0,
         WALK,
         {{PACKET_INTEL_CAPTURE, 0, 0}, move_object(1, kIntel1)}},
        {"A takes the enemy intel again", 0, kIntel1, WALK, {{PACKET_INTEL_PICKUP, 0}}},
        {"A's second capture wins; the new round has both intels home",
         0,
         kBase0,
         WALK,
         {{PACKET_INTEL_CAPTURE, 0, 1}, move_object(1, kIntel1), move_object(0, kIntel0), move_object(1, kIntel1)}},
        {"C takes the enemy intel in the new round", 2, kIntel1, WALK, {{PACKET_INTEL_PICKUP, 2}}},
        {"C leaves: the intel lies where it was", 2, kIntel1, LEAVE, {intel_drop(2, kIntel1)}},
        {"A takes it from there", 0, kIntel1, WALK, {{PACKET_INTEL_PICKUP, 0}}},
    };
    for (const CtfStep& step : steps) {
        sent.clear();
        if (step.act == WALK) {
            walk(step.slot, step.where);
        } else if (step.act == WEAPON_CHANGE) {
            ASSERT_EQ(receive(step.slot, {PACKET_CHANGE_WEAPON, uint8_t(step.slot), 1}, now), SERVER_PACKET_OK);
            server_game_tick(now);
        } else {
            server_game_leave(step.slot);
        }
        EXPECT_EQ(objectives(3), step.want) << step.what;
        if (step.act == LEAVE) {
            EXPECT_TRUE(objectives(step.slot).empty()) << step.what << ": nothing to the client gone";
        }
        if (std::strstr(step.what, "wins")) {
            EXPECT_EQ(to(3, PACKET_CREATE_PLAYER).size(), 3u) << "every player in play is back at a spawn";
            PacketCtfState live;
            server_ctf_state(&live);
            EXPECT_EQ(live.team_score[0] + live.team_score[1], 0) << "the new round starts at 0 to 0";
        }
    }
    EXPECT_EQ(server_ctf_carrier(1), 0);

    // The capturer's 20 points show in the operator's list; a newcomer learns them.
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    server_game_list(out);
    std::fclose(out);
    EXPECT_NE(std::strstr(text, "score   20"), nullptr) << text;
    std::free(text);
}

struct RestockStep {
    const char* what;
    int slot;
    Spot where;
    double at;
    bool restocked;
};

TEST_F(ServerCtf, TheOwnBaseRestocksOnceAVisitAndAtMostEveryFiveSeconds) {
    play(0, 0, "A");
    play(1, 1, "B");
    const RestockStep steps[] = {
        {"A reaches its base", 0, kBase0, 1.0, true},
        {"A stays on it", 0, kBase0, 1.5, false},
        {"A steps off", 0, kField, 2.0, false},
        {"A is back within five seconds", 0, kBase0, 3.0, false},
        {"A, staying, is restocked when the five seconds are up", 0, kBase0, 6.1, true},
        {"B on the enemy base", 1, kBase0, 6.2, false},
        {"B on its own base", 1, kBase1, 6.3, true},
    };
    for (const RestockStep& step : steps) {
        sent.clear();
        now = step.at;
        walk(step.slot, step.where);
        std::vector<Bytes> want;
        if (step.restocked)
            want.push_back({PACKET_RESTOCK, uint8_t(step.slot)});
        EXPECT_EQ(to(step.slot, PACKET_RESTOCK), want) << step.what;
        EXPECT_TRUE(to(1 - step.slot, PACKET_RESTOCK).empty()) << step.what << ": only the player is told";
    }
}

}  // namespace
