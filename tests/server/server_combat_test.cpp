// server_combat_test.cpp — the fight as the server runs it, through a recording outbox on a
// flat map: the damage table, the checks that refuse a hit, kill types, respawns, reloads and
// restocks, fall damage from the shared movement, and the correction of reported positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/hitscan.h"
#include "game/weapon.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "server_combat.h"
#include "server_game.h"
#include "server_inventory.h"
#include "server_map.h"
#include "server_sim.h"
#include "world/coords.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Sent {
    int slot;
    Bytes packet;
};
std::vector<Sent> sent;

void record_send(void*, int slot, const uint8_t* packet, size_t length) {
    sent.push_back({slot, Bytes(packet, packet + length)});
}
void record_kick(void*, int, uint32_t) { ADD_FAILURE() << "nobody is kicked in a fight"; }

// Flat ground: every column solid from z = 40 down (N 0, S 40, E 40, A 0, one colour).
ServerMap& flat_map() {
    static ServerMap map;
    return map;
}

void reset_flat_map() {
    Bytes v;
    for (int i = 0; i < SERVER_MAP_SIZE * SERVER_MAP_SIZE; i++)
        v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
    server_map_free(&flat_map());
    ASSERT_TRUE(server_map_from_vxl(&flat_map(), v.data(), v.size(), "flat"));
}

// A packet of an id, the bytes of head, then each value as a little-endian f32.
Bytes f32s(uint8_t id, std::initializer_list<float> values, std::initializer_list<uint8_t> head = {}) {
    Bytes b = {id};
    for (uint8_t h : head)
        b.push_back(h);
    for (float v : values) {
        uint8_t f[4];
        packet_put_f32(f, v);
        for (uint8_t byte : f)
            b.push_back(byte);
    }
    return b;
}

// Standing on the flat ground (feet on z = 40), the wire position of a body.
constexpr float kGround = 37.75f;

class Fight : public ::testing::Test {
public:
    void SetUp() override { start(false); }

    void start(bool friendly_fire) {
        sent.clear();
        reset_flat_map();
        ServerGameConfig config = {&flat_map(), PACKET_MODE_CTF, 8, "test", 4, 0, 10, 0xD8A880, false, friendly_fire, 0};
        ServerOutbox outbox = {nullptr, record_send, record_kick, nullptr};
        server_game_init(&config, &outbox);
    }

    ServerVerdict receive(int slot, Bytes packet, double at) {
        return server_game_receive(slot, packet.data(), packet.size(), at);
    }

    std::vector<Bytes> to(int slot, uint8_t id) {
        std::vector<Bytes> out;
        for (const Sent& s : sent)
            if (s.slot == slot && s.packet[0] == id)
                out.push_back(s.packet);
        return out;
    }

    std::vector<PacketKillAction> kills() {
        std::vector<PacketKillAction> out;
        for (const Bytes& b : to(0, PACKET_KILL_ACTION)) {
            PacketKillAction k;
            EXPECT_TRUE(packet_read_kill_action(b.data() + 1, b.size() - 1, &k));
            out.push_back(k);
        }
        return out;
    }

    // The victim's health as its client hears it; -1 when it heard nothing.
    int health_heard(int slot) {
        auto hp = to(slot, PACKET_SET_HP);
        return hp.empty() ? -1 : hp.back()[1];
    }

    // A player of a team with a weapon, put on the flat ground at (x, y).
    void play(int slot, uint8_t team, uint8_t weapon, float x, float y) {
        server_game_join(slot, 0.0);
        ASSERT_EQ(receive(slot, {PACKET_MAP_CACHED, 1}, 0.0), SERVER_PACKET_OK);
        Bytes join = {PACKET_EXISTING_PLAYER, uint8_t(slot), team, weapon, 2, 0, 0, 0, 0, 0, 0, 0, 'P', 0};
        ASSERT_EQ(receive(slot, join, 0.0), SERVER_PACKET_OK);
        const float at[3] = {x, y, kGround};
        ASSERT_TRUE(server_game_move(slot, at));
    }

    // The usual duel: slot 0 (team 0) at x = 100, slot 1 (team 1) `gap` blocks east of it.
    void duel(uint8_t weapon, float gap = 5.0f, uint8_t victim_team = 1) {
        play(0, 0, weapon, 100.5f, 100.5f);
        play(1, victim_team, 0, 100.5f + gap, 100.5f);
        sent.clear();
    }

