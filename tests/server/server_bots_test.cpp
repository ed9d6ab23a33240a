// server_bots_test.cpp — a bot's sight, aim and trigger against bodies placed by hand, and its
// walk past walls of every height with its body moved by the shared physics.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/hitscan.h"
#include "game/physics.h"
#include "game/player.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "server/game_fixture.h"
#include "server_bots.h"
#include "server_combat.h"
#include "server_edit.h"
#include "server_game.h"
#include "server_sim.h"
#include "world/coords.h"
#include "world/vxl.h"

namespace {

constexpr uint32_t kGrey = 0x808080;

// Flat ground: every column solid from z = 40 down.
struct Ground {
    VxlMap world{};
    Ground() {
        std::vector<uint8_t> v;
        for (int i = 0; i < 512 * 512; i++)
            v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
        EXPECT_TRUE(vxl_create(&world, 512, 512, 64, v.data(), v.size()));
    }
    ~Ground() { vxl_free(&world); }
    // A wall across the map at x from y0 to y1, `height` cells above the ground.
    void wall(int x, int height, int y0 = 0, int y1 = 511) {
        for (int y = y0; y <= y1; y++)
            for (int h = 1; h <= height; h++)
                vxl_set(&world, x, y, 40 - h, kGrey);
    }
};

// A body standing on the flat ground at wire (x, y), facing along wire x (or the other way).
Player standing(float x, float y, bool east = true) {
    Player p{};
    const float wire[3] = {x, y, 40.0f - 2.25f};
    coords_position_to_game(wire, p.pos);
    for (int i = 0; i < 3; i++)
        p.eye[i] = p.pos[i];
    p.orientation[0] = p.orientation_smooth[0] = east ? 1.0f : -1.0f;
    p.alive = p.connected = 1;
    p.held_tool = TOOL_GUN;
    return p;
}

ServerBotSelf self_of(const Player& body, uint8_t weapon = 0) {
    return {0, 0, weapon, TOOL_GUN, &body, 10, 50, 50};
}

float yaw_of(const float o[3]) { return std::atan2(o[1], o[0]); }

float angle_between(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 6.2831853f);
    return d > 3.14159265f ? 6.2831853f - d : d;
}

TEST(ServerBots, SeeOnlyEnemiesInSightAndWithinReach) {
    Ground g;
    g.wall(130, 6, 130, 170);  // hides (140.5, 160.5) from (100.5, 100.5)
    Player me = standing(100.5f, 100.5f);
    struct Case {
        const char* what;
        float x, y;
        uint8_t team;
        bool seen;
    } cases[] = {
        {"an enemy in the open", 140.5f, 100.5f, 1, true},
        {"a team mate", 140.5f, 100.5f, 0, false},
        {"an enemy behind the wall", 140.5f, 160.5f, 1, false},
        {"an enemy beyond sight", 100.5f + SERVER_BOT_SIGHT + 5, 100.5f, 1, false},
        {"a spectator", 120.5f, 100.5f, 2, false},
    };
    for (const Case& c : cases) {
        Player other = standing(c.x, c.y, false);
        ServerBotSeen seen[] = {{0, 0, &me}, {1, c.team, &other}};
        ServerBot bot;
        server_bot_init(&bot, 7, 0.0);
        server_bot_spawned(&bot, me, 0.0);
        ServerBotOrders o;
        server_bot_think(&bot, &g.world, self_of(me), seen, nullptr, 0.0, 1.0f / 30, &o);
        EXPECT_EQ(o.target, c.seen ? 1 : -1) << c.what;
    }
}

// Facing away from an enemy, the bot turns at its rate, holds fire until it has reacted and its
// view is on the target, then fires; its rounds with the weapon's spread hit the target.
TEST(ServerBots, TurnAtAHumanRateReactThenHit) {
    Ground g;
    for (uint8_t weapon = 0; weapon < 3; weapon++) {
        Player me = standing(100.5f, 100.5f, false);  // facing west, the enemy is east
        Player enemy = standing(112.5f, 103.5f, false);
        ServerBotSeen seen[] = {{0, 0, &me}, {1, 1, &enemy}};
        ServerBot bot;
        server_bot_init(&bot, 3 + weapon, 0.0);
        server_bot_spawned(&bot, me, 0.0);
        float dt = 1.0f / 30, last_yaw = yaw_of(me.orientation);
        double first_fire = -1;
        ServerBotOrders o;
        for (int i = 0; i < 60; i++) {
            double now = i * dt;
            server_bot_think(&bot, &g.world, self_of(me, weapon), seen, nullptr, now, dt, &o);
            float yaw = yaw_of(o.orientation);
            EXPECT_LE(angle_between(yaw, last_yaw), SERVER_BOT_TURN_RATE * dt * 1.5f + 1e-4f) << "step " << i;
            last_yaw = yaw;
            coords_direction_to_game(o.orientation, me.orientation);
            for (int k = 0; k < 3; k++)
                me.orientation_smooth[k] = me.orientation[k];
            if (o.buttons & 1 && first_fire < 0)
                first_fire = now;
        }
        ASSERT_GE(first_fire, SERVER_BOT_REACTION) << "weapon " << int(weapon) << " fired before it reacted";
        EXPECT_LT(first_fire, 1.5) << "weapon " << int(weapon) << " took too long to fire";

        // Its rounds from where it looks now.
        float eye[3], pellets[8][3];
        server_bot_eye(me, eye);
        int hits = 0, total = 0;
        for (int r = 0; r < 20; r++) {
            int n = server_bot_round(&bot, weapon, me.orientation, pellets);
            EXPECT_EQ(n, weapon == 2 ? 8 : 1);
            for (int k = 0; k < n; k++, total++) {
                uint8_t part = 255;
                if (server_bot_pellet(&g.world, eye, pellets[k], 0, seen, 1.0f, &part) == 1) {
                    hits++;
                    EXPECT_LE(part, 3);
                }
            }
        }
        EXPECT_GE(hits * 2, total) << "weapon " << int(weapon) << ": most rounds at 12 blocks hit";
    }
}

