// kv6_fuzz.cpp — the KV6 loader over arbitrary bytes, then both cube mesh builds of what it kept.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/log.h"
#include "render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_FATAL;  // every refused input logs a line
    KV6Model m{};
    if (!kv6_parse(&m, data, size, 0.1f)) {
        if (m.voxels || m.voxel_count || m.xsiz || m.ysiz || m.zsiz)
            __builtin_trap();
        return 0;
    }
    for (uint32_t i = 0; i < m.voxel_count; i++)
        if (m.voxels[i].x >= m.xsiz || m.voxels[i].y >= m.ysiz || m.voxels[i].z >= m.zsiz)
            __builtin_trap();
    // Quads never outnumber the visible faces; merging never adds any.
    uint32_t faces = 0;
    for (uint32_t i = 0; i < m.voxel_count; i++)
        faces += uint32_t(__builtin_popcount(m.voxels[i].visible & 0x3F));
    uint32_t plain = 0;
    for (bool greedy : {false, true}) {
        Tesselator t[2];
        kv6_build_cubes(&m, greedy, t);
        uint32_t quads = t[0].quad_count + t[1].quad_count;
        if (quads > faces || (greedy && quads > plain))
            __builtin_trap();
        plain = quads;
        tesselator_free(&t[0]);
        tesselator_free(&t[1]);
    }
    kv6_free(&m);
    return 0;
}
