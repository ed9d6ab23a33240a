// world_objects_gl_test.cpp — grenades, tracers, casings and the game mode's objects in whole frames under X: each puts its pixels where it is.
#include "render/world_objects_draw.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/tracer.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "render/model.h"
#include "render/render.h"
#include "render/test_maps.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "world/map.h"
#include "common/chunk_wait.h"
#include "common/frame_draw.h"
#include "common/gl_test_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
// The flat map's ground is the top of the cells at height 8.
constexpr float kGround = 9.0f;
// A quarter of a grenade's turn past a whole one: -720 degrees a second.
constexpr float kNow = 50.125f;

Hud world_hud = {};

struct Frame {
    std::vector<uint8_t> rgb;  // rows from the top
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * kWidth + size_t(x)) * 3]; }
    bool same(const Frame& o, int x, int y) const {
        const uint8_t *a = at(x, y), *b = o.at(x, y);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
};

// Team 0 is pure red and team 1 pure blue; neither the grass nor the sky comes near. The point
// style mixes in some of the fog by distance, so the other channels are not quite 0.
bool team_pixel(const uint8_t* p, int team) {
    int r = p[0], g = p[1], b = p[2];
    return team == 0 ? r > 40 && r > 2 * g && r > 2 * b : b > 40 && b > 2 * r && b > 2 * g;
}

// The shipped grenade, tracer and casing models have no team part: their own colours only.
constexpr int kAnyColour = -2;
enum Shape : int { kAnyShape, kTall, kWide };
enum Anchor : int {
    kFoot,    // pos is the ground under the model: its lowest row there, its column inside it
    kCentre,  // pos is the model's middle: the middle of what is drawn
};

// A place where something should (or should not) show, and in which team's colour.
struct Spot {
    float pos[3];  // client frame
    Anchor anchor;
    bool drawn;
    int team;  // 0 or 1: that team's colour and not the other's; -1: neither; kAnyColour
    int shape;
    float height = 0.0f;  // kFoot: the model's height, its top row checked too (0: not)
};

struct Case {
    const char* name;
    const char* picture;  // written to the build folder, for a look
    std::function<void()> place;
    std::vector<Spot> spots;
    int min_pixels;  // changed pixels around each drawn spot
    int radius;      // pixels: how far from its spot a drawn object may reach on screen
};

// The shipped models' heights: 6 voxels of 0.2 and 14 of 0.278.
constexpr float kIntelHeight = 1.2f;
constexpr float kPostHeight = 3.892f;

// How far (pixels) what is drawn may lie from where its anchor projects.
constexpr float kTolerance = 4.0f;
// The same for a model's top row: seen from below, the near edge of its top (a command post is
// 2.2 deep) rises a few pixels above the top of its middle.
constexpr float kTopTolerance = 8.0f;

class WorldObjectsGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        settings.xres = kWidth;
        settings.yres = kHeight;
        settings.smooth_fog = 0;
        settings.ambient_occlusion = 0;
        window = gl_test_window(kWidth, kHeight, "world objects test");
        ASSERT_NE(window, nullptr);
        gl_test_world_state();
        texture_init();
        ASSERT_TRUE(test_maps::load(&map, test_maps::FLAT));
        render_init(&map);
        chunk_init(&map, 2);
        kv6_init();
        particles_init();
        grenade_init();
        world_hud.shows_world = 1;
        set_hud(&world_hud);
        map_changes_reset();  // every chunk is meshed anew: what was recorded is covered
        chunk_rebuild_all();
        ASSERT_TRUE(test_chunks_meshed()) << "chunks never finished";
    }

    void SetUp() override {
        players_reset();
        local_player_id = 200;
        // Eye level 1.6 above the ground at z = 240, looking south (+z).
        camera.mode = CAMERA_FREE;
        camera.following = false;
        camera.position[0] = 256.0f;
        camera.position[1] = kGround + 1.6f;
        camera.position[2] = 240.0f;
        camera.yaw = 0.0f;
        camera.pitch = 1.5708f;
        camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
        camera_update(0.0f, 0.0f);
        clear_objects();
    }

    static void clear_objects() {
        particles_clear();
        tracers_clear();
        {
            std::lock_guard guard(grenades.lock);
            grenades.count = 0;
        }
        gamemode_reset();
        teams[0].team_color[0] = 255, teams[0].team_color[1] = 0, teams[0].team_color[2] = 0;
        teams[1].team_color[0] = 0, teams[1].team_color[1] = 0, teams[1].team_color[2] = 255;
        // Capture the flag with both intels carried and no bases: nothing of the mode drawn.
        game_mode.ctf.intel_held = 3;
    }

    static Frame frame(const char* save_as = nullptr) {
        frame_draw(kNow);
        Frame f;
        f.rgb = gl_test_read_rgb(kWidth, kHeight, save_as);
        return f;
    }

    // Where a client-frame point lands on the screen (pixels, rows from the top).
    static void project(const float p[3], float* sx, float* sy) {
        mat4 proj, pv;
        glm_perspective(glm_rad(settings.camera_fov), float(kWidth) / kHeight, 0.1f, settings.render_distance + 64.0f,
                        proj);
        camera_view(matrix_view);
        glm_mat4_mul(proj, matrix_view, pv);
        vec4 in = {p[0], p[1], p[2], 1.0f}, out;
        glm_mat4_mulv(pv, in, out);
        *sx = (out[0] / out[3] * 0.5f + 0.5f) * kWidth;
        *sy = (0.5f - out[1] / out[3] * 0.5f) * kHeight;
    }

    static GLFWwindow* window;
};

