// selection_test.cpp — the in-game team and weapon selection keys before and after joining,
// and the state packet's request for the team selection.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "game/player.h"
#include "net/network.h"
#include "game/messages.h"
#include "ui/hud_ingame.h"

namespace {

// Goes through the same on_key entry as real input; the second argument is the action, 0 here for
// a press, where the Escape test passes 1 for a release.
void press(KeyId id) {
    hud_ingame.on_key(int(id), 0, 0, 0);
}

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ingame_state = IngameState{};
        network_reset_connection();
        local_player_id = 0;
    }
};

struct SelectionCase {
    const char* name;
    bool joined;
    // Shorter rows leave the remaining entries zero-initialised, and the loop skips KeyId::none,
    // so the table relies on none being the zero value.
    KeyId keys[3];
    int want_screen;
    // -1 is the value the test plants beforehand, so it means the keys left the team alone;
    // otherwise teams count from zero, so select_2 gives 1, and spectating gives 255.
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
        // gtest runs SetUp once per test, not per row, so each row resets by hand; the -1 must
        // follow, because the reset replaces the whole ingame_state.
        SetUp();
        ingame_state.chosen_team = -1;
        network.joined = c.joined;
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
    // Connected but not yet joined is the state in which Escape must leave the selection open;
    // setting joined below lifts that.
    network.connected = true;
    press(KeyId::quit_game);
    EXPECT_EQ(ingame_state.selection_screen, 1);
    network.joined = true;
    press(KeyId::quit_game);
    EXPECT_EQ(ingame_state.selection_screen, 0);
}

TEST_F(SelectionTest, KeysWhileTypingBelongToTheChat) {
    ingame_state.chat_mode = 1;
    press(KeyId::change_team);
    EXPECT_EQ(ingame_state.selection_screen, 0);
}

TEST_F(SelectionTest, GameRequestOpensTheTeamSelectionOnce) {
    ingame_state.selection_screen = 2;
    // SetUp does not reset game_hud, so the test sets the flag itself instead of relying on what
    // an earlier test left.
    game_hud.team_selection_due = false;
    ingame_take_requests();
    EXPECT_EQ(ingame_state.selection_screen, 2);  // no request: the screen stays
    game_hud.team_selection_due = true;
    ingame_take_requests();
    EXPECT_EQ(ingame_state.selection_screen, 1);
    EXPECT_FALSE(game_hud.team_selection_due);
    press(KeyId::change_team);  // closed again by the player, the request is not repeated
    ingame_take_requests();
    EXPECT_EQ(ingame_state.selection_screen, 0);
}

}  // namespace
