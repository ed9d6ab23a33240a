// tool_use_test.cpp — what the local player's tools send and change: strikes and the one destroy
// request, building rules and lines, fire rate, spread and recoil, reloads, grenade throws. The
// packets are what the one send function makes of the actions the tools queued.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/block_damage.h"
#include "game/grenade.h"
#include "game/intent.h"
#include "game/particle.h"
#include "game/tool_use.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/local_send.h"
#include "net/packet.h"
#include "test_world.h"

namespace {

struct Sent {
    int id;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> sent;

void capture(int id, const void* payload, size_t length) {
    const auto* p = static_cast<const uint8_t*>(payload);
    sent.push_back({id, std::vector<uint8_t>(p, p + length)});
}

int32_t i32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    return int32_t(v);
}

float f32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = uint32_t(i32_at(b, at));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The packets so far: the queued actions go through the send function first.
const std::vector<Sent>& sent_now() {
    network_send_local(0.0f);
    return sent;
}

void clear_sent() {
    network_send_local(0.0f);
    sent.clear();
}

std::vector<Sent> sent_with(int id) {
    std::vector<Sent> out;
    for (const Sent& s : sent_now())
        if (s.id == id)
            out.push_back(s);
    return out;
}

constexpr float kHalfPi = 1.5707964f;

class ToolUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool particles_ready = false;
        if (!particles_ready)
            particles_init();
        particles_ready = true;
        grenade_init();
        block_damage_init();
        test_world::reset();  // no particles, grenades or damage, an empty inventory
        sent.clear();
        local_send_reset();
        local_send_set_sink(capture);
        spread_reset();
    }
    void TearDown() override {
        local_send_set_sink(nullptr);
        hashtable_free(&block_damage);
        entitylist_free(&grenades);
    }
    // A clean start for each case of a table.
    void fresh() {
        TearDown();
        SetUp();
    }

    // The local player with its eye point (eye + 1.1) at (x, eye_point_y, z), first-person
    // camera there looking along +x, freshly spawned inventory.
    Player& local_at(float x, float eye_point_y, float z, uint8_t tool, uint8_t weapon = WEAPON_RIFLE) {
        Player& p = test_world::spawn(local_player_id, x, eye_point_y - 1.1f, z);
        p.held_tool = tool;
        p.weapon = weapon;
        p.block_time = -100.0f;
        p.spade_use_time = -100.0f;
        p.spade_used = 0;
        p.spade_use_type = 0;
        p.tool_bar_shown = 0;
        p.primary_press_time = -100.0f;
        local_inventory_spawn(weapon);
        local_inventory.last_fire_time = -100.0f;
        camera.mode = CAMERA_FIRST_PERSON;
        camera.position[0] = x;
        camera.position[1] = eye_point_y;
        camera.position[2] = z;
        camera.yaw = kHalfPi;
        camera.pitch = kHalfPi;
        return p;
    }
    static int particle_count() {
        std::lock_guard<std::mutex> lock(particles.lock);
        return particles.count;
    }
};

TEST_F(ToolUseTest, TwoSpadeStrikesRequestTheBlockOnceAndGainABlock) {
    test_world::fill(258, 259, 11, 12, 256, 257);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_SPADE);
    local_inventory.blocks = 10;
    p.input_buttons = BUTTON_PRIMARY;
    // Strikes 0.25 s apart (the spade waits more than 0.2 s between them).
    for (float now : {10.0f, 10.1f, 10.25f, 10.5f, 10.75f})
        tool_use_update_players(now);
    std::vector<Sent> actions = sent_with(PACKET_BLOCK_ACTION);
    ASSERT_EQ(actions.size(), 1u);
    const std::vector<uint8_t>& b = actions[0].bytes;
    ASSERT_EQ(b.size(), 14u);
    EXPECT_EQ(b[0], local_player_id);
    EXPECT_EQ(b[1], 1);  // destroy
    EXPECT_EQ(i32_at(b, 2), 258);
    EXPECT_EQ(i32_at(b, 6), 256);
    EXPECT_EQ(i32_at(b, 10), 63 - 11);
    EXPECT_EQ(local_inventory.blocks, 11);
    // The block is still there (the server decides): 5 s later the request goes out again.
    tool_use_update_players(15.8f);
    EXPECT_EQ(sent_with(PACKET_BLOCK_ACTION).size(), 2u);
    EXPECT_EQ(local_inventory.blocks, 12);
}

TEST_F(ToolUseTest, TheBottomLayersAreNeverRequested) {
    struct Case {
        int height;
        bool damaged;  // a damage entry appears
    };
    for (Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.height);
        fresh();
        test_world::fill(258, 259, 1, 2, 256, 257);
        Player& p = local_at(256.5f, float(c.height) + 0.5f, 256.5f, TOOL_SPADE);
        p.input_buttons = BUTTON_PRIMARY;
        for (float now : {10.0f, 10.3f, 10.6f, 10.9f})
            tool_use_update_players(now);
        EXPECT_TRUE(sent_with(PACKET_BLOCK_ACTION).empty());
        EXPECT_EQ(block_damage_get(258, c.height, 256) != nullptr, c.damaged);
        if (c.damaged) {
            EXPECT_GT(particle_count(), 0);
        }
    }
}

