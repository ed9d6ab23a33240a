// world_handlers.cpp — block actions and block lines from the server: the edits in the
// wire frame (x, y horizontal, z down) turned into client cells (x, 63 - z, y).
#include "net/world_handlers.h"

#include "audio/sound.h"
#include "game/particle.h"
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

// Client cell (x, height, y) of a wire cell already checked to lie in or next to the map.
void centre_of(int32_t x, int32_t height, int32_t y, float out[3]) {
    out[0] = float(x) + 0.5f;
    out[1] = float(height) + 0.5f;
    out[2] = float(y) + 0.5f;
}

// Removes a client cell and lets the support check look at what rested on it.
void remove_cell(int32_t x, int32_t height, int32_t y) {
    map_set(x, height, y, MAP_REMOVE);
    map_queue_support_check(x, height, y);
}

// Debris in the removed block's colour, read before the removal; an air cell leaves none.
void remove_with_debris(int32_t x, int32_t height, int32_t y) {
    bool solid = map_is_solid(x, height, y);
    uint32_t color = map_get_color(x, height, y);
    remove_cell(x, height, y);
    if (!solid)
        return;
    float centre[3];
    centre_of(x, height, y, centre);
    spawn_particles(color, centre, 2.5f, 0.25f);
}

void build(const PacketBlockAction& a) {
    int32_t x = a.pos[0], y = a.pos[1], z = a.pos[2];
    if (!cell_ok(x, y, z))
        return;
    bool was_solid = map_is_solid(x, 63 - z, y);
    map_set(x, 63 - z, y, packed_color(players[a.player_id]));
    if (!was_solid) {
        float centre[3];
        centre_of(x, 63 - z, y, centre);
        sound_play_at(SOUND_BUILD, centre[0], centre[1], centre[2]);
    }
}

void destroy_one(const PacketBlockAction& a) {
    int32_t x = a.pos[0], y = a.pos[1], z = a.pos[2];
    // The water layer (z 63) cannot be dug; above the map there is nothing to remove.
    if (!horizontal_ok(x, y) || z < 0 || z >= 63)
        return;
    remove_with_debris(x, 63 - z, y);
}

// Depths z + 1, z and z - 1, each only above client height 1; the middle one leaves debris.
void destroy_column(const PacketBlockAction& a) {
    int32_t x = a.pos[0], y = a.pos[1], z = a.pos[2];
    if (!horizontal_ok(x, y) || z < -1 || z > 64)
        return;
    for (int32_t depth = z + 1; depth >= z - 1; depth--) {
        int32_t height = 63 - depth;
        if (height <= 1 || height >= 64)
            continue;
        if (depth == z)
            remove_with_debris(x, height, y);
        else
            remove_cell(x, height, y);
    }
}

// A grenade's cube; its sound and smoke come from the grenade itself.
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
                remove_cell(x, height, y);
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
    } else {
        MapCell cells[MAP_BLOCK_LINE_MAX];
        int count = map_block_line(s[0], s[1], s[2], e[0], e[1], e[2], cells);
        for (int i = 0; i < count; i++) {
            const MapCell& c = cells[i];
            if (cell_ok(c.x, c.y, c.z) && !map_is_solid(c.x, 63 - c.z, c.y))
                map_set(c.x, 63 - c.z, c.y, color);
        }
    }
    // In float: far-off ends from a hostile server must not overflow the sums.
    float mid_x = (float(s[0]) + float(e[0])) / 2.0f + 0.5f;
    float mid_y = (126.0f - float(s[2]) - float(e[2])) / 2.0f + 0.5f;
    float mid_z = (float(s[1]) + float(e[1])) / 2.0f + 0.5f;
    sound_play_at(SOUND_BUILD, mid_x, mid_y, mid_z);
}
