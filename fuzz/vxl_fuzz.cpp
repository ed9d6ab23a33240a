// vxl_fuzz.cpp — vxl_create over arbitrary bytes, then the writer's round trip on what was read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/vxl.h"
#include "../tests/world/vxl_whole_snapshot.h"

namespace {

bool same_cells(const VxlMap* a, const VxlMap* b, bool colours) {
    size_t words = (size_t(a->size_x) * a->size_y * a->size_z + 31) / 32;
    if (std::memcmp(a->geometry, b->geometry, words * 4) != 0)
        return false;
    if (!colours)
        return true;
    size_t tiles = size_t((a->size_x + 15) / 16) * ((a->size_y + 15) / 16);
    for (size_t i = 0; i < tiles; i++) {
        const VxlTile& ca = a->tiles[i];
        const VxlTile& cb = b->tiles[i];
        if (ca.count != cb.count)
            return false;
        for (uint32_t j = 0; j < ca.count; j++)
            if (ca.blocks[j].key != cb.blocks[j].key ||
                ((ca.blocks[j].color ^ cb.blocks[j].color) & 0xFFFFFF) != 0)
                return false;
    }
    return true;
}

}  // namespace

// Byte 0 picks a small map (1..16 x 1..16 columns) and byte 1 its depth, unless byte 1 is
// 0xFF: then the bytes are read as the client's 512 x 512 x 64 map. Small maps run the
// same code with every column reachable, so they also carry the round trip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    unsigned sx = 1 + (data[0] & 15), sy = 1 + (data[0] >> 4), sz = 1 + (data[1] & 63);
    VxlMap first{};
    if (data[1] == 0xFF) {
        vxl_create(&first, 512, 512, 64, data + 2, size - 2);
        (void)vxl_get_color(&first, 0, 0, 63);
        vxl_free(&first);
        return 0;
    }
    bool decoded = vxl_create(&first, sx, sy, sz, data + 2, size - 2);

    // Whatever was read can be written and reads back to the same solid cells; a complete
    // read also keeps every colour (the seam adds nothing the second time).
    std::vector<uint8_t> bytes;
    vxl_write_memory(&first, &bytes);
    VxlMap second{};
    if (!vxl_create(&second, sx, sy, sz, bytes.data(), bytes.size()))
        __builtin_trap();
    if (!same_cells(&first, &second, decoded))
        __builtin_trap();
    std::vector<uint8_t> again;
    vxl_write_memory(&second, &again);
    if (decoded && again != bytes)
        __builtin_trap();

    VxlSnapshot snap{};
    vxl_snapshot(&second, &snap, sx - 1, sy - 1);
    for (int z = -1; z <= int(sz); z++)
        (void)vxl_snapshot_get_color(&snap, int(sx) - 1, int(sy) - 1, z);
    vxl_snapshot_free(&snap);
    vxl_free(&second);
    vxl_free(&first);
    return 0;
}
