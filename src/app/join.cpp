// join.cpp — the screens, title and chunks around joining a game; the connection and the
// world part are the network's.
#include "app/join.h"

#include "app/window.h"
#include "net/network.h"
#include "net/serverlist.h"
#include "render/chunk.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"

bool join_game(const char* address, const char* name) {
    char title[160];
    if (serverlist_is_map_file(address)) {
        if (!serverlist_play_map_file(address))
            return false;
        chunk_rebuild_all();
        serverlist_title(address, title, sizeof title);
    } else {
        serverlist_title(name, title, sizeof title);
        window_title(title);
        if (!network_connect(address, window_time))
            return false;
    }
    window_title(title);
    set_hud(&hud_ingame);
    return true;
}

void join_leave_to_browser() {
    char title[64];
    serverlist_title(nullptr, title, sizeof title);
    window_title(title);
    if (window_mousemode_get() == WINDOW_MOUSE_DISABLED)
        window_mousemode_set(WINDOW_MOUSE_NORMAL);
    set_hud(&hud_serverlist);
}
