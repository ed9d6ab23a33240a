// hud_map_gl_test.cpp — the scoreboard, the full map and the minimap drawn by the in-game 2D
// layer over black and read back: rows, colours and places; the map texture's texels where they
// belong; markers at their map points; the minimap's window held inside the map.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/gl_test_window.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud_ingame.h"

namespace {

constexpr int kMaxWidth = 1600, kMaxHeight = 1200;

struct Rgb {
    int r, g, b;
};

// A frame read back in the 2D layer's coordinates (origin bottom-left).
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {0, 0, 0};
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

using PixelTest = bool (*)(Rgb);
bool lit(Rgb p) { return p.r > 40 || p.g > 40 || p.b > 40; }
bool white(Rgb p) { return p.r > 220 && p.g > 220 && p.b > 220; }
bool yellow(Rgb p) { return p.r > 200 && p.g > 200 && p.b < 90; }
bool grey(Rgb p) { return std::abs(p.r - 153) < 12 && std::abs(p.g - 153) < 12 && std::abs(p.b - 153) < 12; }
bool red(Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }
// The teams of the fixture: blue and magenta; the camera is cyan. The map pattern has no blue.
bool blue(Rgb p) { return p.b > 200 && p.r < 60 && p.g < 60; }
bool magenta(Rgb p) { return p.b > 200 && p.r > 200 && p.g < 60; }
bool cyan(Rgb p) { return p.b > 200 && p.g > 200 && p.r < 60; }
bool tracer_hot(Rgb p) { return p.r > 200 && p.g > 120 && p.b > 60; }
bool black(Rgb p) { return p.r < 25 && p.g < 25 && p.b < 25; }

// Pixels passing the test in the box [x0, x1) × [y0, y1).
int count_in(const Frame& f, int x0, int y0, int x1, int y1, PixelTest test) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, f.height); y++)
        for (int x = std::max(x0, 0); x < std::min(x1, f.width); x++)
            n += test(f.at(x, y)) ? 1 : 0;
    return n;
}

// The same in a square of half side r around (x, y).
int count_near(const Frame& f, float x, float y, int r, PixelTest test) {
    const int cx = int(std::lround(x)), cy = int(std::lround(y));
    return count_in(f, cx - r, cy - r, cx + r + 1, cy + r + 1, test);
}

