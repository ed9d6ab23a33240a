// world_handlers.cpp — block actions and block lines from the server: the shared edit rules
// applied to the client's map, then what the client makes of them (redraw, support checks,
// debris, sound).
#include "net/world_handlers.h"

#include <mutex>
#include <shared_mutex>

#include "audio/sound.h"
#include "core/color.h"
#include "game/particle.h"
#include "game/player.h"
#include "net/network.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "world/coords.h"
#include "world/edit.h"
#include "world/map.h"
#include "world/map_changes.h"
#include "world/support.h"

namespace {

uint32_t block_color_of(const Player& p) {
    return color_rgb(p.block_color[0], p.block_color[1], p.block_color[2]);
}

// The centre of a map cell in the game frame.
void centre_of(VxlCell cell, float out[3]) {
    int game[3];
    coords_cell_to_game(cell, game);
    for (int k = 0; k < 3; k++)
        out[k] = float(game[k]) + 0.5f;
}

// What every edit leaves to the client: its columns redrawn, the support check queued.
void after_edit(const EditResult& r) {
    map_changes_mark_cells(r.changed, r.changed_count);
    support_queue_cells(r.checks, r.check_count);
}

// Debris of the removed cell at the given depth, in its colour from before the removal; a
// cell that was air leaves none.
void debris_at(const EditResult& r, int depth) {
    for (int i = 0; i < r.removed_count; i++)
        if (r.removed[i].z == depth) {
            float centre[3];
            centre_of(r.removed[i], centre);
            spawn_particles_at(r.removed_colors[i], centre, 2.5f, 0.25f, network.now);
        }
}

}  // namespace

void read_PacketBlockAction(const uint8_t* payload, size_t length) {
    PacketBlockAction rec;
    if (!packet_read_block_action(payload, length, &rec))  // actions above 3 are refused there
        return;
    const VxlCell cell{rec.pos[0], rec.pos[1], rec.pos[2]};
    EditResult r;
    {
        std::unique_lock lock(map_lock);
        if (!edit_action(&map, rec.action, cell, block_color_of(players[rec.player_id]), &r))
            return;
    }
    after_edit(r);
    switch (rec.action) {
    case EDIT_BUILD:
        if (r.built_count > 0) {
            float centre[3];
            centre_of(cell, centre);
            sound_play_at(SOUND_BUILD, centre[0], centre[1], centre[2]);
        }
        break;
    case EDIT_DESTROY:
    case EDIT_COLUMN:
        debris_at(r, cell.z);  // the column's middle cell only
        break;
    default:
        break;  // a grenade's cube: its sound and smoke come from the grenade itself
    }
}

void read_PacketBlockLine(const uint8_t* payload, size_t length) {
    PacketBlockLine rec;
    if (!packet_read_block_line(payload, length, &rec))
        return;
    const int32_t* s = rec.start;
    const int32_t* e = rec.end;
    EditResult r;
    {
        std::unique_lock lock(map_lock);
        edit_line(&map, VxlCell{s[0], s[1], s[2]}, VxlCell{e[0], e[1], e[2]}, block_color_of(players[rec.player_id]),
                  &r);
    }
    after_edit(r);
    // In float: far-off ends from a hostile server must not overflow the sums.
    float mid_x = (float(s[0]) + float(e[0])) / 2.0f + 0.5f;
    float mid_y = (coords_height_of_depth(float(s[2])) + coords_height_of_depth(float(e[2]))) / 2.0f + 0.5f;
    float mid_z = (float(s[1]) + float(e[1])) / 2.0f + 0.5f;
    sound_play_at(SOUND_BUILD, mid_x, mid_y, mid_z);
}
