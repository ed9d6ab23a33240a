// server_map.cpp — maps for the server: the island generator, VXL checks, snapshots, spawns.
#include "server_map.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/color.h"
#include "core/file.h"
#include "core/log.h"
#include "core/text.h"
#include "world/vxl.h"

namespace {

constexpr int N = SERVER_MAP_SIZE;

uint32_t hash2(uint32_t seed, int x, int y) {
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Value noise on a lattice of `cell` columns that wraps with the map, so the seam is invisible.
float noise(uint32_t seed, int x, int y, int cell) {
    int cells = N / cell;
    int gx = x / cell, gy = y / cell;
    float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto at = [&](int i, int j) { return float(hash2(seed, (i % cells), (j % cells)) & 0xFFFF) / 65535.0f; };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * sx;
    float b = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * sx;
    return a + (b - a) * sy;
}

// 0x00BBGGRR, the memory order; the file takes blue first.
uint32_t terrain_color(int z, uint32_t h) {
    int shade = int(h & 7) - 4;
    int r, g, b;
    if (z >= 60) {  // beach
        r = 200, g = 180, b = 120;
    } else if (z >= 40) {
        r = 70, g = 140 - (60 - z), b = 50;
    } else {
        r = 120, g = 115, b = 105;  // rock on the heights
    }
    auto c = [&](int v) { return uint8_t(std::clamp(v + shade * 3, 0, 255)); };
    return color_rgb(c(r), c(g), c(b));
}

// The snapshot of VXL bytes: checksum and zlib stream.
void snapshot(ServerMap* map, const std::vector<uint8_t>& vxl, int level) {
    map->crc = uint32_t(crc32(0L, vxl.data(), uInt(vxl.size())));
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c)
        FATAL_ALLOC("libdeflate_alloc_compressor");
    auto z = std::make_shared<std::vector<uint8_t>>(libdeflate_zlib_compress_bound(c, vxl.size()));
    z->resize(libdeflate_zlib_compress(c, vxl.data(), vxl.size(), z->data(), z->size()));
    libdeflate_free_compressor(c);
    assert(!z->empty() && "server_map: zlib stream past its bound");
    map->compressed = std::move(z);
    map->edited = false;
}

}  // namespace

void server_map_generate(ServerMap* map, uint32_t seed) {
    // Height above the water layer per column: rolling noise under an island-shaped falloff.
    std::vector<int> top(size_t(N) * N);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            float n = 0.55f * noise(seed, x, y, 128) + 0.3f * noise(seed + 1, x, y, 32) +
                      0.15f * noise(seed + 2, x, y, 8);
            float dx = (float(x) - N / 2) / (N / 2), dy = (float(y) - N / 2) / (N / 2);
            float island = 1.0f - std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            float height = 40.0f * n * (0.35f + island) - 6.0f;
            // z 62 is the shore just above the water layer; 16 keeps room above the peaks.
            top[size_t(y) * N + x] = std::clamp(62 - int(height), 16, 62);
        }
    }
    std::vector<uint8_t> vxl;
    vxl.reserve(size_t(N) * N * 16);
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            int s = top[size_t(y) * N + x];
            // Colour the cells down to the lowest neighbour's top: those show on the sides.
            int e = s;
            const int nx[4] = {(x + 1) % N, (x + N - 1) % N, x, x};
            const int ny[4] = {y, y, (y + 1) % N, (y + N - 1) % N};
            for (int i = 0; i < 4; i++)
                e = std::max(e, top[size_t(ny[i]) * N + nx[i]] - 1);
            e = std::min(e, 62);
            // One last span: N = 0, S, E, A = 0, then E − S + 1 colours (blue, green, red, shade).
            vxl.insert(vxl.end(), {0, uint8_t(s), uint8_t(e), 0});
            for (int z = s; z <= e; z++) {
                uint8_t bgr[3];
                color_to_bgr(terrain_color(z, hash2(seed, x * 64 + z, y)), bgr);
                vxl.insert(vxl.end(), {bgr[0], bgr[1], bgr[2], 0x7F});
            }
        }
    }
    bool ok = server_map_from_vxl(map, vxl.data(), vxl.size(), "island");
    assert(ok && "server_map: the generated island does not read back");
    (void)ok;
}

