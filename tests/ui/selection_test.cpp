// selection_test.cpp — the in-game team and weapon selection keys before and after joining,
// and the message lists they and the network write into.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "game/player.h"
#include "net/network.h"
#include "ui/chat.h"
#include "ui/hud_ingame.h"

namespace {

void press(KeyId id) {
    hud_ingame.on_key(int(id), 0, 0, 0);
}

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ingame_state = IngameState{};
        network_connected = false;
        network_joined = false;
        local_player_id = 0;
    }
};

struct SelectionCase {
    const char* name;
    bool joined;
    KeyId keys[3];
    int want_screen;
    int want_chosen_team;
};

const SelectionCase kCases[] = {
    {"team 2 leads to the weapons", false, {KeyId::change_team, KeyId::select_2}, 2, 1},
    {"then a weapon joins and closes", false, {KeyId::change_team, KeyId::select_1, KeyId::select_3}, 0, 0},
    {"spectating joins at once", false, {KeyId::change_team, KeyId::select_3}, 0, 255},
    {"once joined a team change closes at once", true, {KeyId::change_team, KeyId::select_2}, 0, -1},
    {"the same key closes its screen", false, {KeyId::change_weapon, KeyId::change_weapon}, 0, -1},
    {"the other key switches screens", false, {KeyId::change_weapon, KeyId::change_team}, 1, -1},
    {"a choice without a screen does nothing", false, {KeyId::select_1}, 0, -1},
};

TEST_F(SelectionTest, KeysWalkTheScreens) {
    for (const SelectionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ingame_state.chosen_team = -1;
        network_joined = c.joined;
        for (KeyId k : c.keys)
            if (k != KeyId::none)
                press(k);
        EXPECT_EQ(ingame_state.selection_screen, c.want_screen);
        EXPECT_EQ(ingame_state.chosen_team, c.want_chosen_team);
    }
}

TEST_F(SelectionTest, EscapeClosesUnlessTheSelectionIsTheWayIntoTheGame) {
    ingame_state.selection_screen = 1;
    hud_ingame.on_key(int(KeyId::quit_game), 1, 0, 0);  // a release
    EXPECT_EQ(ingame_state.selection_screen, 1);
    network_connected = true;
    press(KeyId::quit_game);
    EXPECT_EQ(ingame_state.selection_screen, 1);
    network_joined = true;
    press(KeyId::quit_game);
    EXPECT_EQ(ingame_state.selection_screen, 0);
}

TEST_F(SelectionTest, KeysWhileTypingBelongToTheChat) {
    ingame_state.chat_mode = 1;
    press(KeyId::change_team);
    EXPECT_EQ(ingame_state.selection_screen, 0);
}

TEST(MessageList, NewestFirstTheTenthLinePushesTheFirstOutAndLinesAreCut) {
    kill_feed = MessageList{};
    for (int i = 1; i <= 10; i++)
        message_add_at(&kill_feed, ("line " + std::to_string(i)).c_str(), uint32_t(i), float(i));
    EXPECT_STREQ(kill_feed.slots[1].text, "line 10");
    EXPECT_EQ(kill_feed.slots[1].colour, 10u);
    EXPECT_FLOAT_EQ(kill_feed.slots[1].time, 10.0f);
    EXPECT_STREQ(kill_feed.slots[9].text, "line 2");
    EXPECT_STREQ(kill_feed.slots[0].text, "");  // never written

    std::string long_line(400, 'y');
    message_add_at(&kill_feed, long_line.c_str(), 0, 0.0f);
    EXPECT_EQ(std::string(kill_feed.slots[1].text), std::string(255, 'y'));
}

}  // namespace
