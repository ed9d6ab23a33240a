// chunk.cpp — turns map columns into GPU meshes on worker threads and draws them.
#include "render/chunk.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <shared_mutex>
#include <sys/mman.h>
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

// A chunk's copy to draw, or one quadrant of it: quadrants go in the front-to-back order by
// themselves, so that the nearer terrain fills the depth buffer first and more of what lies
// behind it fails llvmpipe's early depth test.
struct DrawEntry {
    Chunk* chunk;
    int ox, oy;       // wrap-around copy: -1, 0 or 1 times the map side
    float distance;   // squared horizontal distance from the camera to the centre of what is drawn
    uint32_t ranges;  // bit per mesh range to draw
};

// A result's arrays, kept for the next job once the render thread is done with them.
struct ChunkSpare {
    Tesselator tesselator;
    uint32_t* top_colors;
};

// A result's arrays are one mapping sized for the most quads a chunk can have, a face per
// direction of every cell of its 256 columns of 64: no mesh ever grows them, and only the pages
// a mesh has written are memory. An idle grid gives those pages back at once, whichever
// thread's arena would have held them (the allocator keeps a worker arena's free top).
constexpr uint32_t kChunkQuadsMax = 6 * CHUNK_SIZE * CHUNK_SIZE * 64;
constexpr size_t kVertexBytes = size_t(kChunkQuadsMax) * 24;  // VERTEX_INT
constexpr size_t kColorBytes = size_t(kChunkQuadsMax) * 16;
constexpr size_t kTopColorBytes = CHUNK_SIZE * CHUNK_SIZE * sizeof(uint32_t);
constexpr size_t kArraysBytes = kVertexBytes + kColorBytes + kTopColorBytes;

ChunkSpare map_arrays() {
    void* base = mmap(nullptr, kArraysBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        FATAL_ALLOC("chunk_worker");
    char* bytes = static_cast<char*>(base);
    ChunkSpare a{};
    a.tesselator.vertices = bytes;
    a.tesselator.colors = reinterpret_cast<uint32_t*>(bytes + kVertexBytes);
    a.tesselator.normals = nullptr;
    a.tesselator.capacity = kChunkQuadsMax;
    a.tesselator.vertex_type = VERTEX_INT;
    a.top_colors = reinterpret_cast<uint32_t*>(bytes + kVertexBytes + kColorBytes);
    return a;
}

// The arrays' pages go back to the system; the mapping stays for the next mesh.
void drop_array_pages(const ChunkSpare& a) {
    madvise(a.tesselator.vertices, kArraysBytes, MADV_DONTNEED);
}

// Bytes of the arrays that are memory now.
size_t resident_array_bytes(const ChunkSpare& a) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (kArraysBytes + page - 1) / page;
    std::vector<unsigned char> in_core(pages);
    if (mincore(a.tesselator.vertices, kArraysBytes, in_core.data()) != 0)
        return 0;
    size_t n = 0;
    for (unsigned char c : in_core)
        n += c & 1;
    return n * page;
}

// Results applied since the allocator last gave its free pages back; a rebuild burst frees
// hundreds of meshes in the workers' arenas.
constexpr int kTrimAfter = 64;
// Results that may wait for the render thread or be applied by it at once: a burst's meshes are
// applied a frame's worth at a time instead of the whole map's meshes sitting in memory together,
// and the arrays outside the pools are at most these and one per worker.
constexpr int kResultsWaitingMax = 128;
constexpr int kIdleCallsBeforeTrim = 8;  // frames
constexpr int kWorkersMax = 16;  // chunk_worker_count's most
// Room for every job of a rebuild (1088) without the ring growing.
constexpr int kJobsCapacity = 2048;

