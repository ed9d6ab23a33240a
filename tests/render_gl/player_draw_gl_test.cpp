// player_draw_gl_test.cpp — remote players in whole frames under X: where their bodies and team colours appear.
#include "render/player_draw.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "app/window.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/hitscan.h"
#include "render/chunk.h"
#include "render/font.h"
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

Hud world_hud = {};

struct Frame {
    std::vector<uint8_t> rgb;  // rows from the top
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * kWidth + size_t(x)) * 3]; }
    bool same(const Frame& o, int x, int y) const {
        const uint8_t *a = at(x, y), *b = o.at(x, y);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
};

// Team 0 is pure red and team 1 pure blue; neither the grass nor the sky comes near.
bool team_pixel(const uint8_t* p, int team) {
    int r = p[0], g = p[1], b = p[2];
    return team == 0 ? r > 40 && r > 3 * (g + b) : b > 40 && b > 3 * (r + g);
}

struct Rect {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    void add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class PlayerDrawGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        settings.xres = kWidth;
        settings.yres = kHeight;
        settings.smooth_fog = 0;
        settings.ambient_occlusion = 0;
        window = gl_test_window(kWidth, kHeight, "player test");
        ASSERT_NE(window, nullptr);
        gl_test_world_state();
        texture_init();
        ASSERT_TRUE(test_maps::load(&map, test_maps::FLAT));
        render_init(&map);
        chunk_init(&map, 2);
        kv6_init();
        teams[0].team_color[0] = 255, teams[0].team_color[1] = 0, teams[0].team_color[2] = 0;
        teams[1].team_color[0] = 0, teams[1].team_color[1] = 0, teams[1].team_color[2] = 255;
        world_hud.shows_world = 1;
        set_hud(&world_hud);
        map_changes_reset();  // every chunk is meshed anew: what was recorded is covered
        chunk_rebuild_all();
        ASSERT_TRUE(test_chunks_meshed()) << "chunks never finished";
    }

    void SetUp() override {
        // Whole records: a suite before may have left names (drawn as tags) or an intel on
        // somebody's back.
        for (Player& p : players)
            p = Player{};
        players_reset();
        game_mode.ctf.intel_held = 0;
        local_player_id = 200;
        // Eye level, looking south (+z) at the two players.
        camera.mode = CAMERA_FREE;
        camera.following = false;
        camera.position[0] = 256.0f;
        camera.position[1] = kGround + 1.6f;
        camera.position[2] = 240.0f;
        camera.yaw = 0.0f;
        camera.pitch = 1.5708f;
        camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
        camera_update(0.0f, 0.0f);
    }

    // A standing player facing the camera, feet on the ground.
    static void stand(int id, int team, float x) {
        Player& p = players[id];
        p.connected = 1;
        p.alive = 1;
        p.team = team;
        p.held_tool = TOOL_GUN;
        p.pos[0] = p.eye[0] = x;
        p.pos[2] = p.eye[2] = 250.0f;
        p.pos[1] = p.eye[1] = kGround + 1.25f;
        const float facing[3] = {0.0f, 0.0f, -1.0f};
        for (int i = 0; i < 3; i++)
            p.orientation[i] = p.orientation_smooth[i] = facing[i];
        p.block_time = -10.0f;
    }

    static Frame frame(const char* save_as = nullptr) {
        frame_draw();
        Frame f;
        f.rgb = gl_test_read_rgb(kWidth, kHeight, save_as);
        return f;
    }

    // The view ray through a pixel's centre (client frame), for the hit-box comparison.
    static void pixel_ray(int x, int y, float origin[3], float dir[3]) {
        mat4 proj, view, pv, inv;
        glm_perspective(glm_rad(settings.camera_fov), float(kWidth) / kHeight, 0.1f, settings.render_distance + 64.0f, proj);
        camera_view(matrix_view);
        glm_mat4_copy(matrix_view, view);
        glm_mat4_mul(proj, view, pv);
        glm_mat4_inv(pv, inv);
        float nx = (x + 0.5f) / kWidth * 2 - 1, ny = 1 - (y + 0.5f) / kHeight * 2;
        vec4 a = {nx, ny, -1, 1}, b = {nx, ny, 1, 1}, wa, wb;
        glm_mat4_mulv(inv, a, wa);
        glm_mat4_mulv(inv, b, wb);
        for (int i = 0; i < 3; i++) {
            origin[i] = wa[i] / wa[3];
            dir[i] = wb[i] / wb[3] - origin[i];
        }
        float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (int i = 0; i < 3; i++)
            dir[i] /= len;
    }

    static GLFWwindow* window;
};

GLFWwindow* PlayerDrawGl::window = nullptr;

