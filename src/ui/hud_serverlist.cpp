// hud_serverlist.cpp — the record of the server browser, the screen shown outside a game.
#include "ui/hud_serverlist.h"

// A menu screen: no world. Its UI context and entries come with the UI kit.
Hud hud_serverlist = {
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
