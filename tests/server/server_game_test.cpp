// server_game_test.cpp — the server's join sequence, its handling of hostile client packets,
// and the game it runs (edits, world updates, changes, the operator, bots), seen through a
// recording outbox.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/color.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"
#include "server_bots.h"
#include "server_game.h"
#include "server_map.h"
#include "server/game_fixture.h"
#include "world/vxl.h"

namespace {

// Runs the server's game without a network: packets go in through receive, time goes in through
// server_game_tick, and what the server sends or whom it kicks is read from the fixture's lists.
// The tests cover joining and the map transfer, refused and flooding input, map edits and their
// cost, respawns, the operator's calls, bots and grenades. Most bring players in with play, clear
// the sent list and then act. Cells are checked in the shared test map, which the game edits in
// place. Times given to one game run forward, as budgets, respawns and fuses depend on them.
class ServerGame : public GameFixture {};

TEST_F(ServerGame, JoinSequenceSendsMapStartMapDataAndStateData) {
    server_game_join(0, 0.0);
    // The negotiation first: a handshake of 4 bytes to echo, the version request (33, empty),
    // the server's extensions (60: two, notices 0xC1 and the kick reason 0xC2, version 1).
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].packet[0], PACKET_HANDSHAKE_INIT);
    EXPECT_EQ(sent[0].packet.size(), 5u);
    EXPECT_EQ(sent[1].packet, (Bytes{33}));
    EXPECT_EQ(sent[2].packet, (Bytes{60, 2, 0xC1, 1, 0xC2, 1}));
    // id 18; size 20000 (0x4E20); CRC-32; "test" with its NUL.
    EXPECT_EQ(sent[3].packet, (Bytes{18, 0x20, 0x4E, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 't', 'e', 's', 't', 0}));

    // A 0 says the client does not have the map, so the transfer starts; a 1 would skip straight
    // to the state data.
    ASSERT_EQ(receive(0, {PACKET_MAP_CACHED, 0}), SERVER_PACKET_OK);
    for (double t = 1.0; t < 2.0; t += 0.01)
        server_game_tick(t);
    Bytes stream;
    // A state_at of 0 stands for "not seen yet". That is unambiguous because the first packet sent
    // is the handshake.
    size_t pieces = 0, state_at = 0;
    for (size_t i = 0; i < sent.size(); i++) {
        const Bytes& p = sent[i].packet;
        if (p[0] == PACKET_MAP_DATA) {
            EXPECT_LE(p.size() - 1, 8192u);
            EXPECT_EQ(state_at, 0u) << "map data after the state data";
            stream.insert(stream.end(), p.begin() + 1, p.end());
            pieces++;
        } else if (p[0] == PACKET_STATE_DATA) {
            state_at = i;
        }
    }
    // The 20000 bytes go out as 8192, 8192 and 3616.
    EXPECT_EQ(pieces, 3u);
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

TEST_F(ServerGame, CachedMapSkipsMapDataAndSilentClientGetsItLater) {
    server_game_join(0, 0.0);
    server_game_join(1, 0.0);
    ASSERT_EQ(receive(0, {PACKET_MAP_CACHED, 1}), SERVER_PACKET_OK);
    EXPECT_EQ(to(0, PACKET_MAP_DATA).size(), 0u);
    // The answer alone triggers the state data; no tick is needed in between.
    EXPECT_EQ(to(0, PACKET_STATE_DATA).size(), 1u);

    // Slot 1 never answers: after 5 s it is sent the map all the same.
    server_game_tick(4.0);
    EXPECT_EQ(to(1, PACKET_MAP_DATA).size(), 0u);
    // The wait of 5 seconds counts from the join at 0, so the tick at 4.0 sends nothing and this
    // one may begin.
    server_game_tick(5.5);
    server_game_tick(5.6);
    EXPECT_EQ(to(1, PACKET_MAP_DATA).size(), 3u);
    EXPECT_EQ(to(1, PACKET_STATE_DATA).size(), 1u);
    // A late answer is out of turn, not garbage.
    EXPECT_EQ(receive(1, {PACKET_MAP_CACHED, 0}, 6.0), SERVER_PACKET_DROPPED);
    EXPECT_TRUE(kicks.empty());
}

// 20000 bytes under a rate: pieces of a tenth of a second's worth (8192 at most), never
// ahead of rate × the time since the client asked for the map, and the state data after the
// last of them.
TEST_F(ServerGame, MapRateSpreadsTheTransferOverTime) {
    struct RateCase {
        uint32_t rate;
        size_t piece;  // the largest piece
        size_t pieces;
        double done;  // seconds from the request to the state data, within a tick
    };
    // A piece is a tenth of the rate, capped at 8192. At 40000 that is 4000 bytes, so five pieces
    // in 0.5 s. At 100000 the cap cuts 10000 to 8192, so three pieces in 0.2 s. At 2000 it is 200
    // bytes, so a hundred pieces in 10 s.
    const RateCase kRates[] = {
        {40000, 4000, 5, 0.5},
        {100000, 8192, 3, 0.2},
        {2000, 200, 100, 10.0},
    };
    for (const RateCase& c : kRates) {
        start(PACKET_MODE_CTF, 4, 4, c.rate);
        server_game_join(0, 0.0);
        // Asked for one second after the join, so a server that counted from the join would be
        // ahead of the rate at once and fail the check below.
        ASSERT_EQ(receive(0, {PACKET_MAP_CACHED, 0}, 1.0), SERVER_PACKET_OK);
        size_t bytes = 0, pieces = 0, largest = 0;
        double state_at = -1;
        // Ticks of 10 ms for up to 12 seconds, enough for the slowest case of 10; the loop ends as
        // soon as the state data is seen.
        for (int tick = 0; tick <= 1200 && state_at < 0; tick++) {
            double now = 1.0 + tick * 0.01;
            // Emptied before each tick so that a packet is counted once and belongs to this tick's
            // time.
            sent.clear();
            server_game_tick(now);
            for (const Sent& s : sent) {
                if (s.packet[0] == PACKET_MAP_DATA) {
                    ASSERT_LT(state_at, 0) << c.rate << ": map data after the state data";
                    bytes += s.packet.size() - 1;
                    largest = std::max(largest, s.packet.size() - 1);
                    pieces++;
                } else if (s.packet[0] == PACKET_STATE_DATA) {
                    state_at = now - 1.0;
                }
            }
            // Checked after each tick and not just at the end, so an early burst that evens out
            // later still fails. The small term absorbs rounding of the times.
            ASSERT_LE(double(bytes), c.rate * (now - 1.0) + 1e-6) << c.rate << ": ahead of the rate at " << now;
        }
        EXPECT_EQ(bytes, 20000u) << c.rate;
        EXPECT_EQ(largest, c.piece) << c.rate;
        EXPECT_EQ(pieces, c.pieces) << c.rate;
        EXPECT_GE(state_at, c.done - 1e-9) << c.rate;
        // Half a tick of slack over one 10 ms tick: the last piece must go at the first tick that
        // the rate allows.
        EXPECT_LT(state_at, c.done + 0.015) << c.rate << ": the last piece waits no longer than its time";
    }
}

