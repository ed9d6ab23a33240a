// ingame_hud_gl_test.cpp — the in-game 2D layer drawn over black and read back: what sits
// where, in which colour, and how sizes follow the window height.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/gl_test_window.h"
#include "core/color.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud_ingame.h"

namespace {

// Renders the in-game 2D layer into a real OpenGL window and checks the pixels that come back. The
// fixture puts the global game state (player 0, camera, clock, inventory, HUD state) into a known
// condition before a test; the test changes what it needs, calls draw() for a Frame, and measures
// regions of it with box_of or count_of and a colour predicate. All state passes through globals,
// so changes must be made before draw() to show in its frame. These two maxima size the shared
// window and equal the largest frame drawn, 1600 × 1200, so every readback lies inside it.
constexpr int kMaxWidth = 1600, kMaxHeight = 1200;

// A frame read back in the 2D layer's coordinates (origin bottom-left).
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Rows are tightly packed, bottom row first, three bytes a pixel. There is no bounds check:
    // callers must keep x and y inside the frame, as box_of and count_of do by clamping their
    // region.
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // One channel above 40 is enough, so dim greys and pure colours count while near-black does
    // not.
    bool lit(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 40 || p[1] > 40 || p[2] > 40;
    }
    bool red(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    }
    bool white(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 220 && p[1] > 220 && p[2] > 220;
    }
    bool yellow(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] < 90;
    }
};

// Pixel bounds with both ends inclusive, hence the + 1 in w() and h(). The starting values are
// inverted so that the first matching pixel sets all four sides through min and max; x1 still at
// -1 means nothing matched, and w() and h() mean nothing then, so check empty() first.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

