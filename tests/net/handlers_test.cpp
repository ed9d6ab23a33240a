// handlers_test.cpp — packet bytes in, game state out: the state packet, players, kills, the
// local inventory, chat, fog.
#include "handler_fixture.h"

#include <cmath>

namespace {

using handler_test::Bytes;
using handler_test::HandlerTest;
using handler_test::kBlue;
using handler_test::kGreen;

// Builds packets byte by byte, sends them through the handler table under their packet id and
// checks the globals that the handlers change, such as players, teams, inventory, camera and HUD.
// The fixture resets that state before each test. Tests that need a running game call start_ctf()
// first, which also sets the local player's slot, and then create() to bring players in by the
// server's own packet. The slot matters because several packets act differently on the local
// player. Positions are sent as wire (x, y, z down) and expected as game (x, 63 - z, y).
TEST_F(HandlerTest, StateDataSetsTeamsModeFogAndTheLocalPlayersStart) {
    map_transfer.map_loading = true;
    map_transfer.map_received = 1234;
    game_hud.centre_message.duration = 5.0f;
    players[7].weapon = 1;  // the slot's weapon decides the local counts
    Bytes b = handler_test::state_head(7, 0);
    b.u8(2).u8(1).u8(5).u8(2);                                        // scores 2:1, limit 5, intel 1 carried
    b.f32(10.0f).f32(20.0f).f32(30.0f);                               // intel 0 lies here
    b.u8(9).zeros(11);                                                // intel 1: carried by player 9
    b.f32(1.0f).f32(2.0f).f32(3.0f).f32(4.0f).f32(5.0f).f32(6.0f);  // bases
    send(15, b);

    EXPECT_STREQ(teams[0].team_name, "Blue");
    EXPECT_STREQ(teams[1].team_name, "Green");
    EXPECT_EQ(team_color_packed(0), kBlue);
    EXPECT_EQ(team_color_packed(1), kGreen);
    // The packet carried blue 30, green 20, red 10, while fog_color starts with red.
    EXPECT_FLOAT_EQ(fog_color[0], 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(fog_color[1], 20.0f / 255.0f);
    EXPECT_FLOAT_EQ(fog_color[2], 30.0f / 255.0f);

    EXPECT_EQ(game_mode.gamemode, GAMEMODE_CTF);
    EXPECT_EQ(game_mode.ctf.team_score[0], 2);
    EXPECT_EQ(game_mode.ctf.team_score[1], 1);
    EXPECT_EQ(game_mode.ctf.capture_limit, 5);
    EXPECT_EQ(game_mode.ctf.intel_held, 2);
    // An intel takes 12 bytes either way: three floats where it lies, or the carrier's id and 11
    // bytes of padding. If the padding were not skipped, the bases after it would be read from the
    // wrong place.
    EXPECT_EQ(game_mode.ctf.intel[1].carrier, 9);
    // In the game frame: the wire's (x, y, z down) is (x, 63 - z, y).
    const float want_intel[3] = {10.0f, 33.0f, 20.0f};
    // Base 0 was sent as (1, 2, 3), so its height is 63 - 3 = 60; base 1 was sent as (4, 5, 6), so
    // its height is 57.
    const float want_base[2][3] = {{1.0f, 60.0f, 2.0f}, {4.0f, 57.0f, 5.0f}};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(game_mode.ctf.intel[0].pos[i], want_intel[i]) << i;
        EXPECT_FLOAT_EQ(game_mode.ctf.base[0][i], want_base[0][i]) << i;
        EXPECT_FLOAT_EQ(game_mode.ctf.base[1][i], want_base[1][i]) << i;
    }

    EXPECT_EQ(local_player_id, 7);
    EXPECT_EQ(local_inventory.health, 100);
    EXPECT_EQ(local_inventory.blocks, 50);
    EXPECT_EQ(local_inventory.grenades, 3);
    EXPECT_EQ(local_inventory.ammo, 30);  // SMG
    EXPECT_EQ(local_inventory.ammo_reserve, 120);
    EXPECT_EQ(players[7].block_color[0], 111);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);
    EXPECT_TRUE(game_hud.team_selection_due);  // the in-game screen opens the team selection
    EXPECT_FALSE(map_transfer.map_loading);
    EXPECT_EQ(game_hud.centre_message.duration, 0.0f);
}

