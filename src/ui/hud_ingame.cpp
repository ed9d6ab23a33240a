// hud_ingame.cpp — the in-game screen record: it shows and simulates the world.
#include "ui/hud_ingame.h"

#include <cstdio>

#include "game/camera.h"

IngameState ingame_state;

void centre_message_set(const char* text, uint32_t color, float duration, float start) {
    CentreMessage& m = ingame_state.centre_message;
    std::snprintf(m.text, sizeof m.text, "%s", text);
    m.color = color;
    m.duration = duration;
    m.start = start;
}

namespace {

// Spectator clicks choose whom the camera follows; the tools take the rest of the clicks.
void ingame_mouse_click(double, double, int button, int action, int) {
    if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT)
        camera_mouse_click(button, action);
}

}  // namespace

// Entries stay empty until the in-game layer is drawn; callers skip empty ones.
Hud hud_ingame = {
    .init = nullptr,
    .render_3d = nullptr,
    .render_2d = nullptr,
    .on_key = nullptr,
    .on_mouse_location = camera_mouse_location,
    .on_mouse_click = ingame_mouse_click,
    .on_scroll = nullptr,
    .on_touch = nullptr,
    .ui_image = nullptr,
    .shows_world = 1,
    .show_view_model = 0,
    .ui = nullptr,
};
