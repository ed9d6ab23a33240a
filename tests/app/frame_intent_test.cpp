// frame_intent_test.cpp — the frame's held intent from key states, buttons and the screen's state.
#include "app/frame_intent.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/config.h"
#include "game/player.h"

namespace {

// Checks a table of input situations against the intent that frame_intent_held derives from them.
// Each row gives the held keys, mouse buttons and screen state, then the expected result; the one
// test loops over the rows, builds a fresh FrameInput for each and compares every expected field.
// Rows are filled by position, so the field order here must match the table.
struct HeldCase {
    const char* name;
    std::initializer_list<KeyId> held;
    bool left, right;
    int chat_mode, selection_screen;
    bool exit_prompt, shows_world;
    uint8_t want_keys, want_buttons;
    bool want_captured, want_selecting, want_look;
};

// An open chat input sets captured but does not clear the movement bits: that row still expects
// INPUT_FORWARD. Look is dropped only by the exit prompt or when no world is shown.
const HeldCase kCases[] = {
    {"nothing", {}, false, false, 0, 0, false, true, 0, 0, false, false, true},
    {"walking keys", {KeyId::move_forward, KeyId::move_left, KeyId::move_backward, KeyId::move_right}, false, false,
     0, 0, false, true, INPUT_FORWARD | INPUT_LEFT | INPUT_BACKWARD | INPUT_RIGHT, 0, false, false, true},
    {"stance keys", {KeyId::jump, KeyId::crouch, KeyId::sneak, KeyId::sprint}, false, false, 0, 0, false, true,
     INPUT_JUMP | INPUT_CROUCH | INPUT_SNEAK | INPUT_SPRINT, 0, false, false, true},
    {"other bindings are no movement", {KeyId::reload, KeyId::view_map}, false, false, 0, 0, false, true, 0, 0,
     false, false, true},
    {"buttons", {}, true, true, 0, 0, false, true, 0, BUTTON_PRIMARY | BUTTON_SECONDARY, false, false, true},
    {"chat input open", {KeyId::move_forward}, false, false, 2, 0, false, true, INPUT_FORWARD, 0, true, false, true},
    {"selection open", {}, false, false, 0, 1, false, true, 0, 0, false, true, true},
    {"exit prompt: no look", {}, false, false, 0, 0, true, true, 0, 0, false, false, false},
    {"a menu screen: no look", {}, false, false, 0, 0, false, false, 0, 0, false, false, false},
};

TEST(FrameIntent, HeldKeysButtonsAndLookFromTheInputAndTheScreen) {
    for (const HeldCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Zeroed for each row, so a key held in one case cannot leak into the next.
        int states[KEY_ID_COUNT] = {};
        for (KeyId id : c.held)
            states[int(id)] = 1;
        FrameInput in{};
        in.key_state = states;
        in.left = c.left;
        in.right = c.right;
        // Nonzero, with different sizes and signs, so a swapped or dropped axis fails the
        // comparison.
        in.look_dx = 12.0;
        in.look_dy = -3.0;
        in.shows_world = c.shows_world;
        in.chat_mode = c.chat_mode;
        in.selection_screen = c.selection_screen;
        in.exit_prompt = c.exit_prompt;
        IntentHeld held = frame_intent_held(in);
        EXPECT_EQ(held.keys, c.want_keys);
        EXPECT_EQ(held.buttons, c.want_buttons);
        EXPECT_EQ(held.captured, c.want_captured);
        EXPECT_EQ(held.selecting, c.want_selecting);
        // Exact comparison: look passes through unscaled or becomes zero.
        EXPECT_EQ(held.look_dx, c.want_look ? 12.0 : 0.0);
        EXPECT_EQ(held.look_dy, c.want_look ? -3.0 : 0.0);
    }
}

}  // namespace
