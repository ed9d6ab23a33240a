// server_map.h — the map a server hands out: the VXL bytes, their zlib stream and CRC-32,
// the top cell of every column for spawning, and the terrain generator used without --map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int SERVER_MAP_SIZE = 512;
constexpr int SERVER_MAP_DEPTH = 64;
// The most a client takes in one PacketMapChunk payload.
constexpr size_t SERVER_MAP_CHUNK = 8192;

struct ServerMap {
    std::vector<uint8_t> vxl;         // the uncompressed VXL bytes
    std::vector<uint8_t> compressed;  // their zlib stream, sent in chunks
    uint32_t crc;                     // CRC-32 of vxl; names the client's cache file
    char name[64];
    std::vector<uint8_t> top;         // z of the highest solid cell per column, x + 512 y
};

// A deterministic island terrain of 512 × 512 × 64 for a seed.
void server_map_generate(ServerMap* map, uint32_t seed);
// Builds the record around VXL bytes: reads them with the map store (vxl_create), finds the
// tops, compresses, checksums. False, with the reason logged, when they are no 512 × 512 map.
bool server_map_from_vxl(ServerMap* map, const uint8_t* data, size_t length, const char* name);
// Reads a .vxl file; the map's name is the file's base name without ".vxl".
bool server_map_load(ServerMap* map, const char* path);

// The wire position (x, y, z) of a standing spot near column (x, y): feet on the top cell.
void server_map_spawn_point(const ServerMap* map, int x, int y, float pos[3]);
