// test_world.h — a fresh world map and player table for the gameplay tests, edited by client cells.
#pragma once

#include <cstring>

#include "game/camera.h"
#include "game/intent.h"
#include "game/particle.h"
#include "game/game_state.h"
#include "game/player.h"
#include "ui/hud_ingame.h"
#include "core/config.h"
#include "world/map.h"

namespace test_world {

// Starts from the empty map (only the bottom layer, the water, is solid), what a new
// connection starts with (no players, no mode, an empty inventory and HUD), nothing living on
// the map, the default camera, nothing held and no actions queued.
inline void reset() {
    vxl_free(&map);
    vxl_create(&map, 512, 512, 64, nullptr, 0);
    game_reset_connection();
    game_reset_map();
    std::memset(key_state, 0, sizeof key_state);
    intent = Intent{};
    ingame_state = IngameState{};
    camera_reset();
    config_defaults();
}

// Client cells (x, Y up, Z) with x0 <= x < x1 and so on become solid.
inline void fill(int x0, int x1, int y0, int y1, int z0, int z1) {
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++)
            for (int z = z0; z < z1; z++)
                vxl_set(&map, x, z, 63 - y, 0x808080);
}

// A dry floor of client height 1 (its top face at y = 2) around the map's centre.
inline void floor_around_centre() {
    fill(224, 288, 1, 2, 224, 288);
}

// Player `id` connected, alive, in team 0, looking along the client direction (ox, 0, oz).
inline Player& spawn(int id, float x, float y, float z, float ox = 1.0f, float oz = 0.0f) {
    Player& p = players[id];
    p.connected = 1;
    p.alive = 1;
    p.team = 0;
    p.pos[0] = p.eye[0] = x;
    p.pos[1] = p.eye[1] = y;
    p.pos[2] = p.eye[2] = z;
    p.orientation[0] = p.orientation_smooth[0] = ox;
    p.orientation[1] = p.orientation_smooth[1] = 0.0f;
    p.orientation[2] = p.orientation_smooth[2] = oz;
    p.last_climb_time = -100.0f;
    p.footstep_time = p.walk_cycle_time = -100.0f;
    p.tool_switch_time = -100.0f;
    return p;
}

// A cube particle of colour 0x112233 at (x, y, z), of the size, created at `created`.
inline Particle cube_particle(float x, float y, float z, float size, float created) {
    Particle p{};
    p.pos[0] = x;
    p.pos[1] = y;
    p.pos[2] = z;
    p.kind = PARTICLE_CUBE;
    p.size = size;
    p.created_time = created;
    p.color = 0x112233;
    return p;
}

}  // namespace test_world
