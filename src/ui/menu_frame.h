// menu_frame.h — what the browser and the two menu screens share: the drifting background, the
// window "Main" with its row of tabs, the panels, the icons, and saving the settings.
#pragma once

struct Texture;

enum MenuTab : int {
    MENU_TAB_SERVERS = 0,
    MENU_TAB_SETTINGS = 1,
    MENU_TAB_CONTROLS = 2,
};

// Inside a screen's render_2d (its kit context current). Draws the background, opens the
// borderless window "Main" (the middle three quarters of the window, full height) and its tab
// row: the current tab yellow and inert, the others switch screens once menu_frame_end has
// closed the window. status is the row's right-aligned last cell (none or "" leaves it empty).
// Everything after the row is written in the menus' text colour (230, 230, 230).
void menu_frame_begin(MenuTab current, const char* status);
// Closes "Main", then makes the screen of a pressed tab the active one. Nothing of the kit may
// be called after it in this frame.
void menu_frame_end();

// A panel filling the rest of "Main" (or the given height when positive), drawn in the style's
// panel colour.
void menu_panel_begin(const char* name, float height = 0.0f);
void menu_panel_end();

// The menu icons of the screens' ui_image entry: 2 the tick, 3 collapsed, 4 expanded; none else.
Texture* menu_icon(int id);

// After settings or bindings changed: writes config.ini and drops the built models, so the model
// drawing settings take effect at their next draw.
void menu_save_config();
