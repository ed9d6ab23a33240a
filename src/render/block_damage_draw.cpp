// block_damage_draw.cpp — the block-damage overlay built from the damage table.
#include "render/block_damage_draw.h"

#include "game/block_damage.h"
#include "world/cluster.h"

// Rebuilds the overlay from the whole damage table on every call, so a cell that no longer counts
// at now is simply left out of the next build.
void block_damage_build_overlay(Tesselator* t, float now) {
    tesselator_clear(t);
    hashtable_walk(&block_damage, [t, now](void* key, void* value) {
        const CellKey k = *static_cast<CellKey*>(key);
        const auto* e = static_cast<const BlockDamageEntry*>(value);
        const int16_t x = int16_t(cell_key_x(k)), y = int16_t(cell_key_y(k)), z = int16_t(cell_key_z(k));
        if (!block_damage_is_live(x, y, z, e, now))
            return false;
        // Damage 50 gives 95 and 100 gives 191; from 134 on the value would pass 255 and the shift
        // below would lose its top bit.
        const uint32_t alpha = uint32_t(float(e->damage) * 1.9125f);
        tesselator_set_color(t, alpha << 24);
        static const int kFaces[6] = {CUBE_FACE_BACK, CUBE_FACE_FRONT, CUBE_FACE_LEFT,
                                      CUBE_FACE_RIGHT, CUBE_FACE_TOP,  CUBE_FACE_BOTTOM};
        for (int face : kFaces)
            tesselator_add_cube_face_int(t, face, x, y, z, 1, 1, 1);
        return false;
    });
}