TEST_F(ServerGame, TerritoryModeStateData) {
    start(PACKET_MODE_TC, 4);
    server_game_join(0, 0.0);
    // Claiming the map is cached brings the state data at once, without stepping through a
    // transfer.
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

// The rows fall into two groups. Packets with a bad id, length or tool, or sent under another
// player's id, are garbage and end the client. Packets that are well formed but carry a value or
// come at a moment the game cannot accept, such as NaN, z 64, a team 7 or a second join, are only
// dropped, and their reason of 0 is not used.
const HostileCase kHostile[] = {
    {"empty packet", {}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"unknown id", {200, 1, 2, 3}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"a server-only id", {PACKET_MAP_START, 0, 0, 0, 0}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"set tool cut short", {PACKET_SET_TOOL, 0}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"tool 9", {PACKET_SET_TOOL, 0, 9}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"input in another's name", {PACKET_INPUT_DATA, 3, 1}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"chat in another's name", {PACKET_CHAT_MESSAGE, 2, 0, 'x', 0}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
    {"ext info past its count", {PACKET_EXT_INFO, 3, 0, 1}, SERVER_PACKET_GARBAGE, DISCONNECT_KICKED},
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
};

TEST_F(ServerGame, HostilePacketsAreRefusedAndGarbageKicks) {
    for (const HostileCase& c : kHostile) {
        // A fresh game for each row, because a garbage row costs slot 0 its place. Slot 0 sends
        // and slot 1 is the bystander.
        start(PACKET_MODE_CTF, 4);
        play(0, 0);
        play(1, 1);
        ServerVerdict v = receive(0, c.packet);
        EXPECT_EQ(v, c.verdict) << c.what;
        if (c.verdict == SERVER_PACKET_GARBAGE) {
            ASSERT_EQ(kicks.size(), 1u) << c.what;
            EXPECT_EQ(kicks[0].first, 0) << c.what;
            EXPECT_EQ(kicks[0].second, c.reason) << c.what;
            // The lowest slot being free shows that the kick also released the player's state, not
            // just the connection.
            EXPECT_EQ(server_game_free_slot(), 0) << c.what << ": the slot is free again";
            EXPECT_EQ(to(1, PACKET_PLAYER_LEFT).size(), 1u) << c.what << ": the others hear of it";
        } else {
            EXPECT_TRUE(kicks.empty()) << c.what;
        }
        // Either way the other client goes on.
        EXPECT_EQ(receive(1, f32x3(PACKET_ORIENTATION_DATA, 0, 1, 0)), SERVER_PACKET_OK) << c.what;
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
        // Each new player is announced to everyone, so only the copy sent to the player itself is
        // kept below. That leaves one name per player, in the order they joined.
        if (s.slot != 3 && s.packet[0] == PACKET_CREATE_PLAYER) {
            PacketCreatePlayer c;
            ASSERT_TRUE(packet_read_create_player(s.packet.data() + 1, s.packet.size() - 1, &c));
            if (s.slot == c.player_id)
                names.push_back(c.name);
        }
    }
    // Outer spaces are trimmed first, so the second "Ann" clashes and gets a number. The empty
    // name becomes "Player" with the slot number.
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Ann1", "Player2"}));

    server_game_join(3, 0.0);
    receive(3, {PACKET_MAP_CACHED, 1});
    // A control byte inside a name refuses the join with its own kick reason, unlike in chat,
    // where such a byte is just removed.
    Bytes bad = {PACKET_EXISTING_PLAYER, 3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'a', 0x07, 'b', 0};
    EXPECT_EQ(receive(3, bad), SERVER_PACKET_GARBAGE);
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_EQ(kicks[0].second, DISCONNECT_INVALID_NAME);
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
        // The time stays at 20.0, so nothing is refilled between packets. The cap of 5000 in the
        // loop condition keeps a server that does not kick from hanging the test.
        v = receive(0, f32x3(PACKET_ORIENTATION_DATA, 1, 0, 0), 20.0);
        n++;
    }
    EXPECT_EQ(v, SERVER_PACKET_GARBAGE);
    // The lower bound shows that a burst is first tolerated and dropped; the upper one that it
    // does not go on for long.
    EXPECT_GT(n, 400);
    EXPECT_LT(n, 1000);
}

TEST_F(ServerGame, ChatGoesToTheRightClientsAtARate) {
    play(0, 0);
    play(1, 1);
    play(2, 0);
    sent.clear();
    // The 1 after the player id marks team chat: slot 2 shares team 0 with the sender, slot 1 does
    // not. The 0x01 inside the text is stripped before the line is passed on.
    EXPECT_EQ(receive(0, {PACKET_CHAT_MESSAGE, 0, 1, 'h', 0x01, 'i', 0}), SERVER_PACKET_OK);  // team
    EXPECT_EQ(to(1, PACKET_CHAT_MESSAGE).size(), 0u);
    ASSERT_EQ(to(2, PACKET_CHAT_MESSAGE).size(), 1u);
    EXPECT_EQ(to(2, PACKET_CHAT_MESSAGE)[0], (Bytes{PACKET_CHAT_MESSAGE, 0, 1, 'h', 'i', 0}));

    // Five lines in a burst pass (one was spent above); the next waits for the refill.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(receive(0, {PACKET_CHAT_MESSAGE, 0, 0, 'a', 0}), SERVER_PACKET_OK) << i;
    // Over the chat rate a line is lost, but the client is not kicked for it, as the empty kick
    // list at the end confirms.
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
    // Slot 2 is handed out again at once, although slots above it are still taken.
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
    // The entries are packed: with slot 2 gone, index 2 holds player 3. Readers must go by
    // player_id and not by index.
    EXPECT_EQ(update.entries[2].player_id, 3);
}

// ---- the game: edits, world updates, changes, the operator, bots -------------------------

// The player put at a wire position, as the modes and the operator move it: its own reports
// are checked against the server's simulation of it.
void place(int slot, float x, float y, float z) {
    const float pos[3] = {x, y, z};
    ASSERT_TRUE(server_game_move(slot, pos));
}

// The id, the action and three 32-bit coordinates, low byte first, 15 bytes in all. Going through
// uint32_t keeps the shifts well defined for negative coordinates.
Bytes block_action(uint8_t id, uint8_t action, int32_t x, int32_t y, int32_t z) {
    Bytes b = {PACKET_BLOCK_ACTION, id, action};
    for (int32_t v : {x, y, z})
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return b;
}

// Both end cells in the same low-byte-first form, 26 bytes with the two leading ones.
Bytes block_line(uint8_t id, const int32_t a[3], const int32_t b[3]) {
    Bytes out = {PACKET_BLOCK_LINE, id};
    for (const int32_t* p : {a, b})
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < 4; i++)
                out.push_back(uint8_t(uint32_t(p[k]) >> (8 * i)));
    return out;
}

