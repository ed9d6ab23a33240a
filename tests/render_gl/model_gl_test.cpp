// model_gl_test.cpp — KV6 models drawn under X in both styles and both GL object kinds, read back.
#include "render/model.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/config.h"
#include "game/gamemode.h"
#include "render/matrix.h"
#include "render/render.h"
#include "render/texture.h"
#include "world/map.h"
#include "common/gl_test_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
const uint8_t kBackground[3] = {51, 76, 102};

struct Pixels {
    std::vector<uint8_t> rgb;  // rows from the top
    const uint8_t* at(int x, int y_from_top) const { return &rgb[(size_t(y_from_top) * kWidth + size_t(x)) * 3]; }
    bool background(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] == kBackground[0] && p[1] == kBackground[1] && p[2] == kBackground[2];
    }
};

// The table entry that points most nearly along +y of the file: toward the camera once drawn.
int normal_toward_camera() {
    int best = 0;
    for (int i = 1; i < 256; i++)
        if (kv6_normals[i][1] > kv6_normals[best][1])
            best = i;
    return best;
}

// The point shader's light for that normal: 0.5 + 0.5 · (N · normalize(0, -1, 1)), N from its bytes.
float point_light() {
    const float* n = kv6_normals[normal_toward_camera()];
    float b[3] = {float(int(n[0] * 128)), float(int(-n[2] * 128)), float(int(n[1] * 128))};
    float len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    float dot = (-b[1] + b[2]) / (len * std::sqrt(2.0f));
    return std::clamp(dot, 0.0f, 1.0f) * 0.5f + 0.5f;
}

// A wall 8 wide, 8 high and 1 deep facing the camera: the upper half orange, the lower half
// black (the team part). Pivot at its centre, 0.25 units per voxel.
KV6Model make_wall() {
    KV6Model m{};
    m.xsiz = 8;
    m.ysiz = 1;
    m.zsiz = 8;
    m.xpivot = 4.0f;
    m.ypivot = 0.5f;
    m.zpivot = 4.0f;
    m.scale = 0.25f;
    m.voxel_count = 64;
    m.voxels = static_cast<KV6Voxel*>(std::calloc(64, sizeof(KV6Voxel)));
    uint32_t normal = uint32_t(normal_toward_camera()) << 24;
    int i = 0;
    for (int x = 0; x < 8; x++)
        for (int h = 7; h >= 0; h--, i++)
            m.voxels[i] = {uint16_t(x), 0, uint16_t(h), 0x3F, 0, (h >= 4 ? 0xC86432u : 0u) | normal};
    return m;
}

class ModelGl : public ::testing::Test {
protected:
    static inline GLFWwindow* window = nullptr;

    static void SetUpTestSuite() {
        config_defaults();
        settings.xres = kWidth;
        settings.yres = kHeight;
        window = gl_test_window(kWidth, kHeight, "model test");
        ASSERT_NE(window, nullptr);
        gl_test_world_state();
        texture_init();
        ASSERT_TRUE(vxl_create(&map, 512, 512, 64, nullptr, 0));
        teams[0].team_color[0] = 200, teams[0].team_color[1] = 0, teams[0].team_color[2] = 0;
        teams[1].team_color[0] = 0, teams[1].team_color[1] = 200, teams[1].team_color[2] = 0;
        kv6_init();
    }

