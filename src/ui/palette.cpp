// palette.cpp — the block colour keys: stepping through the palette, sampling the world.
#include "ui/palette.h"

#include <shared_mutex>

#include "core/color.h"
#include "game/block_damage.h"
#include "game/hitscan.h"
#include "game/player.h"
#include "render/texture.h"
#include "world/coords.h"
#include "world/map.h"

namespace {

// Picks block colours in two ways: by moving through the palette grid from a given colour, or by
// tracing from the local player into the world. Stepping relies on an exact palette match and
// falls back to a fixed grey; sampling reads the map, a player or the fog, depending on the hit.
constexpr uint8_t kOffPaletteGrey = 111;
constexpr float kSampleRange = 128.0f;

}  // namespace

bool palette_find(const uint8_t rgb[3], int* column, int* row) {
    const uint32_t wanted = color_rgb(rgb[0], rgb[1], rgb[2]);
    // Rows are scanned first, so a colour present twice resolves to its topmost cell, then the
    // leftmost.
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if (texture_palette_color(c, r) == wanted) {
                *column = c;
                *row = r;
                return true;
            }
    return false;
}

void palette_step(const uint8_t rgb[3], int dx, int dy, uint8_t out[3]) {
    int column, row;
    if (!palette_find(rgb, &column, &row)) {
        out[0] = out[1] = out[2] = kOffPaletteGrey;
        return;
    }
    // The remainder of a negative number is negative in C++, hence the second wrap: column 0 with
    // dx -1 gives -1, then 7.
    column = ((column + dx) % 8 + 8) % 8;
    row = ((row + dy) % 8 + 8) % 8;
    const uint32_t c = texture_palette_color(column, row);
    out[0] = color_red(c);
    out[1] = color_green(c);
    out[2] = color_blue(c);
}

void palette_sample(float now, uint8_t out[3]) {
    HitResult hit;
    melee_trace(local_player_id, kSampleRange, now, &hit);
    if (hit.type == HIT_BLOCK) {
        const int* cell = hit.block;
        uint32_t c;
        {
            // The lock covers just the map read and is released before the damage lookup.
            std::shared_lock lock(map_lock);
            const VxlCell m = coords_cell_to_map(cell[0], cell[1], cell[2]);
            c = vxl_get_color(&map, m.x, m.y, m.z);
        }
        float k = 1.0f;
        // Damage 50 gives 0.5 * 0.75 + 0.25 = 0.625, turning a channel of 200 into 125; at damage
        // 100 a quarter of the brightness remains.
        if (const BlockDamageEntry* e = block_damage_get(cell[0], cell[1], cell[2]))
            k = float(100 - e->damage) / 100.0f * 0.75f + 0.25f;
        out[0] = uint8_t(float(color_red(c)) * k);
        out[1] = uint8_t(float(color_green(c)) * k);
        out[2] = uint8_t(float(color_blue(c)) * k);
    } else if (hit.type == HIT_PLAYER && hit.player_id >= 0 && hit.player_id < PLAYERS_MAX) {
        for (int i = 0; i < 3; i++)
            out[i] = players[hit.player_id].block_color[i];
    } else {
        for (int i = 0; i < 3; i++)
            out[i] = uint8_t(fog_color[i] * 255.0f);
    }
}
