// world_handlers_test.cpp — packet bytes in, state out: chat, capture the flag, territory
// control and the map edits of others.
#include "handler_fixture.h"

#include <climits>
#include <shared_mutex>
#include <vector>

#include "world/cluster.h"

namespace {

using handler_test::Bytes;
using handler_test::HandlerTest;
using handler_test::kBlue;
using handler_test::kGreen;

// One chat packet and the line it must leave. type 0 goes to everyone, 1 to the team, 2 is a
// system line without prefix. local_team is the team of slot 0, so a row can tell the local team's
// colour from the sender's.
struct ChatCase {
    const char* name;
    int local_team;
    uint8_t sender;
    uint8_t type;
    const char* text;
    const char* want_line;
    uint32_t want_colour;
};

// Slots: 0 the local player, 1 "Alice" (Blue), 2 "Bob" (Green), 3 "Sam" (spectator), 4 left.
const ChatCase kChats[] = {
    {"global from a team player", 0, 2, 0, "hi", "Bob (Green): hi", COLOUR_WHITE},
    {"team chat in the sender's colour", 0, 2, 1, "go", "Bob (Green): go", kGreen},
    {"spectator prefix", 0, 3, 0, "look", "Sam (Spectator): look", COLOUR_WHITE},
    {"team chat from a spectator is black", 0, 3, 1, "x", "Sam (Spectator): x", 0},
    {"team chat from a departed player in the local team's colour", 1, 4, 1, "bye", ": bye", kGreen},
    {"system line", 0, 2, 2, "Server restarts", "Server restarts", COLOUR_RED},
};

// All rows run in one test body, so TearDown and SetUp are called by hand in that order: the
// framework has already run SetUp once and runs TearDown once more after the last row, which keeps
// the pairs balanced.
TEST_F(HandlerTest, ChatLinesCarryPrefixAndColour) {
    for (const ChatCase& c : kChats) {
        SCOPED_TRACE(c.name);
        TearDown();  // each case starts from a fresh fixture
        SetUp();
        start_ctf(0);
        create(0, c.local_team, "Me");
        create(1, 0, "Alice");
        create(2, 1, "Bob");
        create(3, 255, "Sam");
        create(4, 0, "Gone");
        // Slot 4 joined as team 0 and leaves here, before the chat. Its line then has neither name
        // nor team, ": bye", and its colour must come from the local player's team 1, Green, not
        // from the team the slot once had.
        send(20, Bytes().u8(4));
        send(17, Bytes().u8(c.sender).u8(c.type).text(c.text));
        EXPECT_EQ(chat(), c.want_line);
        EXPECT_EQ(game_hud.chat_lines.slots[1].colour, c.want_colour);
    }
}

// The limit of 255 counts prefix and text together: "Alice (Blue): " takes 14 characters, so 241
// of the 300 x's remain.
TEST_F(HandlerTest, LongChatIsCutToTwoHundredFiftyFiveCharactersWithItsPrefix) {
    start_ctf(0);
    create(1, 0, "Alice");
    std::string text(300, 'x');
    send(17, Bytes().u8(1).u8(0).text(text, false));  // the text may run to the end unterminated
    std::string want = "Alice (Blue): " + std::string(255 - 14, 'x');
    EXPECT_EQ(chat(), want);
    EXPECT_EQ(chat().size(), 255u);
}

TEST_F(HandlerTest, KickReasonAndNoticesGoWhereTheyBelong) {
    start_ctf(0);
    create(1, 0, "Alice");
    // Sender 255 with type 2 sets the kick reason, whereas the same type from slot 2 in kChats is
    // a chat line. The reason keeps the first 16 characters, the trailing space included.
    send(17, Bytes().u8(255).u8(2).text("You were kicked for spamming"));
    EXPECT_STREQ(network.kick_reason, "You were kicked ");  // 16 characters
    EXPECT_EQ(chat(), "Alice joined the Blue team");  // and no line

    struct Notice {
        uint8_t type;
        uint32_t colour;
    };
    const Notice notices[] = {{3, COLOUR_RED}, {4, COLOUR_WHITE}, {5, COLOUR_YELLOW}, {6, COLOUR_RED}};
    for (const Notice& n : notices) {
        // Cleared before each packet, so text, colour and duration can only come from the notice
        // just sent and not from the one before.
        game_hud.centre_message = CentreMessage{};
        send(17, Bytes().u8(1).u8(n.type).text("Notice " + std::to_string(n.type)));
        EXPECT_EQ(std::string(game_hud.centre_message.text), "Notice " + std::to_string(n.type));
        EXPECT_EQ(game_hud.centre_message.color, n.colour) << int(n.type);
        EXPECT_FLOAT_EQ(game_hud.centre_message.duration, 5.0f);
    }
    EXPECT_EQ(chat(), "Alice joined the Blue team");

    // Cleared again so that a duration still at 0 proves the unknown type 7 wrote no message; the
    // last notice had left 5.
    game_hud.centre_message = CentreMessage{};
    send(17, Bytes().u8(1).u8(7).text("what"));  // no meaning: dropped
    EXPECT_EQ(chat(), "Alice joined the Blue team");
    EXPECT_EQ(game_hud.centre_message.duration, 0.0f);
}

TEST_F(HandlerTest, IntelIsTakenDroppedAndAWinningCaptureEndsTheRound) {
    start_ctf(0);
    create(1, 0, "Alice");
    create(2, 1, "Bob");
    create(3, 255, "Sam");

    // intel_held is a mask with one bit per team's intel: taking the intel of team 1 sets bit 1,
    // value 2. The carrier is stored as the player's slot.
    send(24, Bytes().u8(1));  // Alice of team 0 takes the intel of team 1
    EXPECT_EQ(game_mode.ctf.intel_held, 2);
    EXPECT_EQ(game_mode.ctf.intel[1].carrier, 1);
    EXPECT_EQ(chat(), "Alice has the Green Intel");
    send(24, Bytes().u8(3));  // a spectator changes nothing
    EXPECT_EQ(game_mode.ctf.intel_held, 2);
    EXPECT_EQ(chat(), "Alice has the Green Intel");

    send(25, Bytes().u8(1).f32(1.0f).f32(2.0f).f32(3.0f));
    EXPECT_EQ(game_mode.ctf.intel_held, 0);
    EXPECT_FLOAT_EQ(game_mode.ctf.intel[1].pos[0], 1.0f);  // game frame: (x, 63 - z, y)
    EXPECT_FLOAT_EQ(game_mode.ctf.intel[1].pos[1], 60.0f);
    EXPECT_FLOAT_EQ(game_mode.ctf.intel[1].pos[2], 2.0f);
    EXPECT_EQ(chat(), "Alice has dropped the Green Intel");

    // The bytes are the capturing player and a winning flag. Bob never took the intel in this
    // test, yet the capture counts: one point for his team and 10 for himself.
    send(23, Bytes().u8(2).u8(0));  // Bob captures, not winning
    EXPECT_EQ(game_mode.ctf.team_score[1], 1);
    EXPECT_EQ(chat(), "Bob has captured the Blue Intel");
    EXPECT_EQ(players[2].score, 10);

    // A winning capture clears the score of both teams, so Bob's earlier point goes as well, while
    // the players keep their own 10.
    send(23, Bytes().u8(1).u8(1));  // Alice wins
    EXPECT_EQ(chat(), "Alice has captured the Green Intel");
    EXPECT_STREQ(game_hud.centre_message.text, "Blue Team Wins!");
    EXPECT_EQ(game_hud.centre_message.color, COLOUR_RED);
    EXPECT_FLOAT_EQ(game_hud.centre_message.duration, 5.0f);
    EXPECT_EQ(game_mode.ctf.team_score[0], 0);
    EXPECT_EQ(game_mode.ctf.team_score[1], 0);
    EXPECT_EQ(players[1].score, 10);

    // The first byte picks the object: 0 is the intel of team 0 and 3 the base of team 1. Wire
    // depth 9 becomes height 63 - 9 = 54.
    send(11, Bytes().u8(3).u8(0).f32(7.0f).f32(8.0f).f32(9.0f));  // base of team 1
    EXPECT_FLOAT_EQ(game_mode.ctf.base[1][0], 7.0f);
    EXPECT_FLOAT_EQ(game_mode.ctf.base[1][1], 54.0f);
    EXPECT_FLOAT_EQ(game_mode.ctf.base[1][2], 8.0f);
    // Set by hand to bit 0, as if the intel of team 0 were carried, so that the move below has
    // something to clear.
    game_mode.ctf.intel_held = 1;
    send(11, Bytes().u8(0).u8(0).f32(4.0f).f32(5.0f).f32(6.0f));  // intel 0 back on the ground
    EXPECT_EQ(game_mode.ctf.intel_held, 0);
    EXPECT_FLOAT_EQ(game_mode.ctf.intel[0].pos[0], 4.0f);
    EXPECT_FLOAT_EQ(game_mode.ctf.intel[0].pos[1], 57.0f);
    EXPECT_FLOAT_EQ(game_mode.ctf.intel[0].pos[2], 5.0f);
}

TEST_F(HandlerTest, TerritoriesAreNamedByTheirSquareAndGuardedByTheCount) {
    Bytes b = handler_test::state_head(0, 1);
    b.u8(2);
    // Squares are 64 cells wide, letters along x and numbers along y: 100 / 64 = 1 gives B and 300
    // / 64 = 4 gives 5. For territory 1, 500 / 64 = 7 gives H and 10 / 64 = 0 gives 1.
    b.f32(100.0f).f32(300.0f).f32(40.0f).u8(1);  // territory 0 at B5, Green's
    b.f32(500.0f).f32(10.0f).f32(40.0f).u8(0);   // territory 1 at H1
    // An entry is three floats and a team byte, 13 bytes. The 14 zeroed ones fill the table up to
    // 16 entries behind the two that the count covers.
    b.zeros(13 * 14);
    send(15, b);

    // The bytes are territory, winning flag, team. With the flag at 0 the capture gives a chat
    // line but no centre message.
    send(21, Bytes().u8(0).u8(0).u8(0));
    EXPECT_EQ(game_mode.tc.territories[0].team, 0);
    EXPECT_EQ(chat(), "Blue have captured B5");
    EXPECT_EQ(game_hud.centre_message.duration, 0.0f);

    send(21, Bytes().u8(1).u8(1).u8(1));
    EXPECT_EQ(chat(), "Green have captured H1");
    EXPECT_STREQ(game_hud.centre_message.text, "Green Team Wins!");

    // The packet names team 1 while the zeroed entry holds team 0, so a write past the count would
    // show in the team as well as in the chat.
    send(21, Bytes().u8(2).u8(0).u8(1));  // index 2 is not in use
    EXPECT_EQ(chat(), "Green have captured H1");
    EXPECT_EQ(game_mode.tc.territories[2].team, 0);

    send(22, Bytes().u8(1).u8(0).u8(0xFE).f32(1.5f));  // rate -2, progress clamped
    EXPECT_EQ(game_mode.progress_bar.territory, 1);
    EXPECT_FLOAT_EQ(game_mode.progress_bar.rate, -2.0f);
    EXPECT_FLOAT_EQ(game_mode.progress_bar.progress, 1.0f);

    // The packet that moves intels and bases in capture the flag takes its first byte as a
    // territory index here. Depth 30 becomes height 33.
    send(11, Bytes().u8(1).u8(1).f32(64.0f).f32(64.0f).f32(30.0f));
    EXPECT_FLOAT_EQ(game_mode.tc.territories[1].pos[0], 64.0f);
    EXPECT_FLOAT_EQ(game_mode.tc.territories[1].pos[1], 33.0f);
    EXPECT_FLOAT_EQ(game_mode.tc.territories[1].pos[2], 64.0f);
    EXPECT_EQ(game_mode.tc.territories[1].team, 1);

    // Capture-the-flag packets mean nothing here.
    create(1, 0, "Alice");
    send(24, Bytes().u8(1));
    send(23, Bytes().u8(1).u8(1));
    EXPECT_EQ(chat(), "Alice joined the Blue team");
    EXPECT_EQ(players[1].score, 0);
}

// Takes map_lock shared. std::shared_mutex is not recursive, so neither this nor color_at or put
// may be called while the same thread holds the lock; tests that lock by hand do so in a block of
// their own.
bool solid(int x, int y, int z) {  // wire frame
    std::shared_lock<std::shared_mutex> lock(map_lock);
    return vxl_is_solid(&map, x, y, z);
}
uint32_t color_at(int x, int y, int z) {
    std::shared_lock<std::shared_mutex> lock(map_lock);
    return vxl_get_color(&map, x, y, z) & 0xFFFFFF;
}
// Sets a grey cell, a colour that differs from those the tests look for. The lock is taken anew
// for each cell.
void put(int x, int y, int z) {
    std::unique_lock<std::shared_mutex> lock(map_lock);
    vxl_set(&map, x, y, z, 0x808080);
}
// Body of packet 13, in the wire frame where z is depth. kind 0 builds a cell, 1 destroys one, 2
// destroys a column of three and 3 a cube of 3 x 3 x 3, both centred on the cell.
Bytes action(int player, int kind, int32_t x, int32_t y, int32_t z) {
    return Bytes().u8(player).u8(kind).i32(x).i32(y).i32(z);
}

TEST_F(HandlerTest, BlockActionsBuildAndDestroy) {
    start_ctf(0);
    create(2, 0, "Builder");
    // Sets the colour that player 2 builds with; the build that follows takes it from there, as
    // packet 13 carries none.
    send(8, Bytes().u8(2).u8(0x30).u8(0x20).u8(0x10));  // blue, green, red

    send(13, action(2, 0, 100, 200, 40));
    EXPECT_TRUE(solid(100, 200, 40));
    EXPECT_EQ(color_at(100, 200, 40), 0x302010u);  // the store keeps the memory order, red 0x10

    send(13, action(2, 1, 100, 200, 40));
    EXPECT_FALSE(solid(100, 200, 40));

    send(13, action(2, 1, 100, 200, 63));  // the water layer stays
    EXPECT_TRUE(solid(100, 200, 63));

    // Five cells for a column of three: the one left at each end shows that the action reaches
    // just one cell up and one down from depth 60.
    for (int z = 58; z <= 62; z++)
        put(50, 60, z);
    send(13, action(2, 2, 50, 60, 60));  // depths 61, 60, 59; 62 is client height 1 and stays
    EXPECT_TRUE(solid(50, 60, 58));
    EXPECT_FALSE(solid(50, 60, 59));
    EXPECT_FALSE(solid(50, 60, 60));
    EXPECT_FALSE(solid(50, 60, 61));
    EXPECT_TRUE(solid(50, 60, 62));

    for (int x = 9; x <= 11; x++)
        for (int y = 9; y <= 11; y++)
            for (int z = 60; z <= 62; z++)
                put(x, y, z);
    // Two cells from the centre in x, so just outside the cube, which spans x 9 to 11.
    put(12, 10, 61);
    send(13, action(2, 3, 10, 10, 61));  // the cube down to depth 61, not the layer at height 1
    EXPECT_FALSE(solid(9, 9, 60));
    EXPECT_FALSE(solid(11, 11, 61));
    EXPECT_TRUE(solid(10, 10, 62));
    EXPECT_TRUE(solid(12, 10, 61));

    send(13, action(2, 3, 0, 0, 0));  // at the corner: only the cells inside
    // One step beyond INT_MIN or INT_MAX overflows a signed int, so these centres probe the
    // arithmetic for neighbouring cells. Nothing is expected of them but that the calls return.
    send(13, action(2, 0, INT_MIN, INT_MAX, INT_MIN));
    send(13, action(2, 2, INT_MAX, 5, INT_MIN));
    send(13, action(2, 3, INT_MIN, INT_MIN, INT_MAX));
    send(13, action(2, 4, 100, 200, 40));  // no such action
    EXPECT_FALSE(solid(100, 200, 40));
}

// Empties the support queue without waiting and keeps its order. Since cells are taken out, a
// later call returns only what was queued after this one.
std::vector<SupportCell> queued() {
    std::vector<SupportCell> cells;
    SupportCell c;
    while (channel_try_take(&support_queue, &c))
        cells.push_back(c);
    return cells;
}

TEST_F(HandlerTest, ADestroyedBlockLeavesDebrisAndItsFloatingNeighboursFall) {
    start_ctf(0);
    // A bar at depth 40 (client height 23) from x 100 to 103, held up by a pillar under x 100.
    for (int x = 100; x <= 103; x++)
        put(x, 200, 40);
    {
        // Held over several writes, hence vxl_set directly: put would try to take the same lock
        // again. The block ends before the packet is sent and before solid is called.
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_set(&map, 100, 200, 40, 0x0C0B0A);  // red 0x0A
        for (int z = 41; z < 63; z++)
            vxl_set(&map, 100, 200, z, 0x808080);
    }
    // Removes the joint between bar and pillar. Player 1 was never created here, and the block is
    // destroyed all the same.
    send(13, action(1, 1, 100, 200, 40));
    EXPECT_FALSE(solid(100, 200, 40));
    ASSERT_EQ(particles.count, 8);
    const Particle& p = *static_cast<Particle*>(entitylist_get(&particles, 0));
    EXPECT_EQ(p.color, 0x0C0B0Au);  // the block's own colour, red in the low byte
    EXPECT_FLOAT_EQ(p.pos[0], 100.5f);
    EXPECT_FLOAT_EQ(p.pos[1], 23.5f);
    EXPECT_FLOAT_EQ(p.pos[2], 200.5f);
    EXPECT_LE(p.size, 0.25f);

    // Support cells are in the client frame: y is height, 63 - 40 = 23 for the bar and 63 - 41 =
    // 22 for the pillar, and z is the wire's y. The checks rely on the order, east before below.
    std::vector<SupportCell> cells = queued();
    ASSERT_EQ(cells.size(), 2u);  // the bar to the east and the pillar below
    EXPECT_EQ(cells[0].x, 101);
    EXPECT_EQ(cells[0].y, 23);
    EXPECT_EQ(cells[1].y, 22);
    bool made = false;
    // Only the cell at x 101 was queued, but the check takes the whole piece hanging on it out of
    // the map, up to x 103.
    support_check(cells[0], &made);
    EXPECT_TRUE(made);
    EXPECT_FALSE(solid(101, 200, 40));
    EXPECT_FALSE(solid(103, 200, 40));
    // made still holds true from the first check, so the false seen afterwards was written by this
    // call.
    support_check(cells[1], &made);
    EXPECT_FALSE(made);  // the pillar stands on the ground
    EXPECT_TRUE(solid(100, 200, 41));

    // destroying the same, now empty, cell again throws no black debris
    int before = particles.count;
    send(13, action(1, 1, 100, 200, 40));
    EXPECT_EQ(particles.count, before);
    // The fallen bar is waiting here as a cluster. Whoever takes one from the queue has to release
    // it with cluster_free.
    FallingCluster cluster;
    while (channel_try_take(&cluster_queue, &cluster))
        cluster_free(&cluster);
}

TEST_F(HandlerTest, AColumnThrowsDebrisOfItsMiddleCellACubeNoneAndEachNeighbourIsCheckedOnce) {
    start_ctf(0);
    put(50, 60, 29);
    put(50, 60, 31);
    put(51, 60, 30);  // beside the middle: left standing, to be checked
    {
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_set(&map, 50, 60, 30, 0x0C0B0A);  // red 0x0A
    }
    // Three cells go but only one burst of 8 appears, in the colour given to the middle cell
    // alone; the two grey cells add none.
    send(13, action(1, 2, 50, 60, 30));
    EXPECT_FALSE(solid(50, 60, 29) || solid(50, 60, 30) || solid(50, 60, 31));
    ASSERT_EQ(particles.count, 8) << "one burst";
    const Particle& p = *static_cast<Particle*>(entitylist_get(&particles, 0));
    EXPECT_EQ(p.color, 0x0C0B0Au);
    EXPECT_FLOAT_EQ(p.pos[1], 33.5f);  // depth 30 is height 33
    std::vector<SupportCell> cells = queued();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].x, 51);
    EXPECT_EQ(cells[0].y, 33);
    EXPECT_EQ(cells[0].z, 60);

    // The cube out of a solid 5 x 5 x 5 block: the 54 cells around it, each once.
    for (int x = 198; x <= 202; x++)
        for (int y = 198; y <= 202; y++)
            for (int z = 28; z <= 32; z++)
                put(x, y, z);
    // Of the 125 cells 27 are removed. Only cells sharing a face with the hole count as
    // neighbours: 6 sides of 9 make 54, without the edges and corners of the outer shell.
    send(13, action(1, 3, 200, 200, 30));
    EXPECT_EQ(particles.count, 8) << "the grenade makes its own smoke";
    cells = queued();
    ASSERT_EQ(cells.size(), 54u);
    // Compares every pair, since a count of 54 could also come from one cell queued twice and
    // another missed.
    for (size_t i = 0; i < cells.size(); i++)
        for (size_t k = 0; k < i; k++)
            EXPECT_FALSE(cells[i].x == cells[k].x && cells[i].y == cells[k].y && cells[i].z == cells[k].z) << i;
}

