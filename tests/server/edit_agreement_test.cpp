// edit_agreement_test.cpp — one sequence of edits through the server's game and, as the server
// broadcasts them, through the client's packet handlers: both maps hold the same cells after
// every step, what fell included.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "net/handler_fixture.h"
#include "net/packet.h"
#include "server_game.h"
#include "server_map.h"
#include "world/cluster.h"
#include "world/map.h"
#include "world/support.h"
#include "world/vxl.h"

namespace {

using Packet = std::vector<uint8_t>;

// One packet the server handed to its outbox, with the slot it was meant for. The bytes are owned
// here, because deliver() reads them only after the step that sent them has returned.
struct Sent {
    int slot;
    Packet packet;
};
std::vector<Sent> sent;

void record_send(void*, int slot, const uint8_t* packet, size_t length) {
    sent.push_back({slot, Packet(packet, packet + length)});
}
void record_kick(void*, int, uint32_t) {}

// Flat ground: every column solid from z = 40 down, one surface colour (blue, green, red, shade).
Packet flat_vxl() {
    Packet v;
    // Eight bytes per column: a four byte span header (N 0 marks the column's last span, the
    // coloured run goes from S 40 to E 40) and the one colour of that run. Cells below the run are
    // solid without a stored colour.
    for (int i = 0; i < SERVER_MAP_SIZE * SERVER_MAP_SIZE; i++)
        v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
    return v;
}

// The id, the player byte when there is one, then the floats.
Packet f32_packet(std::initializer_list<uint8_t> head, std::initializer_list<float> values) {
    Packet b = head;
    for (float v : values) {
        uint8_t f[4];
        // Four bytes per float, so the grenade packet below is 2 + 7 * 4 = 30 bytes long.
        packet_put_f32(f, v);
        b.insert(b.end(), f, f + 4);
    }
    return b;
}

// Fifteen bytes: id, player 0, action, then x, y, z as little-endian 32 bit values, so x = 300
// goes out as 2C 01 00 00. The steps use action 0 to build, 1 to destroy one block, 2 for the
// spade's column and 3 for a grenade's cube.
Packet block_action(uint8_t action, int32_t x, int32_t y, int32_t z) {
    Packet b = {PACKET_BLOCK_ACTION, 0, action};
    for (int32_t v : {x, y, z})
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return b;
}

// Both ends are written in the order given, a then b, 26 bytes with the id and the player byte.
Packet block_line(std::array<int32_t, 3> a, std::array<int32_t, 3> b) {
    Packet out = {PACKET_BLOCK_LINE, 0};
    for (const auto& p : {a, b})
        for (int32_t v : p)
            for (int i = 0; i < 4; i++)
                out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

// Slot 0 edits; slot 1 watches, and its client is the one under test.
class EditAgreement : public handler_test::HandlerTest {
public:
    // The game keeps working on this map through the pointer in its config, so it has to stay in
    // place from SetUp to TearDown.
    ServerMap server_map{};

    void SetUp() override {
        HandlerTest::SetUp();
        // The list is shared by the whole test program, so packets recorded by an earlier test
        // would otherwise be delivered here.
        sent.clear();
        // Both maps are read from these same bytes. They start out equal, and a later difference
        // can only come from an edit.
        Packet v = flat_vxl();
        ASSERT_TRUE(server_map_from_vxl(&server_map, v.data(), v.size(), "flat"));
        {
            // The client's map is a global guarded by map_lock; replacing it needs the exclusive
            // lock, and the old one is freed before the new one takes its place.
            std::unique_lock lock(map_lock);
            vxl_free(&map);
            ASSERT_TRUE(vxl_create(&map, 512, 512, 64, v.data(), v.size()));
        }
        ServerGameConfig config = {&server_map, PACKET_MODE_CTF, 4, "test", 4, 0, 10, 0, false, false, 0};
        ServerOutbox outbox = {nullptr, record_send, record_kick, nullptr};
        server_game_init(&config, &outbox);
        // The order matters: play() expects the server's next free slot to be the one named, so
        // slot 0 has to be taken before slot 1.
        play(0, 0, "Editor");
        play(1, 1, "Watcher");
        // The tool edits in the steps lie at most 7 cells from here along each axis. A new step
        // that edits as slot 0 should stay near this spot or move the editor first.
        const float at[3] = {100.5f, 100.5f, 37.5f};
        ASSERT_TRUE(server_game_move(0, at));
    }

    void TearDown() override {
        server_map_free(&server_map);
        HandlerTest::TearDown();
    }

    void play(int slot, uint8_t team, const char* name) {
        ASSERT_EQ(server_game_free_slot(), slot);
        server_game_join(slot, 0.0);
        ASSERT_EQ(server_game_receive(slot, std::array<uint8_t, 2>{PACKET_MAP_CACHED, 1}.data(), 2, 0.0),
                  SERVER_PACKET_OK);
        // Twelve bytes of fixed fields, then the name with its terminating zero, which the + 1
        // brings along.
        Packet join = {PACKET_EXISTING_PLAYER, uint8_t(slot), team, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        join.insert(join.end(), name, name + std::strlen(name) + 1);
        ASSERT_EQ(server_game_receive(slot, join.data(), join.size(), 0.0), SERVER_PACKET_OK);
    }

    // Each packet a second after the last: the editor uses its tools at their pace.
    ServerVerdict to_server(const Packet& p) {
        clock += 1.0;
        return server_game_receive(0, p.data(), p.size(), clock);
    }

    // Seconds as told to the server. The joins happen at 0.0, so the first packet of a step
    // arrives at 1.0.
    double clock = 0.0;

    // What the watcher was sent of colours and edits goes through its client's handlers; the
    // support checks they queued run as the support thread would run them.
    void deliver() {
        for (const Sent& s : sent) {
            uint8_t id = s.packet[0];
            // Slot 0's copies and the joining traffic from SetUp are passed over; only colours,
            // block actions and block lines are replayed.
            if (s.slot != 1 || (id != PACKET_SET_COLOR && id != PACKET_BLOCK_ACTION && id != PACKET_BLOCK_LINE))
                continue;
            handler_test::Bytes payload;
            // The handlers take the payload without the id byte, which is passed to send() on its
            // own.
            payload.v.assign(s.packet.begin() + 1, s.packet.end());
            send(id, payload);
            delivered++;
        }
        sent.clear();
        SupportCell cell;
        // Runs after all packets of the step are applied, so each check sees the map as the step
        // left it. Without this loop, cells cut off from the ground would stay on the client.
        while (channel_try_take(&support_queue, &cell))
            support_check(cell, nullptr);
        FallingCluster cluster;
        // Nothing in this test takes falling clusters, so they are freed here instead of piling up
        // in the queue.
        while (channel_try_take(&cluster_queue, &cluster))
            cluster_free(&cluster);
    }

    // The two maps as VXL bytes: every cell's solidity and every visible colour.
    void expect_same_maps() {
        Packet server_bytes, client_bytes;
        vxl_write_memory(&server_map.world, &server_bytes);
        {
            // This lock ends with its block: the same thread locks again further down, and a
            // shared_mutex must not be locked twice by one thread.
            std::shared_lock lock(map_lock);
            vxl_write_memory(&map, &client_bytes);
        }
        if (server_bytes == client_bytes)
            return;
        ADD_FAILURE() << "the maps differ";
        std::shared_lock lock(map_lock);
        // Each of the three loops tests the count, so the walk ends at the fifth differing cell
        // instead of flooding the log.
        int reported = 0;
        for (int y = 0; y < 512 && reported < 5; y++)
            for (int x = 0; x < 512 && reported < 5; x++)
                for (int z = 0; z < 64 && reported < 5; z++) {
                    bool ss = vxl_is_solid(&server_map.world, x, y, z), cs = vxl_is_solid(&map, x, y, z);
                    // The top byte is masked off. When the maps differ but no cell is listed, look
                    // for the difference outside solidity and these 24 bits.
                    uint32_t sc = vxl_get_color(&server_map.world, x, y, z) & 0xFFFFFF;
                    uint32_t cc = vxl_get_color(&map, x, y, z) & 0xFFFFFF;
                    if (ss != cs || sc != cc) {
                        ADD_FAILURE() << "cell " << x << "," << y << "," << z << ": server " << ss << " 0x" << std::hex
                                      << sc << ", client " << cs << " 0x" << cc << std::dec;
                        reported++;
                    }
                }
    }

    // Equal maps alone would also pass if both sides kept a block that should have fallen, so
    // steps about falling ask the server's map directly.
    bool server_solid(int x, int y, int z) { return vxl_is_solid(&server_map.world, x, y, z); }

    int delivered = 0;
};

// Edits through the server's own entry point, without a slot or a packet, and expects it to
// accept. The watcher still has to learn of the edit, or the comparison after the step fails.
void operator_block(uint8_t action, int x, int y, int z) {
    const int32_t pos[3] = {x, y, z};
    EXPECT_TRUE(server_game_block(action, pos, 1.0));
}

TEST_F(EditAgreement, ClientAndServerHoldTheSameCellsAfterEveryEdit) {
    struct Step {
        const char* what;
        void (*run)(EditAgreement* t);
    };
    // The steps build on one another and the maps are never reset between them: moving or removing
    // one changes what the later ones find. The lambdas capture nothing, so they convert to plain
    // function pointers and get the fixture as t.
    const Step steps[] = {
        {"a colour, then a build on the ground",
         [](EditAgreement* t) {
             t->to_server({PACKET_SET_COLOR, 0, 0x30, 0x20, 0x10});
             EXPECT_EQ(t->to_server(block_action(0, 101, 100, 39)), SERVER_PACKET_OK);
         }},
        {"a line on the ground over a solid cell",
         [](EditAgreement*) { operator_block(0, 102, 98, 39); }},
        {"the line itself",
         [](EditAgreement* t) { EXPECT_EQ(t->to_server(block_line({100, 98, 39}, {104, 98, 39})), SERVER_PACKET_OK); }},
        {"a post with a bar on top",
         [](EditAgreement*) {
             // Each cell touches one placed before it: 39 stands on the ground at 40, 38 on top of
             // it, and the bar spreads from there to x 99 and 102.
             for (auto [x, z] : {std::pair{100, 39}, {100, 38}, {101, 38}, {102, 38}, {99, 38}})
                 operator_block(0, x, 102, z);
         }},
        {"the post's foot goes: the bar falls",
         [](EditAgreement* t) {
             // With (100, 102, 39) gone, the four cells at z 38 have no way down to the ground;
             // the check looks at the bar's far end.
             EXPECT_EQ(t->to_server(block_action(1, 100, 102, 39)), SERVER_PACKET_OK);
             EXPECT_FALSE(t->server_solid(102, 102, 38));
         }},
        {"a bridge on two pillars",
         [](EditAgreement*) {
             for (int z = 36; z <= 39; z++) {
                 operator_block(0, 104, 104, z);
                 operator_block(0, 108, 104, z);
             }
             // These three touch neither pillar until the ends at x 104 and 108 close the bridge
             // at z 35, on the pillar tops at 36.
             for (int x = 105; x <= 107; x++)
                 operator_block(0, x, 104, 35);
             operator_block(0, 104, 104, 35);
             operator_block(0, 108, 104, 35);
         }},
        {"the bridge cut at its west end stays",
         [](EditAgreement* t) {
             EXPECT_EQ(t->to_server(block_action(1, 105, 104, 35)), SERVER_PACKET_OK);
             // Cells 106 and 107 still hang on the pillar at 108.
             EXPECT_TRUE(t->server_solid(106, 104, 35));
         }},
        {"and cut at its east end falls",
         [](EditAgreement* t) {
             EXPECT_EQ(t->to_server(block_action(1, 107, 104, 35)), SERVER_PACKET_OK);
             // Cell 106 is now alone between the gaps at 105 and 107.
             EXPECT_FALSE(t->server_solid(106, 104, 35));
         }},
        {"a spade column through the build into the ground",
         [](EditAgreement* t) { EXPECT_EQ(t->to_server(block_action(2, 101, 100, 40)), SERVER_PACKET_OK); }},
        {"a new colour, and a line of one cell over a solid one keeps its colour",
         [](EditAgreement* t) {
             // Cell (101, 98, 39) was built by the earlier line in the first colour. If one side
             // repainted it with this one, the comparison would show it.
             t->to_server({PACKET_SET_COLOR, 0, 0xF0, 0x80, 0x10});
             EXPECT_EQ(t->to_server(block_line({101, 98, 39}, {101, 98, 39})), SERVER_PACKET_OK);
         }},
        {"the operator destroys at depth 62: the ground stays",
         [](EditAgreement*) { operator_block(1, 50, 50, 62); }},
        {"the operator's column and cube at the map's corner and on its bottom",
         [](EditAgreement*) {
             operator_block(0, 0, 0, 39);
             operator_block(0, 0, 0, 38);
             // Around (0, 0, 39) the cube reaches past the map's edge, and the two edits at z 62
             // reach towards its last layer, 63.
             operator_block(3, 0, 0, 39);
             operator_block(2, 511, 511, 62);
             operator_block(3, 300, 300, 62);
         }},
        {"a grenade's cube under a ledge: what hung on it falls",
         [](EditAgreement* t) {
             operator_block(0, 103, 100, 39);
             operator_block(0, 103, 100, 38);
             operator_block(0, 104, 100, 38);
             operator_block(0, 105, 100, 38);
             // The floats are the fuse of 0.5 s, the position above the post, and a velocity of
             // zero.
             EXPECT_EQ(t->to_server(f32_packet({PACKET_GRENADE, 0}, {0.5f, 103.5f, 100.5f, 36.5f, 0.0f, 0.0f, 0.0f})),
                       SERVER_PACKET_OK);
             // About a hundred ticks over one second, well past the fuse. The clock itself is not
             // moved, and the next packet would come at clock + 1.0, no earlier than these ticks.
             for (double now = t->clock; now < t->clock + 1.0; now += 0.01)
                 server_game_tick(now);
             EXPECT_FALSE(t->server_solid(104, 100, 38));
             EXPECT_FALSE(t->server_solid(105, 100, 38));
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run(this);
        // Delivery has to come between the edit and the comparison, since until then only the
        // server's map has changed.
        deliver();
        expect_same_maps();
    }
    // The steps ask for 2 colours and 37 edits, 39 in all, so the floor leaves some slack. Falling
    // below it points at the broadcasts or at the filter in deliver().
    EXPECT_GE(delivered, 30) << "the watcher heard the edits";
}

}  // namespace
