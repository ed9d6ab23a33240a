// serverlist.cpp — the browser's server list and its ordering; joining a server or a local map.
#include "net/serverlist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "app/window.h"
#include "core/file.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/network.h"
#include "render/chunk.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

List serverlist_entries = {nullptr, 0, int(sizeof(ServerEntry)), 0};
std::mutex serverlist_lock;

namespace {

constexpr const char* VERSION = "v0.1.5";

bool is_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Offline there is no server to create the local player, so it is made here: alive on the
// first team, at the middle of the map.
void spawn_offline_player() {
    players_reset();
    local_player_id = 0;
    Player& p = players[0];
    p.connected = 1;
    p.alive = 1;
    p.team = 0;
    p.held_tool = TOOL_SPADE;
    local_inventory_spawn(p.weapon);
    p.pos[0] = 256.0f;
    p.pos[1] = 63.0f;
    p.pos[2] = 256.0f;
    for (int i = 0; i < 3; i++)
        p.eye[i] = p.pos[i];
    p.orientation[0] = p.orientation_smooth[0] = 1.0f;
    p.orientation[1] = p.orientation_smooth[1] = 0.0f;
    p.orientation[2] = p.orientation_smooth[2] = 0.0f;
}

bool is_lan(const ServerEntry* e) { return std::strncmp(e->country, "LAN", sizeof e->country) == 0; }

}  // namespace

int serverlist_compare(const void* a, const void* b) {
    const ServerEntry* x = static_cast<const ServerEntry*>(a);
    const ServerEntry* y = static_cast<const ServerEntry*>(b);
    // LAN servers among themselves go on to the other keys, so the order stays consistent.
    if (is_lan(x) != is_lan(y))
        return is_lan(x) ? -1 : 1;
    if (x->players_current != y->players_current)
        return x->players_current > y->players_current ? -1 : 1;
    if (x->ping != y->ping)
        return x->ping < y->ping ? -1 : 1;
    return std::strncmp(x->name, y->name, sizeof x->name);
}

void serverlist_ping_result(const ServerEntry* entry, float seconds, const char* identifier) {
    std::lock_guard<std::mutex> lock(serverlist_lock);
    if (entry) {
        list_add(&serverlist_entries, entry);
    } else if (identifier) {
        for (int i = 0; i < serverlist_entries.count; i++) {
            ServerEntry* e = list_at<ServerEntry>(&serverlist_entries, i);
            if (std::strncmp(e->identifier, identifier, sizeof e->identifier) == 0 &&
                std::strlen(identifier) < sizeof e->identifier) {
                e->ping = int32_t(std::ceil(seconds * 1000.0f));
                break;
            }
        }
    }
    list_sort(&serverlist_entries, serverlist_compare);
}

bool server_join(const char* address, const char* name) {
    char title[160];
    if (!is_file(address)) {
        if (name && name[0])
            std::snprintf(title, sizeof title, "Delvora %s - %s", VERSION, name);
        else
            std::snprintf(title, sizeof title, "Delvora %s", VERSION);
        window_title(title);
        if (!network_connect(address))
            return false;
    } else {
        size_t size = 0;
        char* data = file_try_load(address, &size);
        if (!data)
            return false;
        {
            std::unique_lock<std::shared_mutex> lock(map_lock);
            vxl_free(&map);
            if (!vxl_create(&map, 512, 512, 64, data, size))
                log_warn("map '%s' is damaged; what could be read is shown", address);
        }
        std::free(data);
        chunk_rebuild_all();
        spawn_offline_player();
        camera.mode = CAMERA_FIRST_PERSON;
        std::snprintf(title, sizeof title, "Delvora %s - %s", VERSION, address);
        window_title(title);
        log_info("playing the local map %s", address);
    }
    set_hud(&hud_ingame);
    return true;
}
