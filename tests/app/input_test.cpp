// input_test.cpp — window codes to program events, the button latch, binding lookup, the key
// state rule, the gamepad.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/config.h"
#include "app/input.h"
#include "ui/hud.h"

namespace {

struct Row {
    KeyId id;
    int key;
    int toggle;
};

// A binding list in the order given, as the binding table would hold it after sorting.
struct BindingFixture {
    List list;
    explicit BindingFixture(std::initializer_list<Row> rows) {
        list_create(&list, sizeof(KeyBinding));
        for (const Row& r : rows) {
            KeyBinding b{};
            b.id = int(r.id);
            b.key = r.key;
            b.default_key = r.key;
            b.toggle = r.toggle;
            list_add(&list, &b);
        }
    }
    ~BindingFixture() { list_free(&list); }
};

struct CodeCase {
    int (*convert)(int);
    const char* what;
    int in, want;
};

const CodeCase kCodes[] = {
    // key callback: the window system's release/press/repeat become 1/0/2
    {input_key_action, "key", GLFW_RELEASE, INPUT_RELEASE},
    {input_key_action, "key", GLFW_PRESS, INPUT_PRESS},
    {input_key_action, "key", GLFW_REPEAT, INPUT_REPEAT},
    {input_key_action, "key", 7, -1},
    // mouse buttons only know press and release
    {input_button_action, "button action", GLFW_PRESS, INPUT_PRESS},
    {input_button_action, "button action", GLFW_RELEASE, INPUT_RELEASE},
    {input_button_action, "button action", GLFW_REPEAT, -1},
    // right and middle swap places; extra buttons act as left
    {input_button, "button", GLFW_MOUSE_BUTTON_LEFT, INPUT_BUTTON_LEFT},
    {input_button, "button", GLFW_MOUSE_BUTTON_RIGHT, INPUT_BUTTON_RIGHT},
    {input_button, "button", GLFW_MOUSE_BUTTON_MIDDLE, INPUT_BUTTON_MIDDLE},
    {input_button, "button", GLFW_MOUSE_BUTTON_4, INPUT_BUTTON_LEFT},
    {input_button, "button", GLFW_MOUSE_BUTTON_8, INPUT_BUTTON_LEFT},
    // the UI kit's bits: left 1, right 2, middle 4
    {input_ui_button_bit, "ui bit", INPUT_BUTTON_LEFT, 1},
    {input_ui_button_bit, "ui bit", INPUT_BUTTON_RIGHT, 2},
    {input_ui_button_bit, "ui bit", INPUT_BUTTON_MIDDLE, 4},
    // only the three text-editing ids reach the UI as keys
    {input_ui_key, "ui key", int(KeyId::ui_enter), UI_KEY_RETURN},
    {input_ui_key, "ui key", int(KeyId::ui_backspace), UI_KEY_BACKSPACE},
    {input_ui_key, "ui key", int(KeyId::ui_shift), UI_KEY_SHIFT},
    {input_ui_key, "ui key", int(KeyId::view_map), 0},
    {input_ui_key, "ui key", int(KeyId::ui_paste), 0},
    {input_ui_key, "ui key", int(KeyId::network_stats), 0},
    {input_ui_key, "ui key", 0, 0},
};

TEST(Input, CodeTranslation) {
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.in);
        EXPECT_EQ(c.convert(c.in), c.want);
    }
}

