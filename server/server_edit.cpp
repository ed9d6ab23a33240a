// server_edit.cpp — checks on the block edits clients ask for, and the edits themselves.
#include "server_edit.h"

#include <algorithm>

#include "core/color.h"

namespace {

// The client reaches 5 blocks with the block tool and 4 with the spade from its eye, and
// sends its position at most once a second: a second's sprint on top.
constexpr float kToolReach = 12.0f;
// The gun breaks blocks up to 128 blocks away.
constexpr float kGunReach = 128.0f + kToolReach;
// Layers 62 and 63 are the ground the clients never build on or dig out.
constexpr int kGroundZ = 62;

bool on_map(const int32_t p[3]) {
    return p[0] >= 0 && p[0] < SERVER_MAP_SIZE && p[1] >= 0 && p[1] < SERVER_MAP_SIZE && p[2] >= 0 &&
           p[2] < SERVER_MAP_DEPTH;
}

bool within(const ServerBuilder* b, const int32_t p[3], float reach) {
    float dx = float(p[0]) + 0.5f - b->eye[0], dy = float(p[1]) + 0.5f - b->eye[1], dz = float(p[2]) + 0.5f - b->eye[2];
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

bool solid(const ServerMap* map, int x, int y, int z) {
    if (x < 0 || x >= SERVER_MAP_SIZE || y < 0 || y >= SERVER_MAP_SIZE)
        return false;
    return vxl_is_solid(&map->world, x, y, z);
}

// A build needs a face to stand on: a solid neighbour.
bool attached(const ServerMap* map, const int32_t p[3]) {
    return solid(map, p[0] + 1, p[1], p[2]) || solid(map, p[0] - 1, p[1], p[2]) || solid(map, p[0], p[1] + 1, p[2]) ||
           solid(map, p[0], p[1] - 1, p[2]) || solid(map, p[0], p[1], p[2] + 1) ||
           (p[2] > 0 && solid(map, p[0], p[1], p[2] - 1));
}

void remove_cell(ServerMap* map, int x, int y, int z) {
    if (z < 0 || z >= kGroundZ || !solid(map, x, y, z))
        return;
    vxl_remove(&map->world, x, y, z);
    map->edited = true;
    server_map_drop_floating(map, x, y, z);
}

}  // namespace

bool server_edit_apply(ServerMap* map, uint8_t action, const int32_t p[3], uint32_t color) {
    if (!on_map(p) || action > 3)
        return false;
    int x = p[0], y = p[1], z = p[2];
    switch (action) {
    case 0:
        vxl_set(&map->world, x, y, z, color_swap_red_blue(color & 0xFFFFFF));  // the store keeps the memory order
        map->edited = true;
        break;
    case 1:
        remove_cell(map, x, y, z);
        break;
    case 2:
        for (int dz : {1, 0, -1})
            remove_cell(map, x, y, z + dz);
        break;
    case 3:
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dz = -1; dz <= 1; dz++)
                    remove_cell(map, x + dx, y + dy, z + dz);
        break;
    }
    return true;
}

bool server_edit_action(ServerMap* map, ServerBuilder* b, const PacketBlockAction* in) {
    const int32_t* p = in->pos;
    // Action 3, the grenade's cube, is the server's own to send.
    if (in->action > 2 || !on_map(p) || p[2] >= kGroundZ)
        return false;
    bool here = solid(map, p[0], p[1], p[2]);
    switch (in->action) {
    case 0:
        if (b->blocks <= 0 || here || !attached(map, p) || !within(b, p, kToolReach))
            return false;
        b->blocks--;
        break;
    case 1:
        if (!here || !within(b, p, kGunReach))
            return false;
        if (b->tool == 0 && within(b, p, kToolReach))
            b->blocks = std::min(SERVER_BLOCKS_MAX, b->blocks + 1);
        break;
    case 2:
        if (!here || !within(b, p, kToolReach))
            return false;
        break;
    }
    return server_edit_apply(map, in->action, p, b->color);
}

bool server_edit_line(ServerMap* map, ServerBuilder* b, const PacketBlockLine* in) {
    if (!on_map(in->start) || !on_map(in->end) || in->start[2] >= kGroundZ || in->end[2] >= kGroundZ ||
        !within(b, in->start, kToolReach) || !within(b, in->end, kToolReach))
        return false;
    int32_t cells[SERVER_LINE_MAX][3];
    int n = server_map_block_line(in->start, in->end, cells);
    // The client pays for every cell of the line, solid or not.
    if (n > b->blocks)
        return false;
    b->blocks -= n;
    for (int i = 0; i < n; i++)
        if (cells[i][2] < kGroundZ && !solid(map, cells[i][0], cells[i][1], cells[i][2]))
            vxl_set(&map->world, cells[i][0], cells[i][1], cells[i][2], color_swap_red_blue(b->color & 0xFFFFFF));
    map->edited = true;
    return true;
}