// A level ray at a bot's aim points meets the part it aims at, from either side.
TEST(ServerBots, AimPointsLieOnTheirParts) {
    Ground g;
    for (bool east : {true, false}) {
        Player target = standing(120.5f, 100.5f, east);
        ServerBotSeen seen[] = {{1, 1, &target}};
        for (bool head : {true, false}) {
            float at[3];
            server_bot_aim_point(target, head, at);
            const float from[3] = {at[0] - 10.0f, at[1], at[2]}, dir[3] = {1, 0, 0};
            uint8_t part = 255;
            ASSERT_EQ(server_bot_pellet(&g.world, from, dir, 0, seen, 1.0f, &part), 1);
            EXPECT_EQ(part, head ? BODY_HEAD : BODY_TORSO) << (east ? "facing east" : "facing west");
        }
    }
}

TEST(ServerBots, PelletsStopAtWallsAndNeverHitTheShooter) {
    Ground g;
    Player me = standing(100.5f, 100.5f);
    Player enemy = standing(110.5f, 100.5f, false);
    ServerBotSeen seen[] = {{0, 0, &me}, {1, 1, &enemy}};
    float eye[3], at[3] = {enemy.eye[0], enemy.eye[1] + 0.3f, enemy.eye[2]}, dir[3];
    server_bot_eye(me, eye);
    float len = 0;
    for (int i = 0; i < 3; i++) {
        dir[i] = at[i] - eye[i];
        len += dir[i] * dir[i];
    }
    for (float& v : dir)
        v /= std::sqrt(len);
    uint8_t part = 255;
    EXPECT_EQ(server_bot_pellet(&g.world, eye, dir, 0, seen, 1.0f, &part), 1);
    ServerBotSeen only_me[] = {{0, 0, &me}};
    EXPECT_EQ(server_bot_pellet(&g.world, eye, dir, 0, only_me, 1.0f, &part), -1) << "its own body round its eye";
    g.wall(105, 4);
    EXPECT_EQ(server_bot_pellet(&g.world, eye, dir, 0, seen, 1.0f, &part), -1) << "through a wall";
}

// The bot's body walks with the shared physics towards a goal beyond a wall across the map.
struct Walk {
    int arrived_step = -1;
    int builds = 0, digs = 0;
};

Walk walk_to_goal(Ground& g, float goal_x, int seconds) {
    server_sim_reset();
    const float start[3] = {100.5f, 100.5f, 40.0f - 2.25f};
    server_sim_spawn(0, start, 0, true);
    ServerBot bot;
    server_bot_init(&bot, 11, 0.0);
    server_bot_spawned(&bot, server_sim_body(0), 0.0);
    ServerMap map{};
    map.world = g.world;  // the same cells: the edits land in the fixture's map, which frees them
    const float goal[3] = {goal_x, 100.5f, 38.0f};
    uint8_t tool = TOOL_GUN;
    int blocks = 50;
    Walk w;
    ServerLanding landings[4];
    for (int i = 0; i < seconds * 30; i++) {
        double now = i / 30.0;
        const Player& body = server_sim_body(0);
        ServerBotSelf self = {0, 0, 0, tool, &body, 10, 50, blocks};
        ServerBotOrders o;
        server_bot_think(&bot, &g.world, self, {}, goal, now, 1.0f / 30, &o);
        tool = o.tool;
        server_sim_tool(0, tool);
        server_sim_keys(0, o.keys, &g.world);
        server_sim_orientation(0, o.orientation);
        if (o.edit != BOT_EDIT_NONE) {
            float eye[3];
            server_sim_position(0, eye);
            ServerBuilder b = {{eye[0], eye[1], eye[2]}, tool, kGrey, blocks};
            PacketBlockAction in = {0, uint8_t(o.edit == BOT_EDIT_BUILD ? 0 : 2),
                                    {o.edit_cell[0], o.edit_cell[1], o.edit_cell[2]}};
            if (server_edit_action(&map, &b, &in)) {
                blocks = b.blocks;
                (o.edit == BOT_EDIT_BUILD ? w.builds : w.digs)++;
            }
        }
        server_sim_step(&g.world, now, landings, 4);
        float pos[3];
        server_sim_position(0, pos);
        if (std::hypot(pos[0] - goal[0], pos[1] - goal[1]) < 2.0f) {
            w.arrived_step = i;
            break;
        }
    }
    return w;
}

