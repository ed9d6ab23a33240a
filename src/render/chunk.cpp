// chunk.cpp — turns map columns into GPU meshes on worker threads and draws them.
#include "render/chunk.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/config.h"
#include "core/channel.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "game/camera.h"
#include "render/chunk_mesh.h"
#include "render/mesh_snapshot.h"
#include "render/matrix.h"
#include "render/texture.h"

namespace {

constexpr int kMapSide = CHUNK_SIZE * CHUNKS_PER_SIDE;  // 512

struct DrawEntry {
    Chunk* chunk;
    int ox, oy;       // wrap-around copy: -1, 0 or 1 times the map side
    float distance;   // squared horizontal distance from the camera to the drawn copy
};

struct ChunkState {
    Chunk grid[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];
    VxlMap* map;
    Channel jobs;
    Channel results;
    HashTable pending;  // chunk pointer -> ChunkJob
    std::mutex pending_lock;
    // Mesher choice as the workers read it, copied from the settings on the main thread.
    std::atomic<int> greedy;
    std::atomic<int> ambient_occlusion;
    // Jobs queued or being meshed whose result is not yet in the result queue.
    std::atomic<int> outstanding;
    bool initialised;
    MapChanges changes;              // main-thread scratch
    std::vector<ChunkResult> taken;  // render-thread scratch
    std::vector<DrawEntry> visible;  // render-thread scratch
};

// Never destroyed: detached workers wait on its queues until the process is gone, and
// destroying a condition variable with waiters blocks the exit.
ChunkState& chunks = *new ChunkState();

void sync_mesher_settings() {
    chunks.greedy.store(settings.greedy_meshing, std::memory_order_relaxed);
    chunks.ambient_occlusion.store(settings.ambient_occlusion, std::memory_order_relaxed);
}

void free_result(ChunkResult* r) {
    tesselator_free(&r->tesselator);
    std::free(r->top_colors);
    r->top_colors = nullptr;
}

void chunk_worker() {
    MeshSnapshot snapshot{};
    for (;;) {
        ChunkJob job;
        channel_take(&chunks.jobs, &job);
        if (!job.chunk)
            break;
        ChunkResult result;
        result.chunk = job.chunk;
        result.top_colors = static_cast<uint32_t*>(std::malloc(CHUNK_SIZE * CHUNK_SIZE * sizeof(uint32_t)));
        if (!result.top_colors)
            FATAL_ALLOC("chunk_worker");
        tesselator_create(&result.tesselator, VERTEX_INT, 0);
        {
            std::shared_lock lock(map_lock);
            mesh_snapshot_take(chunks.map, &snapshot, job.x, job.y);
        }
        if (chunks.greedy.load(std::memory_order_relaxed))
            result.max_height = chunk_generate_greedy(&snapshot, &result.tesselator);
        else
            result.max_height = chunk_generate_naive(&snapshot, &result.tesselator,
                                                     chunks.ambient_occlusion.load(std::memory_order_relaxed) != 0);
        chunk_top_colors(snapshot.blocks, snapshot.count, snapshot.origin_x, snapshot.origin_y, result.top_colors);
        channel_put(&chunks.results, &result);
        chunks.outstanding.fetch_sub(1);
    }
    mesh_snapshot_free(&snapshot);
}

void mark(int x, int y) {
    x = ((x % kMapSide) + kMapSide) % kMapSide;
    y = ((y % kMapSide) + kMapSide) % kMapSide;
    Chunk* c = &chunks.grid[y / CHUNK_SIZE][x / CHUNK_SIZE];
    ChunkJob job{c->x, c->y, c};
    hashtable_put(&chunks.pending, &c, &job);
}

void queue_job(const ChunkJob& job) {
    chunks.outstanding.fetch_add(1);
    channel_put(&chunks.jobs, &job);
}

void queue_job(Chunk* c) {
    queue_job(ChunkJob{c->x, c->y, c});
}

}  // namespace

int chunk_worker_count(int processors) {
    if (processors <= 3)
        return 1;
    if (processors > 31)
        return 16;
    return processors / 2;
}

