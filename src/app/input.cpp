// input.cpp — window-system codes to program events, the button latch, the binding lookup and
// the toggle rule.
#include "app/input.h"

#include <GLFW/glfw3.h>

#include "core/config.h"
#include "ui/hud.h"

namespace {

// Translates GLFW's codes and gamepad state into the program's own events, and keeps the rules for
// held, toggled and latched input. Nothing is remembered here: the latch, the cursor reference,
// the key table and the previous gamepad state belong to the caller, which has to carry them from
// one call to the next. One key may carry several binding ids, which input_bindings_for_key
// collects, while input_update_key_state works on a single id and its first binding.
constexpr float kStickDeadZone = 0.25f;
constexpr float kCursorSpeed = 15.0f;  // pixels per frame at full deflection

// Gamepad buttons that act as bindings, in the order they are evaluated.
struct PadBinding {
    int button;
    KeyId id;
};
constexpr PadBinding kPadBindings[] = {
    {GLFW_GAMEPAD_BUTTON_DPAD_UP, KeyId::tool_spade},
    {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, KeyId::tool_gun},
    {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, KeyId::tool_grenade},
    {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, KeyId::tool_block},
    {GLFW_GAMEPAD_BUTTON_START, KeyId::quit_game},
    {GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, KeyId::jump},
    {GLFW_GAMEPAD_BUTTON_LEFT_THUMB, KeyId::crouch},
    {GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, KeyId::sprint},
    {GLFW_GAMEPAD_BUTTON_X, KeyId::reload},
};
// Ties the table to the nine slots of GamepadEvents::keys, so input_gamepad cannot write past them
// even when every bound button changes in one frame.
static_assert(sizeof kPadBindings / sizeof kPadBindings[0] == sizeof GamepadEvents{}.keys / sizeof(GamepadKeyEvent));

}  // namespace

// The codes cannot be passed through unchanged: GLFW's press is 1, which here means INPUT_RELEASE.
int input_key_action(int glfw_action) {
    switch (glfw_action) {
        case GLFW_RELEASE: return INPUT_RELEASE;
        case GLFW_PRESS: return INPUT_PRESS;
        case GLFW_REPEAT: return INPUT_REPEAT;
        default: return -1;
    }
}

int input_button_action(int glfw_action) {
    switch (glfw_action) {
        case GLFW_PRESS: return INPUT_PRESS;
        case GLFW_RELEASE: return INPUT_RELEASE;
        default: return -1;
    }
}

void input_button_event(ButtonLatch* b, int action) {
    if (action == INPUT_PRESS) {
        b->down = true;
        b->pressed = true;
    } else if (action == INPUT_RELEASE) {
        b->down = false;
    }
}

bool input_button_take(ButtonLatch* b) {
    // After a press and release between two takes, down is false but pressed is still true: this
    // take returns true and the next one false.
    bool held = b->down || b->pressed;
    b->pressed = false;
    return held;
}

int input_button(int glfw_button) {
    switch (glfw_button) {
        case GLFW_MOUSE_BUTTON_RIGHT: return INPUT_BUTTON_RIGHT;
        case GLFW_MOUSE_BUTTON_MIDDLE: return INPUT_BUTTON_MIDDLE;
        default: return INPUT_BUTTON_LEFT;
    }
}

int input_ui_button_bit(int button) {
    switch (button) {
        case INPUT_BUTTON_RIGHT: return UI_MOUSE_RIGHT;
        case INPUT_BUTTON_MIDDLE: return UI_MOUSE_MIDDLE;
        default: return UI_MOUSE_LEFT;
    }
}

int input_ui_key(int id) {
    switch (KeyId(id)) {
        case KeyId::ui_enter: return UI_KEY_RETURN;
        case KeyId::ui_backspace: return UI_KEY_BACKSPACE;
        case KeyId::ui_shift: return UI_KEY_SHIFT;
        default: return 0;
    }
}

