// messages_test.cpp — the HUD's message lists, the centre message and their reset.
#include <gtest/gtest.h>

#include <string>

#include "game/messages.h"

namespace {

TEST(MessageList, NewestFirstTheTenthLinePushesTheFirstOutAndLinesAreCut) {
    game_hud.kill_feed = MessageList{};
    for (int i = 1; i <= 10; i++)
        message_add(&game_hud.kill_feed, ("line " + std::to_string(i)).c_str(), uint32_t(i), float(i));
    EXPECT_STREQ(game_hud.kill_feed.slots[1].text, "line 10");
    EXPECT_EQ(game_hud.kill_feed.slots[1].colour, 10u);
    EXPECT_FLOAT_EQ(game_hud.kill_feed.slots[1].time, 10.0f);
    EXPECT_STREQ(game_hud.kill_feed.slots[9].text, "line 2");
    EXPECT_STREQ(game_hud.kill_feed.slots[0].text, "");  // never written

    // A text of 400 characters must come back as exactly its first 255, still terminated, since it
    // is compared as a whole string.
    std::string long_line(400, 'y');
    message_add(&game_hud.kill_feed, long_line.c_str(), 0, 0.0f);
    EXPECT_EQ(std::string(game_hud.kill_feed.slots[1].text), std::string(255, 'y'));
}

TEST(CentreMessage, IsCutTo127AndTheResetHidesItWithTheLists) {
    centre_message_set(std::string(200, 'c').c_str(), COLOUR_YELLOW, 5.0f, 12.5f);
    EXPECT_EQ(std::string(game_hud.centre_message.text), std::string(127, 'c'));
    EXPECT_EQ(game_hud.centre_message.color, COLOUR_YELLOW);
    EXPECT_FLOAT_EQ(game_hud.centre_message.start, 12.5f);
    EXPECT_FLOAT_EQ(game_hud.centre_message.duration, 5.0f);

    // Each field gets a value other than the one expected after the reset; otherwise the checks
    // below could pass without the reset doing anything.
    message_add(&game_hud.chat_lines, "hello", COLOUR_WHITE, 1.0f);
    game_hud.damage_time = 3.0f;
    game_hud.team_selection_due = true;
    game_hud_reset();
    EXPECT_FLOAT_EQ(game_hud.centre_message.duration, 0.0f);
    EXPECT_STREQ(game_hud.chat_lines.slots[1].text, "");
    EXPECT_FLOAT_EQ(game_hud.damage_time, 0.0f);
    EXPECT_FALSE(game_hud.team_selection_due);
}

}  // namespace
