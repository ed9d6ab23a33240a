// server_grenades.cpp — the grenade's flight against the map, mirroring the clients' step.
#include "server_grenades.h"

#include <cmath>

namespace {

// x and y wrap once, above the map is free, the water layers are solid.
bool clip(const VxlMap* world, int x, int y, int z) {
    if (x < 0)
        x += 512;
    else if (x >= 512)
        x -= 512;
    if (y < 0)
        y += 512;
    else if (y >= 512)
        y -= 512;
    if (z < 0)
        return false;
    if (z == 63)
        z = 62;
    if (z > 62 || x < 0 || x >= 512 || y < 0 || y >= 512)
        return true;
    return vxl_is_solid(world, x, y, z);
}

int cell(float v) {
    // Far off the map the cell is only compared; keep the conversion defined.
    if (!(v > -1e6f && v < 1e6f))
        return v > 0 ? 1000000 : -1000000;
    return int(std::floor(v));
}

}  // namespace

bool server_grenade_step(const VxlMap* world, ServerGrenade* g) {
    if (g->fuse <= 0)
        return true;
    g->fuse -= SERVER_GRENADE_TICK;
    float old[3] = {g->pos[0], g->pos[1], g->pos[2]};
    g->velocity[2] += SERVER_GRENADE_TICK;
    for (int k = 0; k < 3; k++)
        g->pos[k] += g->velocity[k] * SERVER_GRENADE_TICK * 32.0f;
    int L[3] = {cell(g->pos[0]), cell(g->pos[1]), cell(g->pos[2])};
    if (!clip(world, L[0], L[1], L[2]))
        return false;
    int O[3] = {cell(old[0]), cell(old[1]), cell(old[2])};
    if (L[2] != O[2] && ((L[0] == O[0] && L[1] == O[1]) || !clip(world, L[0], L[1], O[2])))
        g->velocity[2] = -g->velocity[2];
    else if (L[0] != O[0] && ((L[1] == O[1] && L[2] == O[2]) || !clip(world, O[0], L[1], L[2])))
        g->velocity[0] = -g->velocity[0];
    else if (L[1] != O[1] && ((L[0] == O[0] && L[2] == O[2]) || !clip(world, L[0], O[1], L[2])))
        g->velocity[1] = -g->velocity[1];
    for (int k = 0; k < 3; k++) {
        g->pos[k] = old[k];
        g->velocity[k] *= 0.36f;
    }
    return false;
}