// Tightest box around the pixels that pass the test. The region is half-open (right and top
// excluded) and clamped to the frame, so it may reach past the edges.
template <typename Test>
Box box_of(const Frame& f, int left, int bottom, int right, int top, Test test) {
    Box b;
    for (int y = std::max(bottom, 0); y < std::min(top, f.height); y++)
        for (int x = std::max(left, 0); x < std::min(right, f.width); x++)
            if (test(f, x, y)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// Scans the same half-open, clamped region as box_of but returns how many pixels pass, for checks
// where the amount of ink matters and not its extent.
template <typename Test>
int count_of(const Frame& f, int left, int bottom, int right, int top, Test test) {
    int n = 0;
    for (int y = std::max(bottom, 0); y < std::min(top, f.height); y++)
        for (int x = std::max(left, 0); x < std::min(right, f.width); x++)
            n += test(f, x, y) ? 1 : 0;
    return n;
}

// Wrap the Frame predicates in the (frame, x, y) form that box_of and count_of call; a test can
// pass its own lambda of that shape.
const auto kLit = [](const Frame& f, int x, int y) { return f.lit(x, y); };
const auto kRed = [](const Frame& f, int x, int y) { return f.red(x, y); };
const auto kWhite = [](const Frame& f, int x, int y) { return f.white(x, y); };
const auto kYellow = [](const Frame& f, int x, int y) { return f.yellow(x, y); };

class IngameHud : public ::testing::Test {
protected:
    // Runs once for the suite. The window has to come before the font and texture setup, which
    // need a GL context; if it is null the assertion leaves this function before they run.
    static void SetUpTestSuite() {
        config_defaults();
        window = gl_test_window(kMaxWidth, kMaxHeight, "in-game HUD test");
        ASSERT_NE(window, nullptr);
        font_init();
        texture_init();
    }

    // The HUD reads globals that outlive a test, so they are put back here before each one.
    // key_state is not among them: a test that presses a key has to release it itself.
    void SetUp() override {
        players_reset();
        local_player_id = 0;
        Player& p = players[0];
        p.connected = 1;
        p.alive = 1;
        p.team = 0;
        p.held_tool = TOOL_GUN;
        p.weapon = WEAPON_RIFLE;
        local_inventory_spawn(WEAPON_RIFLE);
        camera = Camera{};
        camera.mode = CAMERA_FIRST_PERSON;
        ingame_state = IngameState{};
        game_hud_reset();
        map_transfer.map_loading = false;
        network_reset_connection();
        // A clock well above zero leaves room for events in the past: a message 11 seconds old
        // gets time 89, not a negative one.
        hud_frame.now = 100.0f;
        settings.show_fps = 0;
    }

    void TearDown() override { map_transfer.map_loading = false; }

    // The 2D layer of a width × height window over black, read back.
    static Frame draw(int width, int height) {
        settings.xres = width;
        settings.yres = height;
        // The size settings and the viewport change between calls, so fonts are reset before text
        // is drawn at the new size.
        font_reset();
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel with the origin at the bottom left, so layout coordinates can be used
        // directly as Frame coordinates.
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The scales are relative to an 800 × 600 layout: 1600 × 1200 gives 2 and 2.
        hud_ingame.render_2d(nullptr, float(width) / 800.0f, float(height) / 600.0f);
        glFinish();
        Frame f;
        f.width = width;
        f.height = height;
        f.rgb.resize(size_t(width) * size_t(height) * 3);
        // The default pack alignment of 4 would pad rows whose width × 3 is not a multiple of 4,
        // and Frame::at expects no padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        return f;
    }

    static GLFWwindow* window;
};
GLFWwindow* IngameHud::window = nullptr;

TEST_F(IngameHud, SizesDoubleAtTwiceTheHeightButTheCrosshairStaysSixteenPixels) {
    const Frame small = draw(800, 600), large = draw(1600, 1200);
    for (const Frame* f : {&small, &large}) {
        SCOPED_TRACE(f->width);
        const int cx = f->width / 2, cy = f->height / 2;
        // The 80 px square is the same at both sizes, so a crosshair that doubled would break the
        // 16 px limit below.
        const Box cross = box_of(*f, cx - 40, cy - 40, cx + 40, cy + 40, kLit);
        ASSERT_FALSE(cross.empty());
        EXPECT_LE(cross.w(), 16);
        EXPECT_LE(cross.h(), 16);
        EXPECT_GE(cross.w(), 9);
        EXPECT_NEAR((cross.x0 + cross.x1) / 2.0, cx, 2.0);
        EXPECT_NEAR((cross.y0 + cross.y1) / 2.0, cy, 2.0);
    }
    // "100" ends at the middle, the ammunition counter at the right edge, both 53·s tall text
    // in the bottom band.
    const Box health_small = box_of(small, 0, 0, 400, 100, kWhite);
    // The search region doubles with the frame, so both boxes cover the same share of the layout
    // and their sizes can be compared.
    const Box health_large = box_of(large, 0, 0, 800, 200, kWhite);
    ASSERT_FALSE(health_small.empty());
    ASSERT_FALSE(health_large.empty());
    EXPECT_LE(health_small.x1, 400);
    EXPECT_GE(health_small.x1, 380);
    EXPECT_NEAR(double(health_large.h()) / health_small.h(), 2.0, 0.15);
    EXPECT_NEAR(double(health_large.w()) / health_small.w(), 2.0, 0.15);
    const Box ammo_small = box_of(small, 450, 0, 800, 100, kYellow);
    const Box ammo_large = box_of(large, 900, 0, 1600, 200, kYellow);
    ASSERT_FALSE(ammo_small.empty());
    EXPECT_GE(ammo_small.x1, 760);  // the icon sits 12 px from the right edge
    EXPECT_NEAR(double(ammo_large.h()) / ammo_small.h(), 2.0, 0.15);
}

TEST_F(IngameHud, HealthTurnsRedAtThirtyAndTheHitIndicatorShowsForHalfASecond) {
    struct Case {
        int health;
        float since_damage;
        bool red, indicator;
    };
    // 31 and 30 straddle the colour threshold, and 0.2 s and 0.6 s straddle the indicator's half
    // second. The last case has red digits without the indicator, which shows that the two do not
    // depend on each other.
    const Case cases[] = {{100, 5.0f, false, false}, {31, 5.0f, false, false}, {30, 0.2f, true, true},
                          {5, 0.6f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        local_inventory.health = uint8_t(c.health);
        game_hud.damage_time = hud_frame.now - c.since_damage;
        game_hud.damage_source[0] = 10.0f;
        game_hud.damage_source[1] = 10.0f;
        const Frame f = draw(800, 600);
        const int red_digits = count_of(f, 250, 0, 400, 60, kRed);
        const int white_digits = count_of(f, 250, 0, 400, 60, kWhite);
        EXPECT_EQ(red_digits > 50, c.red) << red_digits;
        EXPECT_EQ(white_digits > 50, !c.red) << white_digits;
        // Outside the crosshair's square the middle of the screen is dark without the indicator.
        int around = 0;
        // Scans the 200 px square around (400, 300), leaving out the 25 px square in its middle
        // that holds the crosshair.
        for (int y = 200; y < 400; y++)
            for (int x = 300; x < 500; x++)
                if ((std::abs(x - 400) > 12 || std::abs(y - 300) > 12) && f.lit(x, y))
                    around++;
        EXPECT_EQ(around > 100, c.indicator) << around;
    }
}

TEST_F(IngameHud, LoadingScreenFillsTheBarByTheShareReceivedAndDrawsNothingElse) {
    map_transfer.map_loading = true;
    map_transfer.map_total = 400 * 1024;
    map_transfer.map_received = 100 * 1024;
    local_inventory.health = 10;  // would be red if the HUD were drawn
    const Frame f = draw(800, 600);
    // The bar: 440 wide, centred, its top at h/4 = 150, 20 tall; a quarter in yellow.
    const Box bar = box_of(f, 0, 130, 800, 150, kYellow);
    // The left edge is (800 − 440) / 2 = 180, and 100 of 400 KiB fills 440 / 4 = 110 px, up to
    // about x = 290.
    ASSERT_FALSE(bar.empty());
    EXPECT_NEAR(bar.x0, 180, 2);
    EXPECT_NEAR(bar.w(), 110, 3);
    // x = 500 lies past the yellow part but before the bar's right end at 620, so this samples the
    // unfilled background.
    const uint8_t* rest = f.at(500, 140);
    EXPECT_NEAR(rest[0], 68, 3);
    EXPECT_NEAR(rest[1], 68, 3);
    EXPECT_NEAR(rest[2], 68, 3);
    EXPECT_EQ(count_of(f, 250, 0, 400, 60, kRed), 0);  // no health
}

TEST_F(IngameHud, ExitPromptAndHiddenHud) {
    ingame_state.exit_prompt = true;
    Frame f = draw(800, 600);
    EXPECT_GT(count_of(f, 150, 320, 650, 360, kRed), 200);  // "EXIT GAME? Y/N" at h/2 + 53
    EXPECT_GT(count_of(f, 500, 570, 800, 600, kRed), 50);   // "Playing for ..." at the top right
    // exit_prompt is still set, so the empty frame shows that hiding the HUD removes the prompt as
    // well.
    key_state[int(KeyId::hide_hud)] = 1;
    f = draw(800, 600);
    // Released before the check because SetUp does not clear keys; left pressed, it would blank
    // the HUD in later tests.
    key_state[int(KeyId::hide_hud)] = 0;
    EXPECT_EQ(count_of(f, 0, 0, 800, 600, kLit), 0);
}

TEST_F(IngameHud, RespawnCountdownShowsOnceTheOrbitCameraTakesOver) {
    players[0].alive = 0;
    game_hud.death_time = hud_frame.now;
    game_hud.respawn_delay = 5.0f;
    // A marker that no countdown step here uses, so an unchanged value shows that the death
    // flight's draw did not touch it.
    game_hud.last_countdown = 255;
    const int kBand[4] = {0, 0, 800, 120};  // "INSERT COIN:n" at 53·s, 53·s tall
    camera.mode = CAMERA_DEATH;
    hud_frame.now += 1.5f;
    Frame f = draw(800, 600);
    EXPECT_EQ(count_of(f, kBand[0], kBand[1], kBand[2], kBand[3], kRed), 0) << "no countdown in the death flight";
    EXPECT_EQ(game_hud.last_countdown, 255);
    camera.mode = CAMERA_ORBIT;
    struct Step {
        float at;  // seconds after the death
        int shown;
    };
    // The number shown is the remaining time rounded up: 5 − 2.2 = 2.8 gives 3, 5 − 3.1 = 1.9
    // gives 2, and 5 − 4.5 = 0.5 gives 1.
    for (Step step : {Step{2.2f, 3}, Step{3.1f, 2}, Step{4.5f, 1}}) {
        // Counted from the death time, not added to the last step, so the steps stay independent
        // of one another.
        hud_frame.now = game_hud.death_time + step.at;
        f = draw(800, 600);
        EXPECT_GT(count_of(f, kBand[0], kBand[1], kBand[2], kBand[3], kRed), 200) << step.at;
        EXPECT_EQ(game_hud.last_countdown, step.shown) << step.at;
    }
    hud_frame.now = game_hud.death_time + 5.5f;
    f = draw(800, 600);
    EXPECT_EQ(count_of(f, kBand[0], kBand[1], kBand[2], kBand[3], kRed), 0) << "over once the delay has passed";
}

TEST_F(IngameHud, ChatLinesShowTenSecondsSixAtMostAndTheKillFeedAtTheTop) {
    settings.chat_shadow = 0;
    const auto green = [](const Frame& f, int x, int y) {
        const uint8_t* p = f.at(x, y);
        return p[1] > 200 && p[0] < 80 && p[2] < 80;
    };
    // The chat lines' band at the lower left: slot 1's top at 0.15·h = 90, six slots 10 apart.
    const int kChat[4] = {0, 0, 250, 100};  // left of the health number
    message_add(&game_hud.chat_lines, "Bot1: over here", color_rgb(0, 255, 0), hud_frame.now - 11.0f);
    Frame f = draw(800, 600);
    EXPECT_EQ(count_of(f, kChat[0], kChat[1], kChat[2], kChat[3], kLit), 0) << "faded after 10 s";
    // The same expired line comes back, so its age hides it from view without removing it from the
    // list.
    ingame_state.chat_mode = 1;
    f = draw(800, 600);
    EXPECT_GT(count_of(f, kChat[0], kChat[1], kChat[2], kChat[3], green), 20) << "every line while typing";
    ingame_state.chat_mode = 0;

    // Nine fresh lines exceed the six slots. Slot 6 has its top at 90 − 5 × 10 = 40, so the rows
    // below 27 stay dark unless a seventh line is drawn.
    for (int i = 0; i < 9; i++)
        message_add(&game_hud.chat_lines, "Bot0: hold the bridge", COLOUR_WHITE, hud_frame.now - 1.0f);
    f = draw(800, 600);
    EXPECT_GT(count_of(f, 0, 60, 250, 100, kLit), 100);
    EXPECT_EQ(count_of(f, 0, 0, 250, 27, kLit), 0) << "a seventh line would reach below y = 30";

    // At 800 × 600 the first line's top is 600 − 22 = 578, inside the band from 560 to 580 checked
    // below.
    message_add(&game_hud.kill_feed, "Bot0 killed Bot1 (Headshot)", COLOUR_RED, hud_frame.now - 1.0f);
    f = draw(800, 600);
    EXPECT_GT(count_of(f, 0, 560, 400, 580, kRed), 20) << "the kill feed's first line below h - 22";
}

}  // namespace
