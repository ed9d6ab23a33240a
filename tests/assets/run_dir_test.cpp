// run_dir_test.cpp — the run-time directory holds the shipped config.ini and, in the folders
// the generator writes, only the files the client loads (a renamed asset leaves no stale twin).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RunDirectory, HoldsTheShippedConfig) {
    ASSERT_TRUE(fs::exists("config.ini"));
    EXPECT_EQ(slurp("config.ini"), slurp(fs::path(DELVORA_SOURCE_DIR) / "data/config.ini"));
}

struct Folder {
    const char* path;
    std::set<std::string> files;
};

TEST(RunDirectory, AssetFoldersHoldExactlyTheLoadedFiles) {
    const Folder folders[] = {
        {"png",
         {"splash.png", "health.png", "block.png", "grenade.png", "semiammo.png", "smgammo.png",
          "shotgunammo.png", "semi.png", "smg.png", "shotgun.png", "white.png", "target.png",
          "indicator.png", "player.png", "medical.png", "intel.png", "command.png", "tracer.png",
          "ui"}},
        {"png/ui",
         {"wait.png", "join.png", "reload.png", "bg.png", "input.png", "box_empty.png",
          "box_check.png", "collapsed.png", "expanded.png", "flags.png", "alert.png"}},
        {"fonts", {"Fixedsys.ttf", "Terminal.ttf"}},
        {"service", {"version", "news.json", "local_server.png", "capture.png", "weapons.png"}},
    };
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.path);
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path))
            found.insert(entry.path().filename().string());
        EXPECT_EQ(found, folder.files);
    }
    // The sound folder: the 40 rows of the sound table (checked one by one in sounds_test).
    size_t wavs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("wav"))
        wavs += entry.path().extension() == ".wav";
    EXPECT_EQ(wavs, 40u);
}

}  // namespace