TEST_F(ToolUseTest, SpadeDigSendsTheColumnActionAfterAFullCycle) {
    test_world::fill(258, 259, 11, 12, 256, 257);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_SPADE);
    p.input_buttons = BUTTON_SECONDARY;
    tool_use_update_players(10.0f);  // the first press only starts the cycle
    EXPECT_TRUE(sent_now().empty());
    tool_use_update_players(10.5f);
    EXPECT_TRUE(sent_now().empty());
    tool_use_update_players(11.1f);
    std::vector<Sent> actions = sent_with(PACKET_BLOCK_ACTION);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].bytes[1], 2);
    // A remote digger sends nothing.
    clear_sent();
    Player& other = test_world::spawn(7, 256.5f, 10.4f, 256.5f);
    other.held_tool = TOOL_SPADE;
    other.input_buttons = BUTTON_SECONDARY;
    other.spade_used = 1;
    other.block_time = -100.0f;
    p.input_buttons = 0;
    tool_use_update_players(20.0f);
    EXPECT_TRUE(sent_now().empty());
    EXPECT_EQ(other.spade_use_type, 2);
}

TEST_F(ToolUseTest, RifleShotsBreakABlockWithOneRequestAndOrientationBeforeEachShot) {
    test_world::fill(259, 260, 11, 12, 256, 257);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_GUN);
    p.input_buttons = BUTTON_PRIMARY;
    // Fire every 0.5 s; the frames between must not fire.
    for (float now : {10.0f, 10.2f, 10.5f, 10.7f, 11.0f})
        update_tools_at(now);
    EXPECT_EQ(local_inventory.ammo, 7);
    EXPECT_EQ(sent_with(PACKET_ORIENTATION_DATA).size(), 3u);
    // The button change went out once, before the first orientation.
    ASSERT_FALSE(sent_now().empty());
    EXPECT_EQ(sent_now()[0].id, PACKET_WEAPON_INPUT);
    EXPECT_EQ(sent_with(PACKET_WEAPON_INPUT).size(), 1u);
    std::vector<Sent> actions = sent_with(PACKET_BLOCK_ACTION);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].bytes[1], 1);
    EXPECT_EQ(i32_at(actions[0].bytes, 2), 259);
    EXPECT_EQ(block_damage_get(259, 11, 256)->damage, 100);
}

TEST_F(ToolUseTest, ShotgunPelletsEachSendOrientationAndDamageTheBlock) {
    test_world::fill(259, 260, 11, 12, 256, 257);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_GUN, WEAPON_SHOTGUN);
    p.input_buttons = BUTTON_PRIMARY;
    update_tools_at(10.0f);
    EXPECT_EQ(local_inventory.ammo, 5);
    EXPECT_EQ(sent_with(PACKET_ORIENTATION_DATA).size(), 8u);
    // Eight pellets of 20: the fifth reaches 100 and asks once.
    EXPECT_EQ(sent_with(PACKET_BLOCK_ACTION).size(), 1u);
    EXPECT_EQ(block_damage_get(259, 11, 256)->damage, 100);
    // A shotgun tracer for every pellet, the one that asked for the block too: each starts a
    // quarter of its velocity (the pellet's direction at 8; the spread moves a component by at
    // most twice 0.024) ahead of the eye point, half a block before the block.
    {
        std::lock_guard<std::mutex> lock(tracers.lock);
        ASSERT_EQ(tracers.count, 8);
        const float eye[3] = {256.5f, 11.5f, 256.5f};
        for (int i = 0; i < tracers.count; i++) {
            SCOPED_TRACE(i);
            const Tracer& t = static_cast<const Tracer*>(tracers.data)[i];
            EXPECT_EQ(t.weapon, WEAPON_SHOTGUN);
            const float forward[3] = {8.0f, 0.0f, 0.0f};
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(t.velocity[k], forward[k], 8.0f * 2.0f * 0.024f) << k;
                EXPECT_FLOAT_EQ(t.start[k], eye[k] + 0.25f * t.velocity[k]) << k;
            }
            EXPECT_EQ(t.hit.type, HIT_BLOCK);
            EXPECT_NEAR(t.hit.distance, 0.5f, 0.1f);
        }
        const Tracer* all = static_cast<const Tracer*>(tracers.data);
        EXPECT_NE(all[0].velocity[1], all[1].velocity[1]) << "each along its own pellet";
    }
    // One second between shots.
    update_tools_at(10.9f);
    EXPECT_EQ(local_inventory.ammo, 5);
    update_tools_at(11.0f);
    EXPECT_EQ(local_inventory.ammo, 4);
}

