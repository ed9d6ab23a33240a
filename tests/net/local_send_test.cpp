// local_send_test.cpp — the one send function: queued actions as packets in their order, at the
// wire's coordinates, the shot's weapon input and orientation before its hit, one cache per kind.
#include "net/local_send.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/intent.h"
#include "game/player.h"
#include "net/network.h"
#include "net/packet.h"

namespace {

using Bytes = std::vector<uint8_t>;
struct Packet {
    int id;
    Bytes bytes;
    // Compares the id and the whole byte vector, so the EXPECT_EQ checks on packets cover length
    // as well as content.
    bool operator==(const Packet&) const = default;
};
// At file scope because the sink is a plain function with no state of its own. The fixture clears
// it before each test, and tests clear it between steps.
std::vector<Packet> sent;

void capture(int id, const void* payload, size_t length) {
    const auto* p = static_cast<const uint8_t*>(payload);
    // Copies the payload, so the record does not depend on the sender's buffer after the call. The
    // id is kept apart, so the wanted bytes below start at the field after it.
    sent.push_back({id, Bytes(p, p + length)});
}

// Lowest byte first, whatever the machine's order; the unsigned cast keeps the shift plain for
// negative values. 61 becomes 3D 00 00 00.
void put_i32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// Sends the float's bit pattern, not its rounded value: 1.5 is 0x3FC00000 and goes out as 00 00 C0
// 3F.
void put_f32(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put_i32(b, int32_t(v));
}

constexpr uint8_t kId = 5;

class LocalSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        players_reset();
        local_player_id = kId;
        // While this is false only queued actions go out, so the action tests need not sort out
        // the player's state packets.
        network.joined = false;
        intent = Intent{};
        sent.clear();
        // Forgets what earlier tests sent. A remembered button state would otherwise suppress the
        // weapon input that a later test waits for.
        local_send_reset();
        local_send_set_sink(capture);
    }
    void TearDown() override {
        local_send_set_sink(nullptr);
        network.joined = false;
    }
    static IntentAction shot(uint8_t buttons) {
        IntentAction a{};
        a.kind = INTENT_SHOT;
        a.buttons = buttons;
        a.direction[0] = 1.0f;
        return a;
    }
};

