// map_transfer.cpp — the server's map: announced, streamed as map data, inflated, put in place;
// a map already in the cache is loaded at once and the server is told so.
#include "net/map_transfer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/game_state.h"
#include "game/player.h"
#include "net/map_cache.h"
#include "net/network.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"
#include "world/map.h"

MapTransfer map_transfer;

namespace {

constexpr size_t MIB = size_t(1) << 20;

void release_buffer() {
    std::free(map_transfer.map_buffer);
    map_transfer.map_buffer = nullptr;
    map_transfer.capacity = 0;
}

// Destroys the current map and builds the new one from VXL bytes; a truncated map keeps
// what was read.
void replace_map(const void* data, size_t length) {
    map_replace(data, length);
    // Grenades, damage and particles belonged to the blocks of the old map.
    game_reset_map();
}

}  // namespace

void map_transfer_reset() {
    release_buffer();
    map_transfer = MapTransfer{};
}

void map_cache_file_name(uint32_t crc, char* out, size_t size) {
    std::snprintf(out, size, "%02X%02X%02X%02X.vxl", unsigned(crc & 255), unsigned((crc >> 8) & 255),
                  unsigned((crc >> 16) & 255), unsigned(crc >> 24));
}

void map_cache_path(uint32_t crc, char* out, size_t size) {
    char name[16];
    map_cache_file_name(crc, name, sizeof name);
    std::snprintf(out, size, "%s/%s", MAP_CACHE_FOLDER, name);
}

void read_PacketMapStart(const uint8_t* payload, size_t length) {
    PacketMapStart start;
    if (!packet_read_map_start(payload, length, &start))
        return;
    release_buffer();
    map_transfer.map_buffer = static_cast<uint8_t*>(std::malloc(MIB));
    if (!map_transfer.map_buffer)
        FATAL_ALLOC("read_PacketMapStart");
    map_transfer.capacity = MIB;
    map_transfer.map_received = 0;
    network.joined = false;
    map_transfer.map_loading = true;
    map_transfer.map_cached = false;
    map_transfer.map_total = int32_t(start.size);
    map_transfer.has_crc = start.has_crc;
    map_transfer.crc = start.crc;
    map_transfer.stream_limit = size_t(std::min(uint64_t(start.size) + MAP_STREAM_SLACK_BYTES,
                                                uint64_t(MAP_VXL_MAX_BYTES)));

    if (start.has_crc) {
        log_info("map name: %s", start.name);
        log_info("map crc32: 0x%08X", start.crc);
        char path[64];
        map_cache_path(start.crc, path, sizeof path);
        log_info("%s", path);
        struct stat info;
        if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) {
            size_t size = 0;
            if (char* data = file_try_load(path, &size)) {
                // A file cut short or changed on the disk is not the announced map: download it.
                if (map_cache_crc32(data, size) == start.crc) {
                    map_transfer.map_cached = true;
                    replace_map(data, size);
                    // Used now: the size limit removes the maps unused longest first.
                    utimensat(AT_FDCWD, path, nullptr, 0);
                } else {
                    log_warn("%s does not hold the announced map; it is downloaded again", path);
                }
                std::free(data);
            }
        }
        if (network.connected) {
            PacketMapCached cached{uint8_t(map_transfer.map_cached ? 1 : 0)};
            uint8_t out[4];
            network_send(PACKET_MAP_CACHED, out, packet_write_map_cached(&cached, out, sizeof out));
        }
    }
    players_reset();
    camera_reset();
}

void read_PacketMapData(const uint8_t* payload, size_t length) {
    if (!map_transfer.map_buffer)
        return;  // map data without an announced map
    size_t needed = size_t(map_transfer.map_received) + length;
    if (needed > map_transfer.stream_limit) {
        const bool past_max = needed > MAP_VXL_MAX_BYTES;
        log_error("map stream refused: %zu bytes, past %s (%u announced, %zu at most); the connection ends", needed,
                  past_max ? "the largest map" : "its announced size", unsigned(uint32_t(map_transfer.map_total)),
                  map_transfer.stream_limit);
        release_buffer();
        network_refuse(past_max ? "Map larger than any map" : "Map larger than announced");
        return;
    }
    if (needed > map_transfer.capacity) {
        size_t capacity = map_transfer.capacity;
        while (capacity < needed)
            capacity += MIB;
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(map_transfer.map_buffer, capacity));
        if (!grown)
            FATAL_ALLOC("read_PacketMapData");
        map_transfer.map_buffer = grown;
        map_transfer.capacity = capacity;
    }
    std::memcpy(map_transfer.map_buffer + map_transfer.map_received, payload, length);
    map_transfer.map_received = int32_t(needed);
}

void map_transfer_finish() {
    if (map_transfer.map_cached || !map_transfer.map_buffer) {
        release_buffer();
        return;
    }
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        FATAL_ALLOC("read_PacketStateData");
    // Real maps inflate to a few MiB; the buffer doubles up to the largest valid map, so a
    // stream that would inflate further is bad data and the old map stays.
    size_t capacity = 4 * MIB;
    uint8_t* out = nullptr;
    while (true) {
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(out, capacity));
        if (!grown)
            FATAL_ALLOC("read_PacketStateData");
        out = grown;
        size_t actual = 0;
        libdeflate_result result = libdeflate_zlib_decompress(inflater, map_transfer.map_buffer,
                                                              size_t(map_transfer.map_received), out, capacity,
                                                              &actual);
        if (result == LIBDEFLATE_SUCCESS) {
            replace_map(out, actual);
            if (map_transfer.has_crc && settings.map_cache_mib > 0) {
                // The writer checks the checksum, writes and frees the map off this thread.
                char name[16];
                map_cache_file_name(map_transfer.crc, name, sizeof name);
                map_cache_submit(MAP_CACHE_FOLDER, name, out, actual, map_transfer.crc,
                                 uint64_t(settings.map_cache_mib) * MIB);
                out = nullptr;
            }
            break;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= MAP_VXL_MAX_BYTES)
            break;
        capacity = capacity * 2 > MAP_VXL_MAX_BYTES ? MAP_VXL_MAX_BYTES : capacity * 2;
    }
    std::free(out);
    libdeflate_free_decompressor(inflater);
    release_buffer();
}