TEST_F(ToolUseTest, TheGunWaitsAfterASwitchAndWithAnEmptyMagazine) {
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_GUN);
    p.input_buttons = BUTTON_PRIMARY;
    p.tool_switch_time = 10.0f;
    update_tools_at(10.4f);
    EXPECT_EQ(local_inventory.ammo, 10);
    update_tools_at(10.5f);
    EXPECT_EQ(local_inventory.ammo, 9);
    local_inventory.ammo = 0;
    update_tools_at(20.0f);
    EXPECT_EQ(sent_with(PACKET_ORIENTATION_DATA).size(), 1u);  // only the shot at 10.5
    intent.held.selecting = true;
    local_inventory.ammo = 5;
    update_tools_at(30.0f);
    EXPECT_EQ(local_inventory.ammo, 5);
}

TEST_F(ToolUseTest, ShootingAPlayerSendsTheBodyPart) {
    struct Case {
        float height;  // of the ray above the target's eye
        int part;
    };
    for (Case c : {Case{1.15f, BODY_HEAD}, Case{0.35f, BODY_TORSO}, Case{-0.65f, BODY_LEGS}}) {
        SCOPED_TRACE(c.part);
        fresh();
        Player& target = test_world::spawn(9, 262.5f, 20.0f, 256.7f);
        target.held_tool = TOOL_SPADE;
        Player& p = local_at(256.5f, 20.0f + c.height, 256.5f, TOOL_GUN);
        // Aim at the target's side that holds a leg (z + 0.2).
        camera.yaw = kHalfPi;
        p.input_buttons = BUTTON_PRIMARY | BUTTON_SECONDARY;
        update_tools_at(10.0f);
        std::vector<Sent> hits = sent_with(PACKET_HIT);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].bytes[0], 9);
        EXPECT_EQ(hits[0].bytes[1], c.part);
    }
}

TEST_F(ToolUseTest, SpreadStaysWithinItsBoundAndHalves) {
    const float d0[3] = {1, 0, 0};
    struct Case {
        int weapon;
        bool aiming, crouching;
        float scale;  // of the weapon's spread
    };
    const Case cases[] = {
        {WEAPON_RIFLE, false, false, 1.0f},   {WEAPON_RIFLE, true, false, 0.5f},
        {WEAPON_RIFLE, true, true, 0.25f},    {WEAPON_SMG, false, true, 0.5f},
        {WEAPON_SHOTGUN, false, true, 1.0f},  {WEAPON_SHOTGUN, true, true, 0.5f},
    };
    float reference[3];
    spread_reset();
    std::memcpy(reference, d0, sizeof reference);
    apply_spread(reference, WEAPON_RIFLE, false, false);
    // The generator's first outputs from state 1: 41, 18467, 6334, 26500, 19169, 15724.
    const float want[3] = {1.0f + 0.006f * (41 - 18467) / 16383.0f, 0.006f * (6334 - 26500) / 16383.0f,
                           0.006f * (19169 - 15724) / 16383.0f};
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(reference[i], want[i], 1e-6f) << i;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon * 4 + c.aiming * 2 + c.crouching);
        spread_reset();
        float d[3] = {1, 0, 0};
        apply_spread(d, c.weapon, c.aiming, c.crouching);
        float s = weapon_stats(c.weapon)->spread / 0.006f * c.scale;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(d[i] - d0[i], (reference[i] - d0[i]) * s, 1e-6f) << i;
        // Many draws never leave 2 x spread per component.
        for (int k = 0; k < 1000; k++) {
            float e[3] = {0, 0, 0};
            apply_spread(e, c.weapon, c.aiming, c.crouching);
            for (float v : e)
                ASSERT_LE(std::fabs(v), 2.0001f * weapon_stats(c.weapon)->spread * c.scale);
        }
    }
}

