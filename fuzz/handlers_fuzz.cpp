// handlers_fuzz.cpp — arbitrary packets through the client's whole handler table with a map
// loaded, then one simulation tick: no crash, no undefined behaviour, and nothing that grows
// without limit. Input: records of one id byte, a two-byte little-endian length (cut to what
// is left) and that many payload bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "game/game_state.h"
#include "game/gamemode.h"
#include "game/messages.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/physics.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/handlers.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "render/chunk.h"
#include "ui/hud_ingame.h"
#include "world/cluster.h"
#include "world/map.h"
#include "world/support.h"

namespace {

void setup_once() {
    static bool done = false;
    if (done)
        return;
    done = true;
    log_level = LOG_FATAL;
    vxl_create(&map, 512, 512, 64, nullptr, 0);
    // Hills and a floating bar, so that edits have cells to remove and neighbours to find.
    for (int x = 240; x < 272; x++)
        for (int y = 240; y < 272; y++)
            for (int z = 40 + (x + y) % 16; z < 63; z++)
                vxl_set(&map, x, y, z, 0x336699);
    for (int x = 250; x < 260; x++)
        vxl_set(&map, x, 250, 30, 0x884422);
    chunk_init(&map, 0);  // marks and queues only; nobody meshes
    grenade_init();
    particles_init();
    clusters_init();
    support_init();  // no thread: the queued checks run below
    handlers_install(network.handlers);
}

// Each input starts as a new connection on a map nothing lives on.
void reset_game() {
    network_reset_connection();
    map_transfer_reset();
    game_reset_connection();
    game_reset_map();
    ingame_state = IngameState{};
}

// What the support thread would do with the cells the edits queued, clusters thrown away.
void run_support_checks() {
    SupportCell cell;
    while (channel_try_take(&support_queue, &cell))
        support_check(cell, nullptr);
    FallingCluster cluster;
    while (channel_try_take(&cluster_queue, &cluster))
        cluster_free(&cluster);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    reset_game();
    size_t at = 0;
    size_t packets = 0;
    float now = 1.0f;
    while (at + 3 <= size) {
        uint8_t id = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at)
            length = size - at;
        // An exact-size copy, so that a read past the payload is caught.
        std::unique_ptr<uint8_t[]> payload(new uint8_t[length ? length : 1]);
        if (length)
            std::memcpy(payload.get(), data + at, length);
        at += length;
        if (network.handlers[id])
            network.handlers[id](payload.get(), length);
        packets++;
        // At most the 64 cubes of an exploding grenade per packet (debris is fewer).
        if (size_t(particles.count) > 64 * packets)
            std::abort();
        run_support_checks();
        if (grenades.count > GRENADES_MAX || std::strlen(network.kick_reason) > 16)
            std::abort();
        now += 1.0f / 60.0f;
        physics_tick_players_at(now);
        grenades_tick_at(now);
    }
    for (const MessageList* list : {&game_hud.chat_lines, &game_hud.kill_feed})
        for (const MessageSlot& slot : list->slots)
            if (strnlen(slot.text, sizeof slot.text) >= sizeof slot.text)
                std::abort();
    return 0;
}