// Two players of both teams stand side by side: everything that changes against the empty
// scene is one of them, each shows its own team's colour on its own side only, and most of
// what is drawn lies inside the hit boxes the shots are tested against.
TEST_F(PlayerDrawGl, TwoPlayersShowTheirTeamColoursWhereTheyStand) {
    const Frame empty = frame();
    stand(3, 0, 254.5f);
    stand(7, 1, 257.5f);
    const Frame f = frame("players_two.png");

    Rect body[2];
    int changed[2] = {0, 0}, team_pixels[2][2] = {{0, 0}, {0, 0}}, inside_boxes = 0, sampled = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            if (f.same(empty, x, y))
                continue;
            // Looking south, west (smaller x, the red player) is on the right.
            int side = x >= kWidth / 2 ? 0 : 1;
            body[side].add(x, y);
            changed[side]++;
            for (int team = 0; team < 2; team++)
                team_pixels[side][team] += team_pixel(f.at(x, y), team);
            if ((x + y) % 7 == 0) {
                float o[3], d[3];
                pixel_ray(x, y, o, d);
                BodyHits hits;
                sampled++;
                inside_boxes += player_hit_test(side == 0 ? 3 : 7, o, d, 0.0f, &hits);
            }
        }
    ASSERT_GT(changed[0], 2000) << "the left player is drawn";
    ASSERT_GT(changed[1], 2000) << "the right player is drawn";
    EXPECT_GT(team_pixels[0][0], 100) << "red on the red player";
    EXPECT_GT(team_pixels[1][1], 100) << "blue on the blue player";
    EXPECT_EQ(team_pixels[0][1], 0) << "no blue on the red player";
    EXPECT_EQ(team_pixels[1][0], 0) << "no red on the blue player";
    // A player 10 blocks away about 2.1 high: near 100 pixels tall, narrower than tall, feet
    // at the ground seen from 1.6 above it, head above the horizon at the middle row.
    for (int side = 0; side < 2; side++) {
        SCOPED_TRACE(side);
        int tall = body[side].y1 - body[side].y0, wide = body[side].x1 - body[side].x0;
        EXPECT_GT(tall, 80);
        EXPECT_LT(tall, 160);
        EXPECT_LT(wide, tall);
        EXPECT_LT(body[side].y0, kHeight / 2 - 30);
        EXPECT_GT(body[side].y1, kHeight / 2 + 40);
        // Apart from each other on either side of the middle column.
        if (side == 0)
            EXPECT_GT(body[side].x0, kWidth / 2 + 10);
        else
            EXPECT_LT(body[side].x1, kWidth / 2 - 10);
    }
    EXPECT_GT(inside_boxes, sampled * 7 / 10) << inside_boxes << " of " << sampled;
}

// Leaving out the face directions of the model meshes that face away from the eye changes no
// pixel: players turned every way, near and far, seen from the ground and from above, drawn
// with the culling off and on.
TEST_F(PlayerDrawGl, ModelCullingChangesNoPixel) {
    struct View {
        const char* what;
        float height, pitch;
    };
    const View views[] = {
        {"eye level", kGround + 1.6f, 1.5708f},
        {"from above", kGround + 12.0f, 1.5708f + 0.6f},
    };
    const float turns[] = {0.0f, 0.7f, 1.5708f, 2.5f, 3.14159f, 4.0f, 5.2f};
    auto place_all = [&] {
        for (int n = 0; n < int(std::size(turns)); n++) {
            stand(10 + n, n % 2, 250.0f + 2.0f * float(n));
            Player& p = players[10 + n];
            p.pos[2] = p.eye[2] = 246.0f + 3.0f * float(n % 3);
            const float facing[3] = {std::sin(turns[n]), 0.0f, std::cos(turns[n])};
            for (int i = 0; i < 3; i++)
                p.orientation[i] = p.orientation_smooth[i] = facing[i];
        }
    };
    for (const View& v : views) {
        camera.position[1] = v.height;
        camera.pitch = v.pitch;
        camera_update(0.0f, 0.0f);
        players_reset();
        const Frame empty = frame();
        place_all();
        kv6_draw_culling(false);
        kv6_take_quads_drawn();
        const Frame whole = frame();
        const uint32_t all = kv6_take_quads_drawn();
        kv6_draw_culling(true);
        const Frame culled = frame();
        const uint32_t fewer = kv6_take_quads_drawn();
        EXPECT_LT(fewer, all * 3 / 4) << v.what << ": faces are left out";
        int different = 0, players_drawn = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                different += !whole.same(culled, x, y);
                players_drawn += !whole.same(empty, x, y);
            }
        EXPECT_EQ(different, 0) << v.what;
        EXPECT_GT(players_drawn, 5000) << v.what << ": the players are in view";
    }
}