    void SetUp() override {
        settings.voxlap_models = 0;
        settings.force_displaylist = 0;
        settings.greedy_meshing = 0;
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Camera at (0, 0, 5) looking at the origin.
    static void begin_frame() {
        glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glm_perspective(glm_rad(70.0f), float(kWidth) / kHeight, 0.05f, 100.0f, matrix_projection);
        matrix_upload_projection();
        vec3 eye = {0, 0, 5}, centre = {0, 0, 0}, up = {0, 1, 0};
        glm_lookat(eye, centre, up, matrix_view);
        glm_mat4_identity(matrix_model);
        matrix_upload();
    }

    static void draw_at(KV6Model* m, float x, float y, float z, int team, float turn = 0.0f) {
        matrix_push(matrix_model);
        vec3 at = {x, y, z};
        glm_translate(matrix_model, at);
        if (turn != 0.0f)
            glm_rotate_y(matrix_model, turn, matrix_model);
        kv6_light_at(-1, 0, 0);
        matrix_upload();
        kv6_draw(m, team);
        matrix_pop(matrix_model);
        matrix_upload();
    }

    static Pixels read(const char* save_as = nullptr) {
        Pixels p;
        p.rgb = gl_test_read_rgb(kWidth, kHeight, save_as);
        return p;
    }
};

::testing::AssertionResult near(const uint8_t* got, int r, int g, int b, int tolerance = 3) {
    if (std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance && std::abs(got[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2])
                                         << "), want (" << r << ", " << g << ", " << b << ")";
}

// Each style, from buffer objects and from display lists: the upper half keeps its colour, the
// black half takes 75 % of the team's colour, or stays black for a spectator.
TEST_F(ModelGl, WallColoursAndTeamTintInEveryStyle) {
    struct Mode {
        int points, displaylist;
        int orange[3];  // (200, 100, 50) as each style lights it facing the camera
        int team_green;  // 0.75 × 200 lit the same way
    };
    // Cubes: +y shade 0.9, then global ambient 0.2 + ambient 0.5 + diffuse 0.5; the team part is
    // white shaded and lit past 1, so the tint alone is left: 150. Points: the shader's light.
    const float d = point_light();
    const int pr = int(200 * d), pg = int(100 * d), pb = int(50 * d), pt = int(150 * d);
    const Mode modes[] = {
        {0, 0, {216, 108, 54}, 150},
        {0, 1, {216, 108, 54}, 150},
        {1, 0, {pr, pg, pb}, pt},
        {1, 1, {pr, pg, pb}, pt},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(::testing::Message() << "points " << mode.points << " display lists " << mode.displaylist);
        settings.voxlap_models = mode.points;
        settings.force_displaylist = mode.displaylist;
        KV6Model wall = make_wall();
        for (int team : {1, 0, 255}) {
            begin_frame();
            draw_at(&wall, 0, 0, 0, team);
            Pixels p = read();
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_TRUE(near(p.at(400, 240), mode.orange[0], mode.orange[1], mode.orange[2], 4)) << "team " << team;
            int tint = mode.team_green;
            int want[3] = {team == 0 ? tint : 0, team == 1 ? tint : 0, 0};
            EXPECT_TRUE(near(p.at(400, 360), want[0], want[1], want[2], 4)) << "team " << team;
            EXPECT_TRUE(p.background(400, 100)) << "nothing above the wall";
            EXPECT_TRUE(p.background(200, 300)) << "nothing left of it";
        }
        EXPECT_EQ(wall.has_meshes, 1);
        EXPECT_EQ(wall.points, mode.points);
        EXPECT_EQ(wall.meshes[0].uses_buffer, mode.displaylist ? 0 : 1);
        kv6_release(&wall);
        EXPECT_EQ(wall.has_meshes, 0);
        kv6_free(&wall);
    }
}

// A colorized model tints its coloured voxels; a changed style rebuilds at the next draw.
TEST_F(ModelGl, ColorizeTintAndRebuildOnStyleChange) {
    KV6Model wall = make_wall();
    wall.colorize = 1;
    wall.red = 0.0f;
    wall.green = 0.0f;
    wall.blue = 1.0f;
    begin_frame();
    draw_at(&wall, 0, 0, 0, 255);
    Pixels cubes = read();
    // White shaded and lit past 1, times (0, 0, 1).
    EXPECT_TRUE(near(cubes.at(400, 240), 0, 0, 255));
    EXPECT_TRUE(near(cubes.at(400, 360), 0, 0, 0));
    settings.voxlap_models = 1;
    begin_frame();
    draw_at(&wall, 0, 0, 0, 255);
    EXPECT_EQ(wall.points, 1);
    Pixels points = read();
    EXPECT_TRUE(near(points.at(400, 240), 0, 0, int(255 * point_light())));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    kv6_release(&wall);
    kv6_free(&wall);
}

// Saving the settings drops every built mesh, so a changed style shows at the next draw.
TEST_F(ModelGl, SavingSettingsReleasesEveryBuiltModel) {
    begin_frame();
    draw_at(&models[MODEL_INTEL], 0, 0, 0, 0);
    draw_at(&models[MODEL_GRENADE], 1, 0, 0, 1);
    ASSERT_EQ(models[MODEL_INTEL].has_meshes, 1);
    char dir[] = "/tmp/model_gl_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir), 0);  // config_save writes config.ini where it runs
    settings.voxlap_models = 1;
    config_save();
    kv6_release_all();
    ASSERT_EQ(chdir(here), 0);
    std::remove((std::string(dir) + "/config.ini").c_str());
    rmdir(dir);
    for (const KV6Model& m : models)
        EXPECT_EQ(m.has_meshes, 0);
    begin_frame();
    draw_at(&models[MODEL_INTEL], 0, 0, 0, 0);
    EXPECT_EQ(models[MODEL_INTEL].points, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    kv6_release(&models[MODEL_INTEL]);
}

// A model with no voxels (a refused file) draws nothing and builds nothing.
TEST_F(ModelGl, EmptyModelDrawsNothing) {
    KV6Model empty{};
    begin_frame();
    draw_at(&empty, 0, 0, 0, 0);
    Pixels p = read();
    EXPECT_EQ(empty.has_meshes, 0);
    for (int y = 0; y < kHeight; y += 37)
        for (int x = 0; x < kWidth; x += 41)
            ASSERT_TRUE(p.background(x, y)) << x << "," << y;
}

TEST_F(ModelGl, LightFromTheMapIntoLight0) {
    float light[4];
    kv6_light_at(300, 20, 300);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, light);
    EXPECT_FLOAT_EQ(light[0], 0.5f);
    map_set(300, 21, 299, 0x808080);
    kv6_light_at(300, 20, 300);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, light);
    EXPECT_FLOAT_EQ(light[1], (127 - 18) / 127.0f * 0.5f);
    EXPECT_FLOAT_EQ(light[3], 1.0f);
    map_set(300, 21, 299, MAP_REMOVE);
}

// The shipped models in a row, in both styles, saved for a look; each leaves pixels in its slot.
TEST_F(ModelGl, ShippedModelsInARow) {
    const int shown[] = {MODEL_PLAYERHEAD, MODEL_PLAYERTORSO, MODEL_PLAYERARMS, MODEL_PLAYERLEG, MODEL_PLAYERDEAD,
                         MODEL_INTEL,      MODEL_CP,          MODEL_SEMI,       MODEL_SMG,       MODEL_SHOTGUN,
                         MODEL_SPADE,      MODEL_BLOCK,       MODEL_GRENADE,    MODEL_SMGTRACER, MODEL_SHOTGUNCASING};
    constexpr int kShown = int(sizeof shown / sizeof shown[0]);
    models[MODEL_BLOCK].red = 0.9f;
    models[MODEL_BLOCK].green = 0.8f;
    models[MODEL_BLOCK].blue = 0.1f;
    for (int style = 0; style < 2; style++) {
        settings.voxlap_models = style;
        settings.greedy_meshing = style == 0;
        begin_frame();
        for (int k = 0; k < kShown; k++) {
            // Five per row, each a quarter turn toward the camera so its side shows.
            float x = -2.4f + 1.2f * float(k % 5), y = 1.3f - 1.3f * float(k / 5);
            KV6Model* m = &models[shown[k]];
            float fit = 1.0f;
            float largest = float(std::max({m->xsiz, m->ysiz, m->zsiz})) * m->scale;
            if (largest > 1.0f)  // the big ones are drawn smaller to fit their slot
                fit = 1.0f / largest;
            matrix_push(matrix_model);
            vec3 at = {x, y, 0};
            glm_translate(matrix_model, at);
            glm_scale_uni(matrix_model, fit);
            draw_at(m, 0, 0, 0, k % 2, 0.6f);
            matrix_pop(matrix_model);
        }
        Pixels p = read(style == 0 ? "models_cubes.png" : "models_points.png");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < kShown; k++) {
            // The slot's screen box: 1.2 × 1.3 units at distance 5 with a 70° view.
            float per_unit = kHeight / (2.0f * 5.0f * std::tan(glm_rad(35.0f)));
            int cx = kWidth / 2 + int((-2.4f + 1.2f * float(k % 5)) * per_unit);
            int cy = kHeight / 2 - int((1.3f - 1.3f * float(k / 5)) * per_unit);
            int drawn = 0;
            for (int y = cy - int(0.6f * per_unit); y < cy + int(0.6f * per_unit); y++)
                for (int x = cx - int(0.55f * per_unit); x < cx + int(0.55f * per_unit); x++)
                    drawn += !p.background(x, y);
            EXPECT_GT(drawn, 20) << model_table[shown[k]].path << " style " << style;
        }
    }
    for (KV6Model& m : models)
        kv6_release(&m);
}

}  // namespace