bool solid(int x, int y, int z) { return vxl_is_solid(&test_map().world, x, y, z); }

struct EditCase {
    const char* what;
    Bytes packet;
    bool taken;  // applied and broadcast to both clients
    // The cell to look at afterwards, which is not always the one in the packet. The row for x 512
    // looks at x 0, where a coordinate wrapped at the map's width would land. The spade row aims
    // at z 41 and looks at 42, to see that the column reaches below the cell struck.
    int cell[3];
    // Tells a refusal from a silent edit: a cell dug in vain is still solid and one built in vain
    // is still air.
    bool solid_after;
};

// The player's eye stands at (100.5, 100.5, 37.5) over flat ground at z = 40.
const EditCase kEdits[] = {
    {"build on the ground", block_action(0, 0, 101, 100, 39), true, {101, 100, 39}, true},
    {"build out of reach", block_action(0, 0, 120, 100, 39), false, {120, 100, 39}, false},
    {"build in the air", block_action(0, 0, 101, 100, 30), false, {101, 100, 30}, false},
    {"build into the ground", block_action(0, 0, 101, 100, 40), false, {101, 100, 40}, true},
    {"build off the map", block_action(0, 0, 512, 100, 39), false, {0, 100, 39}, false},
    {"dig one block", block_action(0, 1, 101, 100, 40), true, {101, 100, 40}, false},
    {"shoot a block out 100 away", block_action(0, 1, 200, 100, 40), true, {200, 100, 40}, false},
    {"shoot a block out 200 away", block_action(0, 1, 300, 100, 40), false, {300, 100, 40}, true},
    {"destroy air", block_action(0, 1, 101, 100, 39), false, {101, 100, 39}, false},
    {"destroy in the ground layers", block_action(0, 1, 101, 100, 62), false, {101, 100, 62}, true},
    {"spade column", block_action(0, 2, 101, 100, 41), true, {101, 100, 42}, false},
    {"spade column out of reach", block_action(0, 2, 130, 100, 41), false, {130, 100, 41}, true},
    {"grenade cube from a client", block_action(0, 3, 101, 100, 40), false, {101, 100, 40}, true},
};

TEST_F(ServerGame, BlockActionsAreCheckedAppliedAndBroadcast) {
    for (const EditCase& c : kEdits) {
        // Also brings back an unedited map. Row "dig one block" removes (101, 100, 40), and the
        // last row expects that same cell to be solid.
        start(PACKET_MODE_CTF, 4);
        play(0, 0);
        play(1, 1);
        place(0, 100.5f, 100.5f, 37.5f);
        sent.clear();
        // A refused edit is dropped and not garbage, since an honest client can be a little behind
        // the server's view of the map.
        ServerVerdict v = receive(0, c.packet);
        EXPECT_EQ(v, c.taken ? SERVER_PACKET_OK : SERVER_PACKET_DROPPED) << c.what;
        EXPECT_TRUE(kicks.empty()) << c.what;
        for (int slot : {0, 1}) {
            // The builder is sent its own edit back as well, byte for byte, and a refused one
            // reaches neither client.
            std::vector<Bytes> got = to(slot, PACKET_BLOCK_ACTION);
            if (c.taken)
                EXPECT_EQ(got, std::vector<Bytes>{c.packet}) << c.what << " to " << slot;
            else
                EXPECT_TRUE(got.empty()) << c.what << " to " << slot;
        }
        EXPECT_EQ(solid(c.cell[0], c.cell[1], c.cell[2]), c.solid_after) << c.what;
    }
}