// The minimap texture's test pattern: column x, row z holds red x/2, green z/2, no blue, so a
// texel read back names its map point within a block.
void fill_minimap_pattern() {
    std::vector<uint8_t> pixels(512 * 512 * 4);
    for (int z = 0; z < 512; z++)
        for (int x = 0; x < 512; x++) {
            uint8_t* p = &pixels[(size_t(z) * 512 + size_t(x)) * 4];
            p[0] = uint8_t(x / 2);
            p[1] = uint8_t(z / 2);
            p[2] = 0;
            p[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, texture_minimap.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The map point a pattern pixel shows, to within a block.
void expect_texel(const Frame& f, float sx, float sy, int want_x, int want_z) {
    const Rgb p = f.at(int(sx), int(sy));
    EXPECT_NEAR(p.r * 2, want_x, 2) << "pixel " << sx << "," << sy;
    EXPECT_NEAR(p.g * 2, want_z, 2) << "pixel " << sx << "," << sy;
    EXPECT_EQ(p.b, 0);
}

void set_player(int id, int team, bool alive, int score, float x, float z, const char* name) {
    Player& p = players[id];
    p.connected = 1;
    p.alive = alive ? 1 : 0;
    p.team = uint8_t(team);
    p.score = score;
    p.pos[0] = x;
    p.pos[1] = 30.0f;
    p.pos[2] = z;
    p.orientation[0] = 1.0f;  // east
    p.orientation[1] = 0.0f;
    p.orientation[2] = 0.0f;
    std::memset(p.name, 0, sizeof p.name);
    std::memcpy(p.name, name, std::min(std::strlen(name), sizeof p.name));
}

void set_team(int t, const char* name, uint8_t r, uint8_t g, uint8_t b) {
    std::memset(teams[t].team_name, 0, sizeof teams[t].team_name);
    std::memcpy(teams[t].team_name, name, std::strlen(name));
    teams[t].team_color[0] = r;
    teams[t].team_color[1] = g;
    teams[t].team_color[2] = b;
}

class HudMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        window = gl_test_window(kMaxWidth, kMaxHeight, "map views test");
        ASSERT_NE(window, nullptr);
        font_init();
        texture_init();
        fill_minimap_pattern();
    }

    void SetUp() override {
        players_reset();
        gamemode_reset();
        set_team(0, "Blue", 0, 0, 255);
        set_team(1, "Pink", 255, 0, 255);
        game_mode.ctf.intel_held = 3;  // both intels carried: none on the maps unless a test lays one
        tracers_clear();
        local_player_id = 0;
        set_player(0, 0, true, 0, 256.0f, 256.0f, "Me");
        local_inventory_spawn(WEAPON_RIFLE);
        // The death flight: no crosshair, counters or spectator labels share the frame.
        camera = Camera{};
        camera.mode = CAMERA_DEATH;
        camera.position[0] = 256.0f;
        camera.position[1] = 30.0f;
        camera.position[2] = 256.0f;
        ingame_state = IngameState{};
        game_hud_reset();
        map_transfer.map_loading = false;
        network_reset_connection();
        hud_frame.now = 100.0f;
        settings.show_fps = 0;
        std::fill(std::begin(key_state), std::end(key_state), 0);
    }

    void TearDown() override {
        std::fill(std::begin(key_state), std::end(key_state), 0);
        tracers_clear();
    }

    // The 2D layer of a width × height window over black, read back (and saved as save_as in
    // the build folder, for a look).
    static Frame draw(int width, int height, const char* save_as = nullptr) {
        settings.xres = width;
        settings.yres = height;
        font_reset();
        clear_and_set_up(width, height);
        hud_ingame.render_2d(nullptr, float(width) / 800.0f, float(height) / 600.0f);
        return read_back(width, height, save_as);
    }

    static void clear_and_set_up(int width, int height) {
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    static Frame read_back(int width, int height, const char* save_as) {
        glFinish();
        Frame f;
        f.width = width;
        f.height = height;
        f.rgb.resize(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        if (save_as) {
            std::vector<uint8_t> top_down(f.rgb.size());
            const size_t stride = size_t(width) * 3;
            for (int y = 0; y < height; y++)
                std::memcpy(&top_down[size_t(height - 1 - y) * stride], &f.rgb[size_t(y) * stride], stride);
            const std::string path = std::string(DELVORA_BUILD_DIR) + "/" + save_as;
            lodepng_encode24_file(path.c_str(), top_down.data(), unsigned(width), unsigned(height));
        }
        return f;
    }

    static GLFWwindow* window;
};
GLFWwindow* HudMap::window = nullptr;

// ---- the scoreboard ---------------------------------------------------------------------------

TEST_F(HudMap, ScoreboardListsEachColumnByScoreInTheRowColours) {
    // Team 0: Ann 10 (alive), the local player 5, Bob 1 (dead); team 1: Cat 3 carries team 0's
    // intel, Dan 7 (dead); Eve watches. Capture the flag, 2 of 5 against 1 of 5.
    set_player(0, 0, true, 5, 100, 100, "Me");
    set_player(1, 0, true, 10, 100, 100, "Ann");
    set_player(2, 0, false, 1, 100, 100, "Bob");
    set_player(3, 1, true, 3, 100, 100, "Cat");
    set_player(4, 1, false, 7, 100, 100, "Dan");
    set_player(5, TEAM_SPECTATOR, false, 0, 100, 100, "Eve");
    game_mode.gamemode = GAMEMODE_CTF;
    game_mode.ctf.team_score[0] = 2;
    game_mode.ctf.team_score[1] = 1;
    game_mode.ctf.capture_limit = 5;
    game_mode.ctf.intel_held = 1;  // team 0's intel
    game_mode.ctf.intel[0].carrier = 3;
    network.connected = true;
    network.joined = true;
    network.traffic_stats[0].ping = 42;
    key_state[int(KeyId::view_score)] = 1;
    const Frame f = draw(800, 600, "hud_scoreboard.png");

    // Row n of a column has its top at 427 − 18n; the name ends at the column's x.
    struct Row {
        int column_x, row;
        PixelTest colour;
        bool score;  // a score text right of the id
        const char* what;
    };
    const Row rows[] = {
        {200, 0, white, true, "Ann, the best of team 0"},
        {200, 1, yellow, true, "the local player"},
        {200, 2, grey, true, "Bob, dead"},
        {600, 0, grey, true, "Dan, dead, above Cat by score"},
        {600, 1, white, true, "Cat"},
        {400, 0, grey, false, "Eve, the only spectator"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const int top = 427 - 18 * r.row, bottom = top - 16;
        EXPECT_GT(count_in(f, r.column_x - 60, bottom, r.column_x, top, r.colour), 25) << "the name";
        EXPECT_EQ(count_in(f, r.column_x - 2, bottom, r.column_x + 8, top, lit), 0) << "the gap at the column";
        EXPECT_GT(count_in(f, r.column_x + 8, bottom, r.column_x + 40, top, r.colour), 15) << "#id";
        EXPECT_EQ(count_in(f, r.column_x + 44, bottom, r.column_x + 80, top, r.colour) > 10, r.score) << "score";
    }
    // No fourth row in team 0, no second in the spectators' column.
    EXPECT_EQ(count_in(f, 100, 427 - 18 * 3 - 16, 300, 427 - 18 * 3, lit), 0);
    EXPECT_EQ(count_in(f, 330, 427 - 18 - 16, 470, 427 - 18, lit), 0);

    // The carrier's briefcase, in the colour of the team it belongs to, left of Cat's name.
    EXPECT_GT(count_in(f, 600 - 120, 427 - 18 - 18, 600 - 30, 427 - 18, blue), 20);

    // The score texts (53 tall, their tops at 487) centred on the columns in the team colours,
    // the names (18 tall, their tops at 460) ending where the scores begin.
    struct Head {
        int centre;
        PixelTest colour;
    };
    for (const Head& h : {Head{200, blue}, Head{600, magenta}}) {
        SCOPED_TRACE(h.centre);
        // Above 460 only the score is drawn.
        int left = 800, right = 0;
        for (int y = 461; y < 487; y++)
            for (int x = h.centre - 150; x < h.centre + 150; x++)
                if (h.colour(f.at(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) / 2.0, h.centre, 8.0);
        EXPECT_GT(right - left, 50) << "53 px digits";
        int name_right = 0;
        for (int y = 443; y < 460; y++)
            for (int x = h.centre - 200; x < left - 1; x++)
                if (h.colour(f.at(x, y)))
                    name_right = std::max(name_right, x);
        EXPECT_GT(count_in(f, left - 70, 443, left - 1, 460, h.colour), 25) << "the team name";
        EXPECT_GE(name_right, left - 14) << "the name ends where the score begins";
    }

    // "PING: 42ms" in red, centred, its top at 0.92 h.
    int ping_left = 800, ping_right = 0;
    for (int y = 552 - 12; y < 553; y++)
        for (int x = 0; x < 800; x++)
            if (red(f.at(x, y))) {
                ping_left = std::min(ping_left, x);
                ping_right = std::max(ping_right, x);
            }
    ASSERT_LT(ping_left, ping_right);
    EXPECT_NEAR((ping_left + ping_right) / 2.0, 400.0, 6.0);

    // Without Tab nothing of the board is drawn.
    key_state[int(KeyId::view_score)] = 0;
    const Frame none = draw(800, 600);
    EXPECT_EQ(count_in(none, 0, 300, 640, 600, lit), 0);
}

TEST_F(HudMap, ScoreTextsCountCapturesOrOwnedTerritories) {
    struct Case {
        uint8_t mode;
        int territories_of_0, territories_of_1, unowned;
        const char* want0;
        const char* want1;
    };
    const Case cases[] = {
        {GAMEMODE_CTF, 0, 0, 0, "3-10", "0-10"},
        {GAMEMODE_TC, 2, 1, 4, "2-7", "1-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want0);
        gamemode_reset();
        set_team(0, "Blue", 0, 0, 255);
        set_team(1, "Pink", 255, 0, 255);
        game_mode.gamemode = c.mode;
        game_mode.ctf.team_score[0] = 3;
        game_mode.ctf.capture_limit = 10;
        int n = 0;
        for (int i = 0; i < c.territories_of_0; i++)
            game_mode.tc.territories[n++].team = 0;
        for (int i = 0; i < c.territories_of_1; i++)
            game_mode.tc.territories[n++].team = 1;
        for (int i = 0; i < c.unowned; i++)
            game_mode.tc.territories[n++].team = TEAM_SPECTATOR;
        game_mode.tc.territory_count = uint8_t(n);
        key_state[int(KeyId::view_score)] = 1;
        const Frame board = draw(800, 600);

        // The same texts drawn by themselves where the board puts them.
        clear_and_set_up(800, 600);
        glColor3f(0.0f, 0.0f, 1.0f);
        font_render(c.want0, 200 - font_length(c.want0, 53) / 2, 487, 53);
        glColor3f(1.0f, 0.0f, 1.0f);
        font_render(c.want1, 600 - font_length(c.want1, 53) / 2, 487, 53);
        glColor3f(1.0f, 1.0f, 1.0f);
        const Frame want = read_back(800, 600, nullptr);
        int differ = 0, ink = 0;
        for (int y = 461; y < 490; y++)  // above the team names
            for (int x = 0; x < 800; x++) {
                const bool a = blue(board.at(x, y)) || magenta(board.at(x, y));
                const bool b = blue(want.at(x, y)) || magenta(want.at(x, y));
                differ += a != b;
                ink += b;
            }
        EXPECT_GT(ink, 150);
        EXPECT_EQ(differ, 0);
    }
}

// ---- the full map -----------------------------------------------------------------------------

// At 1600 × 1200 (s = 2) the full map's left edge is at (1600 − 1026) / 2 = 287, its top at 1113:
// map point (x, z) at (287 + 2x, 1113 − 2z).
constexpr float kFullLeft = 287.0f, kFullTop = 1113.0f;
float full_x(float x) { return kFullLeft + 2.0f * x; }
float full_y(float z) { return kFullTop - 2.0f * z; }

TEST_F(HudMap, FullMapShowsTheWholeTextureAndItsGridLabels) {
    key_state[int(KeyId::view_map)] = 1;
    camera.position[0] = 500.0f;  // the camera marker out of the way of the samples
    camera.position[2] = 500.0f;
    const Frame f = draw(1600, 1200, "hud_full_map.png");
    // Texel centres across the map, the corners included.
    const int points[][2] = {{0, 0}, {511, 0}, {0, 511}, {100, 300}, {256, 256}, {450, 20}, {480, 470}};
    for (const auto& p : points)
        expect_texel(f, full_x(float(p[0]) + 0.5f), full_y(float(p[1]) + 0.5f), p[0], p[1]);
    // Nothing of the map outside its square, away from the labels.
    EXPECT_EQ(count_in(f, int(kFullLeft) - 80, 200, int(kFullLeft) - 30, 1000, [](Rgb p) { return p.g > 40; }), 0);
    EXPECT_FALSE(lit(f.at(int(full_x(513)), int(full_y(200)))));
    EXPECT_FALSE(lit(f.at(int(full_x(200)), int(full_y(-3)))));
    EXPECT_FALSE(lit(f.at(int(full_x(200)), int(full_y(515)))));

    // Letters centred above each column of squares, digits left of each row, 16 px tall here.
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        const float cx = kFullLeft + float(32 + 64 * k) * 2.0f;
        EXPECT_GT(count_in(f, int(cx) - 10, int(kFullTop) + 1, int(cx) + 10, int(kFullTop) + 17, white), 8);
        const float cy = kFullTop - float(28 + 64 * k) * 2.0f;
        EXPECT_GT(count_in(f, int(kFullLeft) - 26, int(cy) - 16, int(kFullLeft) - 6, int(cy), white), 8);
    }
    // Between two letters the band is empty.
    EXPECT_EQ(count_in(f, int(kFullLeft + 128 - 30), int(kFullTop) + 1, int(kFullLeft + 128 + 30), int(kFullTop) + 17, lit), 0);

    // With the toggle off the minimap takes its place.
    key_state[int(KeyId::view_map)] = 0;
    const Frame mini = draw(1600, 1200);
    EXPECT_EQ(count_in(mini, 300, 100, 1200, 1100, lit), 0);
}

TEST_F(HudMap, FullMapMarksObjectsAndPlayersWhereTheyAreAndHidesEnemies) {
    key_state[int(KeyId::view_map)] = 1;
    camera.position[0] = 60.0f;
    camera.position[2] = 450.0f;
    set_player(1, 0, true, 0, 200, 300, "Mate");
    set_player(2, 1, true, 0, 300, 100, "Foe");
    set_player(3, 0, false, 0, 400, 300, "Gone");  // dead: never
    set_player(4, TEAM_SPECTATOR, true, 0, 120, 120, "Eye");  // a spectator: never
    game_mode.gamemode = GAMEMODE_CTF;
    game_mode.ctf.intel[1].pos[0] = 450;  // team 1's intel lies
    game_mode.ctf.intel[1].pos[2] = 200;
    game_mode.ctf.intel[0].pos[0] = 100;  // team 0's is carried
    game_mode.ctf.intel[0].pos[2] = 200;
    game_mode.ctf.intel_held = 1;
    game_mode.ctf.base[0][0] = 40;
    game_mode.ctf.base[0][2] = 60;
    // team 1's base at (0, y, 0): none announced
    const float origin[3] = {350, 30, 400}, velocity[3] = {0, 0, -5};  // flying north
    ASSERT_TRUE(tracer_add_at(WEAPON_RIFLE, origin, velocity, hud_frame.now));

    struct Case {
        int camera_mode;
        bool enemies;
    };
    for (const Case c : {Case{CAMERA_DEATH, false}, Case{CAMERA_FIRST_PERSON, false}, Case{CAMERA_FREE, true}}) {
        SCOPED_TRACE(c.camera_mode);
        camera.mode = c.camera_mode;
        const Frame f = draw(1600, 1200, c.camera_mode == CAMERA_FREE ? "hud_full_map_marks.png" : nullptr);
        EXPECT_GT(count_near(f, full_x(200), full_y(300), 12, blue), 20) << "the team mate";
        EXPECT_EQ(count_near(f, full_x(300), full_y(100), 12, magenta) > 20, c.enemies) << "the enemy";
        EXPECT_EQ(count_near(f, full_x(400), full_y(300), 12, blue), 0) << "the dead";
        EXPECT_EQ(count_near(f, full_x(120), full_y(120), 12, [](Rgb p) { return p.b > 60; }), 0) << "the spectator";
        EXPECT_GT(count_near(f, full_x(60), full_y(450), 12, cyan), 20) << "the camera";
        EXPECT_EQ(count_near(f, full_x(256), full_y(256), 12, cyan), 0) << "the local player is the camera";
        EXPECT_GT(count_near(f, full_x(450), full_y(200), 12, magenta), 20) << "the lying intel";
        EXPECT_EQ(count_near(f, full_x(100), full_y(200), 12, blue), 0) << "the carried intel";
        EXPECT_GT(count_near(f, full_x(40), full_y(60), 12, blue), 30) << "the base's square";
        EXPECT_GT(count_near(f, full_x(40), full_y(60), 12, white), 10) << "the cross over it";
        EXPECT_EQ(count_near(f, full_x(0), full_y(0), 14, [](Rgb p) { return p.b > 60; }), 0) << "no base at 0, 0";
        // The tracer starts a quarter second of flight ahead: z 400 − 1.25.
        EXPECT_GT(count_near(f, full_x(350), full_y(398.75f), 14, tracer_hot), 8) << "the tracer";
    }
    // The followed view of a spectator's free camera stays the free camera.
    camera.mode = CAMERA_FREE;
    players[0].team = TEAM_SPECTATOR;
    const Frame f = draw(1600, 1200);
    EXPECT_GT(count_near(f, full_x(300), full_y(100), 12, magenta), 20);
    EXPECT_GT(count_near(f, full_x(200), full_y(300), 12, blue), 20);
}

// Whether the marker around (cx, cy) points along the screen direction (dx, dy): the arrow's
// tip is narrow and its tail spreads into two wings, so the pixels ahead of the centre lie
// closer to the axis than those behind it.
bool points_along(const Frame& f, float cx, float cy, PixelTest colour, float dx, float dy) {
    double front = 0, back = 0;
    int n_front = 0, n_back = 0;
    for (int oy = -13; oy <= 13; oy++)
        for (int ox = -13; ox <= 13; ox++) {
            if (!colour(f.at(int(cx) + ox, int(cy) + oy)))
                continue;
            const float along = float(ox) * dx + float(oy) * dy, across = std::abs(float(ox) * dy - float(oy) * dx);
            if (along > 4) {
                front += across;
                n_front++;
            } else if (along < -4) {
                back += across;
                n_back++;
            }
        }
    if (n_front < 3 || n_back < 3)
        return false;
    return front / n_front + 2.0 < back / n_back;
}

TEST_F(HudMap, MarkersPointWhereTheyFace) {
    key_state[int(KeyId::view_map)] = 1;
    struct Case {
        float ox, oz;   // a team mate's orientation
        float yaw;      // the camera's
        float dx, dy;   // the screen direction both point in (y up, north up)
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 1.5708f, 1, 0, "east: right"},
        {0, 1, 0.0f, 0, -1, "south: down"},
        {-1, 0, 4.7124f, -1, 0, "west: left"},
        {0, -1, 3.1416f, 0, 1, "north: up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_player(1, 0, true, 0, 200, 200, "Mate");
        players[1].orientation[0] = c.ox;
        players[1].orientation[2] = c.oz;
        camera.position[0] = 300;
        camera.position[2] = 200;
        camera.yaw = c.yaw;
        const Frame f = draw(1600, 1200);
        EXPECT_TRUE(points_along(f, full_x(200), full_y(200), blue, c.dx, c.dy)) << "the team mate";
        EXPECT_FALSE(points_along(f, full_x(200), full_y(200), blue, -c.dx, -c.dy));
        EXPECT_TRUE(points_along(f, full_x(300), full_y(200), cyan, c.dx, c.dy)) << "the camera";
        EXPECT_FALSE(points_along(f, full_x(300), full_y(200), cyan, c.dy, c.dx)) << "not turned a quarter";
    }
}

// ---- the minimap ------------------------------------------------------------------------------

// At s = 2 the frame is 260 px with its top-left at (1600 − 288, 1172), the window 256 px at
// (1314, 1170): map point (x, z) at (1314 + 2 (x − x0), 1170 − 2 (z − z0)).
constexpr float kMiniLeft = 1314.0f, kMiniTop = 1170.0f;

TEST_F(HudMap, MinimapWindowFollowsTheCameraInsideTheMap) {
    struct Case {
        float cx, cz;
        int x0, z0;  // the window's corner
        const char* what;
    };
    const Case cases[] = {
        {256, 256, 192, 192, "in the middle: centred"},
        {10, 20, 0, 0, "at the north-west corner: the map's corner"},
        {505, 500, 384, 384, "at the south-east corner"},
        {300, 30, 236, 0, "at the north edge"},
        {-40, 600, 0, 384, "outside the map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.position[0] = c.cx;
        camera.position[2] = c.cz;
        camera.yaw = 0.0f;
        const Frame f = draw(1600, 1200, c.cx == 10 ? "hud_minimap_corner.png" : nullptr);
        // The window's texels near its corners and its middle, away from the camera marker.
        const float mx = std::clamp(c.cx, float(c.x0), float(c.x0 + 128));
        const float mz = std::clamp(c.cz, float(c.z0), float(c.z0 + 128));
        for (const auto& t : {std::pair{2, 2}, std::pair{125, 2}, std::pair{2, 125}, std::pair{125, 125}, std::pair{64, 64}}) {
            if (std::abs(float(c.x0 + t.first) - mx) < 10 && std::abs(float(c.z0 + t.second) - mz) < 10)
                continue;
            const int x = c.x0 + t.first, z = c.z0 + t.second;
            expect_texel(f, kMiniLeft + 2.0f * (float(t.first) + 0.5f), kMiniTop - 2.0f * (float(t.second) + 0.5f), x, z);
        }
        // The black frame one pixel·s around the window.
        EXPECT_TRUE(black(f.at(int(kMiniLeft) - 1, int(kMiniTop) - 100)));
        EXPECT_TRUE(black(f.at(int(kMiniLeft) + 100, int(kMiniTop) + 1)));
        // The camera where it is in the window, held on the edge outside the map.
        EXPECT_GT(count_near(f, kMiniLeft + 2.0f * (mx - float(c.x0)), kMiniTop - 2.0f * (mz - float(c.z0)), 12, cyan), 20);
        EXPECT_EQ(count_in(f, 0, 0, 1280, 1200, cyan), 0) << "nowhere else";
    }
}

TEST_F(HudMap, MinimapHoldsObjectivesOnItsEdgeAndShowsPlayersOnlyInside) {
    camera.position[0] = 100;  // window x 36..164, z 236..364
    camera.position[2] = 300;
    game_mode.gamemode = GAMEMODE_CTF;
    game_mode.ctf.base[0][0] = 500;  // far east
    game_mode.ctf.base[0][2] = 300;
    game_mode.ctf.intel[1].pos[0] = 100;  // far north
    game_mode.ctf.intel[1].pos[2] = 10;
    game_mode.ctf.intel[0].pos[0] = 100;  // inside, near the camera... carried, so not shown
    game_mode.ctf.intel[0].pos[2] = 330;
    game_mode.ctf.intel_held = 1;
    set_player(1, 0, true, 0, 60, 260, "Near");
    set_player(2, 0, true, 0, 120, 100, "Far");  // north of the window: not held on its edge
    const Frame f = draw(1600, 1200, "hud_minimap.png");
    auto at = [](float x, float z, float* sx, float* sy) {
        *sx = kMiniLeft + 2.0f * (x - 36.0f);
        *sy = kMiniTop - 2.0f * (z - 236.0f);
    };
    float x, y;
    at(164, 300, &x, &y);  // the base on the east edge
    EXPECT_GT(count_near(f, x, y, 12, blue), 30);
    at(100, 236, &x, &y);  // the intel on the north edge
    EXPECT_GT(count_near(f, x, y, 12, magenta), 20);
    at(60, 260, &x, &y);
    EXPECT_GT(count_near(f, x, y, 12, blue), 20) << "the team mate inside";
    // Nothing else blue in the window: not the far team mate, not the carried intel.
    at(164, 300, &x, &y);
    float bx, by, mx, my;
    at(164, 300, &bx, &by);
    at(60, 260, &mx, &my);
    int stray = 0;
    for (int py = int(kMiniTop) - 256; py < int(kMiniTop); py++)
        for (int px = int(kMiniLeft); px < int(kMiniLeft) + 256; px++) {
            const bool marked = (std::abs(float(px) - bx) < 14 && std::abs(float(py) - by) < 14) ||
                                (std::abs(float(px) - mx) < 14 && std::abs(float(py) - my) < 14);
            stray += !marked && blue(f.at(px, py));
        }
    EXPECT_EQ(stray, 0);

    // In territory control every territory is held on the edge too; black without an owner.
    gamemode_reset();
    set_team(0, "Blue", 0, 0, 255);
    set_team(1, "Pink", 255, 0, 255);
    game_mode.gamemode = GAMEMODE_TC;
    game_mode.tc.territory_count = 2;
    game_mode.tc.territories[0] = Territory{{100, 30, 500}, 1};              // far south
    game_mode.tc.territories[1] = Territory{{140, 30, 250}, TEAM_SPECTATOR};  // inside, unowned
    const Frame t = draw(1600, 1200);
    at(100, 364, &x, &y);
    EXPECT_GT(count_near(t, x, y, 12, magenta), 15) << "the owned territory on the south edge";
    at(140, 250, &x, &y);
    // The pattern is bright there (red 70, green 125): the unowned flag shows black on it.
    EXPECT_GT(count_near(t, x, y, 8, black), 15) << "the unowned territory";
}

TEST_F(HudMap, MinimapNamesTheCameraSquareInTheLocalTeamColour) {
    struct Case {
        float x, z;
        int team;
        const char* name;
    };
    const Case cases[] = {
        {130, 200, 0, "C4"},
        {5, 5, 1, "A1"},
        {511, 511, 0, "H8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.position[0] = c.x;
        camera.position[2] = c.z;
        players[0].team = uint8_t(c.team);
        const Frame f = draw(1600, 1200);
        // The name alone, centred at x = w − 79 s, its top at 456 s, 20 s tall, in the team's colour.
        clear_and_set_up(1600, 1200);
        glColor3ub(c.team == 0 ? 0 : 255, 0, 255);
        font_render(c.name, 1600 - 158 - font_length(c.name, 40) / 2, 912, 40);
        glColor3f(1, 1, 1);
        const Frame want = read_back(1600, 1200, nullptr);
        const PixelTest colour = c.team == 0 ? blue : magenta;
        int ink = 0, differ = 0;
        for (int y = 912 - 50; y < 912; y++)
            for (int x = 1300; x < 1600; x++) {
                ink += colour(want.at(x, y));
                differ += colour(want.at(x, y)) != colour(f.at(x, y));
            }
        EXPECT_GT(ink, 200);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