// Who is drawn at all, and how high: a crouching body is lower, a dead one lies on the
// ground, the disconnected, spectators and the local player are left out.
TEST_F(PlayerDrawGl, StatesChangeWhatIsDrawn) {
    const Frame empty = frame();
    struct Case {
        const char* name;
        void (*set)(Player&);
        bool drawn;
        int top_min, top_max;  // rows of the highest changed pixel
    };
    const Case cases[] = {
        {"standing", [](Player&) {}, true, 150, 280},
        {"crouching", [](Player& p) { p.input_keys = INPUT_CROUCH; }, true, 180, 320},
        {"dead", [](Player& p) { p.alive = 0; }, true, 270, 420},
        {"disconnected", [](Player& p) { p.connected = 0; }, false, 0, 0},
        {"spectator", [](Player& p) { p.team = TEAM_SPECTATOR; }, false, 0, 0},
        {"local", [](Player&) { local_player_id = 5; }, false, 0, 0},
    };
    int standing_top = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players_reset();
        local_player_id = 200;
        stand(5, 0, 256.0f);
        c.set(players[5]);
        std::string name = std::string("players_") + c.name + ".png";
        const Frame f = frame(name.c_str());
        Rect r;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                if (!f.same(empty, x, y))
                    r.add(x, y);
        if (!c.drawn) {
            EXPECT_EQ(r.x1, -1) << "nothing drawn";
            continue;
        }
        ASSERT_GE(r.x1, 0) << "something drawn";
        EXPECT_GE(r.y0, c.top_min);
        EXPECT_LE(r.y0, c.top_max);
        if (standing_top < 0)
            standing_top = r.y0;
        else
            EXPECT_GT(r.y0, standing_top) << "lower than standing";
    }
}

}  // namespace

namespace {

Rect changed_rect(const Frame& f, const Frame& empty, int* count = nullptr) {
    Rect r;
    int n = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if (!f.same(empty, x, y)) {
                r.add(x, y);
                n++;
            }
    if (count)
        *count = n;
    return r;
}

// Seen from the side, a walking player's legs spread wider than a standing one's, and the
// drawn legs stay inside their swung hit boxes.
TEST_F(PlayerDrawGl, WalkingLegsSwingWithTheirHitBoxes) {
    const Frame empty = frame();
    stand(5, 0, 256.0f);
    Player& p = players[5];
    const float side_on[3] = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; i++)
        p.orientation[i] = p.orientation_smooth[i] = side_on[i];
    const Rect still = changed_rect(frame("players_side.png"), empty);

    p.velocity[0] = 0.25f;  // forward speed 0.25: the full 45 degrees
    p.walk_cycle_phase = 1;
    p.walk_cycle_time = window_time() - 10.0f;  // the stroke is complete
    const Frame f = frame("players_walking.png");
    const Rect walking = changed_rect(f, empty);
    EXPECT_GT(walking.x1 - walking.x0, still.x1 - still.x0 + 20) << "legs spread";
    EXPECT_GT(walking.y0, still.y0 - 3) << "the walk does not lift the body";

    int inside = 0, sampled = 0;
    const float now = window_time();
    for (int y = walking.y0 + (walking.y1 - walking.y0) / 2; y <= walking.y1; y++)
        for (int x = walking.x0; x <= walking.x1; x += 2)
            if (!f.same(empty, x, y)) {
                float o[3], d[3];
                pixel_ray(x, y, o, d);
                BodyHits hits;
                sampled++;
                inside += player_hit_test(5, o, d, now, &hits) && hits.distance[BODY_LEGS] >= 0.0f;
            }
    ASSERT_GT(sampled, 100);
    EXPECT_GT(inside, sampled * 8 / 10) << inside << " of " << sampled << " lower-body pixels on the legs' boxes";
}

// The local player's own view: arms and gun low in the frame, the gun left out while
// aiming, nothing at all just after a tool switch or on a screen without the view model.
TEST_F(PlayerDrawGl, FirstPersonViewModel) {
    settings.show_player_arms = 1;
    const float now = window_time();
    struct Case {
        const char* name;
        void (*set)(Player&, float now);
        bool drawn;
        int least;  // changed pixels at least
    };
    const Case cases[] = {
        {"gun", [](Player&, float) {}, true, 5000},
        {"aiming", [](Player& p, float) { p.input_buttons = BUTTON_SECONDARY; }, true, 100},  // the arms' edge
        {"switching", [](Player&, float) {}, false, 0},  // switched just before the frame (below)
        {"no_view_model", [](Player&, float) {}, false, 0},
    };
    int gun_pixels = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players_reset();
        local_player_id = 9;
        Player& p = players[9];
        stand(9, 1, 256.0f);
        p.pos[2] = p.eye[2] = camera.position[2];
        // The camera sits at the eye point, 1.1 above eye.
        p.eye[1] = player_view_height = camera.position[1] - 1.1f;
        const float ahead[3] = {0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 3; i++)
            p.orientation[i] = p.orientation_smooth[i] = ahead[i];
        p.tool_switch_time = now - 5.0f;
        c.set(p, now);
        camera.mode = CAMERA_FIRST_PERSON;
        // The same view without the view model: aiming narrows it.
        world_hud.show_view_model = 0;
        const Frame empty = frame();
        world_hud.show_view_model = std::string(c.name) != "no_view_model";
        // Set last, so slow builds still draw the frame within the 0.3 s.
        if (std::string(c.name) == "switching")
            p.tool_switch_time = window_time();
        std::string name = std::string("players_fp_") + c.name + ".png";
        int count = 0;
        const Rect r = changed_rect(frame(name.c_str()), empty, &count);
        camera.mode = CAMERA_FREE;
        if (!c.drawn) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_GT(count, c.least);
        EXPECT_GT(r.y1, kHeight / 2) << "low in the frame";
        if (gun_pixels == 0)
            gun_pixels = count;
        else
            EXPECT_LT(count, gun_pixels) << "less without the gun";
    }
    world_hud.show_view_model = 0;
    settings.show_player_arms = 0;
}

}  // namespace