// One worker's result arrays while no result holds them. The render thread gives a result's
// arrays back to the worker that meshed into them, whichever made them: what a worker wrote
// last is warm in its own cache, and a worker writing arrays another wrote last would pull
// every line of them over from the other's core. A worker whose pool is empty borrows from
// another before it allocates (and keeps what it borrowed), so arrays are made only while every
// one is in use: never more than the room and one per worker. Own cache lines: the workers
// never write a line another worker reads.
struct alignas(64) ChunkWorkerPool {
    std::mutex lock;
    std::vector<ChunkSpare> spares;  // last in, first out: the arrays used last are the warm ones
    int made = 0;                    // arrays this worker made and nobody freed: in a pool or in a result
};

// What the workers share sits on cache lines by theme: what they only read, the job queue,
// the result queue with its room, and the count every job changes.
struct ChunkState {
    Chunk grid[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];
    // Read by the workers, written only before they start or between bursts.
    alignas(64) VxlMap* map;
    // Mesher choice as the workers read it, copied from the settings on the main thread.
    std::atomic<int> greedy;
    std::atomic<int> ambient_occlusion;
    alignas(64) Channel jobs;
    alignas(64) Channel results;
    // Room for results: a worker waits while kResultsWaitingMax results are queued or being
    // applied (their arrays not yet given back).
    alignas(64) std::mutex room_lock;
    std::condition_variable room;
    int results_waiting;
    // Jobs queued or being meshed whose result is not yet in the result queue.
    alignas(64) std::atomic<int> outstanding;
    alignas(64) ChunkWorkerPool pools[kWorkersMax];
    std::atomic<int> workers;  // pools in use; grows while workers run
    // Workers that take jobs: those of a lower index (chunk_limit_workers); the others wait.
    std::atomic<int> taking{kWorkersMax};
    std::mutex limit_lock;
    std::condition_variable limit_changed;
    // Main thread only from here.
    HashTable pending;  // chunk pointer -> ChunkJob
    std::mutex pending_lock;
    int freed_since_trim;
    int idle_calls;  // calls in a row that found the grid idle after a burst
    bool culling = true;
    ChunkDrawStats drawn;
    bool initialised;
    MapChanges changes;              // main-thread scratch
    std::vector<ChunkResult> taken;  // render-thread scratch
    std::vector<ChunkJob> flushed;   // main-thread scratch: the marks of a frame
    std::vector<DrawEntry> visible;  // render-thread scratch
};

// Never destroyed: detached workers wait on its queues until the process is gone, and
// destroying a condition variable with waiters blocks the exit.
ChunkState& chunks = *new ChunkState();

void sync_mesher_settings() {
    chunks.greedy.store(settings.greedy_meshing, std::memory_order_relaxed);
    chunks.ambient_occlusion.store(settings.ambient_occlusion, std::memory_order_relaxed);
}

// Render thread: n results were taken off the queue.
void release_room(int n) {
    if (n == 0)
        return;
    {
        std::lock_guard lock(chunks.room_lock);
        chunks.results_waiting -= n;
    }
    chunks.room.notify_all();
}

// Render thread, after the results are applied: their arrays go back to the workers that made
// them, and only then their room: a worker that the room let go finds them in the pools.
void give_back_results(ChunkResult* results, int n) {
    chunks.freed_since_trim += n;
    for (int i = 0; i < n; i++) {
        ChunkResult& r = results[i];
        assert(r.worker < chunks.workers && "chunk: result of no worker");
        ChunkWorkerPool& pool = chunks.pools[r.worker];
        {
            std::lock_guard lock(pool.lock);
            pool.spares.push_back(ChunkSpare{r.tesselator, r.top_colors});
        }
        r.top_colors = nullptr;
    }
    release_room(n);
}

bool take_spare(ChunkWorkerPool& pool, ChunkResult* r) {
    std::lock_guard lock(pool.lock);
    if (pool.spares.empty())
        return false;
    const ChunkSpare spare = pool.spares.back();
    pool.spares.pop_back();
    r->tesselator = spare.tesselator;
    r->top_colors = spare.top_colors;
    tesselator_clear(&r->tesselator);
    return true;
}