TEST_F(ServerGame, BuildsSpendTheBuildersBlocksAndTheSpadeGivesThemBack) {
    play(0, 0);
    place(0, 100.5f, 100.5f, 37.5f);
    // Fifty blocks on the ground around the player, at the block tool's pace, then none is left.
    int built = 0;
    // Nine cells to a row: five rows make 45, the sixth adds five more to reach 50, and the 51st
    // attempt at time 26 is the one refused. The half second between builds keeps the pace from
    // being the reason.
    for (int y = 96; y <= 104 && built < 51; y++)
        for (int x = 96; x <= 104 && built < 51; x++, built++)
            EXPECT_EQ(receive(0, block_action(0, 0, x, y, 39), 1.0 + built * 0.5),
                      built < 50 ? SERVER_PACKET_OK : SERVER_PACKET_DROPPED) << built;
    // A spade strike that destroys a block gives one back; the gun's does not.
    Bytes spade = {PACKET_SET_TOOL, 0, 0};
    ASSERT_EQ(receive(0, spade, 27.0), SERVER_PACKET_OK);
    // The gain is shown by what follows: the one block returned pays for the next build, and the
    // build after that is refused again.
    EXPECT_EQ(receive(0, block_action(0, 1, 96, 96, 39), 27.1), SERVER_PACKET_OK);
    EXPECT_EQ(receive(0, block_action(0, 0, 96, 96, 39), 27.2), SERVER_PACKET_OK);
    // This cell has a block right below it and comes half a second after the last build, so being
    // out of blocks is what refuses it. The same cell is accepted after the respawn.
    EXPECT_EQ(receive(0, block_action(0, 0, 97, 97, 38), 27.7), SERVER_PACKET_DROPPED);
    // A respawn refills them.
    receive(0, {PACKET_CHANGE_WEAPON, 0, 1}, 28.0);
    // The weapon change killed the player at 28, and this tick is the first at which it may
    // respawn.
    server_game_tick(28.0 + SERVER_RESPAWN_DELAY);
    // The respawn put the player at a spawn point, out of reach of the cell, so it has to be
    // brought back.
    place(0, 100.5f, 100.5f, 37.5f);
    EXPECT_EQ(receive(0, block_action(0, 0, 97, 97, 38), 34.1), SERVER_PACKET_OK);
}

TEST_F(ServerGame, BlockLinesPayForEveryCellAndSetTheAirOnes) {
    play(0, 0);
    place(0, 100.5f, 100.5f, 37.5f);
    receive(0, {PACKET_SET_COLOR, 0, 0x30, 0x20, 0x10});
    // Puts a block of another colour into the middle of the coming line, to show that a line
    // passes over solid cells without repainting them.
    server_game_block(0, std::array<int32_t, 3>{102, 100, 39}.data(), 1.0);
    const int32_t a[3] = {100, 100, 39}, b[3] = {104, 100, 39};
    sent.clear();
    ASSERT_EQ(receive(0, block_line(0, a, b)), SERVER_PACKET_OK);
    EXPECT_EQ(to(0, PACKET_BLOCK_LINE), std::vector<Bytes>{block_line(0, a, b)});
    for (int x = 100; x <= 104; x++)
        EXPECT_TRUE(solid(x, 100, 39)) << x;
    // The wire's blue 0x30, green 0x20, red 0x10, kept in the memory order.
    EXPECT_EQ(vxl_get_color(&test_map().world, 101, 100, 39) & 0xFFFFFF, color_rgb(0x10, 0x20, 0x30))
        << "the builder's colour";
    EXPECT_EQ(vxl_get_color(&test_map().world, 102, 100, 39) & 0xFFFFFF, 0x6F6F6Fu) << "a solid cell is kept";
    // The far end is 40 cells away in y; one end in reach is not enough.
    const int32_t far[3] = {100, 100, 39}, farther[3] = {100, 140, 39};
    EXPECT_EQ(receive(0, block_line(0, far, farther), 2.0), SERVER_PACKET_DROPPED) << "out of reach";
    // 5 paid of 50: nine more lines of five pass, the tenth does not.
    for (int i = 0; i < 10; i++) {
        // Each pass uses five fresh cells: y runs from 98 to 102 at z 38, then again at z 37. The
        // first line cost 5 although one of its cells was already solid, so nine more make 5 + 45
        // = 50 and the tenth finds nothing left.
        const int32_t c[3] = {100, 98 + i % 5, 38 - i / 5}, d[3] = {104, 98 + i % 5, 38 - i / 5};
        EXPECT_EQ(receive(0, block_line(0, c, d), 3.0 + i), i < 9 ? SERVER_PACKET_OK : SERVER_PACKET_DROPPED) << i;
    }
}

