// map_transfer_test.cpp — the map stream: announce, map data, inflate, cache, and bad streams.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/config.h"
#include "net/handlers.h"
#include "net/map_cache.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "world/map.h"
#include "world/map_changes.h"

namespace {

// A 512 × 512 × 64 map with one marker cell at map (x, y, z), encoded as VXL.
std::vector<uint8_t> marker_map(int x, int y, int z, uint32_t color) {
    VxlMap m{};
    // With no data given, the map has a solid bottom layer at z 63 and air above it, which
    // BadStreamsLeaveTheOldMap checks.
    vxl_create(&m, 512, 512, 64, nullptr, 0);
    vxl_set(&m, x, y, z, color);
    std::vector<uint8_t> bytes;
    vxl_write_memory(&m, &bytes);
    vxl_free(&m);
    return bytes;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    // compressBound gives the worst case; compress2 then sets size to the length really used.
    // Without the resize below, the unused tail would be sent and counted as part of the stream.
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// Layout: four bytes of size, four of checksum, both lowest byte first, then the name with its
// NUL. A size of 1000 starts the packet with E8 03 00 00.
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
    // The zero fill also ends the two team names, which are copied in without a NUL.
    std::vector<uint8_t> p(31 + 52, 0);
    std::memcpy(&p[10], "Blue", 4);
    std::memcpy(&p[20], "Green", 5);
    return p;
}

// A file that cannot be opened reads as empty, so a comparison with a real map fails instead of
// stopping the test program.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    // The stream is flushed and closed as the function returns, so the file is whole before the
    // next packet is read.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The CRC-32 of the zlib polynomial, bit by bit: not the code under test.
uint32_t crc32_of(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit. No input at all gives ~0xFFFFFFFF, which is 0.
        for (int i = 0; i < 8; i++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

uint32_t marker_color_now(int x, int y, int z) {
    // A shared_mutex must not be locked twice by one thread, so callers must not hold map_lock
    // here. The mask drops the top byte, leaving the 24 bits of colour that the tests compare.
    std::shared_lock<std::shared_mutex> lock(map_lock);
    return vxl_get_color(&map, x, y, z) & 0xFFFFFF;
}

// Whether the whole map was recorded as changed since the last look (the chunks are then
// rebuilt once).
bool whole_map_changed() {
    MapChanges changes;
    // Taking the changes also empties the record, so a second call in a row returns false. Tests
    // use this to count rebuilds, and a call has the side effect of starting a new period.
    return map_changes_take(&changes) && changes.all;
}

class MapTransferTest : public testing::Test {
protected:
    void SetUp() override {
        map_changes_reset();
        old_cwd = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("delvora-map-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "cache");
        // Cache paths are relative ("cache/..."), so the working directory decides which folder is
        // used; this keeps the tests out of a real cache.
        std::filesystem::current_path(dir);
        settings.map_cache_mib = MAP_CACHE_MIB_DEFAULT;
        network.refused[0] = 0;
        // Held to the end of SetUp, so that no reader can see the map between the free and the
        // create.
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_free(&map);
        vxl_create(&map, 512, 512, 64, nullptr, 0);
    }
    void TearDown() override {
        // The writer thread may still be storing a map; the folder must not be removed under it.
        map_cache_wait();
        network.refused[0] = 0;
        // Leaves the temporary folder before it is deleted, so later tests do not run in a
        // directory that is gone.
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    // The last piece is whatever remains: 20000 bytes in pieces of 8192 go as 8192, 8192 and 3616.
    void send_stream(const std::vector<uint8_t>& stream, size_t piece) {
        for (size_t at = 0; at < stream.size(); at += piece)
            read_PacketMapData(stream.data() + at, std::min(piece, stream.size() - at));
    }
    // The whole transfer of one stream: announcement, map data in pieces, the state packet;
    // then the cache writer is waited for.
    void transfer(const std::vector<uint8_t>& start, const std::vector<uint8_t>& stream) {
        read_PacketMapStart(start.data(), start.size());
        send_stream(stream, 8192);
        std::vector<uint8_t> state = state_data();
        read_PacketStateData(state.data(), state.size());
        map_cache_wait();
    }
    std::vector<std::string> cache_files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "cache"))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::filesystem::path old_cwd, dir;
};

TEST_F(MapTransferTest, StreamedMapReplacesTheWorld) {
    std::vector<uint8_t> vxl = marker_map(100, 200, 30, 0x123456);
    ASSERT_GT(vxl.size(), size_t(1) << 20);  // inflating needs more than the first buffer
    std::vector<uint8_t> stream = zlib_compress(vxl);
    // The cache folder is fresh, so no file answers to this checksum and the map has to be
    // streamed.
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

TEST_F(MapTransferTest, CacheFileIsNamedByTheChecksumLowestByteFirst) {
    char path[64];
    map_cache_path(0x12345678, path, sizeof path);
    EXPECT_STREQ(path, "cache/78563412.vxl");
    // Leading zeros are kept, so the name has eight digits even for a small checksum.
    map_cache_file_name(0x000000FF, path, sizeof path);
    EXPECT_STREQ(path, "FF000000.vxl");
}

TEST_F(MapTransferTest, CachedMapIsLoadedAtTheAnnouncementAndMapDataIsDropped) {
    std::vector<uint8_t> cached = marker_map(5, 6, 40, 0xABCDEF);
    const uint32_t crc = crc32_of(cached);
    char path[64];
    map_cache_path(crc, path, sizeof path);
    write_bytes(path, cached);

    // Only the checksum leads to the file; the size 1000 and the name "cached" play no part in
    // finding it.
    std::vector<uint8_t> start = map_start(1000, crc, "cached");
    read_PacketMapStart(start.data(), start.size());
    EXPECT_TRUE(map_transfer.map_cached);
    EXPECT_EQ(marker_color_now(5, 6, 40), 0xABCDEFu);
    // This look also empties the record, so the last check of the test speaks only of the map data
    // and the state packet.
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
    // A zlib stream ends with its Adler-32 checksum. Changing the last byte leaves the compressed
    // data readable, so the fault shows only at the very end, after the whole map has been
    // inflated.
    bad_adler.back() ^= 0x5A;
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    // a bomb: 160 MiB of zeros inflates past the largest valid map
    std::vector<uint8_t> bomb = zlib_compress(std::vector<uint8_t>(160u << 20, 0));
    for (const auto* stream : {&bad_adler, &truncated, &bomb}) {
        // The true size is announced, so the limit on received bytes is not what stops these
        // streams; they must fail when inflated.
        std::vector<uint8_t> start = map_start(uint32_t(stream->size()), 1, "bad");
        read_PacketMapStart(start.data(), start.size());
        send_stream(*stream, 8192);
        std::vector<uint8_t> state = state_data();
        read_PacketStateData(state.data(), state.size());
        EXPECT_FALSE(whole_map_changed());
        // Released at the end of each round, so this thread does not hold it while the next
        // round's packets are read.
        std::shared_lock<std::shared_mutex> lock(map_lock);
        // The old map is recognised by its floor at z 63, the air right above it, and the absence
        // of the marker that the good stream carried.
        EXPECT_TRUE(vxl_is_solid(&map, 0, 0, 63));
        EXPECT_FALSE(vxl_is_solid(&map, 1, 2, 3));
        EXPECT_FALSE(vxl_is_solid(&map, 0, 0, 62));
    }
}

TEST_F(MapTransferTest, ShortAnnouncementSkipsTheCacheAndLargeMapDataAppendsWhole) {
    std::vector<uint8_t> big((3u << 20) + 5, 0x42);
    // 3 MiB + 5 is 0x300005, lowest byte first. The packet ends after the size, with neither
    // checksum nor name, so there is nothing to look up in the cache.
    const uint8_t start[4] = {0x05, 0x00, 0x30, 0x00};  // the size of big
    read_PacketMapStart(start, sizeof start);
    EXPECT_TRUE(map_transfer.map_loading);
    EXPECT_EQ(map_transfer.map_total, int32_t(big.size()));
    EXPECT_FALSE(map_transfer.map_cached);
    // More than 3 MiB in a single call: the buffer must grow far enough at once, not by one fixed
    // step.
    read_PacketMapData(big.data(), big.size());
    EXPECT_EQ(map_transfer.map_received, int32_t(big.size()));
    EXPECT_GE(map_transfer.capacity, big.size());
    // a state packet too short for its fields is ignored: still loading
    std::vector<uint8_t> state = state_data();
    read_PacketStateData(state.data(), 20);
    EXPECT_TRUE(map_transfer.map_loading);
}

// [SECTION] Filling the cache

TEST_F(MapTransferTest, DownloadedMapIsCachedOnlyUnderItsOwnChecksum) {
    const std::vector<uint8_t> vxl = marker_map(9, 8, 7, 0x00FF00);
    const uint32_t crc = crc32_of(vxl);
    const std::vector<uint8_t> stream = zlib_compress(vxl);
    // Eight digits, ".vxl" and the NUL take 13 bytes.
    char name[16];
    map_cache_file_name(crc, name, sizeof name);
    struct Case {
        const char* what;
        std::vector<uint8_t> start;
        int cache_mib;
        bool cached;
    };
    // All four play the map; only the first may store it. The second differs from the true
    // checksum in one bit, and the third, with just three bytes of size written and the top one 0,
    // holds for streams below 16 MiB.
    const Case cases[] = {
        {"the announced checksum", map_start(uint32_t(stream.size()), crc, "m"), 256, true},
        {"another checksum", map_start(uint32_t(stream.size()), crc ^ 0x00010000, "m"), 256, false},
        {"no checksum", {uint8_t(stream.size()), uint8_t(stream.size() >> 8), uint8_t(stream.size() >> 16), 0}, 256,
         false},
        {"caching off", map_start(uint32_t(stream.size()), crc, "m"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a file behind. The later ones expect an empty folder, and the last
        // announces the same checksum, so it would load that file instead of downloading.
        std::filesystem::remove_all(dir / "cache");
        std::filesystem::create_directories(dir / "cache");
        settings.map_cache_mib = c.cache_mib;
        transfer(c.start, stream);
        EXPECT_EQ(marker_color_now(9, 8, 7), 0x00FF00u);  // played either way
        if (c.cached) {
            EXPECT_EQ(cache_files(), std::vector<std::string>{name});
            EXPECT_EQ(read_bytes(dir / "cache" / name), vxl);
        } else {
            EXPECT_TRUE(cache_files().empty());
        }
    }
}

TEST_F(MapTransferTest, SecondAnnouncementOfACachedDownloadLoadsFromTheCache) {
    const std::vector<uint8_t> vxl = marker_map(3, 4, 50, 0x0000FF);
    const uint32_t crc = crc32_of(vxl);
    const std::vector<uint8_t> stream = zlib_compress(vxl);
    // Returns only after the cache writer is done, so the file exists when the second announcement
    // looks for it.
    transfer(map_start(uint32_t(stream.size()), crc, "again"), stream);
    EXPECT_FALSE(map_transfer.map_cached);
    {
        // Empties the world, so that the marker seen at the end can only have come from the cache.
        // The inner block releases the lock before the announcement is read.
        std::unique_lock<std::shared_mutex> lock(map_lock);
        vxl_free(&map);
        vxl_create(&map, 512, 512, 64, nullptr, 0);
    }
    std::vector<uint8_t> start = map_start(uint32_t(stream.size()), crc, "again");
    // No map data or state packet follows: a cached map is in place as soon as the announcement
    // has been handled.
    read_PacketMapStart(start.data(), start.size());
    EXPECT_TRUE(map_transfer.map_cached);
    EXPECT_EQ(marker_color_now(3, 4, 50), 0x0000FFu);
}

TEST_F(MapTransferTest, CacheFileThatIsNotTheAnnouncedMapIsDownloadedAndReplaced) {
    const std::vector<uint8_t> vxl = marker_map(20, 30, 40, 0x102030);
    const uint32_t crc = crc32_of(vxl);
    char path[64];
    map_cache_path(crc, path, sizeof path);
    // Half the file no longer has the checksum its name promises, so finding the name is not
    // enough to count as cached.
    std::vector<uint8_t> cut(vxl.begin(), vxl.begin() + long(vxl.size() / 2));
    write_bytes(path, cut);  // a file cut short, under the right name

    const std::vector<uint8_t> stream = zlib_compress(vxl);
    transfer(map_start(uint32_t(stream.size()), crc, "cut"), stream);
    EXPECT_FALSE(map_transfer.map_cached);
    EXPECT_EQ(marker_color_now(20, 30, 40), 0x102030u);
    // The finished download took the place of the cut file, so the next announcement can use the
    // cache.
    EXPECT_EQ(read_bytes(path), vxl);
}

// [SECTION] The stream's bounds

TEST_F(MapTransferTest, StreamPastItsAnnouncedSizeOrAnyMapEndsTheConnection) {
    struct Case {
        const char* what;
        uint32_t announced;
        size_t allowed;  // bytes taken before the refusal
        const char* reason;
    };
    // Each row reaches a different limit. The first stops at the announced size plus the slack;
    // the second announces the largest 32-bit number, so the fixed limit for any map applies
    // before it.
    const Case cases[] = {
        {"announced size", 100000, 100000 + MAP_STREAM_SLACK_BYTES, "Map larger than announced"},
        {"largest map", 0xFFFFFFFF, MAP_VXL_MAX_BYTES, "Map larger than any map"},
    };
    const std::vector<uint8_t> piece(size_t(1) << 20, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ended in a refusal, and the check at the exact limit expects none.
        network.refused[0] = 0;
        std::vector<uint8_t> start = map_start(c.announced, 1, "long");
        read_PacketMapStart(start.data(), start.size());
        size_t sent = 0;
        // Sends whole 1 MiB pieces while they fit. What is left is then smaller than one piece, so
        // the call after the loop stays within the piece's bytes and ends exactly on the limit.
        while (sent + piece.size() <= c.allowed) {
            read_PacketMapData(piece.data(), piece.size());
            sent += piece.size();
        }
        read_PacketMapData(piece.data(), c.allowed - sent);  // up to the limit exactly
        EXPECT_EQ(size_t(map_transfer.map_received), c.allowed);
        EXPECT_STREQ(network.refused, "");
        // A single byte more, so the limit is tested to the byte: the allowed count passes and the
        // next byte is refused.
        read_PacketMapData(piece.data(), 1);
        EXPECT_STREQ(network.refused, c.reason);
        // nothing more is taken: the buffer is gone
        EXPECT_EQ(map_transfer.map_buffer, nullptr);
        // Data that still arrives after the refusal must not bring a new buffer into being.
        read_PacketMapData(piece.data(), 1);
        EXPECT_EQ(map_transfer.map_buffer, nullptr);
    }
}

}  // namespace