void chunk_init(VxlMap* map, int workers) {
    assert(!chunks.initialised && "chunk: initialised twice");
    chunks.initialised = true;
    chunks.map = map;
    for (int cy = 0; cy < CHUNKS_PER_SIDE; cy++)
        for (int cx = 0; cx < CHUNKS_PER_SIDE; cx++) {
            Chunk& c = chunks.grid[cy][cx];
            c = Chunk{};
            c.x = cx;
            c.y = cy;
            c.max_height = 1;
        }
    channel_create(&chunks.jobs, sizeof(ChunkJob), CHUNKS_PER_SIDE * CHUNKS_PER_SIDE);
    channel_create(&chunks.results, sizeof(ChunkResult), 16);
    hashtable_create(&chunks.pending, sizeof(Chunk*), sizeof(ChunkJob), 8);
    sync_mesher_settings();
    if (workers < 0)
        workers = chunk_worker_count(int(sysconf(_SC_NPROCESSORS_ONLN)));
    log_info("%i cores enabled for chunk generation", workers);
    chunk_add_workers(workers);
}

void chunk_add_workers(int workers) {
    for (int i = 0; i < workers; i++)
        std::thread(chunk_worker).detach();
}

void chunk_block_update(int x, int y) {
    if (!chunks.initialised)
        return;  // edits before start-up made the grid (tools, tests) have nothing to mark
    std::lock_guard lock(chunks.pending_lock);
    // Every chunk whose mesher reads column (x, y): its own, those whose one-column border
    // holds it (with wrap-around at the map edges), the diagonal ones for ambient occlusion,
    // and the chunk up to nine columns towards +y whose sunlight the column shades.
    mark(x, y);
    mark(x - 1, y);
    mark(x + 1, y);
    mark(x, y - 1);
    mark(x, y + 1);
    if (settings.ambient_occlusion) {
        mark(x - 1, y - 1);
        mark(x + 1, y + 1);
        mark(x - 1, y + 1);
        mark(x + 1, y - 1);
    }
    mark(x, y + 9);
}

void chunk_update_all() {
    sync_mesher_settings();
    std::vector<ChunkJob> flushed;
    {
        std::lock_guard lock(chunks.pending_lock);
        flushed.reserve(size_t(chunks.pending.count));
        hashtable_walk(&chunks.pending, [&](void*, void* value) {
            flushed.push_back(*static_cast<ChunkJob*>(value));
            return true;
        });
    }
    // Pushed after the set's lock is released: no thread holds two locks at once.
    for (const ChunkJob& job : flushed)
        queue_job(job);
}

void chunk_rebuild_all() {
    sync_mesher_settings();
    {
        std::lock_guard lock(chunks.jobs.lock);
        chunks.outstanding.fetch_sub(chunks.jobs.count);
        chunks.jobs.count = 0;
        chunks.jobs.head = 0;
        chunks.jobs.tail = 0;
        chunks.jobs.cond.notify_all();
    }
    // Square rings from the centre outward; ring r has side 2r + 2 and its top-left chunk at
    // (15 - r, 15 - r). Corners are queued twice.
    for (int r = 0; r < CHUNKS_PER_SIDE / 2; r++) {
        const int first = CHUNKS_PER_SIDE / 2 - 1 - r, last = CHUNKS_PER_SIDE / 2 + r;
        for (int i = 0; i <= 2 * r + 1; i++) {
            queue_job(&chunks.grid[first][first + i]);
            queue_job(&chunks.grid[last][first + i]);
            queue_job(&chunks.grid[first + i][first]);
            queue_job(&chunks.grid[first + i][last]);
        }
    }
}

void chunk_apply_changes(const MapChanges& changes) {
    if (changes.all) {
        chunk_rebuild_all();
        return;  // every chunk is queued: the columns add nothing
    }
    for (uint32_t column : changes.columns)
        chunk_block_update(map_changes_column_x(column), map_changes_column_y(column));
}

void chunk_mark_changes() {
    if (map_changes_take(&chunks.changes))
        chunk_apply_changes(chunks.changes);
}

void chunk_update_changes() {
    chunk_mark_changes();
    chunk_update_all();
}

