// ingame_input_test.cpp — the in-game screen's clicks and tool keys as the frame hands them on:
// the screen's clock, the empty magazine's "RELOAD", a tool key held back by an open selection.
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "game/camera.h"
#include "game/intent.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/weapon.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

class IngameInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        players_reset();
        local_player_id = 0;
        Player& p = players[0];
        p.connected = p.alive = 1;
        p.team = 0;
        p.held_tool = TOOL_GUN;
        p.weapon = WEAPON_RIFLE;
        p.block_time = -100.0f;
        local_inventory_spawn(WEAPON_RIFLE);
        camera.mode = CAMERA_FIRST_PERSON;
        intent = Intent{};
        ingame_state = IngameState{};
        game_hud_reset();
        hud_frame.now = 50.0f;
    }
};

TEST_F(IngameInputTest, AnEmptyMagazineAsksForAReloadAtTheFramesTime) {
    local_inventory.ammo = 0;
    hud_ingame.on_mouse_click(10, 10, 0, 0, 0);
    EXPECT_STREQ(game_hud.centre_message.text, "RELOAD");
    EXPECT_FLOAT_EQ(game_hud.centre_message.start, 50.0f);
    EXPECT_FLOAT_EQ(players[0].primary_press_time, 50.0f);
    EXPECT_EQ(intent.action_count, 0) << "a click on an empty gun fires nothing";

    // A loaded gun: no message.
    game_hud_reset();
    local_inventory.ammo = 5;
    hud_ingame.on_mouse_click(10, 10, 0, 0, 0);
    EXPECT_STREQ(game_hud.centre_message.text, "");
}

TEST_F(IngameInputTest, AToolKeyWaitsWhileTheSelectionIsOpen) {
    ingame_state.selection_screen = 1;  // opened by an earlier event of the same frame
    hud_ingame.on_key(int(KeyId::tool_block), 0, 0, 0);
    EXPECT_EQ(players[0].held_tool, TOOL_GUN);
    ingame_state.selection_screen = 0;
    hud_ingame.on_key(int(KeyId::tool_block), 0, 0, 0);
    EXPECT_EQ(players[0].held_tool, TOOL_BLOCK);
    EXPECT_FLOAT_EQ(players[0].tool_switch_time, 50.0f);
}

}  // namespace