GLFWwindow* WorldObjectsGl::window = nullptr;

void add_grenade(uint8_t team, float x, float y, float z, float vx) {
    const float pos[3] = {x, y, z}, vel[3] = {vx, 0.0f, 0.0f};
    ASSERT_TRUE(grenade_add_at(team, 100.0f, pos, vel, kNow));
}

void add_casing(uint8_t kind, float x, float y, float z) {
    Particle p{};
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
    p.orientation[0] = 1.0f;  // lying across the view
    p.kind = kind;
    p.size = 0.1f;
    p.created_time = kNow;
    particle_add(&p);
}

// A grenade lies one block below where it is drawn: its place counts in the frame whose
// heights are one less than the cells' (the map's depth turned over), and the model is raised
// onto the ground. The game mode's objects stand on the top face of the cell they name.
const Case kCases[] = {
    {"grenades raised onto the ground, the moving one turned", "objects_grenades.png",
     [] {
         add_grenade(0, 254.0f, kGround - 1.0f + 0.01f, 246.0f, 0.0f);
         add_grenade(1, 258.0f, kGround - 1.0f + 0.01f, 246.0f, 0.5f);  // moving: it spins
     },
     // The model is taller than wide; a quarter turn about the view's axis lays it down,
     // about the point 1.2 above the grenade ((2 * 10 + 4) voxels of 0.05).
     {{{254.0f, kGround + 0.01f, 246.0f}, kFoot, true, kAnyColour, kTall, 0.5f},
      {{258.0f, kGround + 0.21f, 246.0f}, kCentre, true, kAnyColour, kWide}},
     60, 40},
    {"a tracer of each weapon across the view", "objects_tracers.png",
     [] {
         // Flying east at 8: they start 2 blocks east of their origins.
         const float vel[3] = {8.0f, 0.0f, 0.0f};
         for (int w = 0; w < 3; w++) {
             const float origin[3] = {252.0f + 3.0f * float(w), kGround + 1.6f, 246.0f};
             ASSERT_TRUE(tracer_add_at(w, origin, vel, kNow));
         }
     },
     {{{254.0f, kGround + 1.6f, 246.0f}, kCentre, true, kAnyColour, kWide},
      {{257.0f, kGround + 1.6f, 246.0f}, kCentre, true, kAnyColour, kWide},
      {{260.0f, kGround + 1.6f, 246.0f}, kCentre, true, kAnyColour, kWide}},
     20, 50},
    {"casings with their models, the cubes beside them", "objects_casings.png",
     [] {
         for (uint8_t kind = 0; kind < 3; kind++)
             add_casing(kind, 255.5f + 0.5f * kind, kGround + 1.0f, 242.0f);
     },
     {{{255.5f, kGround + 1.0f, 242.0f}, kCentre, true, kAnyColour, kWide},
      {{256.0f, kGround + 1.0f, 242.0f}, kCentre, true, kAnyColour, kWide},
      {{256.5f, kGround + 1.0f, 242.0f}, kCentre, true, kAnyColour, kWide}},
     10, 30},
    {"capture the flag: the intel lying, the carried one not; the placed base, not the other",
     "objects_ctf.png",
     [] {
         CtfState& ctf = game_mode.ctf;
         game_mode.gamemode = GAMEMODE_CTF;
         ctf.intel_held = 1 << 0;  // team 0's intel is carried
         ctf.intel[0].pos[0] = 250.0f, ctf.intel[0].pos[1] = kGround - 1.0f, ctf.intel[0].pos[2] = 254.0f;
         ctf.intel[1].pos[0] = 253.0f, ctf.intel[1].pos[1] = kGround - 1.0f, ctf.intel[1].pos[2] = 254.0f;
         ctf.base[0][0] = 259.0f, ctf.base[0][1] = kGround - 1.0f, ctf.base[0][2] = 254.0f;
         ctf.base[1][0] = 0.0f, ctf.base[1][1] = kGround - 1.0f, ctf.base[1][2] = 0.0f;  // never placed
     },
     {{{250.0f, kGround, 254.0f}, kFoot, false, -1, kAnyShape},
      {{253.0f, kGround, 254.0f}, kFoot, true, 1, kWide, kIntelHeight},
      {{259.0f, kGround, 254.0f}, kFoot, true, 0, kTall, kPostHeight}},
     100, 130},
    {"territory control: every command post in its owner's colour, any other team neutral",
     "objects_tc.png",
     [] {
         game_mode.gamemode = GAMEMODE_TC;
         TcState& tc = game_mode.tc;
         tc.territory_count = 3;
         const uint8_t owners[3] = {0, 1, 7};
         for (int i = 0; i < 3; i++) {
             tc.territories[i].pos[0] = 250.0f + 6.0f * float(i);
             tc.territories[i].pos[1] = kGround - 1.0f;
             tc.territories[i].pos[2] = 256.0f;
             tc.territories[i].team = owners[i];
         }
     },
     {{{250.0f, kGround, 256.0f}, kFoot, true, 0, kTall, kPostHeight},
      {{256.0f, kGround, 256.0f}, kFoot, true, 1, kTall, kPostHeight},
      {{262.0f, kGround, 256.0f}, kFoot, true, -1, kTall, kPostHeight}},
     300, 120},
};

