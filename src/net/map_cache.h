// map_cache.h — the folder of downloaded maps: plain names, a checked checksum, files that are
// never seen half written, a size limit; the writes run on a writer thread of their own.
#pragma once

#include <cstddef>
#include <cstdint>

// The folder of the run-time directory the cache lives in, and the longest name it takes.
constexpr const char* MAP_CACHE_FOLDER = "cache";
constexpr size_t MAP_CACHE_NAME_MAX = 64;
// Maps handed to the writer and not yet written; a map past this many is not cached (each
// holds a whole decoded map, and only a server changing maps faster than a disk writes gets here).
constexpr int MAP_CACHE_MAX_PENDING = 2;

enum MapCacheResult : int {
    MAP_CACHE_STORED = 0,
    MAP_CACHE_BAD_NAME,      // not a plain file name
    MAP_CACHE_BAD_CRC,       // the bytes' CRC-32 is not the one announced
    MAP_CACHE_TOO_LARGE,     // larger than the whole cache may be (a limit of 0: caching is off)
    MAP_CACHE_WRITE_FAILED,  // the disk said no; nothing is left behind
};

// A name the cache writes under: 1 to MAP_CACHE_NAME_MAX bytes of letters, digits, '.', '_'
// and '-', not starting with '.', without "..": no path, no control byte, no hidden file.
bool map_cache_name_ok(const char* name);

// The CRC-32 (the zlib polynomial) of the bytes.
uint32_t map_cache_crc32(const void* data, size_t size);

// Writes folder/name only when the name is plain, the bytes' CRC-32 equals crc and they fit in
// limit_bytes: first to a temporary name, flushed to the disk, then renamed over the old file;
// then the oldest files go until the folder fits the limit (map_cache_evict). The writer's work.
MapCacheResult map_cache_store(const char* folder, const char* name, const uint8_t* data, size_t size, uint32_t crc,
                               uint64_t limit_bytes);

// Removes the cache's maps (the plain-named ".vxl" files of folder), the least recently
// modified first, until they add up to at most limit_bytes; the file named keep (may be null)
// stays. Returns how many were removed.
int map_cache_evict(const char* folder, uint64_t limit_bytes, const char* keep);

// Hands a decoded map (from malloc; the writer frees it) to the writer thread, which runs
// map_cache_store and logs the result. False (and the map freed) when MAP_CACHE_MAX_PENDING
// maps are pending or the thread cannot start.
bool map_cache_submit(const char* folder, const char* name, uint8_t* data, size_t size, uint32_t crc,
                      uint64_t limit_bytes);
// Waits until every map handed over is written or refused.
void map_cache_wait();
// Lets the writer finish what it was handed, then ends it (a later submit starts it again).
void map_cache_shutdown();