bool server_map_from_vxl(ServerMap* map, const uint8_t* data, size_t length, const char* name) {
    server_map_free(map);
    // The client's own reader decides what a map is; a server must not hand out one it refuses.
    if (!vxl_create(&map->world, N, N, SERVER_MAP_DEPTH, data, length)) {
        vxl_free(&map->world);
        log_error("map \"%s\" is no 512 x 512 x 64 VXL map", name);
        return false;
    }
    text_copy(map->name, name);
    // The file's own bytes: a client that cached this file finds it by their CRC-32.
    snapshot(map, std::vector<uint8_t>(data, data + length), 9);
    log_info("map \"%s\": %zu bytes, %zu compressed, crc32 0x%08X", map->name, length, map->compressed->size(),
             map->crc);
    return true;
}

void server_map_free(ServerMap* map) {
    vxl_free(&map->world);
    map->compressed.reset();
    map->crc = 0;
    map->edited = false;
    map->name[0] = 0;
}

void server_map_refresh(ServerMap* map) {
    if (!map->edited)
        return;
    static std::vector<uint8_t> vxl;
    vxl_write_memory(&map->world, &vxl);
    // The game loop waits on this at a join: level 1 takes under half the time of level 6
    // for a stream some 5 % longer (server_map_bench).
    snapshot(map, vxl, 1);
    log_info("map \"%s\" as edited: %zu compressed, crc32 0x%08X", map->name, map->compressed->size(), map->crc);
}

bool server_map_load(ServerMap* map, const char* path) {
    size_t size = 0;
    char* data = file_try_load(path, &size);
    if (!data) {
        log_error("cannot read map \"%s\"", path);
        return false;
    }
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    char name[64];
    text_copy(name, base);
    char* dot = std::strrchr(name, '.');
    if (dot && std::strcmp(dot, ".vxl") == 0)
        *dot = 0;
    bool ok = server_map_from_vxl(map, reinterpret_cast<const uint8_t*>(data), size, name);
    free(data);
    return ok;
}

int server_map_top(const ServerMap* map, int x, int y) {
    x = std::clamp(x, 0, N - 1);
    y = std::clamp(y, 0, N - 1);
    // The column in one read: its lowest set bit is the highest solid cell.
    uint64_t column = vxl_column(&map->world, x, y);
    return column ? std::countr_zero(column) : SERVER_MAP_DEPTH - 1;
}

void server_map_spawn_point(const ServerMap* map, int x, int y, float pos[3]) {
    x = std::clamp(x, 0, N - 1);
    y = std::clamp(y, 0, N - 1);
    int z = server_map_top(map, x, y);
    // The wire position is the eye: 2 cells above the feet, which stand on the top cell.
    pos[0] = float(x) + 0.5f;
    pos[1] = float(y) + 0.5f;
    pos[2] = float(z) - 2.5f;
}

void server_map_team_spawn(const ServerMap* map, uint8_t team, uint32_t seed, float pos[3]) {
    int x = 256, y = 256;
    if (team == 0 || team == 1) {
        int x0 = team == 0 ? 48 : 320;
        for (int tries = 0; tries < 32; tries++) {
            uint32_t h = (seed + uint32_t(tries) * 104729u) * 2654435761u;
            x = x0 + int((h >> 8) % 144);
            y = 160 + int((h >> 20) % 192);
            if (server_map_top(map, x, y) < 62)
                break;
        }
    }
    server_map_spawn_point(map, x, y, pos);
    if (team != 0 && team != 1)
        pos[2] = 10.0f;
}

void server_map_state_data(const ServerMap* map, uint8_t mode, PacketStateData* s) {
    *s = PacketStateData{};
    s->fog_color = color_rgb(0x80, 0xA8, 0xD8);
    s->team_color[0] = color_rgb(0x28, 0x60, 0xE0);
    s->team_color[1] = color_rgb(0x38, 0xB0, 0x30);
    std::snprintf(s->team_name[0], sizeof s->team_name[0], "Blue");
    std::snprintf(s->team_name[1], sizeof s->team_name[1], "Green");
    s->gamemode = mode;
    auto ground = [map](int x, int y, float out[3]) {
        server_map_spawn_point(map, x, y, out);
        out[2] += 2.5f;  // objects lie on the top cell, not at eye height
    };
    if (s->gamemode == PACKET_MODE_CTF) {
        s->ctf.capture_limit = 10;
        ground(64, 256, s->ctf.base[0]);
        ground(448, 256, s->ctf.base[1]);
        ground(80, 256, s->ctf.intel_pos[0]);
        ground(432, 256, s->ctf.intel_pos[1]);
    } else {
        // Five territories across the map: each team owns its end, the middle is neutral (2).
        s->tc.territory_count = 5;
        for (int i = 0; i < 5; i++) {
            ground(64 + 96 * i, 256 + (i % 2 ? 48 : -48), s->tc.territories[i].pos);
            s->tc.territories[i].team = i < 2 ? 0 : i > 2 ? 1 : 2;
        }
    }
}