TEST_F(HandlerTest, StateDataReadsTerritoriesAndKeepsTheModeBlockForAnUnknownMode) {
    Bytes b = handler_test::state_head(0, 1);
    b.u8(2);  // two territories in use, all sixteen records follow
    // Record i is at x = 64 * i and belongs to team i % 2, so each one can be told from its
    // neighbours.
    for (int i = 0; i < 16; i++)
        b.f32(64.0f * float(i)).f32(300.0f).f32(40.0f).u8(i % 2);
    send(15, b);
    ASSERT_EQ(game_mode.gamemode, GAMEMODE_TC);
    EXPECT_EQ(game_mode.tc.territory_count, 2);
    // Record 3 lies beyond the two in use and is stored all the same: x is 64 * 3 = 192, the
    // height 63 - 40 = 23, the team 3 % 2 = 1.
    EXPECT_FLOAT_EQ(game_mode.tc.territories[3].pos[0], 192.0f);
    EXPECT_FLOAT_EQ(game_mode.tc.territories[3].pos[1], 23.0f);  // 63 - z
    EXPECT_FLOAT_EQ(game_mode.tc.territories[3].pos[2], 300.0f);
    EXPECT_EQ(game_mode.tc.territories[3].team, 1);

    Bytes unknown = handler_test::state_head(4, 2);
    // Byte 4 follows the local id and three fog bytes, so it is team 0's blue, the only part of
    // that colour that was not zero.
    unknown.v[4] = 0;  // team 0 now black: the rest of the packet still applies
    send(15, unknown);
    // Mode 2 is neither of the known modes, so the territories from the first packet stay. The
    // team colour and the local id come before the mode block and are still taken.
    EXPECT_EQ(game_mode.gamemode, GAMEMODE_TC);
    EXPECT_EQ(game_mode.tc.territory_count, 2);
    EXPECT_EQ(team_color_packed(0), 0u);
    EXPECT_EQ(local_player_id, 4);
}

TEST_F(HandlerTest, CreatePlayerPlacesOthersAndStartsTheLocalGame) {
    start_ctf(3);
    create(5, 1, "Eve", 2, 100.0f, 200.0f, 50.0f);
    const Player& eve = players[5];
    EXPECT_EQ(chat(), "Eve joined the Green team");
    EXPECT_EQ(game_hud.chat_lines.slots[1].colour, COLOUR_RED);
    EXPECT_TRUE(eve.connected && eve.alive);
    EXPECT_EQ(eve.team, 1);
    EXPECT_EQ(eve.weapon, 2);
    EXPECT_EQ(eve.held_tool, TOOL_GUN);
    EXPECT_FLOAT_EQ(eve.pos[0], 100.0f);
    EXPECT_FLOAT_EQ(eve.pos[1], 13.0f);  // 63 - z
    EXPECT_FLOAT_EQ(eve.pos[2], 200.0f);
    EXPECT_FLOAT_EQ(eve.orientation[0], -1.0f);  // team 1 faces west
    EXPECT_EQ(eve.ammo, 6);
    EXPECT_EQ(eve.ammo_reserve, 48u);
    // Slot 5 is not ours. Only a create packet for slot 3, the local id set by start_ctf(3), joins
    // the game and moves the camera out of the overview.
    EXPECT_FALSE(network.joined);
    EXPECT_EQ(camera.mode, CAMERA_OVERVIEW);

    create(5, 1, "Eve", 2);  // a second announcement of a connected slot says nothing
    // The newest line is in slot 1, so a second announcement would have pushed the first into slot
    // 2.
    EXPECT_EQ(chat(2), "");

    // A value that no spawn gives, so the 100 below can only come from the create packet.
    local_inventory.health = 7;
    create(3, 0, "Me", 0, 256.0f, 256.0f, 30.0f);
    EXPECT_TRUE(network.joined);
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
    EXPECT_FLOAT_EQ(camera.yaw, 1.57075f);
    EXPECT_FLOAT_EQ(camera.pitch, 1.57075f);
    EXPECT_EQ(local_inventory.health, 100);
    EXPECT_EQ(local_inventory.ammo, 10);
    EXPECT_EQ(local_inventory.previous_tool, TOOL_GUN);
    EXPECT_EQ(chat(), "Me joined the Blue team");
}