    // Slot 0 turned (wire frame) toward the claimed part of slot 1, found with the shared hit
    // boxes of the server's body; the ray from the eye as server_combat_geometry takes it.
    void aim(int part) {
        const Player& shooter = server_sim_body(0);
        float eye[3] = {shooter.eye[0], shooter.eye[1] + 1.1f, shooter.eye[2]};
        // Up and down through the body's axis, and beside it where the legs are.
        for (int k = 0; k < 3 * 250; k++) {
            float dy = 2.0f - float(k % 250) * 0.02f, side = float(k / 250) * 0.25f;
            const Player& victim = server_sim_body(1);
            float d[3] = {victim.pos[0] - eye[0], victim.pos[1] + dy - eye[1], victim.pos[2] + side - eye[2]};
            float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (float& v : d)
                v /= len;
            BodyHits hits;
            if (body_hit_test(victim, eye, d, 1.0f, &hits) && body_hits_nearest(&hits) == part) {
                float wire[3];
                coords_direction_to_map(d, wire);
                ASSERT_EQ(receive(0, f32s(PACKET_ORIENTATION_DATA, {wire[0], wire[1], wire[2]}), now),
                          SERVER_PACKET_OK);
                return;
            }
        }
        FAIL() << "no aim at part " << part;
    }

    void tool(uint8_t t) { ASSERT_EQ(receive(0, {PACKET_SET_TOOL, 0, t}, now), SERVER_PACKET_OK); }
    void trigger(bool down) { receive(0, {PACKET_WEAPON_INPUT, 0, uint8_t(down ? 1 : 0)}, now); }
    ServerVerdict hit(uint8_t type, uint8_t target = 1) { return receive(0, {PACKET_HIT, target, type}, now); }
    void run_to(double t) {
        for (; now < t; now += 0.005)
            server_game_tick(now);
    }

    double now = 1.0;
};

}  // namespace

// Balance: the rifle kills with one head shot and three body shots, the SMG deals more in a
// second than the rifle, the shotgun's eight pellets kill at point blank, the spade in two.
TEST(DamageTable, BalanceOfTheWeaponsAndParts) {
    struct Case {
        uint8_t weapon, part;
        int damage;
    };
    const Case kTable[] = {
        {0, BODY_TORSO, 49}, {0, BODY_HEAD, 100}, {0, BODY_ARMS, 33}, {0, BODY_LEGS, 33},
        {1, BODY_TORSO, 29}, {1, BODY_HEAD, 75},  {1, BODY_ARMS, 18}, {1, BODY_LEGS, 18},
        {2, BODY_TORSO, 27}, {2, BODY_HEAD, 37},  {2, BODY_ARMS, 16}, {2, BODY_LEGS, 16},
        {0, SERVER_HIT_SPADE, 50}, {1, SERVER_HIT_SPADE, 50}, {2, SERVER_HIT_SPADE, 50},
        {3, BODY_TORSO, 0}, {0, 5, 0},
    };
    for (const Case& c : kTable)
        EXPECT_EQ(server_combat_damage(c.weapon, c.part), c.damage) << int(c.weapon) << "/" << int(c.part);
    auto per_second = [](int weapon) {
        return server_combat_damage(uint8_t(weapon), BODY_TORSO) * weapon_stats(weapon)->pellets /
               weapon_stats(weapon)->delay;
    };
    EXPECT_GE(server_combat_damage(0, BODY_HEAD), 100);
    EXPECT_LT(2 * server_combat_damage(0, BODY_TORSO), 100);
    EXPECT_GE(3 * server_combat_damage(0, BODY_TORSO), 100);
    EXPECT_GT(per_second(1), 2 * per_second(0));
    EXPECT_GE(8 * server_combat_damage(2, BODY_TORSO), 200);
    EXPECT_LT(server_combat_damage(2, BODY_HEAD), server_combat_damage(0, BODY_TORSO));
    EXPECT_EQ(2 * server_combat_damage(0, SERVER_HIT_SPADE), 100);
}

