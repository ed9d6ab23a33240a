// block_world.h — the block-physics tests' world: a fresh map, empty queues and lists.
#pragma once

#include <mutex>

#include "core/channel.h"
#include "game/particle.h"
#include "game/test_world.h"
#include "world/cluster.h"
#include "world/map.h"
#include "world/support.h"

namespace block_world {

// The queues and lists live for the whole process, as in the client.
inline void init_once() {
    static bool done = false;
    if (done)
        return;
    clusters_init();
    support_init();
    particles_init();
    done = true;
}

// The empty map, nothing queued, no clusters, no particles.
inline void reset() {
    init_once();
    test_world::reset();  // clusters and particles too
    SupportCell cell;
    while (channel_try_take(&support_queue, &cell)) {
    }
}

// Runs the search for every queued cell on this thread; returns the clusters made.
inline int run_support_queue() {
    int made = 0;
    SupportCell cell;
    while (channel_try_take(&support_queue, &cell)) {
        bool m = false;
        support_check(cell, &m);
        made += m;
    }
    return made;
}

// Client cells (x, Y, Z) with x0 <= x < x1 and so on, set through map_set in one colour.
inline void build(int x0, int x1, int y0, int y1, int z0, int z1, uint32_t color = 0x808080) {
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++)
            for (int z = z0; z < z1; z++)
                map_set(x, y, z, color);
}

// Removes a cell the way a block-action handler does.
inline void dig(int x, int y, int z) {
    map_set(x, y, z, MAP_REMOVE);
    support_queue_around(x, y, z);
}

}  // namespace block_world