TEST_F(ToolUseTest, RecoilByStanceAndThePitchLimit) {
    struct Case {
        const char* name;
        uint8_t keys;
        uint8_t buttons;
        bool airborne;
        float factor;
    };
    const Case cases[] = {
        {"standing", 0, 0, false, 1.0f},
        {"walking", INPUT_FORWARD, 0, false, 2.0f},
        {"walking while aiming", INPUT_LEFT, BUTTON_SECONDARY, false, 1.0f},
        {"crouched", INPUT_CROUCH, 0, false, 0.5f},
        {"airborne", 0, 0, true, 2.0f},
        {"walking in the air", INPUT_BACKWARD, 0, true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Player& p = local_at(256.5f, 30.5f, 256.5f, TOOL_GUN);
        p.input_keys = c.keys;
        p.input_buttons = c.buttons;
        p.airborne = c.airborne;
        camera.yaw = 1.0f;
        // now 10 s: m = 10000, m & 0x1ff = 272 and bit 0x200 set, so h = (272 - 255.5) * 0.0001.
        fire_weapon(10.0f);
        EXPECT_NEAR(kHalfPi - camera.pitch, 0.05f * c.factor, 1e-5f);
        EXPECT_NEAR(camera.yaw - 1.0f, 16.5f * 0.0001f * c.factor, 1e-6f);
    }
    fresh();
    local_at(256.5f, 30.5f, 256.5f, TOOL_GUN, WEAPON_SHOTGUN);
    camera.pitch = 0.1f;
    fire_weapon(10.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 0.005f);
    // Bit 0x200 clear turns the other way: m = 10300, 10300 & 0x1ff = 60.
    camera.yaw = 1.0f;
    fire_weapon(10.3f);
    EXPECT_GT(camera.yaw, 1.0f);
    EXPECT_NEAR(camera.yaw - 1.0f, (255.5f - 60.0f) * 0.0002f, 1e-4f);
}

TEST_F(ToolUseTest, ReloadArithmetic) {
    struct Case {
        const char* name;
        int weapon;
        uint8_t ammo, reserve;
        bool starts;
        float after;  // seconds
        uint8_t want_ammo, want_reserve;
        bool still_reloading;
    };
    const Case cases[] = {
        {"rifle, part empty", WEAPON_RIFLE, 3, 50, true, 2.5f, 10, 43, false},
        {"rifle, not yet", WEAPON_RIFLE, 3, 50, true, 2.4f, 3, 50, true},
        {"rifle, short reserve", WEAPON_RIFLE, 3, 4, true, 2.5f, 7, 0, false},
        {"smg, empty", WEAPON_SMG, 0, 120, true, 2.5f, 30, 90, false},
        {"rifle, full", WEAPON_RIFLE, 10, 50, false, 3.0f, 10, 50, false},
        {"rifle, no reserve", WEAPON_RIFLE, 2, 0, false, 3.0f, 2, 0, false},
        {"shotgun, one shell", WEAPON_SHOTGUN, 2, 48, true, 0.5f, 3, 47, true},
        {"shotgun, to full", WEAPON_SHOTGUN, 2, 48, true, 2.0f, 6, 44, false},
        {"shotgun, last shell of the reserve", WEAPON_SHOTGUN, 2, 1, true, 2.0f, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Player& p = local_at(256.5f, 30.5f, 256.5f, TOOL_GUN, uint8_t(c.weapon));
        local_inventory.ammo = c.ammo;
        local_inventory.ammo_reserve = c.reserve;
        tool_use_key(KeyId::reload, 10.0f);
        EXPECT_EQ(local_inventory.reloading, c.starts);
        std::vector<Sent> reloads = sent_with(PACKET_WEAPON_RELOAD);
        ASSERT_EQ(reloads.size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(reloads[0].bytes[1], c.ammo);
            EXPECT_EQ(reloads[0].bytes[2], c.reserve);
        }
        // Frames every 0.05 s up to the time.
        for (int f = 1; f <= int(std::lround(c.after / 0.05f)); f++)
            update_tools_at(10.0f + float(f) * 0.05f + 1e-4f);
        EXPECT_EQ(local_inventory.ammo, c.want_ammo);
        EXPECT_EQ(local_inventory.ammo_reserve, c.want_reserve);
        EXPECT_EQ(local_inventory.reloading, c.still_reloading);
        // While reloading the gun counts as just switched to.
        if (c.still_reloading) {
            EXPECT_GT(p.tool_switch_time, 10.0f);
        }
    }
    // A primary press cancels a shotgun reload.
    fresh();
    local_at(256.5f, 30.5f, 256.5f, TOOL_GUN, WEAPON_SHOTGUN);
    local_inventory.ammo = 2;
    tool_use_key(KeyId::reload, 10.0f);
    ASSERT_TRUE(local_inventory.reloading);
    tool_use_mouse_click(0, 0, 10.2f);
    EXPECT_FALSE(local_inventory.reloading);
}

TEST_F(ToolUseTest, PlacementRules) {
    struct Case {
        const char* name;
        int cell[3];
        bool ok;
    };
    // Camera at (256.5, 10.5, 256.5): its cell is (256, 10, 256).
    const Case cases[] = {
        {"next to the camera", {257, 10, 256}, true},
        {"own cell", {256, 10, 256}, false},
        {"the cell below", {256, 9, 256}, false},
        {"two below", {256, 8, 256}, true},
        {"above", {256, 11, 256}, true},
        {"corner 4.5 away", {261, 10, 256}, true},
        {"corner 5.5 away", {262, 10, 256}, false},
        {"height 1", {257, 1, 256}, false},
    };
    camera.position[0] = 256.5f;
    camera.position[1] = 10.5f;
    camera.position[2] = 256.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(block_place_ok(c.cell), c.ok);
    }
    // Low heights need a camera near the ground.
    camera.position[1] = 3.5f;
    const int h2[3] = {258, 2, 256}, h1[3] = {258, 1, 256};
    EXPECT_TRUE(block_place_ok(h2));
    EXPECT_FALSE(block_place_ok(h1));
}

TEST_F(ToolUseTest, BuildingSendsTheCellAndCostsABlock) {
    test_world::fill(259, 260, 11, 12, 256, 257);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_BLOCK);
    local_inventory.blocks = 2;
    p.input_buttons = BUTTON_PRIMARY;
    for (float now : {10.0f, 10.3f, 10.5f, 11.0f, 11.5f})
        update_tools_at(now);
    std::vector<Sent> actions = sent_with(PACKET_BLOCK_ACTION);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].bytes[1], 0);
    EXPECT_EQ(i32_at(actions[0].bytes, 2), 258);
    EXPECT_EQ(i32_at(actions[0].bytes, 6), 256);
    EXPECT_EQ(i32_at(actions[0].bytes, 10), 63 - 11);
    EXPECT_EQ(local_inventory.blocks, 0);
    // Nothing to build against: nothing sent.
    fresh();
    Player& q = local_at(256.5f, 11.5f, 256.5f, TOOL_BLOCK);
    q.input_buttons = BUTTON_PRIMARY;
    update_tools_at(10.0f);
    EXPECT_TRUE(sent_now().empty());
    EXPECT_EQ(local_inventory.blocks, 50);
}