TEST_F(ServerGame, WhatAnEditLeavesFloatingFalls) {
    play(0, 0);
    place(0, 100.5f, 100.5f, 37.5f);
    // A post of two on the ground with a bar of three on top; the post's foot goes.
    for (auto [x, z] : {std::pair{100, 39}, {100, 38}, {101, 38}, {102, 38}, {99, 38}})
        server_game_block(0, std::array<int32_t, 3>{x, 102, z}.data(), 1.0);
    // Takes away the only cell that ties the structure to the ground. The four cells at z 38 then
    // hang together in the air, and holding on to each other must not save them.
    ASSERT_EQ(receive(0, block_action(0, 1, 100, 102, 39)), SERVER_PACKET_OK);
    for (int x = 99; x <= 102; x++)
        EXPECT_FALSE(solid(x, 102, 38)) << x;
    EXPECT_TRUE(solid(100, 102, 40)) << "the ground stays";
    // Next to a wall that stands, nothing falls.
    server_game_block(0, std::array<int32_t, 3>{105, 102, 39}.data(), 1.0);
    server_game_block(0, std::array<int32_t, 3>{105, 102, 38}.data(), 1.0);
    server_game_block(0, std::array<int32_t, 3>{104, 102, 38}.data(), 1.0);
    server_game_block(0, std::array<int32_t, 3>{104, 102, 39}.data(), 1.0);
    ASSERT_EQ(receive(0, block_action(0, 1, 104, 102, 39), 2.0), SERVER_PACKET_OK);
    // Its own foot is gone, but it touches the block at x 105, which stands on the ground through
    // the cell beneath it. Support counts sideways too.
    EXPECT_TRUE(solid(104, 102, 38));
}

TEST_F(ServerGame, EditsDuringAMapTransferFollowTheStateDataAndNewcomersGetTheEditedMap) {
    play(0, 0);
    place(0, 100.5f, 100.5f, 37.5f);
    // Slot 1 is promised the map as it is now. An edit made from here on is not in that snapshot,
    // so it has to be held back and sent separately.
    server_game_join(1, 1.0);  // loading: the snapshot is the old map
    Bytes build = block_action(0, 0, 101, 100, 39);
    ASSERT_EQ(receive(0, build), SERVER_PACKET_OK);
    // Sent now, the edit would reach a client that has no map yet to apply it to.
    EXPECT_TRUE(to(1, PACKET_BLOCK_ACTION).empty());
    ASSERT_EQ(receive(1, {PACKET_MAP_CACHED, 1}), SERVER_PACKET_OK);
    // Positions in the sent list give the order of sending. The edit has to come after the state
    // data, and state_at is also checked against 0, which would mean it was not found.
    size_t state_at = 0, edit_at = 0;
    for (size_t i = 0; i < sent.size(); i++) {
        if (sent[i].slot == 1 && sent[i].packet[0] == PACKET_STATE_DATA)
            state_at = i;
        if (sent[i].slot == 1 && sent[i].packet == build)
            edit_at = i;
    }
    EXPECT_GT(state_at, 0u);
    EXPECT_GT(edit_at, state_at) << "the edit after the state data";

    // A client that connects now is sent a snapshot holding the edit, under its own CRC-32.
    server_game_join(2, 2.0);
    Bytes start = to(2, PACKET_MAP_START).at(0);
    PacketMapStart ms;
    ASSERT_TRUE(packet_read_map_start(start.data() + 1, start.size() - 1, &ms));
    // The fixture's map carries a fixed checksum; a changed one shows that the snapshot was made
    // anew after the edit.
    EXPECT_NE(ms.crc, 0xA1B2C3D4u);
    ASSERT_EQ(ms.size, test_map().compressed->size());
    Bytes vxl(4 << 20);
    // In and out for uncompress: the room in the buffer before the call, the bytes written after
    // it.
    uLongf n = vxl.size();
    ASSERT_EQ(uncompress(vxl.data(), &n, test_map().compressed->data(), test_map().compressed->size()), Z_OK);
    // The checksum is over the unpacked map and not over the compressed bytes that are sent, while
    // the size announced is the compressed one.
    EXPECT_EQ(uint32_t(crc32(0L, vxl.data(), uInt(n))), ms.crc);
    VxlMap copy{};
    ASSERT_TRUE(vxl_create(&copy, 512, 512, 64, vxl.data(), n));
    EXPECT_TRUE(vxl_is_solid(&copy, 101, 100, 39));
    // The cell beside the edit is still air, so the copy was decoded in place and is not just
    // solid throughout.
    EXPECT_FALSE(vxl_is_solid(&copy, 102, 100, 39));
    vxl_free(&copy);
}

TEST_F(ServerGame, WorldUpdatesTakeTheLayoutOfTheProtocol) {
    for (int protocol : {3, 4}) {
        start(PACKET_MODE_CTF, 4, protocol);
        play(0, 0);
        play(1, 1);
        play(2, 0);
        // Leaves a gap between two players, which is where the two layouts differ.
        server_game_leave(1);
        place(2, 10, 20, 30);
        sent.clear();
        server_game_tick(10.0);
        Bytes p = to(0, PACKET_WORLD_UPDATE).at(0);
        PacketWorldUpdate u;
        ASSERT_TRUE(packet_read_world_update(p.data() + 1, p.size() - 1, &u)) << protocol;
        // Protocol 3 has no ids, so an entry's index is its slot and the gap at slot 1 must be
        // filled: 3 entries of 24 bytes. Protocol 4 adds an id byte to each entry and leaves the
        // gap out: 2 entries of 25 bytes.
        if (protocol == 3) {
            // Entries by slot: slot 1's is there, empty.
            EXPECT_EQ(p.size() - 1, 3u * 24u);
            EXPECT_FALSE(u.has_ids);
            ASSERT_EQ(u.count, 3u);
            EXPECT_EQ(u.entries[1].pos[0], 0.0f);
        } else {
            EXPECT_EQ(p.size() - 1, 2u * 25u);
            ASSERT_EQ(u.count, 2u);
            EXPECT_EQ(u.entries[1].player_id, 2);
        }
        // The last entry is slot 2 in both layouts, at index 2 or at index 1, and holds the y that
        // place gave it.
        EXPECT_EQ(u.entries[u.count - 1].pos[1], 20.0f) << protocol;
        EXPECT_EQ(to(1, PACKET_WORLD_UPDATE).size(), 0u) << "none to the slot that left";
    }
}

