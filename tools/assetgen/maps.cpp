// maps.cpp — the generated maps: an island of hills, valleys, caves and woods, and a river town.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "assetgen.h"
#include "maps.h"
#include "preview.h"
#include "noise.h"
#include "terrain.h"
#include "town.h"

namespace {

constexpr float kPi = 3.14159265f;

// Distance on the wrapping map, so shapes centred anywhere stay seamless at the edges.
float wrapped_distance(float x, float y, float cx, float cy) {
    float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
    dx = std::min(dx, TERRAIN_SIZE - dx);
    dy = std::min(dy, TERRAIN_SIZE - dy);
    return std::sqrt(dx * dx + dy * dy);
}

// Height above the sea (cells) of every column of the island.
std::vector<float> island_heights(uint32_t seed) {
    std::vector<float> h(size_t(TERRAIN_SIZE) * TERRAIN_SIZE);
    for (int y = 0; y < TERRAIN_SIZE; y++)
        for (int x = 0; x < TERRAIN_SIZE; x++) {
            float fx = float(x), fy = float(y);
            // A ragged coast: the radius wanders with low-frequency noise.
            float r = wrapped_distance(fx, fy, 256, 256) / 215.0f;
            r += 0.28f * noise_fbm(fx, fy, 128, 3, seed + 1);
            float land = std::clamp((1.0f - r) * 3.0f, 0.0f, 1.0f);
            // Rolling hills everywhere, ridged mountains where a second field is high.
            float hills = 0.5f + 0.5f * noise_fbm(fx, fy, 64, 4, seed + 2);
            float ridge = 1.0f - std::fabs(noise_fbm(fx, fy, 128, 4, seed + 3));
            float massif = std::clamp(noise_fbm(fx, fy, 256, 2, seed + 4) * 1.5f + 0.3f, 0.0f, 1.0f);
            float height = land * (3.0f + 16.0f * hills + 30.0f * massif * ridge * ridge * ridge);
            // Valleys follow the zero lines of a wide noise field; a river winds from
            // coast to coast at the bottom of its own valley.
            float valley = std::fabs(noise_fbm(fx, fy, 256, 3, seed + 5));
            if (valley < 0.12f) {
                float t = valley / 0.12f;
                height *= 0.35f + 0.65f * t * t * (3 - 2 * t);
            }
            float phase = float(seed % 628) / 100.0f;
            float course = 250.0f + 45.0f * std::sin(2 * kPi * fx / 512.0f + phase) +
                           14.0f * std::sin(6 * kPi * fx / 512.0f + 2 * phase) + 6.0f * noise_fbm(fx, 0, 32, 2, seed + 6);
            float river = std::fabs(fy - course);
            if (river < 26.0f) {
                float t = std::max(0.0f, river - 3.5f) / 22.5f;
                height *= t * t * (3 - 2 * t);
            }
            h[size_t(y) * TERRAIN_SIZE + x] = height;
        }
    return h;
}

// A tunnel that wanders through the hills; where it meets a hillside it leaves a cave mouth.
void carve_cave(Terrain& t, const std::vector<float>& height, float x, float y, uint32_t seed, int id) {
    float z = TERRAIN_WATER - 6 - noise_cell(id, 0, 0, seed) * 12.0f;
    float yaw = noise_cell(id, 1, 0, seed) * 2 * kPi;
    int steps = 140 + int(noise_cell(id, 2, 0, seed) * 160);
    auto carve = [&](float radius) {
        int ri = int(std::ceil(radius));
        for (int dz = -ri; dz <= ri; dz++)
            for (int dy = -ri; dy <= ri; dy++)
                for (int dx = -ri; dx <= ri; dx++)
                    if (float(dx * dx + dy * dy + dz * dz) <= radius * radius) {
                        int zz = int(z) + dz;
                        if (zz < TERRAIN_WATER - 1)
                            terrain_set(t, int(x) + dx, int(y) + dy, zz, MAT_AIR);
                    }
    };
    auto ground_at = [&]() {
        return TERRAIN_WATER - height[size_t(terrain_wrap(int(y))) * TERRAIN_SIZE + terrain_wrap(int(x))];
    };
    for (int s = 0; s < steps; s++) {
        yaw += 0.45f * noise_fbm(float(s) * 4.0f, float(id) * 16.0f, 64, 2, seed + 9);
        x += std::cos(yaw);
        y += std::sin(yaw);
        z += 0.35f * noise_fbm(float(s) * 4.0f, float(id) * 16.0f + 256.0f, 32, 2, seed + 10);
        float ground = ground_at();
        // Stay under the hills (or end where they do) and above the sea floor.
        if (ground > TERRAIN_WATER - 4)
            break;
        z = std::clamp(z, ground + 1.0f, float(TERRAIN_WATER - 3));
        carve(1.6f + 1.2f * noise_cell(id, s, 3, seed));
    }
    // Every cave ends in a passage climbing out to the open, so it can be walked into.
    for (int s = 0; s < 80 && z >= ground_at() - 1.0f; s++) {
        x += std::cos(yaw);
        y += std::sin(yaw);
        z -= 0.6f;
        carve(1.8f);
    }
}

}  // namespace