TEST_F(LocalSendTest, EachActionAtTheWiresCoordinates) {
    struct Case {
        const char* name;
        IntentAction action;
        int id;
        Bytes want;
    };
    std::vector<Case> cases;
    {
        IntentAction a{};
        a.kind = INTENT_BLOCK;
        a.block = BLOCK_SPADE_DIG;
        a.cell[0] = 10, a.cell[1] = 20, a.cell[2] = 30;  // game frame: height 20
        Bytes b = {kId, 2};
        // The wire swaps the last two axes and counts depth downward from 63: cell (10, 20, 30)
        // goes out as 10, 30, 43.
        put_i32(b, 10), put_i32(b, 30), put_i32(b, 63 - 20);
        cases.push_back({"block action", a, PACKET_BLOCK_ACTION, b});
    }
    {
        IntentAction a{};
        a.kind = INTENT_BLOCK_LINE;
        a.cell[0] = 1, a.cell[1] = 2, a.cell[2] = 3;
        a.cell_end[0] = 4, a.cell_end[1] = 5, a.cell_end[2] = 6;
        Bytes b = {kId};
        // Both ends are converted alike: height 2 becomes depth 61, and height 5 on the next line
        // becomes 58.
        put_i32(b, 1), put_i32(b, 3), put_i32(b, 61);
        put_i32(b, 4), put_i32(b, 6), put_i32(b, 58);
        cases.push_back({"block line", a, PACKET_BLOCK_LINE, b});
    }
    {
        IntentAction a{};
        a.kind = INTENT_GRENADE;
        a.fuse = 1.5f;
        a.position[0] = 100.0f, a.position[1] = 40.0f, a.position[2] = 200.0f;
        a.velocity[0] = 0.5f, a.velocity[1] = 0.25f, a.velocity[2] = -1.0f;
        Bytes b = {kId};
        put_f32(b, 1.5f);
        put_f32(b, 100.0f), put_f32(b, 200.0f), put_f32(b, 23.0f);  // depth 63 - 40
        // A velocity has no origin, so the axes swap and the sign flips, but 63 is not involved:
        // 0.25 upward is -0.25.
        put_f32(b, 0.5f), put_f32(b, -1.0f), put_f32(b, -0.25f);    // up is negative depth
        cases.push_back({"grenade", a, PACKET_GRENADE, b});
    }
    {
        IntentAction a{};
        a.kind = INTENT_HIT;
        a.target = 9;
        a.part = 4;
        // Unlike the other packets in this table, a hit does not begin with the sender's id: the
        // target comes first, then the part.
        cases.push_back({"hit", a, PACKET_HIT, {9, 4}});
    }
    {
        IntentAction a{};
        a.kind = INTENT_RELOAD;
        a.ammo = 3, a.reserve = 47;
        cases.push_back({"reload", a, PACKET_WEAPON_RELOAD, {kId, 3, 47}});
    }
    {
        IntentAction a{};
        a.kind = INTENT_CHANGE_TEAM;
        a.team = 1;
        cases.push_back({"change team", a, PACKET_CHANGE_TEAM, {kId, 1}});
    }
    {
        IntentAction a{};
        a.kind = INTENT_CHANGE_WEAPON;
        a.weapon = 2;
        cases.push_back({"change weapon", a, PACKET_CHANGE_WEAPON, {kId, 2}});
    }
    {
        // Type, then the text and its NUL; a text of 255 characters goes whole.
        IntentAction a{};
        a.kind = INTENT_CHAT;
        a.team = 1;
        std::memset(a.text, 'x', 255);
        // 258 bytes in all: the sender's id, the type, 255 characters and the NUL.
        std::vector<uint8_t> b = {kId, 1};
        b.insert(b.end(), 255, uint8_t('x'));
        b.push_back(0);
        cases.push_back({"chat", a, PACKET_CHAT_MESSAGE, b});
    }
    {
        // The wire's colour is blue, green, red.
        IntentAction a{};
        a.kind = INTENT_SET_COLOR;
        a.color[0] = 10;
        a.color[1] = 20;
        a.color[2] = 30;
        cases.push_back({"set colour", a, PACKET_SET_COLOR, {kId, 30, 20, 10}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        intent_queue(c.action);
        // The clock stays at 1.0 for every case, so an action has to go out at once, without
        // waiting for time to pass.
        network_send_local(1.0f);
        // An ASSERT, because the lines after it index sent[0], which must exist.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, c.id);
        EXPECT_EQ(sent[0].bytes, c.want);
        EXPECT_EQ(intent.action_count, 0) << "the queue is empty once sent";
    }
}

TEST_F(LocalSendTest, AShotTellsItsButtonsOnceAndItsViewBeforeItsHit) {
    IntentAction hit{};
    hit.kind = INTENT_HIT;
    hit.target = 7;
    hit.part = 1;
    intent_queue(shot(BUTTON_PRIMARY));
    intent_queue(hit);
    intent_queue(shot(BUTTON_PRIMARY));  // a second pellet: the buttons are known by now
    network_send_local(1.0f);
    Bytes view = {};
    // The view (1, 0, 0) goes out as x, z and negated height. The negated zero has its sign bit
    // set (00 00 00 80), and since bytes are compared, a plain 0.0f here would not match.
    put_f32(view, 1.0f), put_f32(view, 0.0f), put_f32(view, -0.0f);
    // Three actions give four packets: the first shot adds its buttons, the second finds them
    // already told, and both send their view.
    const std::vector<Packet> want = {
        {PACKET_WEAPON_INPUT, {kId, BUTTON_PRIMARY}},
        {PACKET_ORIENTATION_DATA, view},
        {PACKET_HIT, {7, 1}},
        {PACKET_ORIENTATION_DATA, view},
    };
    EXPECT_EQ(sent, want);
}

TEST_F(LocalSendTest, ShotsAndTheStateChangesShareOneCachePerKind) {
    Player& p = players[kId];
    p.connected = p.alive = 1;
    p.team = 0;
    p.held_tool = TOOL_GUN;
    p.orientation[0] = 1.0f;
    network.joined = true;
    // Fills the caches of the state side; what it sends is discarded, so that each later step
    // shows just its own change.
    network_send_local(10.0f);  // the whole state once
    sent.clear();

    // Buttons the state already told: the shot sends only its view.
    p.input_buttons = BUTTON_PRIMARY;
    network_send_local(10.5f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Packet{PACKET_WEAPON_INPUT, {kId, BUTTON_PRIMARY}}));
    sent.clear();
    // The same buttons went out at 10.5, so no weapon input is due. The view is still sent,
    // although the player's orientation is the same (1, 0, 0).
    intent_queue(shot(BUTTON_PRIMARY));
    network_send_local(11.0f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, PACKET_ORIENTATION_DATA);

    // Buttons a shot told: the state does not repeat them.
    sent.clear();
    p.input_buttons = BUTTON_PRIMARY | BUTTON_SECONDARY;
    // Actions are sent before the state, so the shot tells the new buttons first and the state
    // then finds nothing changed. A third packet would mean the two keep separate caches.
    intent_queue(shot(BUTTON_PRIMARY | BUTTON_SECONDARY));
    network_send_local(12.0f);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Packet{PACKET_WEAPON_INPUT, {kId, BUTTON_PRIMARY | BUTTON_SECONDARY}}));
    EXPECT_EQ(sent[1].id, PACKET_ORIENTATION_DATA);
}

TEST_F(LocalSendTest, ActionsGoOutBeforeTheJoinedStateAndWithoutIt) {
    IntentAction join{};
    join.kind = INTENT_JOIN;
    join.team = 1;
    join.weapon = 0;
    intent_queue(join);
    network_send_local(1.0f);
    ASSERT_EQ(sent.size(), 1u) << "not joined yet: only the action";
    EXPECT_EQ(sent[0].id, PACKET_EXISTING_PLAYER);
    // Byte 0 is the player's id and byte 1 the team asked for in the join.
    EXPECT_EQ(sent[0].bytes[1], 1);

    Player& p = players[kId];
    p.connected = p.alive = 1;
    p.team = 1;
    network.joined = true;
    sent.clear();
    IntentAction reload{};
    reload.kind = INTENT_RELOAD;
    intent_queue(reload);
    network_send_local(2.0f);
    // The number of state packets that follow is left open; what matters is that there is at least
    // one and that the reload leads.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, PACKET_WEAPON_RELOAD);
}

}  // namespace
