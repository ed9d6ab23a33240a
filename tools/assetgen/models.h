// models.h — the table of generated KV6 models shared by the writer and the previews.
#pragma once

#include <span>

#include "vox.h"

struct ModelSpec {
    const char* name;  // file name under kv6/ without ".kv6"
    float scale;       // world size of one voxel as the client loads it
    float limit;       // largest allowed extent in world units, 0 for none
    VoxModel (*build)();
};

// In the client's loading order.
std::span<const ModelSpec> models_list();
// The model of that name, or null.
const ModelSpec* models_find(const char* name);