TEST(ServerBots, WalkPastWallsOfEveryHeight) {
    struct Case {
        int height;
        bool builds, digs;
    } cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, true, false}, {5, false, true}};
    for (const Case& c : cases) {
        Ground g;
        if (c.height)
            g.wall(110, c.height);
        Walk w = walk_to_goal(g, 125.5f, 30);
        EXPECT_GE(w.arrived_step, 0) << "a wall " << c.height << " high stopped the bot";
        EXPECT_EQ(w.builds > 0, c.builds) << "height " << c.height << ": " << w.builds << " builds";
        EXPECT_EQ(w.digs > 0, c.digs) << "height " << c.height << ": " << w.digs << " digs";
    }
}

}  // namespace

// ---- Bots in the game: their rounds go through the hit rules, their goals are the mode's. ----

namespace {

class ServerBotsInGame : public GameFixture {
protected:
    // Runs the game's ticks at 100 a second from `from` for `seconds`, until `done` holds.
    template <class Done>
    double run(double from, double seconds, Done done) {
        double t = from;
        for (; t < from + seconds && !done(); t += 0.01)
            server_game_tick(t);
        return t;
    }
    static int count(int slot, uint8_t id) {
        int n = 0;
        for (const Sent& s : sent)
            n += s.slot == slot && s.packet[0] == id;
        return n;
    }
};

// A bot facing a player in the open shoots it: the player's client hears the hits with the
// bot's position as their source, then the kill with the bot as the killer.
TEST_F(ServerBotsInGame, ABotShootsAPlayerInSightThroughTheHitRules) {
    start(PACKET_MODE_CTF, 8);
    play(0, 0);
    int bot = server_game_add_bot(1.0);  // slot 1: the SMG
    ASSERT_EQ(bot, 1);
    sent.clear();
    double t = run(1.0, 0.05, [] { return false; });
    const float at[3] = {256.5f, 256.5f, 40.0f - 2.25f}, near[3] = {270.5f, 258.5f, 40.0f - 2.25f};
    ASSERT_TRUE(server_game_move(0, at));
    ASSERT_TRUE(server_game_move(bot, near));
    t = run(t, 20.0, [] { return !server_game_alive(0); });
    ASSERT_FALSE(server_game_alive(0)) << "the bot never killed the player";
    std::vector<Bytes> hits = to(0, PACKET_SET_HP);
    ASSERT_FALSE(hits.empty()) << "the SMG needs more than one hit";
    PacketSetHP hp;
    ASSERT_TRUE(packet_read_set_hp(hits[0].data() + 1, hits[0].size() - 1, &hp));
    EXPECT_EQ(hp.damage_type, 1);
    EXPECT_NEAR(hp.source[0], near[0], 4.0f) << "the source is the bot";
    bool killed_by_bot = false;
    for (const Bytes& k : to(0, PACKET_KILL_ACTION))
        killed_by_bot |= k[1] == 0 && k[2] == bot && k[3] <= SERVER_KILL_HEADSHOT;
    EXPECT_TRUE(killed_by_bot);
    EXPECT_EQ(server_game_kills(bot), 1u);
    // The bot leaves; the player comes back after the delay.
    ASSERT_TRUE(server_game_kick(bot, ""));
    run(t, SERVER_RESPAWN_DELAY + 0.5, [] { return server_game_alive(0); });
    EXPECT_TRUE(server_game_alive(0));
}

// A bot alone in a game of capture the flag walks to the enemy intel, takes it, carries it
// home and captures.
TEST_F(ServerBotsInGame, ABotTakesTheEnemyIntelHomeAndCaptures) {
    start(PACKET_MODE_CTF, 8);
    play(0, PACKET_TEAM_SPECTATOR);
    int bot = server_game_add_bot(1.0);
    ASSERT_EQ(bot, 1);
    run(1.0, 300.0, [] { return count(0, PACKET_INTEL_CAPTURE) > 0; });
    ASSERT_EQ(count(0, PACKET_INTEL_PICKUP), 1);
    ASSERT_EQ(count(0, PACKET_INTEL_CAPTURE), 1);
    for (const Sent& s : sent) {
        if (s.slot == 0 && (s.packet[0] == PACKET_INTEL_PICKUP || s.packet[0] == PACKET_INTEL_CAPTURE)) {
            EXPECT_EQ(s.packet[1], bot);
        }
    }
}

}  // namespace
