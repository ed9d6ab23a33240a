// map_cache_test.cpp — the cache folder: plain names only, the checksum check, whole files,
// the size limit removing the least recently modified maps, and the writer thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/map_cache.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
}

// The file's modification time, seconds after the epoch: an order the test chooses.
void set_age(const fs::path& path, long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MapCacheTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("delvora-cache-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        map_cache_wait();
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST(MapCacheName, OnlyPlainFileNamesAreTaken) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"78563412.vxl", true},
        {"island_2-b.vxl", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../78563412.vxl", false},
        {"cache/78563412.vxl", false},
        {"/etc/passwd", false},
        {"a..vxl", false},          // no ".." anywhere
        {".hidden.vxl", false},     // hidden, and the temporary names' form
        {"back\\slash.vxl", false},
        {"tab\t.vxl", false},
        {"new\nline.vxl", false},
        {"del\x7f.vxl", false},
        {"caf\xc3\xa9.vxl", false},  // bytes past ASCII
        {"space .vxl", false},
        {"colon:.vxl", false},
        {"0123456789012345678901234567890123456789012345678901234567890123", true},    // 64
        {"01234567890123456789012345678901234567890123456789012345678901234", false},  // 65
    };
    for (const Case& c : cases)
        EXPECT_EQ(map_cache_name_ok(c.name), c.ok) << "'" << c.name << "'";
}

TEST(MapCacheCrc, IsTheZlibChecksum) {
    // The check value of the CRC-32 of zlib and PNG.
    EXPECT_EQ(map_cache_crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(map_cache_crc32("", 0), 0u);
}

TEST_F(MapCacheTest, StoreChecksTheNameTheChecksumAndTheLimitBeforeWriting) {
    const std::vector<uint8_t> map(1000, 0x33);
    const uint32_t crc = map_cache_crc32(map.data(), map.size());
    struct Case {
        const char* what;
        const char* name;
        uint32_t crc;
        uint64_t limit;
        MapCacheResult want;
    };
    const Case cases[] = {
        {"a hostile name", "../escaped.vxl", crc, 1 << 20, MAP_CACHE_BAD_NAME},
        {"another map's checksum", "A.vxl", crc + 1, 1 << 20, MAP_CACHE_BAD_CRC},
        {"larger than the cache", "A.vxl", crc, 999, MAP_CACHE_TOO_LARGE},
        {"caching off", "A.vxl", crc, 0, MAP_CACHE_TOO_LARGE},
    };
    const fs::path folder = dir / "cache";
    fs::create_directories(folder);
    for (const Case& c : cases) {
        EXPECT_EQ(map_cache_store(folder.c_str(), c.name, map.data(), map.size(), c.crc, c.limit), c.want) << c.what;
        EXPECT_TRUE(names_in(folder).empty()) << c.what;
    }
    EXPECT_TRUE(names_in(dir) == std::vector<std::string>{"cache"});  // nothing landed beside it

    EXPECT_EQ(map_cache_store(folder.c_str(), "A.vxl", map.data(), map.size(), crc, 1 << 20), MAP_CACHE_STORED);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"A.vxl"});  // no temporary left
    EXPECT_EQ(read_bytes(folder / "A.vxl"), map);
}

TEST_F(MapCacheTest, StoreReplacesAnOldFileAndMakesAMissingFolder) {
    const fs::path folder = dir / "gone";
    const std::vector<uint8_t> first(500, 1), second(700, 2);
    EXPECT_EQ(map_cache_store(folder.c_str(), "M.vxl", first.data(), first.size(),
                              map_cache_crc32(first.data(), first.size()), 1 << 20),
              MAP_CACHE_STORED);
    EXPECT_EQ(map_cache_store(folder.c_str(), "M.vxl", second.data(), second.size(),
                              map_cache_crc32(second.data(), second.size()), 1 << 20),
              MAP_CACHE_STORED);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"M.vxl"});
    EXPECT_EQ(read_bytes(folder / "M.vxl"), second);
}