// One body hit of each weapon lowers the victim's health by the table's damage; the victim
// hears it as a hit (type 1) from the shooter's wire (x, y).
TEST_F(Fight, HitsDealTheTablesDamageAndTheVictimHearsTheSource) {
    for (uint8_t weapon : {0, 1, 2}) {
        for (int part : {BODY_TORSO, BODY_LEGS}) {
            start(false);
            now = 1.0;
            duel(weapon);
            aim(part);
            trigger(true);
            ASSERT_EQ(hit(uint8_t(part)), SERVER_PACKET_OK) << int(weapon) << "/" << part;
            auto hp = to(1, PACKET_SET_HP);
            ASSERT_EQ(hp.size(), 1u);
            PacketSetHP rec;
            ASSERT_TRUE(packet_read_set_hp(hp[0].data() + 1, hp[0].size() - 1, &rec));
            EXPECT_EQ(rec.health, 100 - server_combat_damage(weapon, uint8_t(part))) << int(weapon) << "/" << part;
            EXPECT_EQ(rec.damage_type, 1);
            EXPECT_FLOAT_EQ(rec.source[0], 100.5f);
            EXPECT_FLOAT_EQ(rec.source[1], 100.5f);
            EXPECT_TRUE(to(0, PACKET_SET_HP).empty()) << "the shooter hears nothing";
        }
    }
}

// Each row sets up a duel that one rule refuses: the victim hears of no damage.
TEST_F(Fight, HitsTheRulesRefuse) {
    struct Case {
        const char* what;
        void (*setup)(Fight*);
        uint8_t type;
    };
    const Case kCases[] = {
        {"a second round sooner than the rifle's delay",
         [](Fight* f) {
             f->trigger(true);
             ASSERT_EQ(f->hit(BODY_TORSO), SERVER_PACKET_OK);
             sent.clear();
             f->now += 0.2;
         },
         BODY_TORSO},
        {"an empty magazine",
         [](Fight* f) {
             f->trigger(true);
             f->run_to(f->now + 10 * 0.52 + 1.5);  // the ten rounds, all missed
             EXPECT_EQ(server_inventory_ammo(0), 0);
         },
         BODY_TORSO},
        {"the spade in hand for a gun hit",
         [](Fight* f) {
             f->tool(TOOL_SPADE);
             f->trigger(true);
         },
         BODY_TORSO},
        {"the gun in hand for a spade hit", [](Fight* f) { f->trigger(true); }, SERVER_HIT_SPADE},
        {"the view turned away",
         [](Fight* f) {
             f->trigger(true);
             f->receive(0, f32s(PACKET_ORIENTATION_DATA, {-1, 0, 0}), f->now);
         },
         BODY_TORSO},
        {"a part the view does not cross: legs claimed, head aimed",
         [](Fight* f) {
             f->aim(BODY_HEAD);
             f->trigger(true);
         },
         BODY_LEGS},
        {"a wall between them",
         [](Fight* f) {
             for (int z = 34; z < 40; z++) {
                 const int32_t cell[3] = {103, 100, z};
                 ASSERT_TRUE(server_game_block(0, cell, f->now));
             }
             sent.clear();
             f->trigger(true);
         },
         BODY_TORSO},
        {"a dead victim",
         [](Fight* f) {
             ASSERT_TRUE(server_game_kill(1, 1, SERVER_KILL_FALL, f->now));
             sent.clear();
             f->trigger(true);
         },
         BODY_TORSO},
        {"the victim out of range",
         [](Fight* f) {
             const float far[3] = {240.5f, 100.5f, kGround};
             ASSERT_TRUE(server_game_move(1, far));
             f->trigger(true);
         },
         BODY_TORSO},
        {"no such player", [](Fight* f) { f->trigger(true); }, BODY_TORSO},
    };
    for (const Case& c : kCases) {
        start(false);
        now = 1.0;
        duel(0);
        aim(BODY_TORSO);
        c.setup(this);
        uint8_t target = std::strcmp(c.what, "no such player") == 0 ? 5 : 1;
        EXPECT_EQ(hit(c.type, target), SERVER_PACKET_DROPPED) << c.what;
        EXPECT_EQ(health_heard(1), -1) << c.what;
        EXPECT_TRUE(to(0, PACKET_KILL_ACTION).empty()) << c.what;
    }
}

// Team mates are not hurt unless friendly fire is on.
TEST_F(Fight, FriendlyFireOnlyWithTheOption) {
    for (bool friendly : {false, true}) {
        start(friendly);
        now = 1.0;
        duel(0, 5.0f, 0);
        aim(BODY_TORSO);
        trigger(true);
        EXPECT_EQ(hit(BODY_TORSO), friendly ? SERVER_PACKET_OK : SERVER_PACKET_DROPPED);
        EXPECT_EQ(health_heard(1), friendly ? 51 : -1);
    }
}