// Worker `index`: the arrays of its next result, its own spare, one borrowed, or new ones;
// either way they come back to its pool.
void take_arrays(int index, ChunkResult* r) {
    const int workers = chunks.workers.load(std::memory_order_acquire);
    r->worker = uint8_t(index);
    for (int i = 0; i < workers; i++)
        if (take_spare(chunks.pools[(index + i) % workers], r))
            return;
    ChunkWorkerPool& pool = chunks.pools[index];
    {
        std::lock_guard lock(pool.lock);
        pool.made++;
    }
    const ChunkSpare a = map_arrays();
    r->tesselator = a.tesselator;
    r->top_colors = a.top_colors;
}

// Render thread: every waiting result into chunks.taken, in queue order.
int take_results() {
    std::vector<ChunkResult>& taken = chunks.taken;
    if (taken.size() < size_t(kResultsWaitingMax))
        taken.resize(size_t(kResultsWaitingMax));  // the room's most: sized once
    return channel_take_up_to(&chunks.results, taken.data(), kResultsWaitingMax);
}

// After a burst of results, once nothing is in flight: the pages the freed meshes left in
// every thread's arena go back to the system.
void trim_after_burst() {
    if (chunks.freed_since_trim < kTrimAfter || !chunk_idle()) {
        chunks.idle_calls = 0;
        return;
    }
    // Not at once: a burst often follows a burst (a map load, then its first edits), and the
    // pages given back would only be faulted in again.
    if (++chunks.idle_calls < kIdleCallsBeforeTrim)
        return;
    chunks.idle_calls = 0;
    chunks.freed_since_trim = 0;
    // Idle: the spares stay mapped for the next burst, their pages go back now.
    for (int w = 0; w < chunks.workers; w++) {
        ChunkWorkerPool& pool = chunks.pools[w];
        std::lock_guard lock(pool.lock);
        for (const ChunkSpare& spare : pool.spares)
            drop_array_pages(spare);
    }
    malloc_trim(0);
    log_info("chunk: idle after a burst, spare meshes and free pages given back");
}

void chunk_worker(int index) {
    MeshSnapshot snapshot{};
    for (;;) {
        ChunkJob job;
        channel_take(&chunks.jobs, &job);
        if (!job.chunk)
            break;
        if (index >= chunks.taking.load(std::memory_order_acquire)) {
            // Past the limit: the job goes back to the others, and this worker waits.
            channel_put(&chunks.jobs, &job);
            std::unique_lock lock(chunks.limit_lock);
            chunks.limit_changed.wait(lock, [index] { return index < chunks.taking.load(std::memory_order_acquire); });
            continue;
        }
        ChunkResult result;
        result.chunk = job.chunk;
        take_arrays(index, &result);
        {
            std::shared_lock lock(map_lock);
            mesh_snapshot_take(chunks.map, &snapshot, job.x, job.y);
        }
        const bool greedy = chunks.greedy.load(std::memory_order_relaxed) != 0;
        const bool occlusion = !greedy && chunks.ambient_occlusion.load(std::memory_order_relaxed) != 0;
        result.quadrants = greedy ? 0 : 1;
        result.corner_colors = occlusion ? 1 : 0;
        if (greedy)
            result.max_height = chunk_generate_greedy(&snapshot, &result.tesselator, result.range_quads);
        else
            result.max_height = chunk_generate_naive(&snapshot, &result.tesselator, occlusion, result.range_quads);
        assert(result.tesselator.capacity == kChunkQuadsMax && "chunk: a mesh grew its mapped arrays");
        chunk_top_colors(snapshot.blocks, snapshot.count, snapshot.origin_x, snapshot.origin_y, result.top_colors);
        {
            std::unique_lock lock(chunks.room_lock);
            chunks.room.wait(lock, [] { return chunks.results_waiting < kResultsWaitingMax; });
            chunks.results_waiting++;
        }
        channel_put(&chunks.results, &result);
        chunks.outstanding.fetch_sub(1);
    }
    mesh_snapshot_free(&snapshot);
}