TEST(Input, ScrollDeltaTruncatesTowardZero) {
    const struct {
        double offset;
        int want;
    } cases[] = {{1.0, -50}, {-1.0, 50}, {0.5, -25}, {0.019, 0}, {-2.71, 135}, {0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(input_scroll_delta(c.offset), c.want) << c.offset;
}

std::vector<int> lookup(const List* bindings, int key, int capacity = 64) {
    std::vector<int> ids(size_t(capacity) + 1, -7);
    int n = input_bindings_for_key(bindings, key, ids.data(), capacity);
    EXPECT_EQ(ids[size_t(capacity)], -7) << "wrote past capacity";
    ids.resize(size_t(n));
    return ids;
}

TEST(Input, BindingLookupFollowsListOrder) {
    // Hidden rows sort first in the real table, so select_1 may come before tool_spade; the
    // list decides, not the id.
    BindingFixture hidden_first({{KeyId::select_1, 49, 0},
                                 {KeyId::move_forward, 87, 0},
                                 {KeyId::tool_spade, 49, 0},
                                 {KeyId::view_map, 77, 1}});
    BindingFixture spade_first({{KeyId::tool_spade, 49, 0}, {KeyId::select_1, 49, 0}});

    EXPECT_EQ(lookup(&hidden_first.list, 49), (std::vector<int>{44, 18}));
    EXPECT_EQ(lookup(&spade_first.list, 49), (std::vector<int>{18, 44}));
    EXPECT_EQ(lookup(&hidden_first.list, 87), (std::vector<int>{1}));
    EXPECT_TRUE(lookup(&hidden_first.list, 81).empty());  // unbound: the HUD gets id 0
    EXPECT_EQ(lookup(&hidden_first.list, 49, 1), (std::vector<int>{44}));
}

TEST(Input, FirstBindingOfAnId) {
    BindingFixture f({{KeyId::answer_yes, 89, 0}, {KeyId::answer_yes, 90, 0}, {KeyId::jump, 32, 0}});
    const KeyBinding* yes = input_first_binding(&f.list, int(KeyId::answer_yes));
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->key, 89);
    EXPECT_EQ(input_first_binding(&f.list, int(KeyId::reload)), nullptr);
}

struct StateStep {
    KeyId id;
    int action;
    bool chat_open;
    int want;  // the id's state after the event
};

void run_steps(const List* bindings, const std::vector<StateStep>& steps) {
    int states[KEY_ID_COUNT] = {};
    int step = 0;
    for (const StateStep& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << step++);
        input_update_key_state(bindings, states, int(s.id), s.action, s.chat_open);
        EXPECT_EQ(states[int(s.id)], s.want);
    }
}

TEST(Input, KeyStateRule) {
    BindingFixture f({{KeyId::move_forward, 87, 0}, {KeyId::view_map, 77, 1}});
    run_steps(&f.list, {
                           // held binding: press sets, repeat keeps, release clears
                           {KeyId::move_forward, INPUT_PRESS, false, 1},
                           {KeyId::move_forward, INPUT_REPEAT, false, 1},
                           {KeyId::move_forward, INPUT_RELEASE, false, 0},
                           // a release with the chat open still lets go of a held key
                           {KeyId::move_forward, INPUT_PRESS, true, 1},
                           {KeyId::move_forward, INPUT_RELEASE, true, 0},
                           // toggle: once per press, repeats and releases do nothing
                           {KeyId::view_map, INPUT_PRESS, false, 1},
                           {KeyId::view_map, INPUT_REPEAT, false, 1},
                           {KeyId::view_map, INPUT_RELEASE, false, 1},
                           {KeyId::view_map, INPUT_PRESS, false, 0},
                           {KeyId::view_map, INPUT_RELEASE, false, 0},
                           // typing "m" into the chat leaves the map alone, either way round
                           {KeyId::view_map, INPUT_PRESS, true, 0},
                           {KeyId::view_map, INPUT_PRESS, false, 1},
                           {KeyId::view_map, INPUT_PRESS, true, 1},
                       });
}

TEST(Input, KeyStateFirstBindingDecidesAndBadIdsAreIgnored) {
    // Two rows for one id that disagree about toggling: the first in list order rules.
    BindingFixture f({{KeyId::hide_hud, 295, 1}, {KeyId::hide_hud, 296, 0}});
    run_steps(&f.list, {
                           {KeyId::hide_hud, INPUT_PRESS, false, 1},
                           {KeyId::hide_hud, INPUT_RELEASE, false, 1},
                           {KeyId::hide_hud, INPUT_PRESS, false, 0},
                           // an id without any binding changes nothing
                           {KeyId::jump, INPUT_PRESS, false, 0},
                       });
    int states[KEY_ID_COUNT + 1] = {};
    states[KEY_ID_COUNT] = 5;  // a guard just past the table
    for (int id : {0, -1, KEY_ID_COUNT, 1000})
        input_update_key_state(&f.list, states, id, INPUT_PRESS, false);
    for (int i = 0; i < KEY_ID_COUNT; i++)
        EXPECT_EQ(states[i], 0) << i;
    EXPECT_EQ(states[KEY_ID_COUNT], 5);
}