TEST_F(ToolUseTest, BlockLinePaysForEveryCellOrIsNotSent) {
    // A wall at x 260: the target moves along it as the camera turns.
    test_world::fill(260, 261, 5, 20, 250, 263);
    for (uint8_t blocks : {uint8_t(50), uint8_t(2)}) {
        SCOPED_TRACE(blocks);
        fresh();
        test_world::fill(260, 261, 5, 20, 250, 263);
        local_at(256.5f, 11.5f, 256.5f, TOOL_BLOCK);
        local_inventory.blocks = blocks;
        tool_use_mouse_click(2, 0, 10.0f);
        ASSERT_TRUE(local_inventory.line_active);
        EXPECT_EQ(local_inventory.line_start[0], 259);
        EXPECT_EQ(local_inventory.line_start[2], 256);
        // Turn so the target is three cells along z: atan(3 / 3).
        camera.yaw = kHalfPi - 0.7853982f + 0.05f;
        tool_use_mouse_click(2, 1, 10.5f);
        EXPECT_FALSE(local_inventory.line_active);
        std::vector<Sent> lines = sent_with(PACKET_BLOCK_LINE);
        if (blocks == 50) {
            ASSERT_EQ(lines.size(), 1u);
            const std::vector<uint8_t>& b = lines[0].bytes;
            ASSERT_EQ(b.size(), 25u);
            EXPECT_EQ(i32_at(b, 1), 259);
            EXPECT_EQ(i32_at(b, 5), 256);
            EXPECT_EQ(i32_at(b, 9), 63 - 11);
            EXPECT_EQ(i32_at(b, 13), 259);
            int end_y = i32_at(b, 17);
            EXPECT_GT(end_y, 256);
            EXPECT_EQ(local_inventory.blocks, 50 - (end_y - 256 + 1));
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(local_inventory.blocks, 2);
        }
    }
}

TEST_F(ToolUseTest, GrenadeFuseFromTheCookTime) {
    Player& p = local_at(256.5f, 30.5f, 256.5f, TOOL_GRENADE);
    tool_use_mouse_click(0, 0, 10.0f);
    tool_use_mouse_click(0, 1, 12.9f);
    std::vector<Sent> thrown = sent_with(PACKET_GRENADE);
    ASSERT_EQ(thrown.size(), 1u);
    ASSERT_EQ(thrown[0].bytes.size(), 29u);
    EXPECT_NEAR(f32_at(thrown[0].bytes, 1), 0.1f, 1e-4f);
    // Thrown along the orientation (+x, wire +x).
    EXPECT_NEAR(f32_at(thrown[0].bytes, 17), 1.0f, 1e-5f);
    EXPECT_EQ(local_inventory.grenades, 2);
    ASSERT_EQ(grenades.count, 1);
    // Shown at once where it leaves the hand, in the game frame like the player.
    const Grenade& shown = *static_cast<Grenade*>(entitylist_get(&grenades, 0));
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(shown.pos[i], p.pos[i]) << i;
    EXPECT_NEAR(shown.velocity[0], 1.0f, 1e-5f);
    // Held for more than 3 s: it leaves the hand with fuse 0 and no speed.
    clear_sent();
    tool_use_mouse_click(0, 0, 20.0f);
    p.input_buttons = BUTTON_PRIMARY;
    update_tools_at(22.9f);
    EXPECT_TRUE(sent_now().empty());
    update_tools_at(23.1f);
    thrown = sent_with(PACKET_GRENADE);
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(f32_at(thrown[0].bytes, 1), 0.0f);
    EXPECT_EQ(f32_at(thrown[0].bytes, 17), 0.0f);
    EXPECT_NEAR(f32_at(thrown[0].bytes, 5), 256.5f, 1e-4f);
    EXPECT_EQ(local_inventory.grenades, 1);
}

