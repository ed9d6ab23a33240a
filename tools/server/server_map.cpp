// server_map.cpp — maps for the server: the island generator, VXL checks, zlib and CRC-32.
#include "server_map.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/log.h"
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
    auto c = [&](int v) { return uint32_t(std::clamp(v + shade * 3, 0, 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

bool finish(ServerMap* map, const char* name) {
    std::snprintf(map->name, sizeof map->name, "%s", name);
    map->crc = uint32_t(crc32(0L, map->vxl.data(), uInt(map->vxl.size())));
    uLongf bound = compressBound(uLong(map->vxl.size()));
    map->compressed.resize(bound);
    if (compress2(map->compressed.data(), &bound, map->vxl.data(), uLong(map->vxl.size()), 9) != Z_OK) {
        log_error("map: compression failed");
        return false;
    }
    map->compressed.resize(bound);
    log_info("map \"%s\": %zu bytes, %zu compressed, crc32 0x%08X", map->name, map->vxl.size(),
             map->compressed.size(), map->crc);
    return true;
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
    map->vxl.clear();
    map->vxl.reserve(size_t(N) * N * 16);
    map->top.assign(size_t(N) * N, 0);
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
            map->vxl.insert(map->vxl.end(), {0, uint8_t(s), uint8_t(e), 0});
            for (int z = s; z <= e; z++) {
                uint32_t c = terrain_color(z, hash2(seed, x * 64 + z, y));
                map->vxl.insert(map->vxl.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0x7F});
            }
            map->top[size_t(y) * N + x] = uint8_t(s);
        }
    }
    finish(map, "island");
}

bool server_map_from_vxl(ServerMap* map, const uint8_t* data, size_t length, const char* name) {
    // The client's own reader decides what a map is; a server must not hand out one it refuses.
    VxlMap world{};
    bool ok = vxl_create(&world, N, N, SERVER_MAP_DEPTH, data, length);
    if (ok) {
        map->top.assign(size_t(N) * N, uint8_t(SERVER_MAP_DEPTH - 1));
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++)
                for (int z = 0; z < SERVER_MAP_DEPTH; z++)
                    if (vxl_is_solid(&world, x, y, z)) {
                        map->top[size_t(y) * N + x] = uint8_t(z);
                        break;
                    }
    }
    vxl_free(&world);
    if (!ok) {
        log_error("map \"%s\" is no 512 x 512 x 64 VXL map", name);
        return false;
    }
    map->vxl.assign(data, data + length);
    return finish(map, name);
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
    std::snprintf(name, sizeof name, "%s", base);
    char* dot = std::strrchr(name, '.');
    if (dot && std::strcmp(dot, ".vxl") == 0)
        *dot = 0;
    bool ok = server_map_from_vxl(map, reinterpret_cast<const uint8_t*>(data), size, name);
    free(data);
    return ok;
}

void server_map_spawn_point(const ServerMap* map, int x, int y, float pos[3]) {
    x = std::clamp(x, 0, N - 1);
    y = std::clamp(y, 0, N - 1);
    int z = map->top.empty() ? 62 : map->top[size_t(y) * N + x];
    // The wire position is the eye: 2 cells above the feet, which stand on the top cell.
    pos[0] = float(x) + 0.5f;
    pos[1] = float(y) + 0.5f;
    pos[2] = float(z) - 2.5f;
}
