// ingame_keys_test.cpp — the in-game screen's keys: the exit prompt and the pointer, leaving,
// the chat keys, volume, the palette keys and their colour packets, the offline aids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "game/camera.h"
#include "game/intent.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/network.h"
#include "render/texture.h"
#include "ui/chat.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/palette.h"

namespace {

void press(KeyId id) {
    hud_ingame.on_key(int(id), 0, 0, 0);
}

class IngameKeys : public ::testing::Test {
protected:
    void SetUp() override {
        config_defaults();
        players_reset();
        local_player_id = 0;
        Player& p = players[0];
        p.connected = p.alive = 1;
        p.team = 0;
        p.held_tool = TOOL_BLOCK;
        local_inventory_spawn(WEAPON_RIFLE);
        camera = Camera{};
        camera.mode = CAMERA_FIRST_PERSON;
        intent = Intent{};
        game_hud_reset();
        network_reset_connection();
        network.connected = network.joined = true;
        hud_frame.now = 20.0f;
        set_hud(&hud_ingame);
    }
};

TEST_F(IngameKeys, EscapeAsksYesLeavesNoStaysAndThePointerFollows) {
    EXPECT_EQ(hud_cursor_wanted(), HUD_CURSOR_CAPTURED);  // the screen's start captures it
    press(KeyId::quit_game);
    EXPECT_TRUE(ingame_state.exit_prompt);
    EXPECT_EQ(hud_cursor_wanted(), HUD_CURSOR_FREE);
    press(KeyId::answer_no);
    EXPECT_FALSE(ingame_state.exit_prompt);
    EXPECT_EQ(hud_cursor_wanted(), HUD_CURSOR_CAPTURED);
    EXPECT_FALSE(ingame_take_leave_request());

    // Y without the prompt is the team chat; with it, leaving.
    press(KeyId::answer_yes);
    EXPECT_EQ(ingame_state.chat_mode, 2);
    EXPECT_FALSE(ingame_take_leave_request());
    hud_ingame.on_key(int(KeyId::quit_game), 0, 0, 0);  // Esc closes the chat, not the game
    EXPECT_EQ(ingame_state.chat_mode, 0);
    EXPECT_FALSE(ingame_state.exit_prompt);
    press(KeyId::quit_game);
    press(KeyId::answer_yes);
    EXPECT_TRUE(ingame_take_leave_request());
    EXPECT_FALSE(ingame_take_leave_request());  // taken once
}

TEST_F(IngameKeys, ChatKeysOpenTheInputWithoutTheirOwnCharacter) {
    hud_ingame.on_key(int(KeyId::chat_command), 0, 0, '/');
    EXPECT_EQ(ingame_state.chat_mode, 1);
    EXPECT_STREQ(chat_input.text, "/");
    chat_input_type('/');  // the opening key's character, in the same frame
    EXPECT_STREQ(chat_input.text, "/");
    hud_frame.now += 0.016f;
    chat_input_type('k');
    EXPECT_STREQ(chat_input.text, "/k");
    // A slow frame holds the opening key and what was typed after it: only the key's own
    // character is dropped.
    hud_ingame.on_key(int(KeyId::quit_game), 0, 0, 0);
    hud_ingame.on_key(int(KeyId::chat_global), 0, 0, 'T');
    chat_input_type('t');
    chat_input_type('h');
    chat_input_type('t');
    EXPECT_STREQ(chat_input.text, "ht");
    hud_ingame.on_key(int(KeyId::quit_game), 0, 0, 0);
    hud_ingame.on_key(int(KeyId::chat_command), 0, 0, '/');
    hud_frame.now += 0.016f;
    chat_input_type('k');
    hud_ingame.on_key(int(KeyId::ui_backspace), 0, 0, 0);
    EXPECT_STREQ(chat_input.text, "/");
    hud_ingame.on_key(int(KeyId::ui_enter), 0, 0, 0);
    EXPECT_EQ(ingame_state.chat_mode, 0);
    press(KeyId::chat_global);
    EXPECT_EQ(ingame_state.chat_mode, 1);
    EXPECT_STREQ(chat_input.text, "");
}

TEST_F(IngameKeys, VolumeStaysWithinZeroToTenAndSaysSo) {
    settings.volume = 9;
    press(KeyId::volume_up);
    press(KeyId::volume_up);
    EXPECT_EQ(settings.volume, 10);
    EXPECT_STREQ(game_hud.chat_lines.slots[1].text, "Volume: 10");
    EXPECT_EQ(game_hud.chat_lines.slots[1].colour, COLOUR_RED);
    settings.volume = 0;
    press(KeyId::volume_down);
    EXPECT_EQ(settings.volume, 0);
    EXPECT_STREQ(game_hud.chat_lines.slots[1].text, "Volume: 0");
}

TEST_F(IngameKeys, PaletteKeysStepTheColourAndSendIt) {
    // Grey 111 is column 3 of the top row; up wraps to the bottom row.
    Player& p = players[0];
    p.block_color[0] = p.block_color[1] = p.block_color[2] = 111;
    press(KeyId::cube_color_up);
    const uint32_t bottom = texture_palette_color(3, 7);
    EXPECT_EQ(p.block_color[0], uint8_t(bottom));
    EXPECT_EQ(p.block_color[1], uint8_t(bottom >> 8));
    EXPECT_EQ(p.block_color[2], uint8_t(bottom >> 16));
    ASSERT_EQ(intent.action_count, 1);
    EXPECT_EQ(intent.actions[0].kind, INTENT_SET_COLOR);
    EXPECT_EQ(0, std::memcmp(intent.actions[0].color, p.block_color, 3));

    // Nothing without the block tool in hand, nor outside the first person.
    intent = Intent{};
    p.held_tool = TOOL_GUN;
    press(KeyId::cube_color_left);
    p.held_tool = TOOL_BLOCK;
    camera.mode = CAMERA_FREE;
    press(KeyId::cube_color_left);
    EXPECT_EQ(intent.action_count, 0);
}

TEST(Palette, StepsWrapAndAColourOutsideBecomesGrey) {
    struct Case {
        int column, row, dx, dy, want_column, want_row;
    };
    const Case cases[] = {
        {0, 0, -1, 0, 7, 0}, {7, 0, 1, 0, 0, 0}, {2, 0, 0, -1, 2, 7}, {2, 7, 0, 1, 2, 0}, {4, 3, 1, 1, 5, 4},
    };
    for (const Case& c : cases) {
        const uint32_t from = texture_palette_color(c.column, c.row);
        const uint8_t rgb[3] = {uint8_t(from), uint8_t(from >> 8), uint8_t(from >> 16)};
        uint8_t out[3];
        palette_step(rgb, c.dx, c.dy, out);
        const uint32_t want = texture_palette_color(c.want_column, c.want_row);
        EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, int(want)) << c.column << "," << c.row;
    }
    const uint8_t off[3] = {100, 100, 100};
    uint8_t out[3];
    palette_step(off, 1, 0, out);
    EXPECT_EQ(out[0], 111);
    EXPECT_EQ(out[1], 111);
    EXPECT_EQ(out[2], 111);
}

TEST_F(IngameKeys, OfflineAidsLeaveMovementKeysAloneInTheFirstPerson) {
    network_reset_connection();
    Player& p = players[0];
    press(KeyId::crouch);
    press(KeyId::sneak);
    EXPECT_EQ(p.alive, 1);  // crouching and sneaking on a local map stay movement
    press(KeyId::camera_mode_2);
    EXPECT_EQ(camera.mode, CAMERA_FREE);
    press(KeyId::crouch);
    EXPECT_EQ(p.alive, 0);
    press(KeyId::sneak);
    EXPECT_FLOAT_EQ(p.pos[0], 256.0f);
    EXPECT_FLOAT_EQ(p.pos[1], 63.0f);
    // Connected, the camera keys are no aid.
    network.connected = true;
    press(KeyId::camera_mode_1);
    EXPECT_EQ(camera.mode, CAMERA_FREE);
}

}  // namespace
