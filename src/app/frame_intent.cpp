// frame_intent.cpp — key states, buttons and screen state to the frame's IntentHeld.
#include "app/frame_intent.h"

#include "core/config.h"
#include "game/player.h"

namespace {

// Folds one frame's input into a fresh IntentHeld: a table turns each binding that is on into its
// movement bit, and the screen state then decides whether the look movement passes.
struct KeyBit {
    KeyId id;
    uint8_t bit;
};
constexpr KeyBit kKeys[] = {
    {KeyId::move_forward, INPUT_FORWARD}, {KeyId::move_backward, INPUT_BACKWARD},
    {KeyId::move_left, INPUT_LEFT},       {KeyId::move_right, INPUT_RIGHT},
    {KeyId::jump, INPUT_JUMP},            {KeyId::crouch, INPUT_CROUCH},
    {KeyId::sneak, INPUT_SNEAK},          {KeyId::sprint, INPUT_SPRINT},
};

}  // namespace

IntentHeld frame_intent_held(const FrameInput& in) {
    IntentHeld held{};
    for (const KeyBit& k : kKeys)
        if (in.key_state[int(k.id)])
            held.keys |= k.bit;
    held.buttons = uint8_t((in.left ? BUTTON_PRIMARY : 0) | (in.right ? BUTTON_SECONDARY : 0));
    // Keys and buttons stay set while the chat is open; this flag only marks them, so whoever
    // reads the intent has to honour it.
    held.captured = in.chat_mode != 0;
    held.selecting = in.selection_screen != 0;
    if (in.shows_world && !in.exit_prompt) {
        held.look_dx = in.look_dx;
        held.look_dy = in.look_dy;
    }
    return held;
}