// The kill type of each way to die, the killer's score, and nobody's for a fall.
TEST_F(Fight, KillTypes) {
    struct Case {
        const char* what;
        void (*kill)(Fight*);
        uint8_t killer, type;
    };
    const Case kCases[] = {
        {"a head shot",
         [](Fight* f) {
             f->aim(BODY_HEAD);
             f->trigger(true);
             ASSERT_EQ(f->hit(BODY_HEAD), SERVER_PACKET_OK);
         },
         0, SERVER_KILL_HEADSHOT},
        {"three body shots",
         [](Fight* f) {
             f->aim(BODY_TORSO);
             f->trigger(true);
             for (int i = 0; i < 3; i++) {
                 ASSERT_EQ(f->hit(BODY_TORSO), SERVER_PACKET_OK) << i;
                 f->run_to(f->now + 0.52);
             }
         },
         0, SERVER_KILL_WEAPON},
        {"two spade strikes",
         [](Fight* f) {
             const float near[3] = {102.5f, 100.5f, kGround};
             ASSERT_TRUE(server_game_move(1, near));
             f->tool(TOOL_SPADE);
             f->aim(BODY_TORSO);
             ASSERT_EQ(f->hit(SERVER_HIT_SPADE), SERVER_PACKET_OK);
             EXPECT_EQ(f->hit(SERVER_HIT_SPADE), SERVER_PACKET_DROPPED) << "faster than a strike";
             f->now += 0.25;
             ASSERT_EQ(f->hit(SERVER_HIT_SPADE), SERVER_PACKET_OK);
         },
         0, SERVER_KILL_MELEE},
        {"a grenade at its feet",
         [](Fight* f) {
             Bytes g = f32s(PACKET_GRENADE, {0.2f, 105.5f, 100.5f, 39.5f, 0, 0, 0}, {0});
             ASSERT_EQ(f->receive(0, g, f->now), SERVER_PACKET_OK);
             f->run_to(f->now + 0.5);
         },
         0, SERVER_KILL_GRENADE},
        {"a fall of 30 blocks",
         [](Fight* f) {
             const float high[3] = {105.5f, 100.5f, 8.0f};
             ASSERT_TRUE(server_game_move(1, high));
             f->run_to(f->now + 3.0);
         },
         1, SERVER_KILL_FALL},
    };
    for (const Case& c : kCases) {
        start(false);
        now = 1.0;
        duel(0);
        c.kill(this);
        auto k = kills();
        ASSERT_EQ(k.size(), 1u) << c.what;
        EXPECT_EQ(k[0].victim_id, 1) << c.what;
        EXPECT_EQ(k[0].killer_id, c.killer) << c.what;
        EXPECT_EQ(k[0].kill_type, c.type) << c.what;
        EXPECT_EQ(k[0].respawn_time, SERVER_RESPAWN_DELAY) << c.what;
        EXPECT_EQ(server_game_kills(0), c.killer == 0 ? 1u : 0u) << c.what;
        EXPECT_FALSE(server_game_alive(1)) << c.what;
    }
}

// Falls by height: short ones do nothing, longer ones hurt (heard without the hit indicator,
// type 0), the longest kill.
TEST_F(Fight, FallDamageComesFromTheSharedMovement) {
    struct Case {
        float blocks;  // from the feet to the ground
        int health_min, health_max;  // -1, -1: nothing heard
    };
    const Case kCases[] = {{2, -1, -1}, {8, -1, -1}, {12, 55, 80}, {16, 15, 45}};
    for (const Case& c : kCases) {
        start(false);
        now = 1.0;
        duel(0);
        const float up[3] = {105.5f, 100.5f, kGround - c.blocks};
        ASSERT_TRUE(server_game_move(1, up));
        run_to(now + 3.0);
        auto hp = to(1, PACKET_SET_HP);
        if (c.health_min < 0) {
            EXPECT_TRUE(hp.empty()) << c.blocks;
            continue;
        }
        ASSERT_EQ(hp.size(), 1u) << c.blocks;
        EXPECT_GE(int(hp[0][1]), c.health_min) << c.blocks;
        EXPECT_LE(int(hp[0][1]), c.health_max) << c.blocks;
        EXPECT_EQ(hp[0][2], 0) << c.blocks << ": a fall is no hit";
        EXPECT_TRUE(kills().empty()) << c.blocks;
    }
}

