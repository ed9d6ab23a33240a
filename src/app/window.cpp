// window.cpp — GLFW window, context, clock; input callbacks record events, the frame's input phase hands them to the active screen.
#include "app/window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <unistd.h>

#include "core/config.h"
#include "app/input.h"
#include "app/window_x11.h"
#include "core/log.h"
#include "render/font.h"
#include "ui/chat.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/screenshot.h"

static_assert(sizeof(GamepadState) == sizeof(GLFWgamepadstate), "gamepad state layouts differ");

namespace {

// The window fills the primary monitor's mode on an F11 press; the way back is this size.
constexpr int kWindowedWidth = 800;
constexpr int kWindowedHeight = 600;
// More bindings than this on one key cannot come from the binding table (it has fewer rows).
constexpr int kMaxIdsPerKey = 64;
// Events one frame records; a flood past this (thousands of moves between two frames) loses
// the newest.
constexpr int kMaxEvents = 1024;

enum EventKind : uint8_t { EVENT_KEY, EVENT_CHAR, EVENT_BUTTON, EVENT_CURSOR, EVENT_SCROLL, EVENT_RESIZE };

// One window-system callback, as recorded.
struct WindowEvent {
    EventKind kind;
    int a, b, c;  // key: key, action, ctrl; char: codepoint; button: button, action, ctrl; resize: width, height
    double x, y;  // cursor: position; button: the pointer's position at the click; scroll: offsets
};

struct WindowState {
    GLFWwindow* handle;
    unsigned char gamepad_present;
    int gamepad_id;  // joystick slot of the most recently connected joystick
    GamepadState gamepad_previous;
    float gamepad_cursor_x, gamepad_cursor_y;  // the virtual mouse of the right stick
    ButtonLatch mouse[3];  // by program button; the gamepad's A and B count as left and right
    WindowEvent events[kMaxEvents];
    int event_count;
    bool events_dropped;
    CursorReference cursor;
    double look_dx, look_dy;  // cursor movement since the frame last took it
    // The pointer as of the last recorded event: a click happens where the pointer was then,
    // not where the window system reports it once a frame's worth of events went by.
    bool pointer_known;
    double pointer_x, pointer_y;
    bool focused;
};
WindowState window_state;

void record(const WindowEvent& e) {
    if (window_state.event_count >= kMaxEvents) {
        window_state.events_dropped = true;
        return;
    }
    window_state.events[window_state.event_count++] = e;
}

bool chat_input_open() {
    return ingame_state.chat_mode != 0;
}

void error_callback(int code, const char* description) {
    log_message(LOG_FATAL, "main", __LINE__, "Major error occured: [%i] %s", code, description);
    // Holding the process until someone reads the message only makes sense when someone can
    // answer: started from a launcher, stdin is no terminal and the game would freeze.
    if (isatty(STDIN_FILENO))
        (void)std::getchar();
}

void joystick_callback(int slot, int event) {
    if (event == GLFW_CONNECTED) {
        window_state.gamepad_present = 1;
        window_state.gamepad_id = slot;
        const char* name = glfwGetJoystickName(slot);
        log_info("Joystick detected: %s", name ? name : "");
    } else if (event == GLFW_DISCONNECTED) {
        window_state.gamepad_present = 0;
        const char* name = glfwGetJoystickName(window_state.gamepad_id);
        log_info("Joystick removed: %s", name ? name : "");
    }
}

void resize(int width, int height) {
    // Font atlases are baked for sizes taken from the window height; the old ones are stale.
    font_reset();
    glViewport(0, 0, width, height);
    settings.xres = width;
    settings.yres = height;
    window_apply_swap_interval();
}

// A pointer position, of the mouse or of the right stick's virtual pointer.
void cursor_moved(double x, double y) {
    double dx, dy;
    if (input_cursor_delta(&window_state.cursor, x, y, &dx, &dy)) {
        window_state.look_dx += dx;
        window_state.look_dy += dy;
    }
    Hud* hud = hud_active();
    if (!hud)
        return;
    if (hud->on_mouse_location)
        hud->on_mouse_location(x, y);
    if (hud->ui && ui_kit.mouse_move)
        ui_kit.mouse_move(hud->ui, int(x), int(y));
}

void scrolled(double x_offset, double y_offset) {
    Hud* hud = hud_active();
    if (!hud)
        return;
    if (hud->on_scroll)
        hud->on_scroll(y_offset);
    if (hud->ui && ui_kit.scroll)
        ui_kit.scroll(hud->ui, input_scroll_delta(x_offset), input_scroll_delta(y_offset));
}

// A click of the mouse or of a gamepad button standing in for it, at the pointer's position then.
void mouse_click(int button, int action, int ctrl, double x, double y) {
    if (button >= 0 && button < 3)
        input_button_event(&window_state.mouse[button], action);
    Hud* hud = hud_active();
    if (!hud)
        return;
    if (hud->on_mouse_click)
        hud->on_mouse_click(x, y, button, action, ctrl);
    if (hud->ui) {
        int bit = input_ui_button_bit(button);
        if (action == INPUT_PRESS && ui_kit.mouse_down)
            ui_kit.mouse_down(hud->ui, int(x), int(y), bit);
        else if (action == INPUT_RELEASE && ui_kit.mouse_up)
            ui_kit.mouse_up(hud->ui, int(x), int(y), bit);
    }
}

void typed(unsigned int codepoint) {
    char c = char(codepoint & 0xFF);
    Hud* hud = hud_active();
    if (hud && hud->ui && ui_kit.text) {
        char text[2] = {c, '\0'};
        ui_kit.text(hud->ui, text);
    }
    chat_input_type(c);
}

void key_event(int key, int action, int ctrl) {
    if (Hud* hud = hud_active(); hud && hud->ui && ui_kit.raw_key)
        ui_kit.raw_key(hud->ui, key, action != INPUT_RELEASE);
    int ids[kMaxIdsPerKey];
    // Collected first: a screen's on_key may rebind keys while the ids are delivered.
    int count = input_bindings_for_key(&config_bindings, key, ids, kMaxIdsPerKey);
    if (count == 0) {
        Hud* hud = hud_active();
        if (hud && hud->on_key)
            hud->on_key(0, action, ctrl, key);
        return;
    }
    for (int i = 0; i < count; i++) {
        keys(ids[i], action, ctrl);
        Hud* hud = hud_active();  // the previous id may have switched screens
        if (hud && hud->on_key)
            hud->on_key(ids[i], action, ctrl, key);
    }
}

// The callbacks only record; window_dispatch_input hands the events on.
void framebuffer_size_callback(GLFWwindow*, int width, int height) {
    record({EVENT_RESIZE, width, height, 0, 0, 0});
}

void cursor_position_callback(GLFWwindow*, double x, double y) {
    window_state.pointer_known = true;
    window_state.pointer_x = x;
    window_state.pointer_y = y;
    record({EVENT_CURSOR, 0, 0, 0, x, y});
}

void scroll_callback(GLFWwindow*, double x_offset, double y_offset) {
    record({EVENT_SCROLL, 0, 0, 0, x_offset, y_offset});
}

void mouse_button_callback(GLFWwindow*, int glfw_button, int glfw_action, int mods) {
    int action = input_button_action(glfw_action);
    if (action < 0)
        return;
    double x = window_state.pointer_x, y = window_state.pointer_y;
    if (!window_state.pointer_known)
        window_cursor(&x, &y);
    record({EVENT_BUTTON, input_button(glfw_button), action, mods & GLFW_MOD_CONTROL, x, y});
}

void focus_callback(GLFWwindow*, int focused) {
    window_state.focused = focused == GLFW_TRUE;
}

void char_callback(GLFWwindow*, unsigned int codepoint) {
    record({EVENT_CHAR, int(codepoint), 0, 0, 0, 0});
}

void key_callback(GLFWwindow*, int key, int, int glfw_action, int mods) {
    int action = input_key_action(glfw_action);
    if (action >= 0)
        record({EVENT_KEY, key, action, mods & GLFW_MOD_CONTROL, 0, 0});
}

void dispatch(const WindowEvent& e) {
    switch (e.kind) {
    case EVENT_KEY: key_event(e.a, e.b, e.c); break;
    case EVENT_CHAR: typed(unsigned(e.a)); break;
    case EVENT_BUTTON: mouse_click(e.a, e.b, e.c, e.x, e.y); break;
    case EVENT_CURSOR:
        // With a gamepad the right stick drives the pointer instead.
        if (!window_state.gamepad_present)
            cursor_moved(e.x, e.y);
        break;
    case EVENT_SCROLL: scrolled(e.x, e.y); break;
    case EVENT_RESIZE: resize(e.a, e.b); break;
    }
}

// Moves the window onto the primary monitor at (0, 0), or off it to a window centred there.
void place_window(bool on_monitor, int width, int height) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode)
        return;
    if (on_monitor) {
        glfwSetWindowMonitor(window_state.handle, monitor, 0, 0, width, height, mode->refreshRate);
        settings.fullscreen = 1;
    } else {
        glfwSetWindowMonitor(window_state.handle, nullptr, (mode->width - width) / 2,
                             (mode->height - height) / 2, width, height, GLFW_DONT_CARE);
        settings.fullscreen = 0;
    }
}

