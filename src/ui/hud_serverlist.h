// hud_serverlist.h — the server browser, the screen shown outside a game: the server list with
// its filter and sortable columns, the news tiles, the new-version alert and the window that
// says why the last game ended.
#pragma once

#include "ui/hud.h"

extern Hud hud_serverlist;

// The project's web page, named by the new-version alert.
constexpr const char* BROWSER_WEBSITE = "https://delvora.net/";

// A game the user asked for in the browser; the app joins it once a frame after the input.
struct BrowserJoin {
    char address[129];  // a server address, or (typed only) the name of a local map file
    char name[65];      // for the window title; empty for none
    bool typed;         // typed into the address field; a list row, LAN row or news tile is not
};
// Takes the join asked for since the last call (the latest one when there were several).
bool hud_serverlist_take_join(BrowserJoin* out);

// Icon ids of the screen (ui_image): the UI pictures, and 32 + n for news tile n.
enum BrowserIcon : int {
    BROWSER_ICON_CHECK = 2,
    BROWSER_ICON_COLLAPSED = 3,
    BROWSER_ICON_EXPANDED = 4,
    BROWSER_ICON_JOIN = 16,
    BROWSER_ICON_WAIT = 17,
    BROWSER_ICON_NEWS = 32,
};
// The texture of an icon id below 63, or none. The news tiles' textures are the ones made for
// the tiles shown now.
Texture* hud_serverlist_image(int id);
// Whether an icon is drawn as a square (side: the smaller of the widget's width and height, at
// its top-left corner) rather than filling the widget.
bool hud_serverlist_icon_square(int id);