GamepadState pad(std::initializer_list<int> down, float lx = 0, float ly = 0, float rx = 0, float ry = 0) {
    GamepadState s{};
    for (int b : down)
        s.buttons[b] = GLFW_PRESS;
    s.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = lx;
    s.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = ly;
    s.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = rx;
    s.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y] = ry;
    return s;
}

struct KeyEv {
    KeyId id;
    int action;
};

struct PadCase {
    const char* what;
    GamepadState previous, now;
    std::vector<KeyEv> keys;
    std::vector<GamepadClick> clicks;
};

TEST(Input, GamepadButtons) {
    const PadCase cases[] = {
        {"d-pad up pressed", pad({}), pad({GLFW_GAMEPAD_BUTTON_DPAD_UP}), {{KeyId::tool_spade, INPUT_PRESS}}, {}},
        {"held: nothing new", pad({GLFW_GAMEPAD_BUTTON_DPAD_UP}), pad({GLFW_GAMEPAD_BUTTON_DPAD_UP}), {}, {}},
        {"released", pad({GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER}), pad({}), {{KeyId::jump, INPUT_RELEASE}}, {}},
        {"evaluation order, not button order",
         pad({GLFW_GAMEPAD_BUTTON_X}),
         pad({GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, GLFW_GAMEPAD_BUTTON_START, GLFW_GAMEPAD_BUTTON_LEFT_BUMPER,
              GLFW_GAMEPAD_BUTTON_LEFT_THUMB, GLFW_GAMEPAD_BUTTON_DPAD_DOWN, GLFW_GAMEPAD_BUTTON_DPAD_LEFT}),
         {{KeyId::tool_gun, INPUT_PRESS},
          {KeyId::tool_grenade, INPUT_PRESS},
          {KeyId::tool_block, INPUT_PRESS},
          {KeyId::quit_game, INPUT_PRESS},
          {KeyId::crouch, INPUT_PRESS},
          {KeyId::sprint, INPUT_PRESS},
          {KeyId::reload, INPUT_RELEASE}},
         {}},
        {"A and B are the left and right mouse buttons",
         pad({GLFW_GAMEPAD_BUTTON_B}),
         pad({GLFW_GAMEPAD_BUTTON_A}),
         {},
         {{INPUT_BUTTON_LEFT, INPUT_PRESS}, {INPUT_BUTTON_RIGHT, INPUT_RELEASE}}},
        {"unmapped buttons do nothing", pad({}), pad({GLFW_GAMEPAD_BUTTON_Y, GLFW_GAMEPAD_BUTTON_BACK}), {}, {}},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.what);
        GamepadEvents e = input_gamepad(c.now, c.previous);
        ASSERT_EQ(e.key_count, int(c.keys.size()));
        for (int i = 0; i < e.key_count; i++) {
            EXPECT_EQ(e.keys[i].id, int(c.keys[size_t(i)].id)) << i;
            EXPECT_EQ(e.keys[i].action, c.keys[size_t(i)].action) << i;
        }
        ASSERT_EQ(e.click_count, int(c.clicks.size()));
        for (int i = 0; i < e.click_count; i++) {
            EXPECT_EQ(e.clicks[i].button, c.clicks[size_t(i)].button) << i;
            EXPECT_EQ(e.clicks[i].action, c.clicks[size_t(i)].action) << i;
        }
    }
}