// F11: the whole monitor at its own mode, or back to the 800 × 600 window whatever xres was.
void toggle_fullscreen() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode)
        return;
    if (settings.fullscreen)
        place_window(false, kWindowedWidth, kWindowedHeight);
    else
        place_window(true, mode->width, mode->height);
}

}  // namespace

void window_init() {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwSetErrorCallback(error_callback);
    if (!glfwInit()) {
        log_fatal("GLFW3 init failed");
        fatal_exit();
    }
    glfwSetJoystickCallback(joystick_callback);

    if (settings.multisamples > 0)
        glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
    glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, GLFW_FALSE);

    window_state.handle = glfwCreateWindow(settings.xres, settings.yres, "Delvora v0.1.5",
                                           settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (!window_state.handle) {
        log_fatal("Could not open window");
        glfwTerminate();
        fatal_exit();
    }

    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
            glfwSetWindowPos(window_state.handle, int((mode->width - settings.xres) * 0.5),
                             int((mode->height - settings.yres) * 0.5));
    }
    glfwShowWindow(window_state.handle);
    glfwMakeContextCurrent(window_state.handle);

    glfwSetFramebufferSizeCallback(window_state.handle, framebuffer_size_callback);
    glfwSetCursorPosCallback(window_state.handle, cursor_position_callback);
    glfwSetKeyCallback(window_state.handle, key_callback);
    glfwSetMouseButtonCallback(window_state.handle, mouse_button_callback);
    glfwSetScrollCallback(window_state.handle, scroll_callback);
    glfwSetCharCallback(window_state.handle, char_callback);
    glfwSetWindowFocusCallback(window_state.handle, focus_callback);
    window_state.focused = glfwGetWindowAttrib(window_state.handle, GLFW_FOCUSED) == GLFW_TRUE;
    // Raw motion stays off: under the captured pointer it reads only devices' raw events, and
    // synthesized input (the window tests, remote desktops) sends none, so the view would not
    // turn at all.
    window_x11_watch(window_state.handle);
}