void chunk_apply_results() {
    int n = channel_count(&chunks.results);
    if (n == 0)
        return;
    std::vector<ChunkResult>& taken = chunks.taken;
    taken.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        channel_take(&chunks.results, &taken[size_t(i)]);
        taken[size_t(i)].chunk->applied = 0;
    }
    // Newest first: one upload per chunk per frame, older results of it are dropped.
    for (int i = n - 1; i >= 0; i--) {
        ChunkResult& r = taken[size_t(i)];
        Chunk* c = r.chunk;
        if (!c->applied) {
            c->applied = 1;
            if (!c->created) {
                mesh_buffer_create(&c->mesh, 0, 1);
                c->created = 1;
            }
            c->max_height = r.max_height;
            const int kind = r.tesselator.vertex_type == VERTEX_INT ? MESH_INT_QUADS : MESH_FLOAT_QUADS;
            mesh_buffer_upload(&c->mesh, r.tesselator.quad_count * 4, kind, r.tesselator.colors,
                               r.tesselator.vertices, r.tesselator.normals);
            glBindTexture(GL_TEXTURE_2D, texture_minimap.name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, c->x * CHUNK_SIZE, c->y * CHUNK_SIZE, CHUNK_SIZE, CHUNK_SIZE, GL_RGBA,
                            GL_UNSIGNED_BYTE, r.top_colors);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        free_result(&r);
    }
}

void chunk_draw_visible() {
    const float rd = settings.render_distance;
    const int span = int((rd + 15) / 16) + 1;
    const float cam_x = camera.position[0], cam_z = camera.position[2];
    const float reach = (rd + 22.624f) * (rd + 22.624f);
    std::vector<DrawEntry>& list = chunks.visible;
    list.clear();
    for (int cy = -span; cy < CHUNKS_PER_SIDE + span; cy++)
        for (int cx = -span; cx < CHUNKS_PER_SIDE + span; cx++) {
            const float centre_x = (float(cx) + 0.5f) * CHUNK_SIZE, centre_z = (float(cy) + 0.5f) * CHUNK_SIZE;
            const float dx = centre_x - cam_x, dz = centre_z - cam_z;
            const float distance = dx * dx + dz * dz;
            if (distance > reach)
                continue;
            Chunk* c = &chunks.grid[(cy + CHUNKS_PER_SIDE) % CHUNKS_PER_SIDE][(cx + CHUNKS_PER_SIDE) % CHUNKS_PER_SIDE];
            if (!c->created)
                continue;
            if (!box_in_frustum(centre_x, 0, centre_z, CHUNK_SIZE / 2, float(c->max_height)))
                continue;
            const int ox = cx < 0 ? -1 : cx >= CHUNKS_PER_SIDE ? 1 : 0;
            const int oy = cy < 0 ? -1 : cy >= CHUNKS_PER_SIDE ? 1 : 0;
            list.push_back({c, ox, oy, distance});
        }
    // Front to back by the distance of the copy that is drawn; a strict order on the exact value
    // (a comparison on truncated differences is no strict weak order and breaks the sort).
    std::sort(list.begin(), list.end(), [](const DrawEntry& a, const DrawEntry& b) { return a.distance < b.distance; });
    for (const DrawEntry& e : list) {
        matrix_push(matrix_model);
        vec3 shift = {float(kMapSide * e.ox), 0.0f, float(kMapSide * e.oy)};
        glm_translate(matrix_model, shift);
        matrix_upload();
        mesh_buffer_draw(&e.chunk->mesh, MESH_INT_QUADS);
        matrix_pop(matrix_model);
    }
    matrix_upload();
}

Chunk* chunk_get(int cx, int cy) {
    assert(cx >= 0 && cx < CHUNKS_PER_SIDE && cy >= 0 && cy < CHUNKS_PER_SIDE && "chunk: coordinates outside the grid");
    return &chunks.grid[cy][cx];
}

int chunk_pending_count() {
    std::lock_guard lock(chunks.pending_lock);
    return chunks.pending.count;
}

void chunk_recreate_meshes() {
    for (auto& row : chunks.grid)
        for (Chunk& c : row)
            if (c.created) {
                mesh_buffer_free(&c.mesh);
                c.created = 0;
            }
    chunk_rebuild_all();
}

bool chunk_idle() {
    return chunks.outstanding.load() == 0 && channel_count(&chunks.results) == 0;
}

int chunk_jobs_waiting() {
    return channel_count(&chunks.jobs);
}

int chunk_results_waiting() {
    return channel_count(&chunks.results);
}

int chunk_discard_results() {
    int n = channel_count(&chunks.results);
    for (int i = 0; i < n; i++) {
        ChunkResult r;
        channel_take(&chunks.results, &r);
        free_result(&r);
    }
    return n;
}

int chunk_take_jobs(ChunkJob* out, int max) {
    int n = 0;
    while (n < max && channel_try_take(&chunks.jobs, &out[n])) {
        chunks.outstanding.fetch_sub(1);
        n++;
    }
    return n;
}
