// map_transfer_test.cpp — the map stream: announce, map data, inflate, cache, and bad streams.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/handlers.h"
#include "net/map_transfer.h"
#include "world/map.h"
#include "world/map_changes.h"

namespace {

// A 512 × 512 × 64 map with one marker cell at map (x, y, z), encoded as VXL.
std::vector<uint8_t> marker_map(int x, int y, int z, uint32_t color) {
    VxlMap m{};
    vxl_create(&m, 512, 512, 64, nullptr, 0);
    vxl_set(&m, x, y, z, color);
    std::vector<uint8_t> bytes;
    vxl_write_memory(&m, &bytes);
    vxl_free(&m);
    return bytes;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> map_start(uint32_t size, uint32_t crc, const char* name) {
    std::vector<uint8_t> p(8);
    for (int i = 0; i < 4; i++) {
        p[size_t(i)] = uint8_t(size >> (8 * i));
        p[size_t(4 + i)] = uint8_t(crc >> (8 * i));
    }
    p.insert(p.end(), name, name + std::strlen(name) + 1);
    return p;
}

// 31 bytes of state data and the 52 bytes of capture-the-flag mode data.
std::vector<uint8_t> state_data() {
    std::vector<uint8_t> p(31 + 52, 0);
    std::memcpy(&p[10], "Blue", 4);
    std::memcpy(&p[20], "Green", 5);
    return p;
}

uint32_t marker_color_now(int x, int y, int z) {
    std::shared_lock<std::shared_mutex> lock(map_lock);
    return vxl_get_color(&map, x, y, z) & 0xFFFFFF;
}

// Whether the whole map was recorded as changed since the last look (the chunks are then
// rebuilt once).
bool whole_map_changed() {
    MapChanges changes;
    return map_changes_take(&changes) && changes.all;
}

class MapTransferTest : public testing::Test {
protected:
    void SetUp() override {
        map_changes_reset();
        old_cwd = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("delvora-map-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "cache");
        std::filesystem::current_path(dir);
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_free(&map);
        vxl_create(&map, 512, 512, 64, nullptr, 0);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    void send_stream(const std::vector<uint8_t>& stream, size_t piece) {
        for (size_t at = 0; at < stream.size(); at += piece)
            read_PacketMapData(stream.data() + at, std::min(piece, stream.size() - at));
    }
    std::filesystem::path old_cwd, dir;
};

TEST_F(MapTransferTest, StreamedMapReplacesTheWorld) {
    std::vector<uint8_t> vxl = marker_map(100, 200, 30, 0x123456);
    ASSERT_GT(vxl.size(), size_t(1) << 20);  // inflating needs more than the first buffer
    std::vector<uint8_t> stream = zlib_compress(vxl);
    std::vector<uint8_t> start = map_start(uint32_t(stream.size()), 0xDEADBEEF, "marker");
    read_PacketMapStart(start.data(), start.size());
    EXPECT_TRUE(map_transfer.map_loading);
    EXPECT_FALSE(map_transfer.map_cached);
    send_stream(stream, 8192);
    EXPECT_EQ(map_transfer.map_received, int32_t(stream.size()));
    EXPECT_EQ(marker_color_now(100, 200, 30), 0u);  // nothing changes before the state packet
    EXPECT_FALSE(whole_map_changed());
    std::vector<uint8_t> state = state_data();
    read_PacketStateData(state.data(), state.size());
    EXPECT_FALSE(map_transfer.map_loading);
    EXPECT_EQ(marker_color_now(100, 200, 30), 0x123456u);
    EXPECT_TRUE(whole_map_changed());  // once: the chunks are rebuilt once
    EXPECT_FALSE(whole_map_changed());
}

TEST_F(MapTransferTest, CachedMapIsLoadedAtTheAnnouncementAndMapDataIsDropped) {
    std::vector<uint8_t> cached = marker_map(5, 6, 40, 0xABCDEF);
    char path[64];
    map_cache_path(0x12345678, path, sizeof path);
    EXPECT_STREQ(path, "cache/78563412.vxl");
    FILE* f = std::fopen(path, "wb");
    ASSERT_TRUE(f);
    std::fwrite(cached.data(), 1, cached.size(), f);
    std::fclose(f);

    std::vector<uint8_t> start = map_start(1000, 0x12345678, "cached");
    read_PacketMapStart(start.data(), start.size());
    EXPECT_TRUE(map_transfer.map_cached);
    EXPECT_EQ(marker_color_now(5, 6, 40), 0xABCDEFu);
    EXPECT_TRUE(whole_map_changed());
    // a different map still streams in, and is discarded
    send_stream(zlib_compress(marker_map(7, 7, 7, 0x111111)), 4096);
    std::vector<uint8_t> state = state_data();
    read_PacketStateData(state.data(), state.size());
    EXPECT_EQ(marker_color_now(5, 6, 40), 0xABCDEFu);
    EXPECT_EQ(marker_color_now(7, 7, 7), 0u);
    EXPECT_FALSE(whole_map_changed());
}

TEST_F(MapTransferTest, BadStreamsLeaveTheOldMap) {
    std::vector<uint8_t> good = zlib_compress(marker_map(1, 2, 3, 0x0000FF));
    std::vector<uint8_t> bad_adler = good;
    bad_adler.back() ^= 0x5A;
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    // a bomb: 160 MiB of zeros inflates past the largest valid map
    std::vector<uint8_t> bomb = zlib_compress(std::vector<uint8_t>(160u << 20, 0));
    for (const auto* stream : {&bad_adler, &truncated, &bomb}) {
        std::vector<uint8_t> start = map_start(uint32_t(stream->size()), 1, "bad");
        read_PacketMapStart(start.data(), start.size());
        send_stream(*stream, 8192);
        std::vector<uint8_t> state = state_data();
        read_PacketStateData(state.data(), state.size());
        EXPECT_FALSE(whole_map_changed());
        std::shared_lock<std::shared_mutex> lock(map_lock);
        EXPECT_TRUE(vxl_is_solid(&map, 0, 0, 63));
        EXPECT_FALSE(vxl_is_solid(&map, 1, 2, 3));
        EXPECT_FALSE(vxl_is_solid(&map, 0, 0, 62));
    }
}

TEST_F(MapTransferTest, ShortAnnouncementSkipsTheCacheAndLargeMapDataAppendsWhole) {
    const uint8_t start[4] = {0x10, 0x00, 0x00, 0x00};
    read_PacketMapStart(start, sizeof start);
    EXPECT_TRUE(map_transfer.map_loading);
    EXPECT_EQ(map_transfer.map_total, 16);
    EXPECT_FALSE(map_transfer.map_cached);
    std::vector<uint8_t> big((3u << 20) + 5, 0x42);
    read_PacketMapData(big.data(), big.size());
    EXPECT_EQ(map_transfer.map_received, int32_t(big.size()));
    EXPECT_GE(map_transfer.capacity, big.size());
    // a state packet too short for its fields is ignored: still loading
    std::vector<uint8_t> state = state_data();
    read_PacketStateData(state.data(), 20);
    EXPECT_TRUE(map_transfer.map_loading);
}

}  // namespace