// The dead come back after the delay, at their team's spawn, with full health and load.
TEST_F(Fight, RespawnAfterTheDelayAtTheTeamsSpawn) {
    duel(0);
    ASSERT_TRUE(server_game_kill(1, 0, SERVER_KILL_WEAPON, now));
    double died = now;
    run_to(died + SERVER_RESPAWN_DELAY - 0.05);
    EXPECT_TRUE(to(0, PACKET_CREATE_PLAYER).empty());
    run_to(died + SERVER_RESPAWN_DELAY + 0.05);
    auto created = to(0, PACKET_CREATE_PLAYER);
    ASSERT_EQ(created.size(), 1u);
    PacketCreatePlayer rec;
    ASSERT_TRUE(packet_read_create_player(created[0].data() + 1, created[0].size() - 1, &rec));
    EXPECT_EQ(rec.player_id, 1);
    EXPECT_EQ(rec.team, 1);
    EXPECT_GE(rec.pos[0], 320.0f) << "team 1 spawns in the east";
    EXPECT_LT(rec.pos[0], 464.0f);
    EXPECT_TRUE(server_game_alive(1));
    EXPECT_EQ(server_inventory_ammo(1), 10);
}

// A reload is answered with the server's counts when its time is up; a restock refills the
// reserve, blocks and grenades and tells the client.
TEST_F(Fight, ReloadsAndRestocks) {
    duel(0);
    trigger(true);
    run_to(now + 3 * 0.52 - 0.1);  // three rounds
    trigger(false);
    ASSERT_EQ(server_inventory_ammo(0), 7);
    ASSERT_EQ(receive(0, {PACKET_WEAPON_RELOAD, 0, 7, 50}, now), SERVER_PACKET_OK);
    double asked = now;
    run_to(asked + 2.4);
    EXPECT_TRUE(to(0, PACKET_WEAPON_RELOAD).empty());
    run_to(asked + 2.6);
    EXPECT_EQ(to(0, PACKET_WEAPON_RELOAD), (std::vector<Bytes>{{PACKET_WEAPON_RELOAD, 0, 10, 47}}));
    EXPECT_EQ(receive(0, {PACKET_WEAPON_RELOAD, 0, 10, 47}, now), SERVER_PACKET_DROPPED) << "a full magazine";

    for (int i = 0; i < 3; i++)
        ASSERT_EQ(receive(0, f32s(PACKET_GRENADE, {3.0f, 100.5f, 100.5f, 30.0f, 0, 0, 0}, {0}), now), SERVER_PACKET_OK);
    EXPECT_EQ(receive(0, f32s(PACKET_GRENADE, {3.0f, 100.5f, 100.5f, 30.0f, 0, 0, 0}, {0}), now),
              SERVER_PACKET_DROPPED)
        << "no fourth grenade";
    sent.clear();
    ASSERT_TRUE(server_game_restock(0));
    EXPECT_EQ(to(0, PACKET_RESTOCK).size(), 1u);
    EXPECT_EQ(server_inventory_reserve(0), 50);
    EXPECT_EQ(server_inventory_ammo(0), 10);
    EXPECT_EQ(server_inventory_grenades(0), 3);
    EXPECT_FALSE(server_game_restock(6)) << "nobody there";
}

