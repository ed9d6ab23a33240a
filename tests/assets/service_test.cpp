// service_test.cpp — the generated service folder: the news document reads with the client's
// own parser into three tiles with their pictures, the version is the client's, and both reach
// the browser when served as a local master serves them.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/wait.h"
#include "core/config.h"
#include "net/http_server.h"
#include "net/news.h"
#include "net/serverlist.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WantTile {
    const char* caption;
    const char* url;
    const char* picture;  // the PNG beside the document that the tile carries
};

const WantTile kTiles[] = {
    {"Local server", "vxp://127.0.0.1:32887", "local_server.png"},
    {"Take the intel", "", "capture.png"},
    {"Pick your gun", "", "weapons.png"},
};

// The tiles against the table: captions, targets, visible caption colours, and each picture
// equal to its PNG file, 256 × 256 and opaque.
void expect_tiles(const NewsTile* tile) {
    for (const WantTile& want : kTiles) {
        SCOPED_TRACE(want.caption);
        ASSERT_TRUE(tile);
        EXPECT_STREQ(tile->caption, want.caption);
        EXPECT_STREQ(tile->url, want.url);
        EXPECT_EQ(tile->tilesize, 1.0f);
        EXPECT_NE(tile->color & 0xFFFFFF, 0);  // a black caption would vanish on the dark panel
        ASSERT_TRUE(tile->image.pixels);
        EXPECT_EQ(tile->image.width, 256u);
        EXPECT_EQ(tile->image.height, 256u);
        unsigned char* file = nullptr;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng_decode32_file(&file, &w, &h, ("service/" + std::string(want.picture)).c_str()), 0u);
        ASSERT_EQ(w * h, tile->image.width * tile->image.height);
        EXPECT_EQ(std::memcmp(file, tile->image.pixels, size_t(w) * h * 4), 0);
        for (size_t i = 0; i < size_t(w) * h; i++)
            ASSERT_EQ(tile->image.pixels[i * 4 + 3], 255) << "pixel " << i;
        std::free(file);
        tile = tile->next;
    }
    EXPECT_EQ(tile, nullptr);
}

TEST(ServiceFolder, NewsParseIntoThreeTilesWithTheirPictures) {
    const std::string text = slurp("service/news.json");
    ASSERT_FALSE(text.empty());
    NewsTile* tiles = news_parse(text.data(), text.size());
    expect_tiles(tiles);
    news_free(tiles);
}

TEST(ServiceFolder, VersionIsTheClientsOwn) {
    const std::string version = slurp("service/version");
    EXPECT_EQ(version, CLIENT_VERSION);
    EXPECT_FALSE(serverlist_version_is_newer(version.data(), version.size()));
}

// Served as /qz/news/ and /qz/version/ (the list is not this folder's), the browser's fetch
// shows the three tiles and raises no version alert.
TEST(ServiceFolder, BrowserFetchesThemFromALoopbackMaster) {
    LoopbackHttpServer master;
    std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "%s", master.host().c_str());
    std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "%s", master.host().c_str());
    master.serve("/serverlist.json", LoopbackHttpServer::ok("[]"));
    master.serve("/qz/news/", LoopbackHttpServer::ok(slurp("service/news.json")));
    master.serve("/qz/version/", LoopbackHttpServer::ok(slurp("service/version"), "text/plain"));

    LogCapture log(LOG_INFO);
    serverlist_fetch(0.0f);
    ASSERT_TRUE(test_wait_until([&] {
        serverlist_poll_transfers(0.0f);
        return !serverlist_fetching() && serverlist_news_loaded() &&
               log.text().find("newest game version: ") != std::string::npos;
    })) << log.text();
    EXPECT_NE(log.text().find(std::string("newest game version: ") + CLIENT_VERSION + "\n"), std::string::npos);
    expect_tiles(news.tiles);
    EXPECT_FALSE(serverlist_new_version());
}

}  // namespace