TEST_F(HandlerTest, ABlockLineFillsTheEmptyCellsOfTheWalk) {
    start_ctf(0);
    create(2, 0, "Builder");
    send(8, Bytes().u8(2).u8(0x30).u8(0x20).u8(0x10));
    {
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_set(&map, 11, 10, 50, 0xABCDEF);  // already there: keeps its colour
    }
    // (10, 10, 50) to (13, 11, 50): x, y, x, x — five cells
    send(14, Bytes().u8(2).i32(10).i32(10).i32(50).i32(13).i32(11).i32(50));
    // The walk changes one axis per step, so it has 3 + 1 steps and 5 cells, each sharing a face
    // with the next. (12, 10) lies beside it and stays empty.
    const int want[5][2] = {{10, 10}, {11, 10}, {11, 11}, {12, 11}, {13, 11}};
    for (const auto& c : want)
        EXPECT_TRUE(solid(c[0], c[1], 50)) << c[0] << "," << c[1];
    EXPECT_FALSE(solid(12, 10, 50));
    EXPECT_EQ(color_at(10, 10, 50), 0x302010u);
    EXPECT_EQ(color_at(11, 10, 50), 0xABCDEFu);
    // The distance from INT_MIN to INT_MAX does not fit a 32-bit int, so this line probes the
    // length arithmetic of the walk.
    send(14, Bytes().u8(2).i32(INT_MIN).i32(0).i32(INT_MAX).i32(INT_MAX).i32(INT_MIN).i32(0));  // far off
}

TEST_F(HandlerTest, ABlockLineOfOneCellSetsIt) {
    start_ctf(0);
    create(2, 0, "Builder");
    // Start and end are equal, a walk of no steps that still sets its one cell. No packet 8 came
    // before, so the cell gets the colour a new player starts with, 0x6F6F6F.
    send(14, Bytes().u8(2).i32(30).i32(40).i32(50).i32(30).i32(40).i32(50));
    EXPECT_TRUE(solid(30, 40, 50));
    EXPECT_EQ(color_at(30, 40, 50), 0x6F6F6Fu);
    send(14, Bytes().u8(2).i32(600).i32(40).i32(50).i32(600).i32(40).i32(50));  // outside: nothing
}

}  // namespace