// The server walks the player by its keys; a report near its own position is taken, one far
// from it is answered with the server's position.
TEST_F(Fight, PositionsFollowTheKeysAndFarReportsAreCorrected) {
    duel(0);
    ASSERT_EQ(receive(0, f32s(PACKET_ORIENTATION_DATA, {1, 0, 0}), now), SERVER_PACKET_OK);
    ASSERT_EQ(receive(0, {PACKET_INPUT_DATA, 0, INPUT_FORWARD}, now), SERVER_PACKET_OK);
    run_to(now + 1.0);
    ASSERT_EQ(receive(0, {PACKET_INPUT_DATA, 0, 0}, now), SERVER_PACKET_OK);
    run_to(now + 1.0);
    float pos[3];
    server_sim_position(0, pos);
    EXPECT_GT(pos[0] - 100.5f, 4.5f) << "a second's walk east";
    EXPECT_LT(pos[0] - 100.5f, 9.0f);
    EXPECT_NEAR(pos[1], 100.5f, 1e-3);
    EXPECT_NEAR(pos[2], kGround, 0.3f);

    struct Case {
        float dx;
        ServerVerdict verdict;
        bool corrected;
    };
    const Case kCases[] = {{0.5f, SERVER_PACKET_OK, false},
                           {SERVER_POSITION_TOLERANCE - 0.2f, SERVER_PACKET_OK, false},
                           {SERVER_POSITION_TOLERANCE + 0.5f, SERVER_PACKET_DROPPED, true},
                           {40.0f, SERVER_PACKET_DROPPED, true}};
    for (const Case& c : kCases) {
        server_sim_position(0, pos);
        sent.clear();
        EXPECT_EQ(receive(0, f32s(PACKET_POSITION_DATA, {pos[0] + c.dx, pos[1], pos[2]}), now), c.verdict) << c.dx;
        auto back = to(0, PACKET_POSITION_DATA);
        float after[3];
        server_sim_position(0, after);
        if (c.corrected) {
            ASSERT_EQ(back.size(), 1u) << c.dx;
            EXPECT_EQ(back[0], f32s(PACKET_POSITION_DATA, {pos[0], pos[1], pos[2]})) << c.dx;
            EXPECT_FLOAT_EQ(after[0], pos[0]) << c.dx;
        } else {
            EXPECT_TRUE(back.empty()) << c.dx;
            EXPECT_FLOAT_EQ(after[0], pos[0] + c.dx) << c.dx << ": taken";
        }
    }
}

// A blast by distance from the body's middle (0.9 below its position) and the walls between.
TEST_F(Fight, BlastDamageFallsWithDistanceAndWallsShelter) {
    struct Case {
        const char* what;
        float dx;
        bool wall;  // a column of cells at x + 2 between the blast and the body
        int damage;
    };
    const Case kCases[] = {
        {"at the feet", 0.5f, false, 100}, {"two blocks off", 2.0f, false, 100},
        {"five blocks off", 5.0f, false, 50}, {"seven blocks off", 7.0f, false, 17},
        {"out of reach", 9.0f, false, 0},   {"behind a wall", 5.0f, true, 0},
    };
    const float body[3] = {100.5f, 100.5f, kGround};
    for (const Case& c : kCases) {
        reset_flat_map();
        if (c.wall)
            for (int z = 30; z < 40; z++)
                vxl_set(&flat_map().world, 102, 100, z, 0x808080);
        const float blast[3] = {body[0] + c.dx, body[1], body[2] + 0.9f};
        EXPECT_EQ(server_combat_blast(&flat_map().world, blast, body), c.damage) << c.what;
    }
}

// Reloads take the client's times: the magazine at once after 2.5 s, shells one each 0.5 s.
TEST_F(Fight, ReloadTimesOfMagazinesAndShells) {
    struct Case {
        uint8_t weapon;
        int fired;
        double answered;  // seconds after the request
        Bytes answer;
    };
    const Case kCases[] = {
        {0, 2, 2.5, {PACKET_WEAPON_RELOAD, 0, 10, 48}},
        {1, 4, 2.5, {PACKET_WEAPON_RELOAD, 0, 30, 116}},
        {2, 3, 1.5, {PACKET_WEAPON_RELOAD, 0, 6, 45}},
    };
    for (const Case& c : kCases) {
        start(false);
        now = 1.0;
        duel(c.weapon);
        trigger(true);
        run_to(now + (c.fired - 1) * (weapon_stats(c.weapon)->delay + 0.01) + 0.005);
        trigger(false);
        ASSERT_EQ(server_inventory_ammo(0), weapon_stats(c.weapon)->magazine - c.fired) << int(c.weapon);
        ASSERT_EQ(receive(0, {PACKET_WEAPON_RELOAD, 0, 0, 0}, now), SERVER_PACKET_OK);
        double asked = now;
        run_to(asked + c.answered - 0.05);
        EXPECT_TRUE(to(0, PACKET_WEAPON_RELOAD).empty()) << int(c.weapon);
        run_to(asked + c.answered + 0.05);
        EXPECT_EQ(to(0, PACKET_WEAPON_RELOAD), std::vector<Bytes>{c.answer}) << int(c.weapon);
    }
}