// The chunk's face_levels from the result's top and bottom ranges (heights from each quad's
// first corner; the whole plane is at that height): counted per level, then summed up.
void count_face_levels(Chunk* c, const ChunkResult& r) {
    std::memset(c->face_levels, 0, sizeof c->face_levels);
    if (r.tesselator.vertex_type != VERTEX_INT)
        return;
    const int16_t* v = static_cast<const int16_t*>(r.tesselator.vertices);
    uint32_t first = 0;
    for (int range = 0; range < CHUNK_RANGES; range++) {
        const int face = range / CHUNK_QUADRANTS, quadrant = range % CHUNK_QUADRANTS;
        const uint32_t end = first + r.range_quads[range];
        if (face == CHUNK_FACE_TOP || face == CHUNK_FACE_BOTTOM) {
            uint16_t* levels = c->face_levels[face == CHUNK_FACE_TOP ? 0 : 1][quadrant];
            for (uint32_t k = first; k < end; k++) {
                const int plane = v[size_t(k) * 12 + 1];
                const int level = face == CHUNK_FACE_TOP ? plane - 1 : plane;
                assert(level >= 0 && level < 64 && "chunk: a cap outside the map's height");
                levels[level + 1]++;
            }
            for (int k = 1; k <= 64; k++)
                levels[k] += levels[k - 1];
        }
        first = end;
    }
}

// Levels 0..63 whose top-face plane (level + 1) lies below the eye at height y.
int levels_below(float y) {
    const float k = std::ceil(y) - 1.0f;
    return k > 0.0f ? (k < 64.0f ? int(k) : 64) : 0;
}

// Levels 0..63 at or below the eye at height y (the bottom faces of the others face it).
int levels_up_to(float y) {
    const float k = std::floor(y) + 1.0f;
    return k > 0.0f ? (k < 64.0f ? int(k) : 64) : 0;
}

void mark(int x, int y) {
    x = ((x % kMapSide) + kMapSide) % kMapSide;
    y = ((y % kMapSide) + kMapSide) % kMapSide;
    Chunk* c = &chunks.grid[y / CHUNK_SIZE][x / CHUNK_SIZE];
    ChunkJob job{c->x, c->y, c};
    hashtable_put(&chunks.pending, &c, &job);
}

// Counted before they are queued: a worker may finish one before the put returns.
void queue_jobs(const ChunkJob* jobs, int n) {
    chunks.outstanding.fetch_add(n);
    channel_put_many(&chunks.jobs, jobs, n);
}

void add_workers(int workers) {
    assert(workers >= 0 && chunks.workers + workers <= kWorkersMax && "chunk: more workers than pools");
    for (int i = 0; i < workers; i++) {
        const int index = chunks.workers.load(std::memory_order_relaxed);
        // Sized once for the most a pool can hold, every array there is: putting back never
        // allocates, whichever worker made what comes back.
        chunks.pools[index].spares.reserve(kResultsWaitingMax + kWorkersMax);
        chunks.workers.store(index + 1, std::memory_order_release);
        std::thread(chunk_worker, index).detach();
    }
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
    channel_create(&chunks.jobs, sizeof(ChunkJob), kJobsCapacity);
    // The room keeps it at most this full: the ring never grows.
    channel_create(&chunks.results, sizeof(ChunkResult), kResultsWaitingMax);
    hashtable_create(&chunks.pending, sizeof(Chunk*), sizeof(ChunkJob), 8);
    sync_mesher_settings();
    if (workers < 0)
        workers = chunk_worker_count(int(sysconf(_SC_NPROCESSORS_ONLN)));
    log_info("%i cores enabled for chunk generation", workers);
    add_workers(workers);
}

