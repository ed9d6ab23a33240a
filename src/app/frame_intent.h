// frame_intent.h — the rule that turns one frame's input state and screen state into the intent's held part.
#pragma once

#include "game/intent.h"

// What the input phase left for one frame.
struct FrameInput {
    const int* key_state;     // by binding id (core/config.h's key_state)
    bool left, right;         // mouse buttons held
    double look_dx, look_dy;  // cursor movement, window pixels
    bool shows_world;         // the active screen shows and simulates the world
    int chat_mode;            // the in-game screen's: 0 closed
    int selection_screen;     // 0 none
    bool exit_prompt;
};

// The movement bindings become INPUT_* bits, the buttons BUTTON_* bits; the chat input
// captures them; the view turns only on a screen that shows the world and not behind the
// exit prompt.
IntentHeld frame_intent_held(const FrameInput& in);
