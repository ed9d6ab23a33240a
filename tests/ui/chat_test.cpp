// chat_test.cpp — the chat input: word completion over names, teams and commands, sending to
// everyone or the team, pasting, and what closes the input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "core/text.h"
#include "game/gamemode.h"
#include "game/intent.h"
#include "game/player.h"
#include "net/network.h"
#include "ui/chat.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

// Presses a key: the first 0 is the action, where 1 would be a release.
void key(KeyId id) {
    chat_key(int(id), 0, 0);
}

// Players, teams, the intent and the network are globals that outlive a test, so each test starts
// by setting them again.
class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resets come before the names are written, so they cannot undo them.
        players_reset();
        gamemode_reset();
        text_copy(teams[0].team_name, "Blue");
        text_copy(teams[1].team_name, "Green");
        const char* names[] = {"Deuce", "Bot0", "Bot1", "bob"};
        for (int i = 0; i < 4; i++) {
            // The four names take slots 3 to 6. Their order matters: Bot0 sits before Bot1, which
            // decides a tie between the two.
            players[i + 3].connected = 1;
            text_copy(players[i + 3].name, names[i]);
        }
        text_copy(players[9].name, "Ghost");  // not connected: no candidate
        intent = Intent{};
        ingame_state = IngameState{};
        network_reset_connection();
        network.connected = true;
        hud_frame.now = 5.0f;
    }
};

TEST_F(ChatTest, CompletionTakesTheBestScoreAndTheFirstOfEqualOnes) {
    struct Case {
        const char* word;
        const char* want;  // nullptr: no candidate
    };
    // The scores in the rows follow from two points for a letter in the same case and one for the
    // other case. "Bo" gives Bot0 2 + 2 = 4 and bob 1 + 2 = 3, while "bo" gives bob 4 and Bot0 3.
    const Case cases[] = {
        {"/vo", "/votekick"},  // 6
        {"/VO", "/votekick"},  // 4: the slash twice, the letters once each
        {"Bo", "Bot0"},        // Bot0 and Bot1 score 4, bob 3: the first of the best
        {"bo", "bob"},         // bob 4 beats Bot0 3
        {"B*t1", "Bot1"},      // '*' matches any character
        {"Gr", "Green"},
        {"Gh", nullptr},  // only a player who is not connected
        {"x", nullptr},
        {"/", "/help"},  // every command scores 2: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        char out[64] = "unchanged";
        const bool found = complete_word(c.word, out, sizeof out);
        // The result alone tells whether a candidate was found; the buffer is compared only when
        // one was.
        ASSERT_EQ(found, c.want != nullptr);
        if (c.want) {
            EXPECT_STREQ(out, c.want);
        }
    }
    const char* candidates[300];
    const int n = chat_candidates(candidates, 300);
    // Four connected players, two teams and twelve commands, in that order, so teams begin at
    // index 4 and commands at 6. A new command changes the 12.
    ASSERT_EQ(n, 4 + 2 + 12);
    EXPECT_STREQ(candidates[0], "Deuce");
    EXPECT_STREQ(candidates[4], "Blue");
    EXPECT_STREQ(candidates[6], "/help");
}

TEST_F(ChatTest, TabCompletesTheLastWordWhenTheResultFits) {
    chat_open(1, "");
    // The text is written straight into the input, so no typing takes part and only the completion
    // key is tested.
    text_copy(chat_input.text, "nice shot De");
    key(KeyId::view_score);
    EXPECT_STREQ(chat_input.text, "nice shot Deuce");
    text_copy(chat_input.text, "zz");
    key(KeyId::view_score);
    // Nothing matches "zz", so the input stays as it was.
    EXPECT_STREQ(chat_input.text, "zz");
    // 125 characters and a five-letter candidate: 130 would not fit.
    std::string long_input(122, 'a');
    long_input += " Bo";
    text_copy(chat_input.text, long_input.c_str());
    // "Bo" does have a candidate, as the completion test shows, so here it is the length that
    // leaves the input alone, not the lack of a match.
    key(KeyId::view_score);
    EXPECT_EQ(std::string(chat_input.text), long_input);
}

TEST_F(ChatTest, EnterSendsToEveryoneOrTheTeamAndEscapeSendsNothing) {
    struct Case {
        int mode;
        const char* text;
        KeyId closing;
        bool connected;
        bool sent;
    };
    // Mode 1 writes to everyone and mode 2 to the team. A command such as "/ping" is sent as plain
    // chat text, and an empty line is not sent at all.
    const Case cases[] = {
        {1, "hello all", KeyId::ui_enter, true, true},  {2, "hello team", KeyId::ui_enter, true, true},
        {1, "/ping", KeyId::ui_enter, true, true},      {1, "", KeyId::ui_enter, true, false},
        {1, "typed", KeyId::quit_game, true, false},    {1, "offline", KeyId::ui_enter, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each row, because the checks expect this row's message to be the first and
        // only action.
        intent = Intent{};
        network.connected = c.connected;
        chat_open(c.mode, c.text);
        key(c.closing);
        // Mode 0 is the closed input, and every row must end there, even when nothing was sent.
        EXPECT_EQ(ingame_state.chat_mode, 0);
        // Stops the test on a wrong count, so that actions[0] is not read when no message was
        // queued.
        ASSERT_EQ(intent.action_count, c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(intent.actions[0].kind, INTENT_CHAT);
            EXPECT_EQ(intent.actions[0].team, c.mode == 2 ? 1 : 0);
            EXPECT_STREQ(intent.actions[0].text, c.text);
        }
    }
}

TEST_F(ChatTest, PasteAndTypingStopAtTheInputsSize) {
    chat_open(1, "say ");
    chat_paste(std::string(200, 'p').c_str());
    // The 4 + 200 characters are cut at the limit and what was typed before stays in front. The
    // limit counts characters without the closing zero, since strlen reaches it.
    EXPECT_EQ(std::strlen(chat_input.text), size_t(CHAT_INPUT_MAX));
    EXPECT_EQ(std::string(chat_input.text, 4), "say ");
    key(KeyId::ui_backspace);
    EXPECT_EQ(std::strlen(chat_input.text), size_t(CHAT_INPUT_MAX - 1));
    chat_key(int(KeyId::ui_backspace), 1, 0);  // releases do nothing
    EXPECT_EQ(std::strlen(chat_input.text), size_t(CHAT_INPUT_MAX - 1));
    // Closing the input this way leaves its text in place, so an unchanged length shows that the
    // paste was ignored. One character is free after the backspace, so a full input cannot be the
    // reason.
    ingame_state.chat_mode = 0;
    chat_paste("ignored");
    EXPECT_EQ(std::strlen(chat_input.text), size_t(CHAT_INPUT_MAX - 1));
}

}  // namespace