float window_time() {
    return float(glfwGetTime());
}

bool window_should_close() {
    return window_x11_check() || glfwWindowShouldClose(window_state.handle);
}

void window_swap() {
    if (!window_x11_check())
        glfwSwapBuffers(window_state.handle);
}

void window_poll() {
    glfwPollEvents();
}

void window_dispatch_input() {
    // A screen's entry may switch modes or windows and so record more events: they are
    // handed on in the same pass, after the ones before them.
    for (int i = 0; i < window_state.event_count; i++)
        dispatch(window_state.events[i]);
    window_state.event_count = 0;
    if (window_state.events_dropped) {
        window_state.events_dropped = false;
        log_warn("input: more than %d events in one frame, the newest were dropped", kMaxEvents);
    }
}

void window_take_look(double* dx, double* dy) {
    *dx = window_state.look_dx;
    *dy = window_state.look_dy;
    window_state.look_dx = window_state.look_dy = 0.0;
}

void window_forget_cursor() {
    input_cursor_forget(&window_state.cursor);
    window_state.look_dx = window_state.look_dy = 0.0;
}

void window_terminate() {
    // Tearing down a context whose window another client destroyed makes Mesa touch the dead
    // drawable; the process is ending, so the window system is left as it is.
    if (window_x11_lost())
        return;
    glfwTerminate();
}

void window_apply_swap_interval() {
    // Larger values are a frame-rate cap that the frame loop keeps by sleeping.
    glfwSwapInterval(settings.vsync == 1 ? 1 : 0);
}

void window_title(const char* title) {
    glfwSetWindowTitle(window_state.handle, title);
}

WindowMouseMode window_mousemode_get() {
    return glfwGetInputMode(window_state.handle, GLFW_CURSOR) == GLFW_CURSOR_DISABLED ? WINDOW_MOUSE_DISABLED
                                                                                      : WINDOW_MOUSE_NORMAL;
}

