// cluster_draw.cpp — the meshes of the falling clusters, kept by cluster id, and their drawing.
#include "render/cluster_draw.h"

#include <GL/glew.h>

#include <mutex>
#include <vector>

#include "render/matrix.h"

namespace {

// Draws each falling cluster from a GPU mesh cached under the cluster's id. clusters_draw walks
// the shared cluster list under its lock, gets each mesh from mesh_of, marks it seen and draws it;
// drop_unseen then frees the unmarked ones. One scratch tesselator serves every mesh build, so its
// contents last only until the next build.
constexpr uint32_t kClusterAlpha = 0xCCu;

struct ClusterMesh {
    uint32_t id;
    bool seen;  // drawn this frame: its cluster is still in flight
    MeshBuffer buffer;
};

struct ClusterDrawState {
    std::vector<ClusterMesh> meshes;
    Tesselator scratch;
    bool scratch_made;
};

ClusterDrawState cluster_draw;

// A face's shade by its side, indexed by CubeFace.
constexpr float kShade[6] = {0.9f, 0.8f, 0.5f, 1.0f, 0.7f, 0.6f};

// Red sits in the low byte; the colour's own top byte is dropped for the fixed alpha. Products
// truncate: 0x0000FF at shade 0.5 gives 127.5, so 0xCC00007F.
uint32_t shade_color(uint32_t color, float shade) {
    const uint32_t r = uint32_t(float(color & 0xFFu) * shade);
    const uint32_t g = uint32_t(float(color >> 8 & 0xFFu) * shade);
    const uint32_t b = uint32_t(float(color >> 16 & 0xFFu) * shade);
    return kClusterAlpha << 24 | b << 16 | g << 8 | r;
}

// The returned pointer goes into the vector, so a later call that adds a mesh can invalidate it.
ClusterMesh* mesh_of(const FallingCluster* c) {
    for (ClusterMesh& m : cluster_draw.meshes)
        if (m.id == c->id)
            return &m;
    if (!cluster_draw.scratch_made) {
        tesselator_create(&cluster_draw.scratch, VERTEX_FLOAT, 0);
        cluster_draw.scratch_made = true;
    }
    cluster_draw_tesselate(c, &cluster_draw.scratch);
    ClusterMesh m{c->id, false, {}};
    mesh_buffer_create(&m.buffer, 0, 1);
    mesh_buffer_upload(&m.buffer, cluster_draw.scratch.quad_count * 4, MESH_FLOAT_QUADS, cluster_draw.scratch.colors,
                       cluster_draw.scratch.vertices, nullptr);
    cluster_draw.meshes.push_back(m);
    return &cluster_draw.meshes.back();
}

// Frees the meshes whose clusters were not drawn this frame.
void drop_unseen() {
    std::vector<ClusterMesh>& meshes = cluster_draw.meshes;
    // Compacts in place: kept never passes the element being read, so no unvisited mesh is
    // overwritten. Seen flags 1, 0, 1 leave two meshes.
    size_t kept = 0;
    for (ClusterMesh& m : meshes) {
        if (m.seen) {
            m.seen = false;
            meshes[kept++] = m;
        } else {
            mesh_buffer_free(&m.buffer);
        }
    }
    meshes.resize(kept);
}

}  // namespace

void cluster_draw_tesselate(const FallingCluster* c, Tesselator* t) {
    tesselator_clear(t);
    for (int i = 0; i < c->face_count; i++) {
        const ClusterFace& f = c->faces[i];
        tesselator_set_color(t, shade_color(f.color, kShade[f.face]));
        // Subtracting the centre puts the mesh origin there: x 10 with centre 11.5 gives -1.5.
        tesselator_add_cube_face_float(t, f.face, float(f.x) - c->center[0], float(f.y) - c->center[1],
                                       float(f.z) - c->center[2], 1.0f);
    }
}

void clusters_draw() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    matrix_push(matrix_model);
    {
        // Held through the loop because c points to an entry of the shared list.
        std::lock_guard<std::mutex> guard(falling_clusters.lock);
        for (int i = 0; i < falling_clusters.count; i++) {
            const auto* c = static_cast<const FallingCluster*>(entitylist_get(&falling_clusters, i));
            ClusterMesh* m = mesh_of(c);
            m->seen = true;
            cluster_transform(c, matrix_model);
            matrix_upload();
            // Depth first, so the translucent faces behind the front ones are not blended in.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            mesh_buffer_draw(&m->buffer, MESH_FLOAT_QUADS);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // This pass repeats the same depths, so it shows only if the depth test accepts equal
            // values.
            mesh_buffer_draw(&m->buffer, MESH_FLOAT_QUADS);
        }
    }
    drop_unseen();
    matrix_pop(matrix_model);
    glDisable(GL_BLEND);
    matrix_upload();
}

void cluster_draw_reset() {
    // The scratch tesselator is kept for later builds.
    for (ClusterMesh& m : cluster_draw.meshes)
        mesh_buffer_free(&m.buffer);
    cluster_draw.meshes.clear();
}

int cluster_draw_mesh_count() {
    return int(cluster_draw.meshes.size());
}