namespace {

// A red player carrying the blue team's intel, seen from behind: the intel's blue shows on
// its back, inside the body's outline; without the capture-the-flag mode it is not drawn.
TEST_F(PlayerDrawGl, CarriedIntelOnTheBack) {
    const Frame empty = frame();
    for (int ctf = 1; ctf >= 0; ctf--) {
        SCOPED_TRACE(ctf ? "capture the flag" : "territorial control");
        players_reset();
        local_player_id = 200;
        stand(5, 0, 256.0f);
        Player& p = players[5];
        const float away[3] = {0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 3; i++)
            p.orientation[i] = p.orientation_smooth[i] = away[i];
        game_mode.gamemode = ctf ? GAMEMODE_CTF : GAMEMODE_TC;
        game_mode.ctf.intel_held = 1 << 1;
        game_mode.ctf.intel[1].carrier = 5;
        const Frame f = frame(ctf ? "players_intel.png" : nullptr);
        Rect body;
        Rect blue;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                if (!f.same(empty, x, y)) {
                    body.add(x, y);
                    if (team_pixel(f.at(x, y), 1))
                        blue.add(x, y);
                }
        ASSERT_GE(body.x1, 0);
        if (!ctf) {
            EXPECT_EQ(blue.x1, -1) << "no intel";
            continue;
        }
        ASSERT_GE(blue.x1, 0) << "the intel shows";
        // On the torso: below the head, above the legs' lower half.
        const int tall = body.y1 - body.y0;
        EXPECT_GT(blue.y0, body.y0 + tall / 6);
        EXPECT_LT(blue.y1, body.y0 + tall * 2 / 3);
        EXPECT_GE(blue.x0, body.x0);
        EXPECT_LE(blue.x1, body.x1);
    }
    game_mode.ctf.intel_held = 0;
}

}  // namespace

namespace {

// Named players under the free camera carry their names in their team's colour above the
// head; while the camera follows someone, no names are shown.
TEST_F(PlayerDrawGl, NameTagsAboveTheHeadsInTeamColours) {
    font_init();
    for (int following = 0; following < 2; following++) {
        SCOPED_TRACE(following ? "following" : "free");
        players_reset();
        local_player_id = 200;
        stand(3, 0, 254.5f);
        stand(7, 1, 257.5f);
        for (int id : {3, 7})
            players[id].held_tool = TOOL_SPADE;
        camera.following = following != 0;
        camera.followed_player = 99;  // nobody there: every player is drawn whole
        const Frame nameless = frame();
        std::strcpy(players[3].name, "Deltaone");
        std::strcpy(players[7].name, "Bravotwo");
        const Frame f = frame(following ? nullptr : "players_names.png");
        camera.following = false;
        int tag[2] = {0, 0}, lower[2] = {0, 0};
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                for (int team = 0; team < 2; team++) {
                    if (!team_pixel(f.at(x, y), team) || team_pixel(nameless.at(x, y), team))
                        continue;
                    // Looking south, the red player at the smaller x stands on the right.
                    const bool own_side = team == 0 ? x >= kWidth / 2 : x < kWidth / 2;
                    EXPECT_TRUE(own_side) << "team " << team << " at " << x << ", " << y;
                    // The heads reach up to about row 250.
                    (y < 240 ? tag : lower)[team]++;
                }
        if (following) {
            EXPECT_EQ(tag[0] + tag[1], 0);
        } else {
            EXPECT_GT(tag[0], 30) << "red name";
            EXPECT_GT(tag[1], 30) << "blue name";
        }
        EXPECT_EQ(lower[0] + lower[1], 0) << "names only above the heads";
    }
}

}  // namespace
