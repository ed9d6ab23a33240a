// world_handlers.cpp — block actions and block lines from the server: the edits in the
// wire frame (x, y horizontal, z down) turned into client cells (x, 63 - z, y).
#include "net/world_handlers.h"

#include "game/player.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "world/map.h"

namespace {

bool horizontal_ok(int32_t x, int32_t y) {
    return x >= 0 && x < 512 && y >= 0 && y < 512;
}

bool cell_ok(int32_t x, int32_t y, int32_t z) {
    return horizontal_ok(x, y) && z >= 0 && z < 64;
}

uint32_t packed_color(const Player& p) {
    return uint32_t(p.block_color[0]) | uint32_t(p.block_color[1]) << 8 | uint32_t(p.block_color[2]) << 16;
}

void build(const PacketBlockAction& a) {
    int32_t x = a.pos[0], y = a.pos[1], z = a.pos[2];
    if (!cell_ok(x, y, z))
        return;
    map_set(x, 63 - z, y, packed_color(players[a.player_id]));
}

void destroy_one(const PacketBlockAction& a) {
    int32_t x = a.pos[0], y = a.pos[1], z = a.pos[2];
    // The water layer (z 63) cannot be dug; above the map there is nothing to remove.
    if (!horizontal_ok(x, y) || z < 0 || z >= 63)
        return;
    map_set(x, 63 - z, y, MAP_REMOVE);
}

// Depths z + 1, z and z - 1, each only above client height 1.
void destroy_column(const PacketBlockAction& a) {
    int32_t x = a.pos[0], y = a.pos[1], z = a.pos[2];
    if (!horizontal_ok(x, y) || z < -1 || z > 64)
        return;
    for (int32_t depth = z + 1; depth >= z - 1; depth--) {
        int32_t height = 63 - depth;
        if (height <= 1 || height >= 64)
            continue;
        map_set(x, height, y, MAP_REMOVE);
    }
}

void destroy_cube(const PacketBlockAction& a) {
    int32_t cx = a.pos[0], cy = a.pos[1], cz = a.pos[2];
    if (cx < -1 || cx > 512 || cy < -1 || cy > 512 || cz < -1 || cz > 64)
        return;  // no cell of the cube is inside the map
    for (int32_t x = cx - 1; x <= cx + 1; x++)
        for (int32_t y = cy - 1; y <= cy + 1; y++)
            for (int32_t z = cz - 1; z <= cz + 1; z++) {
                int32_t height = 63 - z;
                if (!horizontal_ok(x, y) || height <= 1 || height >= 64)
                    continue;
                map_set(x, height, y, MAP_REMOVE);
            }
}

}  // namespace

void read_PacketBlockAction(const uint8_t* payload, size_t length) {
    PacketBlockAction rec;
    if (!packet_read_block_action(payload, length, &rec))  // actions above 3 are refused there
        return;
    switch (rec.action) {
    case 0:
        build(rec);
        break;
    case 1:
        destroy_one(rec);
        break;
    case 2:
        destroy_column(rec);
        break;
    default:
        destroy_cube(rec);
        break;
    }
}

void read_PacketBlockLine(const uint8_t* payload, size_t length) {
    PacketBlockLine rec;
    if (!packet_read_block_line(payload, length, &rec))
        return;
    uint32_t color = packed_color(players[rec.player_id]);
    const int32_t* s = rec.start;
    const int32_t* e = rec.end;
    if (s[0] == e[0] && s[1] == e[1] && s[2] == e[2]) {
        if (cell_ok(s[0], s[1], s[2]))
            map_set(s[0], 63 - s[2], s[1], color);
    }
}