int input_scroll_delta(double offset) {
    // One notch down, an offset of -1.0, gives 50. The cast cuts toward zero, so an offset of 0.01
    // gives 0.
    return int(offset * -50.0);
}

int input_bindings_for_key(const List* bindings, int key, int* ids, int capacity) {
    int found = 0;
    // Once capacity is reached the search ends, and later bindings of the key are left out without
    // notice.
    for (int i = 0; i < bindings->count && found < capacity; i++) {
        const KeyBinding* binding = list_at<KeyBinding>(bindings, i);
        if (binding->key == key)
            ids[found++] = binding->id;
    }
    return found;
}

const KeyBinding* input_first_binding(const List* bindings, int id) {
    for (int i = 0; i < bindings->count; i++) {
        const KeyBinding* binding = list_at<KeyBinding>(bindings, i);
        if (binding->id == id)
            return binding;
    }
    return nullptr;
}

void input_update_key_state(const List* bindings, int* states, int id, int action, bool chat_open) {
    // Id 0 is refused too; the bounds keep states[id] inside the table.
    if (id <= 0 || id >= KEY_ID_COUNT)
        return;
    const KeyBinding* binding = input_first_binding(bindings, id);
    if (!binding)
        return;
    // A toggle changes on press alone; if release cleared it, letting go of the key would undo the
    // press.
    if (action == INPUT_RELEASE) {
        if (!binding->toggle)
            states[id] = 0;
    } else if (action == INPUT_PRESS) {
        if (!binding->toggle)
            states[id] = 1;
        else if (!chat_open)  // typing an "m" into the chat must not open the map
            states[id] = !states[id];
    }
}

bool input_cursor_delta(CursorReference* ref, double x, double y, double* dx, double* dy) {
    // Taken before the reference is overwritten, since both the movement and the result depend on
    // the old state.
    bool known = ref->known;
    *dx = known ? x - ref->x : 0.0;
    *dy = known ? y - ref->y : 0.0;
    ref->known = true;
    ref->x = x;
    ref->y = y;
    return known;
}

void input_cursor_forget(CursorReference* ref) {
    ref->known = false;
}

GamepadEvents input_gamepad(const GamepadState& now, const GamepadState& previous) {
    GamepadEvents events{};
    for (const PadBinding& pad : kPadBindings) {
        bool down = now.buttons[pad.button] == GLFW_PRESS;
        bool was_down = previous.buttons[pad.button] == GLFW_PRESS;
        // Only a change makes an event, so a button held over many frames reports one press and,
        // later, one release.
        if (down != was_down)
            events.keys[events.key_count++] = {int(pad.id), down ? INPUT_PRESS : INPUT_RELEASE};
    }

    float lx = now.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
    float ly = now.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];  // negative is up
    // These are levels, computed afresh on every call, not changes. A stick at exactly 0.25 still
    // counts as centred.
    events.move_forward = ly < -kStickDeadZone;
    events.move_backward = ly > kStickDeadZone;
    events.move_left = lx < -kStickDeadZone;
    events.move_right = lx > kStickDeadZone;

    events.cursor_dx = now.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] * kCursorSpeed;
    events.cursor_dy = now.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y] * kCursorSpeed;

    const struct {
        int button;
        int program_button;
    } kClicks[] = {
        {GLFW_GAMEPAD_BUTTON_A, INPUT_BUTTON_LEFT},
        {GLFW_GAMEPAD_BUTTON_B, INPUT_BUTTON_RIGHT},
    };
    // The table's two rows match the two slots of GamepadEvents::clicks; a third row would need a
    // larger array.
    for (const auto& click : kClicks) {
        bool down = now.buttons[click.button] == GLFW_PRESS;
        bool was_down = previous.buttons[click.button] == GLFW_PRESS;
        if (down != was_down)
            events.clicks[events.click_count++] = {click.program_button, down ? INPUT_PRESS : INPUT_RELEASE};
    }
    return events;
}