TEST_F(ServerGame, TeamAndWeaponChangesKillThenRespawnAfterTheDelay) {
    play(0, 0);
    play(1, 1);
    sent.clear();
    // The new team takes effect only at the respawn. The kill packet names the player twice and
    // carries the delay; its kind is 5 for a team change and 6 for the weapon change further down.
    ASSERT_EQ(receive(0, {PACKET_CHANGE_TEAM, 0, 1}, 2.0), SERVER_PACKET_OK);
    for (int slot : {0, 1})
        EXPECT_EQ(to(slot, PACKET_KILL_ACTION),
                  (std::vector<Bytes>{{PACKET_KILL_ACTION, 0, 0, 5, uint8_t(SERVER_RESPAWN_DELAY)}}))
            << slot;
    // Dead: edits and input are dropped; a weapon change joins the same respawn.
    EXPECT_EQ(receive(0, {PACKET_INPUT_DATA, 0, 1}, 2.1), SERVER_PACKET_DROPPED);
    // The player is already dead, so the change is noted without a second kill packet.
    EXPECT_EQ(receive(0, {PACKET_CHANGE_WEAPON, 0, 2}, 2.2), SERVER_PACKET_OK);
    EXPECT_EQ(to(1, PACKET_KILL_ACTION).size(), 1u);
    // Counted from the death at 2.0: the weapon change at 2.2 must not push the respawn back.
    server_game_tick(2.0 + SERVER_RESPAWN_DELAY - 0.1);
    EXPECT_TRUE(to(1, PACKET_CREATE_PLAYER).empty());
    server_game_tick(2.0 + SERVER_RESPAWN_DELAY);
    std::vector<Bytes> created = to(1, PACKET_CREATE_PLAYER);
    ASSERT_EQ(created.size(), 1u);
    PacketCreatePlayer c;
    ASSERT_TRUE(packet_read_create_player(created[0].data() + 1, created[0].size() - 1, &c));
    EXPECT_EQ(c.player_id, 0);
    EXPECT_EQ(c.team, 1);
    EXPECT_EQ(c.weapon, 2);
    EXPECT_GE(c.pos[0], 320.0f) << "spawned on the new team's side";

    sent.clear();
    // Changing to the weapon already held would be a death for nothing, so it is refused.
    EXPECT_EQ(receive(0, {PACKET_CHANGE_WEAPON, 0, 2}, 9.0), SERVER_PACKET_DROPPED) << "the weapon it holds";
    EXPECT_EQ(receive(0, {PACKET_CHANGE_WEAPON, 0, 0}, 9.0), SERVER_PACKET_OK);
    EXPECT_EQ(to(1, PACKET_KILL_ACTION), (std::vector<Bytes>{{PACKET_KILL_ACTION, 0, 0, 6, uint8_t(SERVER_RESPAWN_DELAY)}}));
}

TEST_F(ServerGame, JoinRequestCreatesThePlayerForEveryoneAndTheNewcomerLearnsTheOthers) {
    play(0, 0, "Ann");
    server_game_join(1, 1.0);
    // Slot 1 learns of the players already in along with the state data, before it has asked to
    // join itself.
    receive(1, {PACKET_MAP_CACHED, 1});
    std::vector<Bytes> existing = to(1, PACKET_EXISTING_PLAYER);
    ASSERT_EQ(existing.size(), 1u);
    PacketExistingPlayer e;
    ASSERT_TRUE(packet_read_existing_player(existing[0].data() + 1, existing[0].size() - 1, &e));
    EXPECT_EQ(e.player_id, 0);
    EXPECT_STREQ(e.name, "Ann");
    sent.clear();
    Bytes join = {PACKET_EXISTING_PLAYER, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 'B', 'o', 'b', 0};
    ASSERT_EQ(receive(1, join), SERVER_PACKET_OK);
    for (int slot : {0, 1}) {
        std::vector<Bytes> created = to(slot, PACKET_CREATE_PLAYER);
        ASSERT_EQ(created.size(), 1u) << slot;
        PacketCreatePlayer c;
        ASSERT_TRUE(packet_read_create_player(created[0].data() + 1, created[0].size() - 1, &c));
        EXPECT_EQ(c.player_id, 1);
        EXPECT_EQ(c.team, 1);
        EXPECT_EQ(c.weapon, 2);
        EXPECT_STREQ(c.name, "Bob");
        // The flat ground's top is at z 40 and z grows downwards, so an eye 2.5 above it is at
        // 37.5.
        EXPECT_NEAR(c.pos[2], 37.5f, 0.01f) << "standing on the ground";
    }
}

