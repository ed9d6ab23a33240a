// local_map_test.cpp — the world side of playing a map file offline: what counts as a map file,
// the map put in place, what is cleared with the old map, the offline local player; the title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/camera.h"
#include "game/game_state.h"
#include "game/grenade.h"
#include "game/player.h"
#include "net/network.h"
#include "net/serverlist.h"
#include "world/map.h"

namespace {

class LocalMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { grenade_init(); }
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() / ("delvora-local-" + std::to_string(getpid()) + ".vxl"))
                   .string();
        VxlMap m{};
        vxl_create(&m, 512, 512, 64, nullptr, 0);
        vxl_set(&m, 7, 8, 40, 0x00AA55);  // one marker cell, map frame
        ASSERT_GT(vxl_write_file(&m, path.c_str()), 0u);
        vxl_free(&m);
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_free(&map);
        vxl_create(&map, 512, 512, 64, nullptr, 0);
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::string path;
};

TEST_F(LocalMapTest, MapFileIsPlayedWithTheLocalPlayerAliveAtTheCentre) {
    game_reset_connection();
    const float pos[3] = {1, 2, 3}, velocity[3] = {0, 0, 0};
    ASSERT_TRUE(grenade_add_at(0, 3.0f, pos, velocity, 0.0f));  // lives on the old map
    camera.mode = CAMERA_OVERVIEW;

    ASSERT_TRUE(serverlist_play_map_file(path.c_str()));
    {
        std::shared_lock<std::shared_mutex> lock(map_lock);
        EXPECT_EQ(vxl_get_color(&map, 7, 8, 40) & 0xFFFFFF, 0x00AA55u);
    }
    EXPECT_EQ(entitylist_count(&grenades), 0);
    EXPECT_EQ(local_player_id, 0);
    const Player& p = players[0];
    EXPECT_TRUE(p.connected && p.alive);
    EXPECT_EQ(p.team, 0);
    EXPECT_FLOAT_EQ(p.pos[0], 256.0f);
    EXPECT_FLOAT_EQ(p.pos[2], 256.0f);
    EXPECT_EQ(camera.mode, CAMERA_FIRST_PERSON);
    EXPECT_FALSE(network.connected);
}

TEST_F(LocalMapTest, AnAddressOrAMissingFileIsNoMapAndChangesNothing) {
    for (const char* address : {"vxp://127.0.0.1:32887", "no-such-map.vxl", "/tmp"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(serverlist_opens_map_file(address, true));
        EXPECT_FALSE(serverlist_play_map_file(address));
    }
    std::shared_lock<std::shared_mutex> lock(map_lock);
    EXPECT_FALSE(vxl_is_solid(&map, 7, 8, 40));
}

// Only an address the user typed may name a local file; one from the network never does, even
// when a file of that name exists.
TEST_F(LocalMapTest, OnlyATypedAddressOpensAMapFile) {
    struct {
        std::string address;
        bool typed, opens;
    } cases[] = {
        {path, true, true},
        {path, false, false},
        {"/etc/passwd", false, false},
        {"/etc/passwd", true, true},  // the user's own choice; the map reader refuses or shows it
        {"vxp://127.0.0.1:32887", true, false},
        {"no-such-map.vxl", true, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + (c.typed ? " typed" : " from the network"));
        EXPECT_EQ(serverlist_opens_map_file(c.address.c_str(), c.typed), c.opens);
    }
    EXPECT_FALSE(serverlist_opens_map_file(nullptr, true));
}

TEST(ServerlistTitle, NameIsAddedAfterTheVersion) {
    char title[160];
    serverlist_title("Ping Room", title, sizeof title);
    EXPECT_STREQ(title, "Delvora v0.1.5 - Ping Room");
    for (const char* none : {static_cast<const char*>(nullptr), ""}) {
        serverlist_title(none, title, sizeof title);
        EXPECT_STREQ(title, "Delvora v0.1.5");
    }
}

}  // namespace
