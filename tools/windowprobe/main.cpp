// main.cpp — windowprobe: opens the client's window with a recording screen and prints its events.
//
// Output, one line per event on stdout:
//   binding <id> <key> <toggle>              the binding list, in list order, before the window
//   ready                                    the window is up and the frame loop runs
//   key <id> <action> <ctrl> <keycode> <state>   on_key, with key_state[id] after the event
//   move <x> <y> / click <x> <y> <button> <action> <ctrl> / scroll <y>
//   ui move|down|up|scroll|keydown|keyup|text ...   what reached the screen's UI context
//   chat open / chat text <text>             the stand-in chat input (T release opens, Enter sends)
//   size <xres> <yres> <fullscreen>          whenever the settings' window size or mode changed
//   scancode <keycode> <scancode>            on every press of an unbound key
//   look <dx> <dy>                           the cursor movement for mouse look, when any, taken
//                                            before each key line and at the end of each frame,
//                                            so it stands in the order of the events around it
//   mode <0|1>                               Insert, when unbound: its press captures the pointer
//                                            (mouse look's mode), its release frees it again
// Home, when unbound, makes the frame of its press wait 0.3 s before the next poll, so that the
// events sent meanwhile are handed on together in one frame.
// Pause, when unbound, asks for the scancode of an invalid key: a run-time window-system error.
// F10, when unbound, stands in for a gamepad: its press feeds d-pad up, A and the right stick
// at (1, 0.5) through the gamepad path, its release a neutral pad; then
//   pad <move_forward> <tool_spade>           the key states the pad left
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/config.h"
#include "app/input.h"
#include "app/window.h"
#include "core/log.h"
#include "ui/chat.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

// Stands in for the UI kit's context; only its address matters here.
struct ProbeContext {
    int unused;
};
ProbeContext probe_context;
bool slow_frame = false;

// The mouse-look movement recorded since it was last taken.
void print_look() {
    double dx, dy;
    window_take_look(&dx, &dy);
    if (dx != 0.0 || dy != 0.0)
        std::printf("look %g %g\n", dx, dy);
}

void on_key(int id, int action, int ctrl, int key) {
    print_look();
    int state = id > 0 && id < KEY_ID_COUNT ? key_state[id] : -1;
    std::printf("key %d %d %d %d %d\n", id, action, ctrl, key, state);
    if (id == 0 && action == INPUT_PRESS) {
        std::printf("scancode %d %d\n", key, window_key_scancode(key));
        if (key == GLFW_KEY_PAUSE)
            window_key_scancode(-2);
    }
    if (id == 0 && key == GLFW_KEY_F10 && action != INPUT_REPEAT) {
        GamepadState pad{};
        if (action == INPUT_PRESS) {
            pad.buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP] = GLFW_PRESS;
            pad.buttons[GLFW_GAMEPAD_BUTTON_A] = GLFW_PRESS;
            pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y] = -1.0f;
            pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X] = 1.0f;
            pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y] = 0.5f;
        }
        window_gamepad_apply(pad);
        std::printf("pad %d %d\n", key_state[int(KeyId::move_forward)], key_state[int(KeyId::tool_spade)]);
    }
    if (id == 0 && key == GLFW_KEY_HOME && action == INPUT_PRESS)
        slow_frame = true;
    if (id == 0 && key == GLFW_KEY_INSERT && action != INPUT_REPEAT) {
        WindowMouseMode mode = action == INPUT_PRESS ? WINDOW_MOUSE_DISABLED : WINDOW_MOUSE_NORMAL;
        window_mousemode_set(mode);
        std::printf("mode %d\n", int(mode));
    }
    // The chat input opens on the release of T, so that the T itself is not typed into it.
    if (id == int(KeyId::chat_global) && action == INPUT_RELEASE && ingame_state.chat_mode == 0) {
        ingame_state.chat_mode = 1;
        chat_input.text[0] = '\0';
        std::printf("chat open\n");
    } else if (id == int(KeyId::ui_enter) && action == INPUT_PRESS && ingame_state.chat_mode != 0) {
        ingame_state.chat_mode = 0;
        std::printf("chat text %s\n", chat_input.text);
    }
}

void on_mouse_location(double x, double y) {
    std::printf("move %d %d\n", int(x), int(y));
}

void on_mouse_click(double x, double y, int button, int action, int ctrl) {
    std::printf("click %d %d %d %d %d\n", int(x), int(y), button, action, ctrl);
}

void on_scroll(double y) {
    std::printf("scroll %g\n", y);
}

Hud probe_hud = {
    .init = [] { std::printf("init\n"); },
    .render_3d = nullptr,
    .render_2d = nullptr,
    .on_key = on_key,
    .on_mouse_location = on_mouse_location,
    .on_mouse_click = on_mouse_click,
    .on_scroll = on_scroll,
    .on_touch = nullptr,
    .ui_image = nullptr,
    .shows_world = 0,
    .show_view_model = 0,
    .ui = reinterpret_cast<UiContext*>(&probe_context),
};

void install_ui_hooks() {
    ui_kit.setup = [](UiContext*) { std::printf("ui setup\n"); };
    ui_kit.mouse_move = [](UiContext*, int x, int y) { std::printf("ui move %d %d\n", x, y); };
    ui_kit.mouse_down = [](UiContext*, int x, int y, int bit) { std::printf("ui down %d %d %d\n", x, y, bit); };
    ui_kit.mouse_up = [](UiContext*, int x, int y, int bit) { std::printf("ui up %d %d %d\n", x, y, bit); };
    ui_kit.scroll = [](UiContext*, int dx, int dy) { std::printf("ui scroll %d %d\n", dx, dy); };
    ui_kit.key_down = [](UiContext*, int key) { std::printf("ui keydown %d\n", key); };
    ui_kit.key_up = [](UiContext*, int key) { std::printf("ui keyup %d\n", key); };
    ui_kit.text = [](UiContext*, const char* text) { std::printf("ui text %s\n", text); };
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    config_defaults();
    config_load();
    for (int i = 0; i < config_bindings.count; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        std::printf("binding %d %d %d\n", b->id, b->key, b->toggle);
    }

    window_init();
    glewInit();
    install_ui_hooks();
    set_hud(&probe_hud);
    // Owning the clipboard lets a Ctrl+V press paste without another client.
    glfwSetClipboardString(nullptr, "pasted text");

    int xres = 0, yres = 0, fullscreen = -1;
    bool ready = false;
    while (!window_should_close()) {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        window_swap();
        window_poll();
        window_gamepad_update();
        window_dispatch_input();
        print_look();
        if (slow_frame) {
            slow_frame = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (settings.xres != xres || settings.yres != yres || settings.fullscreen != fullscreen) {
            xres = settings.xres;
            yres = settings.yres;
            fullscreen = settings.fullscreen;
            std::printf("size %d %d %d\n", xres, yres, fullscreen);
        }
        if (!ready) {
            ready = true;
            std::printf("ready\n");
        }
    }
    window_terminate();
    return 0;
}