// A switched tool rises for 0.3 s; meanwhile the tools update (no drawing runs here) restarts
// the build delay, restarts a held grenade's cook and lets go of aiming, in any camera.
TEST_F(ToolUseTest, ARisingToolIsHeldByTheToolsUpdateAlone) {
    struct Case {
        const char* name;
        uint8_t team;
        uint8_t alive;
        int camera_mode;
        float since_switch;  // at the update
        bool held;
    };
    const Case cases[] = {
        {"first person", 0, 1, CAMERA_FIRST_PERSON, 0.1f, true},
        {"free camera", 0, 1, CAMERA_FREE, 0.1f, true},
        {"dead", 1, 0, CAMERA_DEATH, 0.29f, true},
        {"risen", 0, 1, CAMERA_FIRST_PERSON, 0.3f, false},
        {"spectator", TEAM_SPECTATOR, 1, CAMERA_FREE, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Player& p = local_at(256.5f, 30.5f, 256.5f, TOOL_SPADE);
        tool_use_key(KeyId::tool_block, 10.0f);
        ASSERT_EQ(p.held_tool, TOOL_BLOCK);
        p.team = c.team;
        p.alive = c.alive;
        camera.mode = c.camera_mode;
        p.input_buttons = BUTTON_PRIMARY | BUTTON_SECONDARY;
        const float now = 10.0f + c.since_switch;
        update_tools_at(now);
        EXPECT_FLOAT_EQ(p.block_time, c.held ? now : -100.0f);
        EXPECT_FLOAT_EQ(p.primary_press_time, c.held ? now : -100.0f);
        EXPECT_EQ(p.input_buttons, c.held ? BUTTON_PRIMARY : BUTTON_PRIMARY | BUTTON_SECONDARY);
    }

    // What the hold means: a block pressed for while the tool rises is built 0.5 s after the
    // rise, a grenade cooks from the end of the rise.
    fresh();
    test_world::fill(259, 260, 11, 12, 256, 257);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_SPADE);
    tool_use_key(KeyId::tool_block, 10.0f);
    update_tools_at(10.1f);
    tool_use_mouse_click(0, 0, 10.15f);
    ASSERT_EQ(p.input_buttons, BUTTON_PRIMARY);
    for (float now : {10.2f, 10.29f, 10.5f, 10.78f})
        update_tools_at(now);
    EXPECT_TRUE(sent_with(PACKET_BLOCK_ACTION).empty());
    EXPECT_FLOAT_EQ(p.block_time, 10.29f);
    update_tools_at(10.8f);
    EXPECT_EQ(sent_with(PACKET_BLOCK_ACTION).size(), 1u);

    fresh();
    Player& q = local_at(256.5f, 30.5f, 256.5f, TOOL_SPADE);
    tool_use_key(KeyId::tool_grenade, 20.0f);
    tool_use_mouse_click(0, 0, 20.0f);  // pressed with the switch
    ASSERT_EQ(q.input_buttons, BUTTON_PRIMARY);
    for (float now : {20.1f, 20.2f, 23.1f})
        update_tools_at(now);
    EXPECT_TRUE(sent_with(PACKET_GRENADE).empty()) << "cooked 2.9 s since the rise";
    update_tools_at(23.3f);
    EXPECT_EQ(sent_with(PACKET_GRENADE).size(), 1u);
}