TEST_F(MapCacheTest, StoreThatCannotWriteLeavesNothing) {
    const fs::path blocked = dir / "file";  // a file where the folder should be
    write_file(blocked, 3);
    const std::vector<uint8_t> map(100, 9);
    EXPECT_EQ(map_cache_store(blocked.c_str(), "M.vxl", map.data(), map.size(),
                              map_cache_crc32(map.data(), map.size()), 1 << 20),
              MAP_CACHE_WRITE_FAILED);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"file"});
}

TEST_F(MapCacheTest, LimitRemovesTheLeastRecentlyModifiedMapsFirst) {
    // Four maps of 100 bytes, modified in the order b, d, a, c; and files that are not the
    // cache's maps, which neither count nor go.
    const struct {
        const char* name;
        long age;
    } maps[] = {{"a.vxl", 3000}, {"b.vxl", 1000}, {"c.vxl", 4000}, {"d.vxl", 2000}};
    for (const auto& m : maps) {
        write_file(dir / m.name, 100);
        set_age(dir / m.name, m.age);
    }
    write_file(dir / "notes.txt", 1000);
    write_file(dir / ".x.vxl.1.part", 1000);
    set_age(dir / "notes.txt", 10);
    fs::create_directories(dir / "old.vxl");  // a folder of a map's name is no map

    EXPECT_EQ(map_cache_evict(dir.c_str(), 400, nullptr), 0);  // fits
    EXPECT_EQ(map_cache_evict(dir.c_str(), 250, nullptr), 2);  // 400 -> 200: b, d go
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{".x.vxl.1.part", "a.vxl", "c.vxl", "notes.txt", "old.vxl"}));
    // The file kept stays even when it is the oldest.
    EXPECT_EQ(map_cache_evict(dir.c_str(), 100, "a.vxl"), 1);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{".x.vxl.1.part", "a.vxl", "notes.txt", "old.vxl"}));
    EXPECT_EQ(map_cache_evict(dir.c_str(), 0, nullptr), 1);
    EXPECT_EQ(map_cache_evict((dir / "missing").c_str(), 0, nullptr), 0);
}

TEST_F(MapCacheTest, StoreKeepsTheCacheWithinItsLimit) {
    for (const char* name : {"old1.vxl", "old2.vxl"}) {
        write_file(dir / name, 600);
        set_age(dir / name, 1000);
    }
    const std::vector<uint8_t> map(900, 7);
    EXPECT_EQ(map_cache_store(dir.c_str(), "new.vxl", map.data(), map.size(), map_cache_crc32(map.data(), map.size()),
                              1600),
              MAP_CACHE_STORED);
    // 2100 bytes: one old map goes (by name among equal times), the new one stays.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"new.vxl", "old2.vxl"}));
}

TEST_F(MapCacheTest, WriterStoresWhatItIsHandedFinishesBeforeItEndsAndStartsAgain) {
    const std::vector<uint8_t> map(4096, 0x44);
    const uint32_t crc = map_cache_crc32(map.data(), map.size());
    auto copy = [&] {
        auto* p = static_cast<uint8_t*>(std::malloc(map.size()));
        std::memcpy(p, map.data(), map.size());
        return p;
    };
    EXPECT_TRUE(map_cache_submit(dir.c_str(), "W.vxl", copy(), map.size(), crc, 1 << 20));
    EXPECT_FALSE(map_cache_submit(dir.c_str(), "../W.vxl", copy(), map.size(), crc, 1 << 20));
    map_cache_wait();
    EXPECT_EQ(read_bytes(dir / "W.vxl"), map);
    // A checksum that does not match is refused by the writer: nothing is written.
    EXPECT_TRUE(map_cache_submit(dir.c_str(), "X.vxl", copy(), map.size(), crc ^ 1, 1 << 20));
    map_cache_shutdown();  // the writer finishes what it was handed before it ends
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"W.vxl"});
    // A later map starts the writer again.
    EXPECT_TRUE(map_cache_submit(dir.c_str(), "Y.vxl", copy(), map.size(), crc, 1 << 20));
    map_cache_wait();
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"W.vxl", "Y.vxl"}));
}

}  // namespace
