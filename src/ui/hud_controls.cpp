// hud_controls.cpp — the record of the key-binding menu screen.
#include "ui/hud_controls.h"

// A menu screen: no world. Its UI context and entries come with the UI kit.
Hud hud_controls = {
    .init = nullptr,
    .render_3d = nullptr,
    .render_2d = nullptr,
    .on_key = nullptr,
    .on_mouse_location = nullptr,
    .on_mouse_click = nullptr,
    .on_scroll = nullptr,
    .on_touch = nullptr,
    .ui_image = nullptr,
    .shows_world = 0,
    .show_view_model = 0,
    .ui = nullptr,
};