TEST_F(ServerGame, OperatorSaysKicksEditsAndChangesTheMap) {
    play(0, 0);
    play(1, 1);
    // A client that is still loading has no player yet, and chat must pass it by.
    server_game_join(2, 1.0);  // still loading
    sent.clear();
    server_game_say("hello");
    EXPECT_EQ(to(0, PACKET_CHAT_MESSAGE), (std::vector<Bytes>{{PACKET_CHAT_MESSAGE, 254, 2, 'h', 'e', 'l', 'l', 'o', 0}}));
    EXPECT_EQ(to(1, PACKET_CHAT_MESSAGE).size(), 1u);
    EXPECT_TRUE(to(2, PACKET_CHAT_MESSAGE).empty());

    sent.clear();
    EXPECT_TRUE(server_game_kick(1, "go away"));
    // The reason has to go out before the slot is released, while there is still a client to read
    // it. The other packet tells the remaining player; the loading client gets neither.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].slot, 1);
    EXPECT_EQ(sent[0].packet, (Bytes{PACKET_CHAT_MESSAGE, 255, 2, 'g', 'o', ' ', 'a', 'w', 'a', 'y', 0}));
    EXPECT_EQ(sent[1].packet, (Bytes{PACKET_PLAYER_LEFT, 1}));
    EXPECT_EQ(kicks, (std::vector<std::pair<int, uint32_t>>{{1, DISCONNECT_KICKED}}));
    // The slot is empty by now and 200 is beyond the slots: both are answered with false and not
    // treated as errors of the program.
    EXPECT_FALSE(server_game_kick(1, "again"));
    EXPECT_FALSE(server_game_kick(200, "nobody"));

    const int32_t cell[3] = {10, 10, 20}, off[3] = {10, 10, 64};
    sent.clear();
    EXPECT_TRUE(server_game_block(0, cell, 2.0));
    EXPECT_TRUE(solid(10, 10, 20));
    // Operator edits go out under id 255, which is no player's slot. They need neither reach nor
    // support: this cell hangs in the air at z 20.
    EXPECT_EQ(to(0, PACKET_BLOCK_ACTION), (std::vector<Bytes>{block_action(255, 0, 10, 10, 20)}));
    EXPECT_FALSE(server_game_block(1, off, 2.0));

    int bot = server_game_add_bot(2.0);
    ASSERT_EQ(bot, 1);
    sent.clear();
    server_game_change_map(&test_map(), 3.0);
    // The client that was still loading the old map is started over along with the one in play.
    for (int slot : {0, 2})
        EXPECT_EQ(to(slot, PACKET_MAP_START).size(), 1u) << slot;
    EXPECT_TRUE(sent.size() == 2u) << "nothing to the bot";
    // The old player joins again like a newcomer.
    EXPECT_EQ(receive(0, {PACKET_MAP_CACHED, 1}, 3.1), SERVER_PACKET_OK);
    EXPECT_EQ(to(0, PACKET_EXISTING_PLAYER).size(), 1u) << "the bot";

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    server_game_list(out);
    std::fclose(out);
    EXPECT_NE(std::strstr(text, "bot"), nullptr) << text;
    // The player, the client still loading and the bot each hold a slot.
    EXPECT_NE(std::strstr(text, "3 of 4 slots"), nullptr) << text;
    std::free(text);
}

TEST_F(ServerGame, OperatorSetsALivingPlayersHealthAndItHearsOfItAsAHit) {
    play(0, 0);
    play(1, 1);
    place(0, 100.5f, 200.25f, 30.0f);
    sent.clear();
    // id 5; health; type 1; x and y of the source as little-endian f32 (100.5 = 0x42C90000,
    // 200.25 = 0x43484000, 300 = 0x43960000, 12.5 = 0x41480000); no z on the wire.
    EXPECT_TRUE(server_game_set_hp(0, 40, nullptr));
    const float source[3] = {300.0f, 12.5f, 20.0f};
    EXPECT_TRUE(server_game_set_hp(0, 100, source));
    EXPECT_EQ(to(0, PACKET_SET_HP), (std::vector<Bytes>{{5, 40, 1, 0, 0, 0xC9, 0x42, 0, 0x40, 0x48, 0x43},
                                                         {5, 100, 1, 0, 0, 0x96, 0x43, 0, 0, 0x48, 0x41}}));
    EXPECT_EQ(sent.size(), 2u) << "the player alone hears of its health";

    // No living player: nothing changes and nothing is sent.
    server_game_join(2, 1.0);  // still loading
    ASSERT_EQ(receive(1, {PACKET_CHANGE_TEAM, 1, 0}, 2.0), SERVER_PACKET_OK);  // dead until the respawn
    sent.clear();
    // In turn: dead, still loading, an empty slot, and three numbers outside the four slots.
    for (int slot : {1, 2, 3, -1, 4, 255})
        EXPECT_FALSE(server_game_set_hp(slot, 50, nullptr)) << slot;
    EXPECT_TRUE(sent.empty());
}

TEST_F(ServerGame, BotsWalkWithTheSharedMovementAndTellTheirKeys) {
    play(0, 0);
    int bot = server_game_add_bot(1.0);
    ASSERT_EQ(bot, 1);
    // The player's own creation and the bot's.
    EXPECT_EQ(to(0, PACKET_CREATE_PLAYER).size(), 2u);
    sent.clear();
    // Three seconds of 10 ms ticks, which is where the factor 3 in the upper bound on the distance
    // comes from.
    for (double t = 1.0; t <= 4.0; t += 0.01)
        server_game_tick(t);
    EXPECT_FALSE(to(0, PACKET_INPUT_DATA).empty());
    std::vector<Bytes> updates = to(0, PACKET_WORLD_UPDATE);
    ASSERT_GE(updates.size(), 20u);
    PacketWorldUpdate first, last;
    ASSERT_TRUE(packet_read_world_update(updates.front().data() + 1, updates.front().size() - 1, &first));
    ASSERT_TRUE(packet_read_world_update(updates.back().data() + 1, updates.back().size() - 1, &last));
    ASSERT_EQ(last.entries[1].player_id, 1);
    float dx = last.entries[1].pos[0] - first.entries[1].pos[0], dy = last.entries[1].pos[1] - first.entries[1].pos[1];
    // The straight distance between the first and last update. Turning can only make it shorter
    // than the path walked, so the upper bound holds for whatever route the bot takes.
    float walked = std::sqrt(dx * dx + dy * dy);
    EXPECT_GT(walked, 3.0f);
    EXPECT_LT(walked, 3.0f * 10.0f) << "no faster than the shared walk";
    EXPECT_NEAR(last.entries[1].pos[2], 40.0f - 2.25f, 0.05f) << "feet on the flat ground";
}