void chunk_limit_workers(int workers) {
    assert(workers >= 1 && "chunk: a limit that leaves no worker");
    {
        std::lock_guard lock(chunks.limit_lock);
        chunks.taking.store(workers, std::memory_order_release);
    }
    chunks.limit_changed.notify_all();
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
    std::vector<ChunkJob>& flushed = chunks.flushed;
    flushed.clear();
    {
        std::lock_guard lock(chunks.pending_lock);
        flushed.reserve(size_t(chunks.pending.count));
        hashtable_walk(&chunks.pending, [&](void*, void* value) {
            flushed.push_back(*static_cast<ChunkJob*>(value));
            return true;
        });
    }
    // Pushed after the set's lock is released: no thread holds two locks at once.
    queue_jobs(flushed.data(), int(flushed.size()));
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
    static ChunkJob rebuild[1088];  // main thread only
    int n = 0;
    auto add = [&n](Chunk& c) { rebuild[n++] = ChunkJob{c.x, c.y, &c}; };
    for (int r = 0; r < CHUNKS_PER_SIDE / 2; r++) {
        const int first = CHUNKS_PER_SIDE / 2 - 1 - r, last = CHUNKS_PER_SIDE / 2 + r;
        for (int i = 0; i <= 2 * r + 1; i++) {
            add(chunks.grid[first][first + i]);
            add(chunks.grid[last][first + i]);
            add(chunks.grid[first + i][first]);
            add(chunks.grid[first + i][last]);
        }
    }
    assert(n == 1088 && "chunk: a rebuild is 1024 chunks and 64 corners again");
    queue_jobs(rebuild, n);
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
    const int n = take_results();
    if (n == 0) {
        trim_after_burst();  // the burst's last results may have come while jobs were in flight
        return;
    }
    std::vector<ChunkResult>& taken = chunks.taken;
    for (int i = 0; i < n; i++)
        taken[size_t(i)].chunk->applied = 0;
    // Newest first: one upload per chunk per frame, older results of it are dropped.
    for (int i = n - 1; i >= 0; i--) {
        ChunkResult& r = taken[size_t(i)];
        Chunk* c = r.chunk;
        if (!c->applied) {
            c->applied = 1;
            if (!c->created) {
                mesh_buffer_create_ranges(&c->mesh, 0, 1, CHUNK_RANGES);
                c->mesh.color_bytes = 3;  // the meshers' colours are opaque
                c->created = 1;
            }
            c->max_height = r.max_height;
            c->quadrants = r.quadrants;
            c->corner_colors = r.corner_colors;
            const int kind = r.tesselator.vertex_type == VERTEX_INT ? MESH_INT_QUADS : MESH_FLOAT_QUADS;
            uint32_t range_vertices[CHUNK_RANGES];
            for (int k = 0; k < CHUNK_RANGES; k++)
                range_vertices[k] = r.range_quads[k] * 4;
            mesh_buffer_upload_ranges(&c->mesh, kind, r.tesselator.colors, r.tesselator.vertices, r.tesselator.normals,
                                      range_vertices);
            count_face_levels(c, r);
            glBindTexture(GL_TEXTURE_2D, texture_minimap.name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, c->x * CHUNK_SIZE, c->y * CHUNK_SIZE, CHUNK_SIZE, CHUNK_SIZE, GL_RGBA,
                            GL_UNSIGNED_BYTE, r.top_colors);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    give_back_results(taken.data(), n);
    trim_after_burst();
}

void chunk_draw_culling(bool on) {
    chunks.culling = on;
}

ChunkDrawStats chunk_draw_stats() {
    return chunks.drawn;
}

namespace {

// The face directions of a box of side `side` from (x0, 0, z0) that can face the eye: a face is
// seen from the front only from the front side of its plane (back faces are culled anyway).
uint32_t faces_towards(const float eye[3], float x0, float z0, float side, int max_height) {
    const float x1 = x0 + side, z1 = z0 + side;
    uint32_t mask = 0;
    if (eye[2] < z1)
        mask |= 1u << CHUNK_FACE_NEG_Y;  // facing -z, planes z0 .. z1 - 1
    if (eye[2] > z0)
        mask |= 1u << CHUNK_FACE_POS_Y;  // facing +z, planes z0 + 1 .. z1
    if (eye[0] < x1)
        mask |= 1u << CHUNK_FACE_NEG_X;
    if (eye[0] > x0)
        mask |= 1u << CHUNK_FACE_POS_X;
    if (eye[1] > 0.0f)
        mask |= 1u << CHUNK_FACE_TOP;  // planes 1 .. max_height
    if (eye[1] < float(max_height))
        mask |= 1u << CHUNK_FACE_BOTTOM;  // planes 0 .. max_height - 1
    return mask;
}

// Range bits of the given face directions in one quadrant.
uint32_t range_bits(uint32_t faces, int quadrant) {
    uint32_t bits = 0;
    for (int f = 0; f < CHUNK_FACES; f++)
        if ((faces >> f) & 1)
            bits |= 1u << (f * CHUNK_QUADRANTS + quadrant);
    return bits;
}

// Squared horizontal distance from (x, z) to the nearest point of the square of side `side`
// from (x0, z0).
float nearest_distance(float x, float z, float x0, float z0, float side) {
    const float dx = std::max({x0 - x, 0.0f, x - (x0 + side)});
    const float dz = std::max({z0 - z, 0.0f, z - (z0 + side)});
    return dx * dx + dz * dz;
}

}  // namespace

void chunk_draw_visible() {
    const float rd = settings.render_distance;
    const int span = int((rd + 15) / 16) + 1;
    const float cam_x = camera.position[0], cam_z = camera.position[2];
    const float reach = (rd + 22.624f) * (rd + 22.624f);
    std::vector<DrawEntry>& list = chunks.visible;
    list.clear();
    int chunks_drawn = 0;  // chunk copies with something to draw
    // The eye from the view matrix (column-major): minus the translation turned back.
    float eye[3];
    for (int i = 0; i < 3; i++)
        eye[i] = -(matrix_view[i][0] * matrix_view[3][0] + matrix_view[i][1] * matrix_view[3][1] +
                   matrix_view[i][2] * matrix_view[3][2]);
    const int tops_seen = levels_below(eye[1]), bottoms_hidden = levels_up_to(eye[1]);
    // The fog texture is white from rd on, sampled with linear filtering over texels of
    // rd / 256: past rd + 2 every fragment is the fog colour, which is the clear colour.
    const bool past_fog_hidden = chunks.culling && !settings.smooth_fog;
    const float fog_end = (rd + 2.0f) * (rd + 2.0f);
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
            const float x0 = float(cx * CHUNK_SIZE), z0 = float(cy * CHUNK_SIZE);
            if (past_fog_hidden && nearest_distance(cam_x, cam_z, x0, z0, CHUNK_SIZE) > fog_end)
                continue;
            const int inside = box_in_frustum(centre_x, 0, centre_z, CHUNK_SIZE / 2, float(c->max_height));
            if (!inside)
                continue;
            const int ox = cx < 0 ? -1 : cx >= CHUNKS_PER_SIDE ? 1 : 0;
            const int oy = cy < 0 ? -1 : cy >= CHUNKS_PER_SIDE ? 1 : 0;
            if (!chunks.culling) {
                list.push_back({c, ox, oy, distance, uint32_t((uint64_t(1) << CHUNK_RANGES) - 1)});
                chunks_drawn++;
            } else if (!c->quadrants) {
                const uint32_t ranges = range_bits(faces_towards(eye, x0, z0, CHUNK_SIZE, c->max_height), 0);
                if (ranges) {
                    list.push_back({c, ox, oy, distance, ranges});
                    chunks_drawn++;
                }
            } else {
                // Each quadrant by itself: the same tests on boxes of 8 × 8 columns.
                constexpr float kHalf = CHUNK_SIZE / 2;
                bool any = false;
                for (int q = 0; q < CHUNK_QUADRANTS; q++) {
                    const float qx = x0 + kHalf * float(q & 1), qz = z0 + kHalf * float(q >> 1);
                    if (past_fog_hidden && nearest_distance(cam_x, cam_z, qx, qz, kHalf) > fog_end)
                        continue;
                    if (inside == 1 && !box_in_frustum(qx + kHalf / 2, 0, qz + kHalf / 2, kHalf / 2, float(c->max_height)))
                        continue;
                    const uint32_t ranges = range_bits(faces_towards(eye, qx, qz, kHalf, c->max_height), q);
                    if (!ranges)
                        continue;
                    const float qdx = qx + kHalf / 2 - cam_x, qdz = qz + kHalf / 2 - cam_z;
                    list.push_back({c, ox, oy, qdx * qdx + qdz * qdz, ranges});
                    any = true;
                }
                chunks_drawn += any;
            }
        }
    // Front to back by the distance of the copy that is drawn; a strict order on the exact value
    // (a comparison on truncated differences is no strict weak order and breaks the sort).
    std::sort(list.begin(), list.end(), [](const DrawEntry& a, const DrawEntry& b) { return a.distance < b.distance; });
    ChunkDrawStats drawn{};
    drawn.chunks = chunks_drawn;
    for (const DrawEntry& e : list) {
        matrix_push(matrix_model);
        vec3 shift = {float(kMapSide * e.ox), 0.0f, float(kMapSide * e.oy)};
        glm_translate(matrix_model, shift);
        matrix_upload();
        const MeshBuffer& mesh = e.chunk->mesh;
        // Vertices of every range to draw: of the top and bottom ranges only the faces whose
        // front the eye is on (the others are culled as back faces, or seen edge-on). Not with a
        // colour per corner: how llvmpipe splits those quads into triangles, which shows, changes
        // with the length of the draw.
        uint32_t prefix[CHUNK_RANGES];
        for (int i = 0; i < CHUNK_RANGES; i++)
            prefix[i] = mesh.range_end[i] - (i ? mesh.range_end[i - 1] : 0);
        if (chunks.culling && mesh.uses_buffer && !e.chunk->corner_colors) {
            for (int q = 0; q < CHUNK_QUADRANTS; q++) {
                const uint16_t* top = e.chunk->face_levels[0][q];
                const uint16_t* bottom = e.chunk->face_levels[1][q];
                prefix[CHUNK_FACE_TOP * CHUNK_QUADRANTS + q] = 4u * top[tops_seen];
                prefix[CHUNK_FACE_BOTTOM * CHUNK_QUADRANTS + q] = 4u * (bottom[64] - bottom[bottoms_hidden]);
            }
        }
        mesh_buffer_draw_ranges(&mesh, MESH_INT_QUADS, e.ranges, !e.chunk->corner_colors, prefix);
        matrix_pop(matrix_model);
        for (int i = 0; i < CHUNK_RANGES; i++)
            if ((e.ranges >> i) & 1)
                drawn.quads += prefix[i] / 4;
    }
    chunks.drawn = drawn;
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

ChunkArrayStats chunk_array_stats() {
    ChunkArrayStats stats{};
    for (int w = 0; w < chunks.workers; w++) {
        ChunkWorkerPool& pool = chunks.pools[w];
        std::lock_guard lock(pool.lock);
        stats.made += pool.made;
        stats.spare += int(pool.spares.size());
        for (const ChunkSpare& spare : pool.spares)
            stats.spare_resident_bytes += resident_array_bytes(spare);
    }
    return stats;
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
    const int n = take_results();
    give_back_results(chunks.taken.data(), n);
    trim_after_burst();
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