TEST(Input, GamepadSticks) {
    const struct {
        float lx, ly, rx, ry;
        int forward, backward, left, right;
        float dx, dy;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, -0.3f, 0, 0, 1, 0, 0, 0, 0, 0},      // stick up is negative
        {0, 0.3f, 0, 0, 0, 1, 0, 0, 0, 0},
        {-0.25f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0},  // the dead zone's edge is still dead
        {-1, -1, 0, 0, 1, 0, 1, 0, 0, 0},
        {0.26f, 0.9f, 0, 0, 0, 1, 0, 1, 0, 0},
        {0, 0, 1, -0.5f, 0, 0, 0, 0, 15, -7.5f},  // right stick: 15 pixels a frame at full tilt
        {0, 0, 0.1f, 0.1f, 0, 0, 0, 0, 1.5f, 1.5f},  // no dead zone for the pointer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lx << "," << c.ly << " / " << c.rx << "," << c.ry);
        GamepadEvents e = input_gamepad(pad({}, c.lx, c.ly, c.rx, c.ry), pad({}));
        EXPECT_EQ(e.move_forward, c.forward);
        EXPECT_EQ(e.move_backward, c.backward);
        EXPECT_EQ(e.move_left, c.left);
        EXPECT_EQ(e.move_right, c.right);
        EXPECT_FLOAT_EQ(e.cursor_dx, c.dx);
        EXPECT_FLOAT_EQ(e.cursor_dy, c.dy);
    }
}

}  // namespace

namespace {

// Mouse look's reference: a run of pointer positions with forgets between them.
TEST(InputCursor, TheFirstPositionAfterAForgetOnlySetsTheReference) {
    struct Step {
        bool forget_first;
        double x, y;
        bool moved;
        double dx, dy;
    };
    const Step steps[] = {
        {false, 400, 300, false, 0, 0},  // nothing known yet
        {false, 402, 301, true, 2, 1},
        {false, 402, 301, true, 0, 0},   // no movement is still a known movement
        {true, 960, 540, false, 0, 0},   // the pointer jumped with a mode change
        {false, 958, 540, true, -2, 0},  // a 2-pixel move turns by 2 pixels
        {true, 958, 540, false, 0, 0},
        {false, 1000, 500, true, 42, -40},
    };
    CursorReference ref{};
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        if (s.forget_first)
            input_cursor_forget(&ref);
        double dx = -1, dy = -1;
        EXPECT_EQ(input_cursor_delta(&ref, s.x, s.y, &dx, &dy), s.moved);
        EXPECT_EQ(dx, s.dx);
        EXPECT_EQ(dy, s.dy);
    }
}

// A mouse button over frames: the events that reach the window before each frame, then what
// that frame sees. A click shorter than a frame holds the button for exactly one frame.
TEST(InputButton, AClickBetweenTwoFramesHoldsTheButtonForOneFrame) {
    struct Frame {
        std::vector<int> actions;
        bool held;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"nothing", {{{}, false}}},
        {"held over frames", {{{INPUT_PRESS}, true}, {{}, true}, {{INPUT_RELEASE}, false}, {{}, false}}},
        {"a click within one frame", {{{INPUT_PRESS, INPUT_RELEASE}, true}, {{}, false}}},
        {"two clicks within one frame", {{{INPUT_PRESS, INPUT_RELEASE, INPUT_PRESS, INPUT_RELEASE}, true}, {{}, false}}},
        {"let go and pressed again", {{{INPUT_PRESS}, true}, {{INPUT_RELEASE, INPUT_PRESS}, true}, {{}, true}}},
        {"a release without a press", {{{INPUT_RELEASE}, false}}},
        {"a repeat changes nothing", {{{INPUT_REPEAT}, false}, {{INPUT_PRESS}, true}, {{INPUT_REPEAT}, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonLatch b{};
        for (size_t i = 0; i < c.frames.size(); i++) {
            SCOPED_TRACE(i);
            for (int action : c.frames[i].actions)
                input_button_event(&b, action);
            EXPECT_EQ(input_button_take(&b), c.frames[i].held);
        }
    }
}

}  // namespace