// Seven floats after the two leading bytes: the fuse, the position and the velocity, whose y and z
// are fixed at 0. That makes 30 bytes.
Bytes grenade(float fuse, float x, float y, float z, float vx) {
    Bytes b = {PACKET_GRENADE, 0};
    for (float v : {fuse, x, y, z, vx, 0.0f, 0.0f}) {
        uint8_t f[4];
        packet_put_f32(f, v);
        b.insert(b.end(), f, f + 4);
    }
    return b;
}

struct RelayCase {
    const char* what;
    Bytes in;
    // An empty packet here does not tell whether the input was dropped or merely not passed on, as
    // with the orientation, which other clients get through the world update.
    Bytes out;  // what the others get; empty: nothing
};

// The weapon row sends 0xFF and expects 3: just the lowest two bits are passed on. The plain input
// row keeps its bits as sent.
const RelayCase kRelays[] = {
    {"input", {PACKET_INPUT_DATA, 0, 0x91}, {PACKET_INPUT_DATA, 0, 0x91}},
    {"weapon input without the unused bits", {PACKET_WEAPON_INPUT, 0, 0xFF}, {PACKET_WEAPON_INPUT, 0, 3}},
    {"tool", {PACKET_SET_TOOL, 0, 1}, {PACKET_SET_TOOL, 0, 1}},
    {"colour", {PACKET_SET_COLOR, 0, 1, 2, 3}, {PACKET_SET_COLOR, 0, 1, 2, 3}},
    {"grenade", grenade(2.5f, 100, 100, 30, 0.5f), grenade(2.5f, 100, 100, 30, 0.5f)},
    {"grenade with a fuse of 9 s", grenade(9.0f, 100, 100, 30, 0.5f), {}},
    {"grenade thrown at 20 blocks a tick", grenade(2.5f, 100, 100, 30, 20.0f), {}},
    {"reload of a full magazine: nothing to load", {PACKET_WEAPON_RELOAD, 0, 10, 40}, {}},
    {"orientation goes by world update only", f32x3(PACKET_ORIENTATION_DATA, 0, 1, 0), {}},
};

TEST_F(ServerGame, PlayerInputIsRelayedToTheOthers) {
    for (const RelayCase& c : kRelays) {
        start(PACKET_MODE_CTF, 4);
        play(0, 0);
        play(1, 1);
        sent.clear();
        receive(0, c.in);
        std::vector<Bytes> others, self;
        // Whatever does not go to slot 1 is put with the sender's packets, so a stray packet to
        // another slot would be noticed too.
        for (const Sent& s : sent)
            (s.slot == 1 ? others : self).push_back(s.packet);
        EXPECT_EQ(others, c.out.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.out}) << c.what;
        EXPECT_TRUE(self.empty()) << c.what << ": not back to the sender";
        EXPECT_TRUE(kicks.empty()) << c.what;
    }
}

TEST_F(ServerGame, GrenadesFallBounceAndBlowTheCubeWhenTheFuseRunsOut) {
    play(0, 0);
    play(1, 1);
    sent.clear();
    // Dropped half a block over the flat ground at z = 40 with a fuse of 0.5 s.
    ASSERT_EQ(receive(0, grenade(0.5f, 100.5f, 100.5f, 38.5f, 0.0f), 1.0), SERVER_PACKET_OK);
    // Stops short of 1.5, when the half-second fuse from 1.0 runs out; the next loop steps across
    // it.
    for (double t = 1.0; t < 1.45; t += 0.01)
        server_game_tick(t);
    EXPECT_TRUE(to(1, PACKET_BLOCK_ACTION).empty()) << "not before the fuse";
    for (double t = 1.45; t < 1.6; t += 0.01)
        server_game_tick(t);
    for (int slot : {0, 1})
        EXPECT_EQ(to(slot, PACKET_BLOCK_ACTION), std::vector<Bytes>{block_action(0, 3, 100, 100, 39)}) << slot;
    // The grenade rests in cell (100, 100, 39), and the cube reaches one cell out on each side. It
    // therefore takes the ground layer at z 40 in a 3 by 3 square and leaves z 41 alone.
    for (int x = 99; x <= 101; x++)
        for (int y = 99; y <= 101; y++)
            EXPECT_FALSE(solid(x, y, 40)) << x << "," << y;
    EXPECT_TRUE(solid(100, 100, 41));
    // Thrown sideways into a wall: it comes back off it and blows up on this side.
    server_game_block(0, std::array<int32_t, 3>{110, 110, 39}.data(), 2.0);
    server_game_block(0, std::array<int32_t, 3>{110, 110, 38}.data(), 2.0);
    sent.clear();
    ASSERT_EQ(receive(0, grenade(1.0f, 108.5f, 110.5f, 38.5f, 0.2f), 2.0), SERVER_PACKET_OK);
    for (double t = 2.0; t < 3.2; t += 0.01)
        server_game_tick(t);
    std::vector<Bytes> blasts = to(1, PACKET_BLOCK_ACTION);
    ASSERT_EQ(blasts.size(), 1u);
    PacketBlockAction blast;
    ASSERT_TRUE(packet_read_block_action(blasts[0].data() + 1, blasts[0].size() - 1, &blast));
    // Still on the side it was thrown from; without the bounce it would have ended at or beyond
    // the wall.
    EXPECT_LT(blast.pos[0], 110);
    EXPECT_EQ(blast.pos[2], 39) << "resting on the ground";
    // Three a life: the fourth is refused.
    EXPECT_EQ(receive(0, grenade(1.0f, 100.5f, 100.5f, 30.0f, 0.0f), 4.0), SERVER_PACKET_OK);
    // Two grenades were thrown earlier in this life, the one just before was the third, and no
    // respawn has refilled them.
    EXPECT_EQ(receive(0, grenade(1.0f, 100.5f, 100.5f, 30.0f, 0.0f), 4.0), SERVER_PACKET_DROPPED);
}

}  // namespace