TEST_F(ToolUseTest, ScrollAndTheAvailabilityCheck) {
    struct Case {
        const char* name;
        uint8_t from;
        double offset;
        uint8_t blocks, ammo, reserve, grenades;
        uint8_t want;
    };
    const Case cases[] = {
        {"down from spade", TOOL_SPADE, -1, 50, 10, 50, 3, TOOL_BLOCK},
        {"down from spade without blocks", TOOL_SPADE, -1, 0, 10, 50, 3, TOOL_GUN},
        {"down from spade with nothing", TOOL_SPADE, -1, 0, 0, 0, 0, TOOL_SPADE},
        {"down from gun without grenades", TOOL_GUN, -1, 50, 10, 50, 0, TOOL_SPADE},
        {"down from grenade", TOOL_GRENADE, -1, 50, 10, 50, 3, TOOL_SPADE},
        {"up from spade", TOOL_SPADE, 1, 50, 10, 50, 3, TOOL_GRENADE},
        {"up from spade without grenades", TOOL_SPADE, 1, 50, 0, 0, 0, TOOL_GUN},
        {"up from gun without blocks", TOOL_GUN, 1, 0, 10, 50, 3, TOOL_SPADE},
        {"up from grenade with an empty gun", TOOL_GRENADE, 1, 50, 0, 0, 3, TOOL_BLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = local_at(256.5f, 30.5f, 256.5f, c.from);
        local_inventory.blocks = c.blocks;
        local_inventory.ammo = c.ammo;
        local_inventory.ammo_reserve = c.reserve;
        local_inventory.grenades = c.grenades;
        tool_use_scroll(c.offset, 10.0f);
        EXPECT_EQ(p.held_tool, c.want);
        EXPECT_EQ(local_inventory.previous_tool, c.from);
        EXPECT_EQ(p.tool_bar_shown, 1);
    }
    struct Check {
        uint8_t held, blocks, ammo, grenades;
        uint8_t want;
    };
    for (Check c : {Check{TOOL_GRENADE, 50, 5, 0, TOOL_GUN}, Check{TOOL_GRENADE, 50, 0, 0, TOOL_BLOCK},
                    Check{TOOL_GUN, 50, 0, 3, TOOL_BLOCK}, Check{TOOL_GUN, 0, 0, 3, TOOL_SPADE},
                    Check{TOOL_BLOCK, 0, 5, 3, TOOL_SPADE}, Check{TOOL_BLOCK, 1, 0, 0, TOOL_BLOCK}}) {
        SCOPED_TRACE(c.held * 10 + c.want);
        Player& p = local_at(256.5f, 30.5f, 256.5f, c.held);
        local_inventory.blocks = c.blocks;
        local_inventory.ammo = c.ammo;
        local_inventory.ammo_reserve = 0;
        local_inventory.grenades = c.grenades;
        tool_availability_check(10.0f);
        EXPECT_EQ(p.held_tool, c.want);
        if (c.want != c.held) {
            EXPECT_EQ(local_inventory.previous_tool, c.held);
        }
    }
}

TEST_F(ToolUseTest, TheAimedPlayerIsTheNearestUnderTheCrosshair) {
    local_at(256.5f, 20.85f, 256.5f, TOOL_GUN);
    // The camera ray runs at the local eye point's height, 0.25 above the others' anchors.
    camera.position[1] = 20.85f + 0.3f;
    test_world::spawn(4, 266.5f, 20.0f, 256.5f).held_tool = TOOL_SPADE;
    test_world::spawn(5, 261.5f, 20.0f, 256.5f).held_tool = TOOL_SPADE;
    test_world::spawn(6, 262.5f, 20.0f, 280.5f).held_tool = TOOL_SPADE;  // off to the side
    tool_use_update_players(10.0f);
    EXPECT_EQ(aimed_player.id, 5);
    EXPECT_EQ(aimed_player.part, BODY_HEAD);
    EXPECT_NEAR(aimed_player.distance, 5.0f - 0.25f, 0.02f);
    // A spectator looking out of player 5's head aims past it, at player 4.
    camera.mode = CAMERA_FREE;
    camera.following = true;
    camera.followed_player = 5;
    tool_use_update_players(10.05f);
    EXPECT_EQ(aimed_player.id, 4);
    camera.mode = CAMERA_FIRST_PERSON;
    camera.following = false;
    // Nobody in line: reset for the frame.
    camera.yaw = 0.0f;
    tool_use_update_players(10.1f);
    EXPECT_EQ(aimed_player.id, -1);
}

TEST_F(ToolUseTest, PreviewOutlinesTheTargetOrTheLineLastCellFirst) {
    test_world::fill(260, 261, 5, 20, 250, 263);
    Player& p = local_at(256.5f, 11.5f, 256.5f, TOOL_BLOCK);
    local_inventory.blocks = 2;
    PreviewCell cells[BLOCK_PREVIEW_MAX];
    ASSERT_EQ(block_preview(cells, BLOCK_PREVIEW_MAX), 1);
    EXPECT_EQ(cells[0].cell[0], 259);
    EXPECT_TRUE(cells[0].affordable);
    // Dragging a line of four cells with two blocks: the first two white, drawn last.
    tool_use_mouse_click(2, 0, 10.0f);
    camera.yaw = kHalfPi - 0.7853982f + 0.05f;
    int n = block_preview(cells, BLOCK_PREVIEW_MAX);
    ASSERT_GE(n, 3);
    EXPECT_EQ(cells[n - 1].cell[2], 256);
    EXPECT_GT(cells[0].cell[2], 256);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(cells[i].affordable, n - i <= 2) << i;
    // Sprinting or another tool: nothing.
    p.input_keys = INPUT_SPRINT;
    EXPECT_EQ(block_preview(cells, BLOCK_PREVIEW_MAX), 0);
    p.input_keys = 0;
    p.held_tool = TOOL_SPADE;
    EXPECT_EQ(block_preview(cells, BLOCK_PREVIEW_MAX), 0);
}

TEST_F(ToolUseTest, RemoteGunfireFromInputBitsSendsNothing) {
    local_at(100.5f, 30.5f, 100.5f, TOOL_SPADE);
    Player& shooter = test_world::spawn(8, 256.5f, 20.0f, 256.5f);
    shooter.held_tool = TOOL_GUN;
    shooter.weapon = WEAPON_SMG;
    shooter.ammo = 2;
    shooter.last_shot_time = -100.0f;
    shooter.input_buttons = BUTTON_PRIMARY;
    // The SMG fires when more than 0.1 s passed; the magazine the server reported runs out.
    for (float now : {10.0f, 10.05f, 10.15f, 10.3f, 10.5f})
        tool_use_update_players(now);
    EXPECT_EQ(shooter.ammo, 0);
    EXPECT_FLOAT_EQ(shooter.last_shot_time, 10.15f);
    EXPECT_TRUE(sent_now().empty());
    // Each shot left a tracer and a casing of the SMG.
    {
        std::lock_guard<std::mutex> lock(tracers.lock);
        ASSERT_EQ(tracers.count, 2);
        for (int i = 0; i < tracers.count; i++)
            EXPECT_EQ(static_cast<const Tracer*>(tracers.data)[i].weapon, WEAPON_SMG);
    }
    std::lock_guard<std::mutex> lock(particles.lock);
    int casings = 0;
    for (int i = 0; i < particles.count; i++)
        casings += static_cast<Particle*>(particles.data)[i].kind == WEAPON_SMG;
    EXPECT_EQ(casings, 2);
}

// A remote SMG shot at eye height into the head of the one it faces: the blood shows where the
// camera looks at the victim, not inside the camera of the victim's own first-person view.
TEST_F(ToolUseTest, RemoteHitsBleedExceptInsideTheVictimsOwnView) {
    struct Case {
        const char* name;
        bool local_victim;
        CameraMode mode;
        bool blood;
    };
    const Case cases[] = {
        {"the local player seen through its own eyes", true, CAMERA_FIRST_PERSON, false},
        {"the local player seen from outside", true, CAMERA_ORBIT, true},
        {"another player", false, CAMERA_FIRST_PERSON, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const int victim = c.local_victim ? local_player_id : 9;
        if (c.local_victim) {
            local_at(262.5f, 21.1f, 256.5f, TOOL_SPADE);
        } else {
            local_at(100.5f, 30.5f, 100.5f, TOOL_SPADE);
            test_world::spawn(victim, 262.5f, 20.0f, 256.5f).held_tool = TOOL_SPADE;
        }
        camera.mode = c.mode;
        Player& shooter = test_world::spawn(8, 256.5f, 20.0f, 256.5f);
        shooter.held_tool = TOOL_GUN;
        shooter.weapon = WEAPON_SMG;
        shooter.ammo = 1;
        shooter.last_shot_time = -100.0f;
        shooter.input_buttons = BUTTON_PRIMARY;
        tool_use_update_players(10.0f);
        ASSERT_EQ(shooter.ammo, 0);
        std::lock_guard<std::mutex> lock(particles.lock);
        int blood = 0;
        for (int i = 0; i < particles.count; i++)
            blood += static_cast<Particle*>(particles.data)[i].kind == PARTICLE_CUBE;
        EXPECT_EQ(blood > 0, c.blood);
    }
}

TEST_F(ToolUseTest, SpadeStrikeOnAPlayerSendsTheMeleeHit) {
    Player& target = test_world::spawn(9, 258.5f, 20.0f, 256.5f);
    target.held_tool = TOOL_GUN;
    Player& p = local_at(256.5f, 20.0f + 0.35f, 256.5f, TOOL_SPADE);
    p.input_buttons = BUTTON_PRIMARY;
    tool_use_update_players(10.0f);
    std::vector<Sent> hits = sent_with(PACKET_HIT);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].bytes[0], 9);
    EXPECT_EQ(hits[0].bytes[1], HIT_MELEE);
    // Out of the spade's reach of 4: a swing at the air.
    target.pos[0] = target.eye[0] = 262.0f;
    tool_use_update_players(10.3f);
    EXPECT_EQ(sent_with(PACKET_HIT).size(), 1u);
}

TEST_F(ToolUseTest, ToolKeysAndLastTool) {
    Player& p = local_at(256.5f, 30.5f, 256.5f, TOOL_GUN);
    tool_use_key(KeyId::tool_block, 10.0f);
    EXPECT_EQ(p.held_tool, TOOL_BLOCK);
    EXPECT_EQ(local_inventory.previous_tool, TOOL_GUN);
    EXPECT_FLOAT_EQ(p.tool_switch_time, 10.0f);
    // The held tool's own key changes nothing.
    tool_use_key(KeyId::tool_block, 11.0f);
    EXPECT_FLOAT_EQ(p.tool_switch_time, 10.0f);
    tool_use_key(KeyId::last_tool, 12.0f);
    EXPECT_EQ(p.held_tool, TOOL_GUN);
    EXPECT_EQ(local_inventory.previous_tool, TOOL_BLOCK);
    // An open selection screen holds the tool keys back but not last_tool.
    intent.held.selecting = true;
    tool_use_key(KeyId::tool_spade, 13.0f);
    EXPECT_EQ(p.held_tool, TOOL_GUN);
    tool_use_key(KeyId::last_tool, 13.0f);
    EXPECT_EQ(p.held_tool, TOOL_BLOCK);
}

}  // namespace
