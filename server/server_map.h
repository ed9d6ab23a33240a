// server_map.h — the map a server runs: the live map store that edits land in, the zlib
// snapshot with its CRC-32 that joining clients are sent, and the terrain generator used
// without --map. The edits and what they leave floating follow the shared rules (world/edit.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/packet.h"
#include "world/vxl.h"

constexpr int SERVER_MAP_SIZE = 512;
constexpr int SERVER_MAP_DEPTH = 64;
// The most a client takes in one PacketMapData payload.
constexpr size_t SERVER_MAP_DATA_MAX = 8192;

using ServerMapStream = std::shared_ptr<const std::vector<uint8_t>>;

struct ServerMap {
    VxlMap world;                // the live map, wire frame (z down); edits land here
    ServerMapStream compressed;  // zlib stream of the last snapshot; transfers hold on to theirs
    uint32_t crc;                // CRC-32 of the snapshot's VXL bytes; names the client's cache file
    bool edited;                 // world changed since the snapshot
    char name[64];
};

// A deterministic island terrain of 512 × 512 × 64 for a seed.
void server_map_generate(ServerMap* map, uint32_t seed);
// Reads VXL bytes with the client's map store, then takes the snapshot. False, with the
// reason logged, when they are no 512 × 512 × 64 map (the record is then left empty).
bool server_map_from_vxl(ServerMap* map, const uint8_t* data, size_t length, const char* name);
// Reads a .vxl file; the map's name is the file's base name without ".vxl".
bool server_map_load(ServerMap* map, const char* path);
// Frees the live map and drops the snapshot.
void server_map_free(ServerMap* map);
// Takes a new snapshot when the world was edited since the last one.
void server_map_refresh(ServerMap* map);

// The game's state data for the map: team names and colours, fog, and the mode's objectives
// placed on its ground (player_id left 0).
void server_map_state_data(const ServerMap* map, uint8_t mode, PacketStateData* out);

// The wire position (x, y, z) of a standing spot in column (x, y): feet on its top cell.
void server_map_spawn_point(const ServerMap* map, int x, int y, float pos[3]);
// A spawn of a team: a standing spot in the team's third of the map, on land where some is
// found (the seed picks among them); spectators float over the middle.
void server_map_team_spawn(const ServerMap* map, uint8_t team, uint32_t seed, float pos[3]);
// z of the highest solid cell of the column (63 when only the bottom is left).
int server_map_top(const ServerMap* map, int x, int y);
