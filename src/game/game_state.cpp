// game_state.cpp — one reset per lifetime of the game's state.
#include "game/game_state.h"

#include <mutex>

#include "core/entitylist.h"
#include "game/block_damage.h"
#include "game/gamemode.h"
#include "game/grenade.h"
#include "game/messages.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "world/cluster.h"

namespace {

// A list that was never created (a test without particles) has nothing to empty.
void empty_list(EntityList* list) {
    std::lock_guard<std::mutex> lock(list->lock);
    list->count = 0;
}

}  // namespace

void game_reset_connection() {
    // Nothing of the last connection's players (names, places, scores) may show in the next.
    for (Player& p : players)
        p = Player{};
    players_reset();
    local_player_id = 0;
    gamemode_reset();
    local_inventory = LocalInventory{};
    game_hud_reset();
}

void game_reset_map() {
    empty_list(&grenades);
    particles_clear();
    tracers_clear();
    block_damage_clear();
    clusters_clear();
}