void maps_build_island(Terrain& t) {
    const uint32_t seed = t.seed;
    std::vector<float> height = island_heights(seed);
    auto top_at = [&](int x, int y) {
        float h = height[size_t(terrain_wrap(y)) * TERRAIN_SIZE + terrain_wrap(x)];
        return TERRAIN_WATER - int(std::floor(h));  // h < 1: only the sea floor
    };
    for (int y = 0; y < TERRAIN_SIZE; y++)
        for (int x = 0; x < TERRAIN_SIZE; x++) {
            int top = top_at(x, y);
            if (top >= TERRAIN_WATER)
                continue;
            int steep = 0;
            for (int d = 0; d < 4; d++)
                steep = std::max(steep, std::abs(top - top_at(x + (d == 0) - (d == 1), y + (d == 2) - (d == 3))));
            uint8_t surface = MAT_GRASS;
            if (top >= TERRAIN_WATER - 2)
                surface = MAT_SAND;
            else if (steep >= 3)
                surface = MAT_ROCK;
            else if (top <= 19)
                surface = MAT_SNOW;
            else if (top <= 24 && noise_cell(x, y, 0, seed) < float(25 - top) / 6.0f)
                surface = MAT_ROCK;  // grass thins out into bare rock up high
            for (int z = top; z < TERRAIN_WATER; z++) {
                int depth = z - top;
                uint8_t m = depth == 0 ? surface : depth <= 3 ? (surface == MAT_SAND ? MAT_SAND : MAT_DIRT) : MAT_ROCK;
                if (surface == MAT_ROCK && depth > 0)
                    m = MAT_ROCK;
                terrain_set(t, x, y, z, m);
            }
        }
    // Caves start under the higher ground.
    int caves = 0;
    for (int i = 0; i < 4000 && caves < 26; i++) {
        int x = int(noise_cell(i, 0, 7, seed) * TERRAIN_SIZE), y = int(noise_cell(i, 1, 7, seed) * TERRAIN_SIZE);
        if (height[size_t(y) * TERRAIN_SIZE + x] < 16)
            continue;
        carve_cave(t, height, float(x), float(y), seed, caves++);
    }
    // Woods where a forest field is high, scattered trees elsewhere; one tree per 7 x 7 cell.
    for (int gy = 0; gy < TERRAIN_SIZE; gy += 7)
        for (int gx = 0; gx < TERRAIN_SIZE; gx += 7) {
            int x = gx + int(noise_cell(gx, gy, 11, seed) * 6), y = gy + int(noise_cell(gx, gy, 12, seed) * 6);
            float forest = noise_fbm(float(x), float(y), 64, 3, seed + 20);
            float chance = forest > 0.15f ? 0.8f : 0.06f;
            if (noise_cell(gx, gy, 13, seed) > chance)
                continue;
            int ground = terrain_top(t, x, y);
            if (ground < 14 || ground >= TERRAIN_WATER - 2 || terrain_get(t, x, y, ground) != MAT_GRASS)
                continue;
            terrain_tree(t, x, y, ground, ground < 36 || forest > 0.55f, seed + uint32_t(gx * 512 + gy));
        }
}

namespace {

bool save_map(const char* name, const std::string& dir, uint32_t seed, void (*build)(Terrain&)) {
    auto start = std::chrono::steady_clock::now();
    Terrain t = terrain_create(seed);
    build(t);
    bool ok = terrain_save(t, dir + "/" + name);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ok)
        std::printf("assetgen: %s/%s in %.0f ms\n", dir.c_str(), name, ms);
    return ok;
}

// The same seeds for the file and its picture.
uint32_t town_seed(unsigned seed) {
    return seed * 7919u + 17u;
}

void overview(PreviewImage& img, const Terrain& t) {
    for (int y = 0; y < TERRAIN_SIZE; y++)
        for (int x = 0; x < TERRAIN_SIZE; x++) {
            int z = terrain_top(t, x, y), zl = terrain_top(t, x - 1, y - 1);
            uint32_t c = terrain_color(terrain_get(t, x, y, z), x, y, z, t.seed);
            float light = std::clamp(1.0f + 0.12f * float(zl - z), 0.55f, 1.35f) * (0.8f + 0.3f * float(63 - z) / 63.0f);
            c = vox_shade(c, light);
            uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = 255;
        }
}

// A square of the map as one voxel model (height up), drawn at an angle.
void close_up(PreviewImage& img, int ox, int oy, const Terrain& t, int x0, int y0, int size) {
    VoxModel m = vox_create(size, size, TERRAIN_DEPTH, size * 0.5f, size * 0.5f, 0);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            for (int z = 0; z < TERRAIN_DEPTH; z++) {
                uint8_t mat = terrain_get(t, x0 + x, y0 + y, z);
                if (mat != MAT_AIR)
                    vox_set(m, x, size - 1 - y, TERRAIN_DEPTH - 1 - z, terrain_color(mat, x0 + x, y0 + y, z, t.seed));
            }
    std::vector<PreviewItem> items = {{&m, 1.0f, preview_identity()}};
    preview_draw(img, ox, oy, 768, 512, items, 30, 38, 0x808080);
}

bool picture(const std::string& path, const Terrain& t, int x0, int y0) {
    PreviewImage img = preview_create(512 + 768, 512);
    overview(img, t);
    close_up(img, 512, 0, t, x0, y0, 160);
    return preview_save(img, path);
}

}  // namespace

bool maps_preview(const std::string& dir, unsigned seed) {
    Terrain island = terrain_create(seed);
    maps_build_island(island);
    bool ok = picture(dir + "/map-island.png", island, 235, 255);
    Terrain town = terrain_create(town_seed(seed));
    town_build(town);
    ok = picture(dir + "/map-town.png", town, 200, 200) && ok;
    return ok;
}

bool assetgen_maps(const std::string& out_dir, unsigned seed) {
    std::string dir = out_dir + "/maps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = save_map("island.vxl", dir, seed, maps_build_island);
    ok = save_map("town.vxl", dir, town_seed(seed), town_build) && ok;
    return ok;
}
