// input.h — turns window-system codes and states into the program's own events; plain values only.
#pragma once

#include "core/list.h"

struct KeyBinding;

// The program's action codes (the window system has release 0, press 1, repeat 2).
enum InputAction : int {
    INPUT_PRESS = 0,
    INPUT_RELEASE = 1,
    INPUT_REPEAT = 2,
};

// The program's mouse buttons.
enum InputButton : int {
    INPUT_BUTTON_LEFT = 0,
    INPUT_BUTTON_MIDDLE = 1,
    INPUT_BUTTON_RIGHT = 2,
};

// Key callback action → program action; -1 for a code the window system does not define.
int input_key_action(int glfw_action);
// Mouse-button callback action → program action; -1 for anything but press and release.
int input_button_action(int glfw_action);
// Window-system mouse button → program button; buttons past the third count as left.
int input_button(int glfw_button);
// Program button → the UI kit's mouse bit.
int input_ui_button_bit(int button);
// Binding id → the UI kit's key code for the text-editing bindings, 0 for every other id.
int input_ui_key(int id);
// The UI kit's scroll delta for a scroll offset: 50 pixels a notch, wheel down scrolls down.
int input_scroll_delta(double offset);

// Ids of every KeyBinding in `bindings` whose key is `key`, in list order; writes at most
// `capacity` of them and returns how many it wrote.
int input_bindings_for_key(const List* bindings, int key, int* ids, int capacity);
// The first KeyBinding in list order with this id, or none.
const KeyBinding* input_first_binding(const List* bindings, int id);
// The key state rule for one event of binding id `id`: the first binding with the id decides.
// Release clears a held binding (toggles ignore it); press flips a toggle (not while the chat
// input is open) and sets a held binding; repeat changes nothing. Ids without a binding or
// outside the table change nothing.
void input_update_key_state(const List* bindings, int* states, int id, int action, bool chat_open);

// A mouse button as the frames see it. A click whose press and release reach the window
// between two frames still holds the button for the next frame: the trigger fires once.
struct ButtonLatch {
    bool down;     // as the last press or release left it
    bool pressed;  // went down since the frame last took the button
};
// One press or release (INPUT_PRESS, INPUT_RELEASE; other actions change nothing).
void input_button_event(ButtonLatch* b, int action);
// Whether the frame sees the button held: down now, or pressed since the last take.
bool input_button_take(ButtonLatch* b);

// The last pointer position, for mouse look.
struct CursorReference {
    bool known;
    double x, y;
};
// The movement from the reference to (x, y), which becomes the reference. False, with no
// movement, while the reference is unknown (the first position after input_cursor_forget):
// a jump of the pointer on a mode change must not turn the view.
bool input_cursor_delta(CursorReference* ref, double x, double y, double* dx, double* dy);
void input_cursor_forget(CursorReference* ref);

// One frame of gamepad state, laid out as the window system's gamepad state.
constexpr int GAMEPAD_BUTTONS = 15;
constexpr int GAMEPAD_AXES = 6;
struct GamepadState {
    unsigned char buttons[GAMEPAD_BUTTONS];
    float axes[GAMEPAD_AXES];
};

struct GamepadKeyEvent {
    int id;
    int action;
};
struct GamepadClick {
    int button;  // INPUT_BUTTON_LEFT (A) or INPUT_BUTTON_RIGHT (B)
    int action;
};

// What one frame of gamepad state turns into, in the order the window applies it.
struct GamepadEvents {
    GamepadKeyEvent keys[9];  // bound buttons that changed, in evaluation order
    int key_count;
    // the left stick's movement states, written straight into the key state table
    int move_forward, move_backward, move_left, move_right;
    float cursor_dx, cursor_dy;  // the right stick's virtual-mouse motion this frame
    GamepadClick clicks[2];      // A, then B, when they changed
    int click_count;
};

GamepadEvents input_gamepad(const GamepadState& now, const GamepadState& previous);