// Against the frame without them, everything that changed lies around the spots of the
// objects drawn, enough of it around each, nothing around one not drawn, and the team colours
// only where they belong.
TEST_F(WorldObjectsGl, EachObjectPutsItsPixelsWhereItIs) {
    for (int style = 0; style < 2; style++)
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(style ? "voxlap models" : "cube models");
        settings.voxlap_models = style;
        clear_objects();
        const Frame empty = frame();
        clear_objects();
        c.place();
        const std::string picture = std::string(style ? "voxlap_" : "") + c.picture;
        const Frame f = frame(picture.c_str());

        struct Count {
            int changed = 0, team[2] = {0, 0};
            int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        };
        std::vector<Count> counts(c.spots.size());
        std::vector<float> sx(c.spots.size()), sy(c.spots.size());
        for (size_t s = 0; s < c.spots.size(); s++)
            project(c.spots[s].pos, &sx[s], &sy[s]);
        int stray = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                if (f.same(empty, x, y))
                    continue;
                // The nearest spot owns the pixel, if it is within reach of it.
                int owner = -1;
                float best = float(c.radius * c.radius);
                for (size_t s = 0; s < c.spots.size(); s++) {
                    const float dx = float(x) - sx[s], dy = float(y) - sy[s];
                    if (dx * dx + dy * dy <= best)
                        best = dx * dx + dy * dy, owner = int(s);
                }
                if (owner < 0) {
                    stray++;
                    continue;
                }
                Count& n = counts[size_t(owner)];
                n.changed++;
                n.x0 = std::min(n.x0, x), n.y0 = std::min(n.y0, y), n.x1 = std::max(n.x1, x), n.y1 = std::max(n.y1, y);
                for (int t = 0; t < 2; t++)
                    n.team[t] += team_pixel(f.at(x, y), t);
            }
        EXPECT_EQ(stray, 0) << "changed pixels away from every object";
        for (size_t s = 0; s < c.spots.size(); s++) {
            SCOPED_TRACE(s);
            const Spot& spot = c.spots[s];
            if (!spot.drawn) {
                EXPECT_EQ(counts[s].changed, 0) << "not drawn";
                continue;
            }
            EXPECT_GE(counts[s].changed, c.min_pixels) << "drawn at its place";
            const int wide = counts[s].x1 - counts[s].x0, tall = counts[s].y1 - counts[s].y0;
            const Count& n = counts[s];
            if (spot.anchor == kFoot) {
                EXPECT_NEAR(float(n.y1), sy[s], kTolerance) << "standing on the ground";
                EXPECT_GE(sx[s], float(n.x0)) << "above its place";
                EXPECT_LE(sx[s], float(n.x1)) << "above its place";
                if (spot.height > 0.0f) {
                    const float top[3] = {spot.pos[0], spot.pos[1] + spot.height, spot.pos[2]};
                    float tx, ty;
                    project(top, &tx, &ty);
                    EXPECT_NEAR(float(n.y0), ty, kTopTolerance) << "as tall as the model, its foot on the ground";
                }
            } else {
                EXPECT_NEAR(float(n.x0 + n.x1) * 0.5f, sx[s], kTolerance) << "around its place";
                EXPECT_NEAR(float(n.y0 + n.y1) * 0.5f, sy[s], kTolerance) << "around its place";
            }
            if (spot.shape == kTall) {
                EXPECT_GT(tall, wide) << "standing";
            } else if (spot.shape == kWide) {
                EXPECT_GT(wide, tall) << "lying across the view";
            }
            for (int t = 0; t < 2 && spot.team != kAnyColour; t++) {
                if (t == spot.team) {
                    EXPECT_GT(counts[s].team[t], 0) << "in its team's colour";
                } else {
                    EXPECT_EQ(counts[s].team[t], 0) << "not in team " << t << "'s colour";
                }
            }
        }
    }
    clear_objects();
}

}  // namespace
