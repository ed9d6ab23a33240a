// render.cpp — the frame: projection and camera, fog set-up, the world pass, then the 2D set-up.
#include "render/render.h"

#include <GL/glew.h>

#include <cmath>
#include <shared_mutex>

#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/tool_use.h"
#include "render/block_damage_draw.h"
#include "render/chunk.h"
#include "render/cluster_draw.h"
#include "render/matrix.h"
#include "render/particle_draw.h"
#include "render/player_draw.h"
#include "render/tesselator.h"
#include "render/texture.h"
#include "render/world_objects_draw.h"
#include "world/coords.h"
#include "world/map.h"

bool render_world_pass = false;

namespace {

struct RenderState {
    VxlMap* map;
    Tesselator damage;     // the block-damage overlay (VERTEX_INT, no normals)
    Tesselator particles;  // the particles' cube batch (VERTEX_FLOAT, no normals)
};

RenderState render;

// The field of view narrows while the viewed player aims down the sights.
bool viewed_player_aims() {
    int id = -1;
    if (camera.mode == CAMERA_FIRST_PERSON)
        id = local_player_id;
    else if ((camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT) && camera.following)
        id = camera.followed_player;
    if (id < 0 || id >= PLAYERS_MAX)
        return false;
    const Player& p = players[id];
    return p.held_tool == TOOL_GUN && (p.input_buttons & BUTTON_SECONDARY) && !(p.input_keys & INPUT_SPRINT) && p.alive;
}

void fog_setup() {
    const float rd = settings.render_distance;
    if (settings.smooth_fog) {
        // A spot light straight down over the camera lights what is near; outside its cone the
        // ambient terms leave the fog colour.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT1);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT, GL_DIFFUSE);
        const float model_ambient[4] = {fog_color[0], fog_color[1], fog_color[2], 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
        matrix_push(matrix_model);
        glm_mat4_identity(matrix_model);
        matrix_upload();
        matrix_pop(matrix_model);
        const float position[4] = {camera.position[0], 4.0f * rd, camera.position[2], 1.0f};
        const float direction[3] = {0.0f, -1.0f, 0.0f};
        const float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float ambient[4] = {-fog_color[0], -fog_color[1], -fog_color[2], 1.0f};
        glLightfv(GL_LIGHT1, GL_POSITION, position);
        glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
        glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 14.6304455f);
        glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128.0f);
        glNormal3f(0.0f, 1.0f, 0.0f);
        return;
    }
    // Fog ramp on texture unit 1, its coordinates the horizontal offset from the camera.
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_fog.name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    const float env[4] = {fog_color[0], fog_color[1], fog_color[2], 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const float k = 1.0f / (2.0f * rd);
    const float s_plane[4] = {0.0f, 0.0f, k, 0.5f - camera.position[2] * k};
    const float t_plane[4] = {k, 0.0f, 0.0f, 0.5f - camera.position[0] * k};
    // Eye planes are taken through the model-view matrix now loaded (the view alone), so
    // they act in world coordinates.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_S, GL_EYE_PLANE, s_plane);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_T, GL_EYE_PLANE, t_plane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glActiveTexture(GL_TEXTURE0);
}

void fog_teardown() {
    if (settings.smooth_fog) {
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT1);
        glDisable(GL_LIGHTING);
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glDisable(GL_FOG);
        return;
    }
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

bool camera_inside_block() {
    if (!render.map)
        return false;
    const int x = int(std::trunc(camera.position[0]));
    const int z = int(std::trunc(camera.position[2]));
    const int height = int(std::trunc(camera.position[1]));
    std::shared_lock lock(map_lock);
    return vxl_is_solid(render.map, x, z, coords_depth_of_height(height));
}

// The block tool's preview: the 12 edges of each cell, over everything.
void draw_block_preview() {
    PreviewCell cells[BLOCK_PREVIEW_MAX];
    int n = block_preview(cells, BLOCK_PREVIEW_MAX);
    if (n == 0)
        return;
    glm_mat4_identity(matrix_model);
    matrix_upload();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < n; i++) {
        if (cells[i].affordable)
            glColor3f(1.0f, 1.0f, 1.0f);
        else
            glColor3f(1.0f, 0.0f, 0.0f);
        const float x = float(cells[i].cell[0]), y = float(cells[i].cell[1]), z = float(cells[i].cell[2]);
        // Four edges along each axis.
        for (int a = 0; a < 4; a++) {
            float u = float(a & 1), v = float(a >> 1);
            glVertex3f(x, y + u, z + v);
            glVertex3f(x + 1, y + u, z + v);
            glVertex3f(x + u, y, z + v);
            glVertex3f(x + u, y + 1, z + v);
            glVertex3f(x + u, y + v, z);
            glVertex3f(x + u, y + v, z + 1);
        }
    }
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

void render_init(VxlMap* world) {
    render.map = world;
    tesselator_create(&render.damage, VERTEX_INT, 0);
    tesselator_create(&render.particles, VERTEX_FLOAT, 0);
}

namespace {

// The world in its fog: terrain, the short-lived objects (particles, tracers, grenades), the
// block-damage overlay, then the game mode's objects.
void render_world(float now) {
    glShadeModel(settings.ambient_occlusion ? GL_SMOOTH : GL_FLAT);
    matrix_upload();
    chunk_draw_visible();

    if (settings.smooth_fog) {
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, 0.015f);
        const float color[4] = {fog_color[0], fog_color[1], fog_color[2], 1.0f};
        glFogfv(GL_FOG_COLOR, color);
        glEnable(GL_FOG);
    }

    glShadeModel(GL_FLAT);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, half);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, half);
    matrix_upload();
    particles_draw(&render.particles, now);
    draw_tracers();
    draw_grenades(now);
    glm_mat4_identity(matrix_model);
    matrix_upload();

    // Damaged blocks darken, drawn exactly over their faces.
    glDepthFunc(GL_EQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    block_damage_build_overlay(&render.damage, now);
    tesselator_draw(&render.damage);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    matrix_upload();

    draw_gamemode_objects();
    glm_mat4_identity(matrix_model);
    matrix_upload();
}

}  // namespace

void render_frame(const RenderView& view) {
    const int width = view.width, height = view.height;
    // Black while a map is arriving: nothing of the world is drawn until it is in place.
    if (view.loading)
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(fog_color[0], fog_color[1], fog_color[2], 1.0f);
    if (!view.shows_world)
        return;

    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, 1.0);
    chunk_apply_results();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const float fov = viewed_player_aims() ? 0.8228485f : glm_rad(settings.camera_fov);
    glm_perspective(fov, float(width) / float(height > 0 ? height : 1), 0.1f, settings.render_distance + 64.0f,
                    matrix_projection);
    matrix_upload_projection();
    camera_view(matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload();
    const float light0[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light0);
    frustum_update();
    if (view.loading)
        return;

    fog_setup();
    render_world_pass = true;
    render_world(view.now);
    draw_players(view.now);
    clusters_draw();
    // A camera inside a block sees nothing of the world.
    if (camera_inside_block())
        glClear(GL_COLOR_BUFFER_BIT);
    fog_teardown();
    render_world_pass = false;
    draw_block_preview();
    draw_local_player(view.now, view.show_view_model);
}

void render_begin_2d(const RenderView& view) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    glm_ortho(0.0f, float(view.width), 0.0f, float(view.height), -1.0f, 1.0f, matrix_projection);
    glm_mat4_identity(matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload_projection();
    matrix_upload();
}

void render_end_2d() {
    if (settings.multisamples >= 1)
        glEnable(GL_MULTISAMPLE);
}
