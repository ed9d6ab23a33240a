// join.cpp — the screens and the title around joining a game; the connection and the world
// part are the network's.
#include "app/join.h"

#include "app/window.h"
#include "net/network.h"
#include "net/serverlist.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"

namespace {

bool join(const char* address, const char* name, bool typed_by_user) {
    char title[160];
    if (serverlist_opens_map_file(address, typed_by_user)) {
        // The new map is recorded as changed as a whole; the frame remeshes it.
        if (!serverlist_play_map_file(address))
            return false;
        serverlist_title(address, title, sizeof title);
        window_title(title);
    } else {
        // The title names the server while the connection is made.
        serverlist_title(name, title, sizeof title);
        window_title(title);
        if (!network_connect(address, window_time))
            return false;
    }
    set_hud(&hud_ingame);
    return true;
}

}  // namespace

bool join_game(const char* address, const char* name) {
    return join(address, name, false);
}

bool join_typed(const char* address, const char* name) {
    return join(address, name, true);
}

void join_leave_to_browser() {
    char title[64];
    serverlist_title(nullptr, title, sizeof title);
    window_title(title);
    set_hud(&hud_serverlist);
}

void join_leave_game() {
    if (network.connected)
        network_disconnect();
    join_leave_to_browser();
}
