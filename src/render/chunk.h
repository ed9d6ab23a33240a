// chunk.h — the 32 × 32 chunk grid: marking, the mesh workers, uploads and drawing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/chunk_mesh.h"
#include "render/tesselator.h"
#include "world/map_changes.h"
#include "world/vxl.h"

constexpr int CHUNK_SIZE = 16;
constexpr int CHUNKS_PER_SIDE = 32;

struct Chunk {
    MeshBuffer mesh;  // has_normal 0, has_color 1, CHUNK_RANGES ranges
    int max_height;   // one more than the highest solid cell's height; top of the culling box
    uint8_t applied;  // scratch marker of one chunk_apply_results pass
    uint8_t created;  // the mesh's GL object exists
    uint8_t quadrants;  // its ranges hold the quads of their quadrant only (not so for greedy meshes)
    uint8_t corner_colors;  // its quads have a colour per corner (ambient occlusion)
    // Quads of the top ([0]) and bottom ([1]) range of each quadrant in the planes of the
    // levels below k ([k], 0..64), a top face's plane at height 1 + level and a bottom face's
    // at level: an eye sees the top faces below it and the bottom faces above it from the
    // front, and those are the first of their range.
    uint16_t face_levels[2][CHUNK_QUADRANTS][65];
    int x, y;         // chunk coordinates 0..31
};

struct ChunkJob {
    int x, y;
    Chunk* chunk;  // none ends the worker that takes it
};

// Built by a worker; its arrays and top_colors belong to whoever holds the result.
struct ChunkResult {
    Chunk* chunk;
    int max_height;
    Tesselator tesselator;
    uint32_t* top_colors;  // 16 × 16 RGBA, index local x + 16 local y
    uint32_t range_quads[CHUNK_RANGES];  // the tesselator's quads of each range, in order
    uint8_t quadrants;       // the ranges are split by quadrant (the naive mesher)
    uint8_t corner_colors;   // meshed with ambient occlusion
    uint8_t worker;          // index of the worker that meshed into the arrays; they go back to it
};

// The workers' result arrays: all that are made (spare or held by a result), the spare ones
// among them, and the bytes of the spares that are memory (an idle grid gives them back).
struct ChunkArrayStats {
    int made;
    int spare;
    size_t spare_resident_bytes;
};

// What the last chunk_draw_visible submitted.
struct ChunkDrawStats {
    int chunks;
    uint32_t quads;
};

// Worker threads for a machine with this many logical processors: 1 up to 3, then half, at most 16.
int chunk_worker_count(int processors);

// Fills the grid, creates the queues and the pending set and starts the workers that mesh from
// map (which stays valid for the whole run; it is read under map_lock). workers < 0 takes the
// count from the processors of the machine; 0 starts none.
void chunk_init(VxlMap* map, int workers = -1);
// From now on only the first `workers` workers (at least one) take jobs; the others wait
// until the limit is raised (the benchmarks compare worker counts within one process, one
// rebuild after the other). A waiting worker that already took a job puts it back.
void chunk_limit_workers(int workers);

// The column (x, y) changed: marks every chunk whose mesh reads it.
void chunk_block_update(int x, int y);
// Moves every marked chunk into the job queue.
void chunk_update_all();
// After a new map: drops the queued jobs and queues all 1024 chunks from the centre outward.
void chunk_rebuild_all();
// Marks the chunks of every changed column, or rebuilds them all when the whole map changed.
void chunk_apply_changes(const MapChanges& changes);
// Takes the map's change record and marks from it (chunk_apply_changes). Main thread.
void chunk_mark_changes();
// Once a frame, main thread: chunk_mark_changes, then chunk_update_all.
void chunk_update_changes();
// Render thread: uploads the newest waiting result of every chunk and frees them all.
void chunk_apply_results();
// Render thread: draws the chunks in reach and in view, nearest first, with wrap-around copies.
void chunk_draw_visible();

// With culling off every chunk in reach and in view is drawn whole; on (the default) only the
// face directions that can face the eye are drawn, and with the fog texture (smooth_fog off)
// chunks wholly past the fog are left out: both draw the same picture (tests compare).
void chunk_draw_culling(bool on);
ChunkDrawStats chunk_draw_stats();

// Render thread: drops every chunk's GL object and remeshes the map, so the meshes are made
// anew in the current display-list / buffer-object mode (after force_displaylist changed).
void chunk_recreate_meshes();
// No job is queued or being meshed and no result waits.
bool chunk_idle();

Chunk* chunk_get(int cx, int cy);
// Chunks marked and not yet flushed into the job queue.
int chunk_pending_count();
// Jobs queued and results waiting.
int chunk_jobs_waiting();
int chunk_results_waiting();
ChunkArrayStats chunk_array_stats();
// Takes every waiting result and frees it without uploading (for users without OpenGL);
// returns how many were taken.
int chunk_discard_results();
// Takes up to max queued jobs without meshing them, in queue order (for a grid without workers).
int chunk_take_jobs(ChunkJob* out, int max);