void window_mousemode_set(WindowMouseMode mode) {
    glfwSetInputMode(window_state.handle, GLFW_CURSOR,
                     mode == WINDOW_MOUSE_DISABLED ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    // The pointer's coordinates change their meaning with the mode: the position now reported
    // is the new reference, so the very next movement already turns the view.
    double x, y;
    glfwGetCursorPos(window_state.handle, &x, &y);
    window_state.cursor = CursorReference{true, x, y};
    window_state.look_dx = window_state.look_dy = 0.0;
}

void window_apply_cursor(bool captured) {
    WindowMouseMode mode = captured && window_state.focused ? WINDOW_MOUSE_DISABLED : WINDOW_MOUSE_NORMAL;
    if (mode != window_mousemode_get())
        window_mousemode_set(mode);
}

void window_cursor(double* x, double* y) {
    glfwGetCursorPos(window_state.handle, x, y);
}

bool window_take_mouse_button(int button) {
    return button >= 0 && button < 3 && input_button_take(&window_state.mouse[button]);
}

void window_resize(int width, int height) {
    glfwSetWindowSize(window_state.handle, width, height);
}

void window_set_fullscreen(bool on) {
    place_window(on, settings.xres, settings.yres);
}

const char* window_clipboard() {
    return glfwGetClipboardString(window_state.handle);
}

int window_key_scancode(int key) {
    return glfwGetKeyScancode(key);
}

void keys(int id, int action, int ctrl) {
    Hud* hud = hud_active();
    if (hud && hud->ui) {
        int ui_key = input_ui_key(id);
        if (ui_key && action == INPUT_RELEASE && ui_kit.key_up)
            ui_kit.key_up(hud->ui, ui_key);
        else if (ui_key && action != INPUT_RELEASE && ui_kit.key_down)
            ui_kit.key_down(hud->ui, ui_key);
        if (id == int(KeyId::ui_paste) && action == INPUT_PRESS && ctrl && ui_kit.text) {
            if (const char* clip = window_clipboard())
                ui_kit.text(hud->ui, clip);
        }
    }

    if (id == int(KeyId::ui_paste) && action == INPUT_PRESS && ctrl && chat_input_open())
        chat_paste(window_clipboard());

    input_update_key_state(&config_bindings, key_state, id, action, chat_input_open());

    if (action != INPUT_PRESS)
        return;
    switch (KeyId(id)) {
        case KeyId::fullscreen: toggle_fullscreen(); break;
        case KeyId::screenshot: screenshot_save(); break;
        case KeyId::save_map: screenshot_save_map(); break;
        default: break;
    }
}

void window_gamepad_update() {
    if (!window_state.gamepad_present)
        return;
    int slot = window_state.gamepad_id;
    GLFWgamepadstate raw;
    if (!glfwJoystickIsGamepad(slot) || !glfwGetGamepadState(slot, &raw))
        return;
    GamepadState now;
    for (int i = 0; i < GAMEPAD_BUTTONS; i++)
        now.buttons[i] = raw.buttons[i];
    for (int i = 0; i < GAMEPAD_AXES; i++)
        now.axes[i] = raw.axes[i];
    window_gamepad_apply(now);
}

void window_gamepad_apply(const GamepadState& now) {
    GamepadEvents events = input_gamepad(now, window_state.gamepad_previous);
    for (int i = 0; i < events.key_count; i++) {
        keys(events.keys[i].id, events.keys[i].action, 0);
        Hud* hud = hud_active();
        if (hud && hud->on_key)
            hud->on_key(events.keys[i].id, events.keys[i].action, 0, 0);
    }

    key_state[int(KeyId::move_forward)] = events.move_forward;
    key_state[int(KeyId::move_backward)] = events.move_backward;
    key_state[int(KeyId::move_left)] = events.move_left;
    key_state[int(KeyId::move_right)] = events.move_right;

    window_state.gamepad_cursor_x += events.cursor_dx;
    window_state.gamepad_cursor_y += events.cursor_dy;
    cursor_moved(window_state.gamepad_cursor_x, window_state.gamepad_cursor_y);

    double x, y;
    window_cursor(&x, &y);  // A and B click where the real pointer is
    for (int i = 0; i < events.click_count; i++)
        mouse_click(events.clicks[i].button, events.clicks[i].action, 0, x, y);

    window_state.gamepad_previous = now;
}
