// main.cpp — vxlinfo: reads a VXL map as the client does and prints what it holds, or rewrites it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/color.h"
#include "core/file.h"
#include "world/vxl.h"

namespace {

constexpr unsigned kSize = 512, kDepth = 64;

uint64_t fnv1a(uint64_t hash, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool load(const char* path, VxlMap* map, bool* decoded) {
    size_t size = 0;
    char* data = file_try_load(path, &size);
    if (!data) {
        std::fprintf(stderr, "vxlinfo: cannot read '%s'\n", path);
        return false;
    }
    *decoded = vxl_create(map, kSize, kSize, kDepth, data, size);
    std::free(data);
    return true;
}

void print_info(const VxlMap* map, bool decoded) {
    unsigned long long solid = 0, colored = 0;
    size_t words = size_t(map->size_x) * map->size_y * map->size_z / 32;
    for (size_t i = 0; i < words; i++)
        solid += unsigned(__builtin_popcount(map->geometry[i]));
    // Key order (y, then x, then z) walks the tile rows, and inside one tile row each
    // tile's entries of one y before the next y.
    unsigned tiles_x = (map->size_x + VXL_TILE_SIZE - 1) / VXL_TILE_SIZE;
    uint32_t* cursor = static_cast<uint32_t*>(std::calloc(tiles_x, sizeof(uint32_t)));
    uint64_t hash = 14695981039346656037ull;
    for (unsigned y = 0; y < map->size_y; y++) {
        if (y % VXL_TILE_SIZE == 0)
            std::memset(cursor, 0, tiles_x * sizeof(uint32_t));
        for (unsigned cx = 0; cx < tiles_x; cx++) {
            const VxlTile& tile = map->tiles[(y / VXL_TILE_SIZE) * tiles_x + cx];
            uint32_t& i = cursor[cx];
            for (; i < tile.count && tile.blocks[i].key >> 20 == y; i++) {
                uint32_t key = tile.blocks[i].key;
                hash = fnv1a(hash, key >> 8 & 0xFFF);
                hash = fnv1a(hash, key >> 20);
                hash = fnv1a(hash, key & 0xFF);
                // Of the colour in the file's order, as the hash has always been.
                hash = fnv1a(hash, color_swap_red_blue(tile.blocks[i].color) & 0xFFFFFF);
                colored++;
            }
        }
    }
    std::free(cursor);
    std::printf("decoded=%d solid=%llu colored=%llu hash=%016llx\n", decoded ? 1 : 0, solid, colored,
                static_cast<unsigned long long>(hash));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-') {
        VxlMap map{};
        bool decoded = false;
        if (!load(argv[1], &map, &decoded))
            return 1;
        print_info(&map, decoded);
        vxl_free(&map);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        VxlMap map{};
        bool decoded = false;
        if (!load(argv[2], &map, &decoded))
            return 1;
        size_t written = vxl_write_file(&map, argv[3]);
        vxl_free(&map);
        if (written == 0) {
            std::fprintf(stderr, "vxlinfo: cannot write '%s'\n", argv[3]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: vxlinfo map.vxl\n       vxlinfo --write in.vxl out.vxl\n");
    return 2;
}
