// game_state_test.cpp — what a connection owns and what a map owns, each cleared by its own reset
// and left alone by the other's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "game/block_damage.h"
#include "game/game_state.h"
#include "game/gamemode.h"
#include "game/grenade.h"
#include "game/messages.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapon.h"
#include "world/map.h"

namespace {

// One of everything: a named player in slot 5 who is the local player, a team name, a CTF
// score, a full inventory, a chat line; and on the map a grenade, a particle, a damaged block.
void fill_both() {
    Player& p = players[5];
    p.connected = p.alive = 1;
    p.score = 7;
    std::snprintf(p.name, sizeof p.name, "%s", "Deuce");
    local_player_id = 5;
    std::snprintf(teams[0].team_name, sizeof teams[0].team_name, "%s", "Blue");
    game_mode.gamemode = GAMEMODE_CTF;
    game_mode.ctf.team_score[1] = 3;
    game_mode.progress_bar.progress = 0.5f;
    local_inventory.health = 100;
    message_add(&game_hud.chat_lines, "hello", COLOUR_WHITE, 1.0f);
    centre_message_set("notice", COLOUR_RED, 5.0f, 1.0f);

    const float pos[3] = {256, 33, 256}, velocity[3] = {0, 0, 0};
    ASSERT_TRUE(grenade_add_at(0, 3.0f, pos, velocity, 1.0f));
    Particle particle{};
    particle_add(&particle);
    {
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_set(&map, 10, 10, 40, 0x808080);
    }
    ASSERT_TRUE(block_damage_add(10, 63 - 40, 10, 50, 1.0f));
}

bool connection_state_clear() {
    return !players[5].connected && players[5].name[0] == 0 && players[5].score == 0 && local_player_id == 0 &&
           teams[0].team_name[0] == 0 && game_mode.ctf.team_score[1] == 0 &&
           game_mode.progress_bar.progress == 0.0f && local_inventory.health == 0 &&
           game_hud.chat_lines.slots[1].text[0] == 0 && game_hud.centre_message.duration == 0.0f;
}

bool connection_state_kept() {
    return players[5].connected && std::strcmp(players[5].name, "Deuce") == 0 && local_player_id == 5 &&
           std::strcmp(teams[0].team_name, "Blue") == 0 && game_mode.ctf.team_score[1] == 3 &&
           local_inventory.health == 100 && std::strcmp(game_hud.chat_lines.slots[1].text, "hello") == 0 &&
           game_hud.centre_message.duration == 5.0f;
}

int map_state_count() {
    return entitylist_count(&grenades) + entitylist_count(&particles) + block_damage.count;
}

class GameStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vxl_create(&map, 512, 512, 64, nullptr, 0);
        grenade_init();
        particles_init();
        block_damage_init();
    }
    void SetUp() override {
        game_reset_connection();
        game_reset_map();
        fill_both();
    }
};

TEST_F(GameStateTest, ConnectionResetClearsTheConnectionsStateAndKeepsTheMaps) {
    ASSERT_TRUE(connection_state_kept());
    ASSERT_EQ(map_state_count(), 3);
    game_reset_connection();
    EXPECT_TRUE(connection_state_clear());
    EXPECT_EQ(map_state_count(), 3);
    EXPECT_EQ(players[5].block_color[0], 111);  // the slots are back at their defaults
}

TEST_F(GameStateTest, MapResetClearsWhatLivesOnTheMapAndKeepsTheConnection) {
    game_reset_map();
    EXPECT_EQ(map_state_count(), 0);
    EXPECT_TRUE(connection_state_kept());
}

}  // namespace