TEST_F(HandlerTest, ALocalSpectatorGetsTheFreeCameraAtItsPosition) {
    start_ctf(0);
    // Team 255 is the spectator team. The wire depth of 3 becomes a camera height of 63 - 3 = 60.
    create(0, 255, "Watcher", 0, 10.0f, 20.0f, 3.0f);
    EXPECT_EQ(chat(), "Watcher joined the Spectator team");
    EXPECT_EQ(camera.mode, CAMERA_FREE);
    EXPECT_FLOAT_EQ(camera.position[0], 10.0f);
    EXPECT_FLOAT_EQ(camera.position[1], 60.0f);
    EXPECT_FLOAT_EQ(camera.position[2], 20.0f);
    EXPECT_FLOAT_EQ(camera.yaw, 4.71225f);
}

TEST_F(HandlerTest, ExistingPlayerCopiesTheRecordAndCutsTheName) {
    start_ctf(0);
    // id 9, team 0, SMG, spade, 12 kills, colour blue 1 green 2 red 3, a 25-character name
    send(9, Bytes().u8(9).u8(0).u8(1).u8(0).u32(12).u8(1).u8(2).u8(3).text("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    const Player& p = players[9];
    EXPECT_STREQ(p.name, "ABCDEFGHIJKLMNOPQRS");  // 19 characters kept
    // The chat line uses the name as it came in the packet, not the shortened copy in the player's
    // record.
    EXPECT_EQ(chat(), "ABCDEFGHIJKLMNOPQRSTUVWXY joined the Blue team");
    EXPECT_EQ(p.score, 12);
    EXPECT_EQ(p.held_tool, TOOL_SPADE);
    // The colour bytes came as blue 1, green 2, red 3; the record keeps red first.
    EXPECT_EQ(p.block_color[0], 3);
    EXPECT_EQ(p.block_color[1], 2);
    EXPECT_EQ(p.block_color[2], 1);
    EXPECT_EQ(p.ammo, 30);
    EXPECT_EQ(p.ammo_reserve, 120u);
}

TEST_F(HandlerTest, WorldUpdatesMoveOnlyPastTheThresholdInBothLayouts) {
    start_ctf(0);
    create(0, 0, "Me");
    create(1, 0, "Near", 0, 100.0f, 100.0f, 40.0f);   // client (100, 23, 100)
    create(2, 0, "Far", 0, 100.0f, 100.0f, 40.0f);
    create(3, 0, "Dead", 0, 100.0f, 100.0f, 40.0f);
    // Set directly, so that no kill packet changes scores or the camera on the way.
    players[3].alive = 0;

    // Six floats, 24 bytes: a position and an orientation. Only the orientation's first component
    // varies, which is enough to see whether an entry was applied.
    auto entry = [](Bytes& b, float x, float y, float z, float ox) {
        b.f32(x).f32(y).f32(z).f32(ox).f32(0.0f).f32(0.0f);
    };
    // These entries carry no id; an entry's place in the packet is the player's slot. The four
    // make 96 bytes, a multiple of 24 but not of 25, so the length tells the two layouts apart.
    Bytes b24;
    entry(b24, 300.0f, 300.0f, 10.0f, 1.0f);   // 0: the local player, never moved
    entry(b24, 100.05f, 100.0f, 40.0f, 0.5f);  // 1: 0.05 away: only turns
    entry(b24, 100.2f, 100.0f, 40.0f, 0.25f);  // 2: 0.2 away: moves
    entry(b24, 120.0f, 100.0f, 40.0f, 0.5f);   // 3: dead
    send(2, b24);
    EXPECT_FLOAT_EQ(players[0].pos[0], 100.0f);
    // The step of 0.05 is too small to move the player, but the new orientation is taken.
    EXPECT_FLOAT_EQ(players[1].pos[0], 100.0f);
    EXPECT_FLOAT_EQ(players[1].orientation[0], 0.5f);
    EXPECT_FLOAT_EQ(players[2].pos[0], 100.2f);
    EXPECT_FLOAT_EQ(players[2].orientation[0], 0.25f);
    EXPECT_FLOAT_EQ(players[3].pos[0], 100.0f);
    // A dead player does not even turn: 1.0 is still the facing that team 0 was created with.
    EXPECT_FLOAT_EQ(players[3].orientation[0], 1.0f);

    // 25-byte entries name their player and compare against that player's position.
    Bytes b25;
    b25.u8(1);
    entry(b25, 101.0f, 100.0f, 40.0f, 0.75f);
    b25.u8(2);
    entry(b25, 100.25f, 100.0f, 40.0f, 0.125f);  // 0.05 from its current 100.2
    send(2, b25);
    EXPECT_FLOAT_EQ(players[1].pos[0], 101.0f);
    EXPECT_FLOAT_EQ(players[1].orientation[0], 0.75f);
    EXPECT_FLOAT_EQ(players[2].pos[0], 100.2f);
    EXPECT_FLOAT_EQ(players[2].orientation[0], 0.125f);

    Bytes bad = b24;
    bad.v.resize(30);  // neither layout
    // A marker that no entry in the packet contains, so any entry applied from the 30 bytes would
    // show.
    players[2].orientation[0] = 9.0f;
    send(2, bad);
    EXPECT_FLOAT_EQ(players[2].orientation[0], 9.0f);

    Bytes nan;
    // Fills slot 0, the local player's, so that the entry with the NaN values lands on player 1.
    entry(nan, 0.0f, 0.0f, 0.0f, 0.0f);
    entry(nan, NAN, 100.0f, 40.0f, NAN);  // hostile values leave the player alone
    send(2, nan);
    EXPECT_FLOAT_EQ(players[1].pos[0], 101.0f);
    EXPECT_FLOAT_EQ(players[1].orientation[0], 0.75f);
}

// One kill packet and what it should leave behind. The line is red when the local player is the
// killer or the victim, and otherwise has the colour of the killer's team. Local id 4 is a slot
// that no one is created in, which makes the client a mere onlooker. want_colour is compared only
// when a line is expected.
struct KillCase {
    const char* name;
    int local_id;
    uint8_t victim, killer, type;
    const char* want_line;  // "" for none
    uint32_t want_colour;
    int want_killer_score;
};

// Slots: 1 "Alice" (Blue, shotgun), 2 "Bob" (Green, rifle), 3 "Sam" (spectator).
const KillCase kKills[] = {
    {"shotgun kill seen by the victim", 2, 2, 1, 0, "Alice killed Bob (Shotgun)", COLOUR_RED, 1},
    {"shotgun kill seen by the killer", 1, 2, 1, 0, "Alice killed Bob (Shotgun)", COLOUR_RED, 1},
    {"shotgun kill seen by a third player", 4, 2, 1, 0, "Alice killed Bob (Shotgun)", kBlue, 1},
    {"headshot in the killer's team colour", 4, 1, 2, 1, "Bob killed Alice (Headshot)", kGreen, 1},
    {"spade", 4, 2, 1, 2, "Alice killed Bob (Spade)", kBlue, 1},
    {"grenade", 4, 2, 1, 3, "Alice killed Bob (Grenade)", kBlue, 1},
    {"a fall scores nothing", 4, 1, 1, 4, "Alice fell too far", kBlue, 0},
    {"team change", 4, 2, 2, 5, "Bob changed teams", kGreen, 0},
    {"weapon change", 4, 2, 2, 6, "Bob changed weapons", kGreen, 0},
    {"a killer on neither team adds no line", 4, 1, 3, 0, "", 0, 1},
};

TEST_F(HandlerTest, KillsScoreAndFillTheKillFeed) {
    for (const KillCase& c : kKills) {
        SCOPED_TRACE(c.name);
        // Without a new start, scores and feed lines from earlier rows would add up. TearDown
        // comes first because it frees the grenade list before SetUp resets the state, and the
        // fixture's own TearDown then matches the last SetUp.
        TearDown();  // each case starts from a fresh fixture
        SetUp();
        start_ctf(c.local_id);
        create(1, 0, "Alice", 2);
        create(2, 1, "Bob", 0);
        create(3, 255, "Sam", 0);
        // The final byte is the respawn delay, which these rows do not check.
        send(16, Bytes().u8(c.victim).u8(c.killer).u8(c.type).u8(5));
        EXPECT_EQ(feed(), c.want_line);
        if (*c.want_line) {
            EXPECT_EQ(game_hud.kill_feed.slots[1].colour, c.want_colour);
        }
        // In the fall and the two change rows the killer is the victim, and the score stays 0. The
        // spectator's kill counts although it adds no line.
        EXPECT_EQ(players[c.killer].score, c.want_killer_score);
        EXPECT_EQ(players[c.victim].alive, 0);
    }
}

TEST_F(HandlerTest, TheLocalVictimFliesAwayFromItsKillerAndSeesTheHitIndicator) {
    start_ctf(1);
    create(1, 0, "Me", 0, 100.0f, 100.0f, 40.0f);
    create(2, 1, "Bob", 0, 104.0f, 100.0f, 40.0f);
    // Puts the camera at the victim's position in the game frame, with the killer 4 blocks east at
    // the same height, so the push is along x alone.
    camera.position[0] = 100.0f;
    camera.position[1] = 23.0f;
    camera.position[2] = 100.0f;
    send(16, Bytes().u8(1).u8(2).u8(0).u8(7));
    EXPECT_EQ(camera.mode, CAMERA_DEATH);
    EXPECT_EQ(camera.followed_player, 1);
    EXPECT_FALSE(camera.following);
    EXPECT_NEAR(camera.death_velocity[0], -3.0f, 1e-5f);  // away from the killer, east of us
    EXPECT_NEAR(camera.death_velocity[1], 0.0f, 1e-5f);
    // The last byte of the kill packet, in seconds.
    EXPECT_FLOAT_EQ(game_hud.respawn_delay, 7.0f);
    EXPECT_EQ(game_hud.last_countdown, 255);
    EXPECT_FLOAT_EQ(game_hud.damage_source[0], 104.0f);  // the killer's game x and z
    EXPECT_FLOAT_EQ(game_hud.damage_source[1], 100.0f);

    // Killing oneself: no indicator, and a camera at the origin flies nowhere rather than NaN.
    game_hud.damage_source[0] = -1.0f;
    camera.position[0] = camera.position[1] = camera.position[2] = 0.0f;
    send(16, Bytes().u8(1).u8(1).u8(4).u8(7));
    // Still the marker set above, so dying by one's own hand points the indicator nowhere.
    EXPECT_FLOAT_EQ(game_hud.damage_source[0], -1.0f);
    EXPECT_EQ(camera.death_velocity[0], 0.0f);

    // Brought back to life by hand so that a kill wrongly applied would show; the types in use end
    // at 6.
    players[2].alive = 1;
    send(16, Bytes().u8(2).u8(1).u8(7).u8(0));  // kill type 7: nothing at all
    EXPECT_EQ(players[2].alive, 1);
}

TEST_F(HandlerTest, LocalInventoryFollowsHitsRestocksAndReloads) {
    start_ctf(0);
    create(0, 0, "Me", 2);  // shotgun: 6 / 48
    // Weapon 0 here and weapon 2 for the local player, so the two ammo tables cannot be confused.
    create(4, 1, "Other", 0);

    send(5, Bytes().u8(42).u8(1).f32(12.5f).f32(99.0f));
    EXPECT_EQ(local_inventory.health, 42);
    EXPECT_FLOAT_EQ(game_hud.damage_source[0], 12.5f);  // wire x and y: game x and z
    EXPECT_FLOAT_EQ(game_hud.damage_source[1], 99.0f);

    // All below a full load, and reloading, so the restock shows what it refills and what it
    // leaves alone.
    local_inventory.ammo = 2;
    local_inventory.ammo_reserve = 5;
    local_inventory.blocks = 3;
    local_inventory.reloading = true;
    send(26, Bytes().u8(0));
    EXPECT_EQ(local_inventory.health, 100);
    EXPECT_EQ(local_inventory.blocks, 50);
    EXPECT_EQ(local_inventory.grenades, 3);
    EXPECT_EQ(local_inventory.ammo, 2);  // the magazine is kept
    EXPECT_EQ(local_inventory.ammo_reserve, 48);
    EXPECT_FALSE(local_inventory.reloading);

    // For the local player the packet's own numbers count, 4 in the magazine and 44 in reserve.
    send(28, Bytes().u8(0).u8(4).u8(44));
    EXPECT_EQ(local_inventory.ammo, 4);
    EXPECT_EQ(local_inventory.ammo_reserve, 44);

    // Neither the old values nor the packet's 7 and 9 match a full rifle, so 10 and 50 can only
    // come from the weapon table.
    players[4].ammo = 1;
    players[4].ammo_reserve = 3;
    send(28, Bytes().u8(4).u8(7).u8(9));  // another player: the table's full rifle counts
    EXPECT_EQ(players[4].ammo, 10);
    EXPECT_EQ(players[4].ammo_reserve, 50u);
}

TEST_F(HandlerTest, InputToolColourWeaponAndLeaving) {
    start_ctf(0);
    create(0, 0, "Me");
    create(6, 1, "Rob", 0);

    send(3, Bytes().u8(6).u8(INPUT_FORWARD | INPUT_JUMP));
    EXPECT_EQ(players[6].input_keys, INPUT_FORWARD | INPUT_JUMP);
    EXPECT_EQ(players[6].jump, 1);
    // A key that differs from the one sent next, to show that the server's byte does not replace
    // it.
    players[0].input_keys = INPUT_LEFT;
    send(3, Bytes().u8(0).u8(INPUT_JUMP));  // the local keys stay the client's own, the jump is taken
    EXPECT_EQ(players[0].input_keys, INPUT_LEFT);
    EXPECT_EQ(players[0].jump, 1);

    players[6].input_buttons = 0xF0;
    send(4, Bytes().u8(6).u8(0xFD));  // only bits 0 and 1 are taken
    // The upper bits 0xF0 stay, and the low two bits of 0xFD are 01, which gives 0xF1.
    EXPECT_EQ(players[6].input_buttons, 0xF1);
    send(4, Bytes().u8(0).u8(3));
    // Both bits were sent, but the local player's buttons are not taken from the server.
    EXPECT_EQ(players[0].input_buttons, 0);

    send(7, Bytes().u8(6).u8(3));
    EXPECT_EQ(players[6].held_tool, TOOL_GRENADE);
    send(7, Bytes().u8(6).u8(4));  // no fifth tool
    // The refused tool leaves the last valid one in hand.
    EXPECT_EQ(players[6].held_tool, TOOL_GRENADE);

    send(8, Bytes().u8(6).u8(50).u8(100).u8(200));  // blue, green, red
    EXPECT_EQ(players[6].block_color[0], 200);
    EXPECT_EQ(players[6].block_color[2], 50);

    send(30, Bytes().u8(6).u8(1));
    EXPECT_EQ(players[6].weapon, 1);
    players[0].weapon = 0;
    send(30, Bytes().u8(0).u8(2));  // about the local player: refused
    EXPECT_EQ(players[0].weapon, 0);

    // Given a score first, so that clearing the slot on leaving is visible.
    players[6].score = 5;
    send(20, Bytes().u8(6));
    EXPECT_EQ(chat(), "Rob disconnected");
    EXPECT_EQ(players[6].connected, 0);
    EXPECT_EQ(players[6].score, 0);
}

TEST_F(HandlerTest, GrenadesFromTheServerJoinTheListInTheGameFrame) {
    start_ctf(0);
    create(3, 1, "Thrower");
    // 29 bytes: the thrower's slot, the fuse, three floats of position and three of velocity.
    send(6, Bytes().u8(3).f32(2.0f).f32(10.0f).f32(20.0f).f32(30.0f).f32(1.0f).f32(0.0f).f32(-0.5f));
    ASSERT_EQ(grenades.count, 1);
    const Grenade& g = *static_cast<Grenade*>(entitylist_get(&grenades, 0));
    // The packet carries no team; it comes from the thrower's record, so slot 3 has to exist
    // first.
    EXPECT_EQ(g.team, 1);
    EXPECT_FLOAT_EQ(g.fuse, 2.0f);
    // wire (x, y, z down) is the game's (x, 63 - z, y); a velocity's depth flips sign
    const float want_pos[3] = {10.0f, 33.0f, 20.0f}, want_velocity[3] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(g.pos[i], want_pos[i]) << i;
        EXPECT_FLOAT_EQ(g.velocity[i], want_velocity[i]) << i;
    }
    send(6, Bytes().u8(3).f32(2.0f).zeros(20));  // 25 bytes: too short
    EXPECT_EQ(grenades.count, 1);
}

TEST_F(HandlerTest, FogColourPacket) {
    // 51 / 255 = 0.2 for green. Blue is sent first and ends up last in fog_color.
    send(27, Bytes().u8(0).u8(255).u8(51).u8(0));  // unused, blue, green, red
    EXPECT_FLOAT_EQ(fog_color[0], 0.0f);
    EXPECT_FLOAT_EQ(fog_color[1], 0.2f);
    EXPECT_FLOAT_EQ(fog_color[2], 1.0f);
}

// Each case runs against two blank player records and a freshly spawned inventory. The ammo and
// score belong to whichever player the packet names, while the inventory counters change only when
// that is the local player.
TEST_F(HandlerTest, PlayerPropertiesSetAmmoScoreAndOnlyTheLocalCounters) {
    struct Case {
        const char* what;
        Bytes in;
        int player;          // whose record changes, -1 for none
        bool local_changed;  // the inventory counters
    };
    // Sub-type, player, health 42, blocks 17, grenades 2, ammo 6, reserve 30 and a signed 32-bit
    // score: 11 bytes in all. The 10-byte case is one short and must change nothing, while a byte
    // too many is ignored.
    auto props = [](int sub, int id) {
        return Bytes().u8(sub).u8(id).u8(42).u8(17).u8(2).u8(6).u8(30).i32(-12);
    };
    const Case cases[] = {
        {"local player", props(0, 4), 4, true},
        {"remote player", props(0, 9), 9, false},
        {"longer payload", props(0, 4).u8(99), 4, true},
        {"sub-type 1", props(1, 4), -1, false},
        {"10 bytes", Bytes().u8(0).u8(4).u8(42).u8(17).u8(2).u8(6).u8(30).u8(1).u8(2).u8(3), -1, false},
    };
    // Set directly; this test needs no state packet and no created players.
    local_player_id = 4;
    for (const Case& c : cases) {
        players[4] = players[9] = Player{};
        // Puts the counters at their starting values for weapon 0. The copy taken next is what the
        // cases that must not touch them are compared with.
        local_inventory_spawn(0);
        const LocalInventory before = local_inventory;
        send(64, c.in);
        // Both slots are checked every time, so a value written to the wrong player is caught as
        // well.
        for (int id : {4, 9}) {
            const Player& p = players[id];
            if (id == c.player) {
                EXPECT_EQ(p.ammo, 6) << c.what;
                EXPECT_EQ(p.ammo_reserve, 30u) << c.what;
                EXPECT_EQ(p.score, -12) << c.what;
            } else {
                EXPECT_EQ(p.score, 0) << c.what << " player " << id;
                EXPECT_EQ(p.ammo, 0) << c.what << " player " << id;
            }
        }
        const LocalInventory& inv = local_inventory;
        if (c.local_changed) {
            EXPECT_EQ(inv.health, 42) << c.what;
            EXPECT_EQ(inv.blocks, 17) << c.what;
            EXPECT_EQ(inv.grenades, 2) << c.what;
            EXPECT_EQ(inv.ammo, 6) << c.what;
            EXPECT_EQ(inv.ammo_reserve, 30) << c.what;
        } else {
            EXPECT_EQ(inv.health, before.health) << c.what;
            EXPECT_EQ(inv.blocks, before.blocks) << c.what;
            EXPECT_EQ(inv.grenades, before.grenades) << c.what;
            EXPECT_EQ(inv.ammo, before.ammo) << c.what;
            EXPECT_EQ(inv.ammo_reserve, before.ammo_reserve) << c.what;
        }
    }
}

}  // namespace
