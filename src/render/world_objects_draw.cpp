// world_objects_draw.cpp — tracer, grenade, intel and command post models placed in the world pass.
#include "render/world_objects_draw.h"

#include <cglm/cglm.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/grenade.h"
#include "game/tracer.h"
#include "render/matrix.h"
#include "render/model.h"
#include "render/player_draw.h"

namespace {

// Models drawn in their own colours: black voxels stay black.
constexpr int kUntinted = 255;
// The neutral team of a territory.
constexpr int kNeutralTeam = 2;
// A grenade turns twice a second while it moves faster than this on any axis.
constexpr float kSpinDegreesPerSecond = -720.0f;
constexpr float kSpinSpeed = 0.05f;

struct WorldObjectsState {
    std::vector<Tracer> tracers;    // main-thread scratch, reused every frame
    std::vector<Grenade> grenades;  // the same
};
WorldObjectsState objects;

template <typename T>
void copy_list(EntityList* list, std::vector<T>* out) {
    out->clear();
    std::lock_guard guard(list->lock);
    for (int i = 0; i < list->count; i++)
        out->push_back(*static_cast<const T*>(entitylist_get(list, i)));
}

void translate(float x, float y, float z) {
    vec3 v = {x, y, z};
    glm_translate(matrix_model, v);
}

void rotate(float degrees, float x, float y, float z) {
    vec3 axis = {x, y, z};
    glm_rotate(matrix_model, glm_rad(degrees), axis);
}

int cell_of(float v) {
    return int(std::floor(v));
}

bool within_reach(const float pos[3]) {
    const float dx = pos[0] - camera.position[0], dz = pos[2] - camera.position[2];
    const float reach = settings.render_distance;
    return dx * dx + dz * dz <= reach * reach;
}

// One game-mode object standing on the block below its game-frame position: lit by the map
// at its cell, in the team's colour.
void draw_standing(int model, const float pos[3], int team) {
    // The position is the cell of the block it stands on (map depth z, game height 63 - z); the
    // model's foot is the block's top face.
    const float y = pos[1] + 1.0f;
    matrix_push(matrix_model);
    translate(pos[0], y, pos[2]);
    kv6_light_at(int(std::trunc(pos[0])), int(std::trunc(y)), int(std::trunc(pos[2])));
    matrix_upload();
    kv6_draw(&models[model], team);
    matrix_pop(matrix_model);
    matrix_upload();
}

}  // namespace

void draw_tracers() {
    copy_list(&tracers, &objects.tracers);
    for (const Tracer& t : objects.tracers) {
        if (t.weapon < 0 || t.weapon > 2 || !within_reach(t.pos))
            continue;
        matrix_push(matrix_model);
        translate(t.pos[0], t.pos[1], t.pos[2]);
        face_direction(t.velocity);
        rotate(90.0f, 0.0f, 1.0f, 0.0f);
        matrix_upload();
        kv6_draw(&models[MODEL_SEMITRACER + t.weapon], kUntinted);
        matrix_pop(matrix_model);
    }
    matrix_upload();
}

void draw_grenades(float now) {
    copy_list(&grenades, &objects.grenades);
    const KV6Model& model = models[MODEL_GRENADE];
    const float raise = (2.0f * float(model.zsiz) + model.zpivot) * model.scale;
    for (const Grenade& g : objects.grenades) {
        if (!within_reach(g.pos))
            continue;
        matrix_push(matrix_model);
        translate(g.pos[0], g.pos[1] + raise, g.pos[2]);
        const float* v = g.velocity;
        const bool moving = std::fabs(v[0]) > kSpinSpeed || std::fabs(v[1]) > kSpinSpeed || std::fabs(v[2]) > kSpinSpeed;
        // The axis across the motion; a grenade moving straight up or down has none and does
        // not turn.
        if (moving && (v[0] != 0.0f || v[2] != 0.0f))
            rotate(kSpinDegreesPerSecond * now, -v[2], 0.0f, v[0]);
        kv6_light_at(cell_of(g.pos[0]), cell_of(g.pos[1]), cell_of(g.pos[2]));
        matrix_upload();
        kv6_draw(&models[MODEL_GRENADE], g.team);
        matrix_pop(matrix_model);
    }
    matrix_upload();
}

void draw_gamemode_objects() {
    if (game_mode.gamemode == GAMEMODE_CTF) {
        const CtfState& ctf = game_mode.ctf;
        for (int t = 0; t < TEAM_COUNT; t++)
            if (!(ctf.intel_held & (1 << t)))
                draw_standing(MODEL_INTEL, ctf.intel[t].pos, t);
        for (int t = 0; t < TEAM_COUNT; t++)
            if (ctf.base[t][0] > 0.0f || ctf.base[t][2] > 0.0f)
                draw_standing(MODEL_CP, ctf.base[t], t);
    } else if (game_mode.gamemode == GAMEMODE_TC) {
        const TcState& tc = game_mode.tc;
        for (int i = 0; i < tc.territory_count && i < TERRITORIES_MAX; i++) {
            const Territory& territory = tc.territories[i];
            draw_standing(MODEL_CP, territory.pos, territory.team > kNeutralTeam ? kNeutralTeam : territory.team);
        }
    }
}
