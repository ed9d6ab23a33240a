// cluster_draw.h — the falling clusters of the world pass: a mesh per cluster, made when first drawn.
#pragma once

#include "render/tesselator.h"
#include "world/cluster.h"

// Fills t (created VERTEX_FLOAT without normals, cleared here) with the cluster's outer faces
// around its centre, each shaded by its side and translucent (alpha 0xCC).
void cluster_draw_tesselate(const FallingCluster* cluster, Tesselator* t);
// The world pass: every cluster at its place and angles, depth first and then colour, with
// blending. A cluster's mesh is made the first time it is drawn and freed once the cluster
// is gone. Main thread, GL context current.
void clusters_draw();
// Frees every cluster mesh (main thread, GL context current).
void cluster_draw_reset();
// Meshes held (the tests see the ones of gone clusters freed).
int cluster_draw_mesh_count();
