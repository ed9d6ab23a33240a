// browser_gl_test.cpp — the server browser's screen driven through the UI kit's event hooks in
// a hidden 800 × 600 window: a row click, Enter in the address field and the Join button ask
// for their joins (the typed flag set only for the field), the Ping header sorts the list, and
// the Settings tab switches screens after the frame.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/gl_test_window.h"
#include "core/config.h"
#include "net/serverlist.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"
#include "ui/ui_kit.h"

namespace {

constexpr int W = 800, H = 600;

// Where the widgets sit at 800 × 600 without news: the kit's padding 5, spacing 4 and frames of
// 24 px (a 16 px font) give the tab row at y 5, the address row at 33 and the list's table at 61,
// whose header and rows are 20 px tall. The main window starts at x 100.
constexpr int kTabY = 17, kSettingsX = 241;
constexpr int kFieldX = 300, kFieldY = 45, kJoinX = 569;
constexpr int kHeaderY = 71, kPingX = 660;
constexpr int kRowY[] = {91, 111};

class Browser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        settings.show_news = 0;
        // Nothing answers here: the list stays as the test fills it.
        std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "127.0.0.1:1");
        std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "127.0.0.1:1");
        window = gl_test_window(W, H, "browser test");
        ASSERT_NE(window, nullptr);
        texture_init();
        ui_kit_install();
        hud_serverlist.ui = ui_kit_create();
        ASSERT_NE(hud_serverlist.ui, nullptr);
    }

    void SetUp() override {
        set_hud(&hud_serverlist);
        {
            std::lock_guard<std::mutex> lock(serverlist.lock);
            list_clear(&serverlist.entries);
            add("Alpha", 10, 80, "vxp://16777343:40001");
            add("Bravo", 5, 30, "vxp://16777343:40002");
        }
        frame();
        BrowserJoin none;
        while (hud_serverlist_take_join(&none)) {
        }
    }

    static void add(const char* name, int players, int ping, const char* identifier) {
        ServerEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        std::snprintf(e.identifier, sizeof e.identifier, "%s", identifier);
        e.players_current = players;
        e.players_max = 32;
        e.ping = ping;
        list_add(&serverlist.entries, &e);
    }

    static void frame() {
        now += 1.0f / 60.0f;
        hud_frame.now = now;
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, W, 0, H, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        hud_render_2d(hud_active(), W, H, now);
    }

    // Pointer over the widget, button down, button up: a frame after each.
    static void click(int x, int y) {
        UiContext* ui = hud_serverlist.ui;
        ui_kit.mouse_move(ui, x, y);
        frame();
        ui_kit.mouse_down(ui, x, y, UI_MOUSE_LEFT);
        frame();
        ui_kit.mouse_up(ui, x, y, UI_MOUSE_LEFT);
        frame();
    }

    static void key(int window_key) {
        ui_kit.raw_key(hud_serverlist.ui, window_key, true);
        frame();
        ui_kit.raw_key(hud_serverlist.ui, window_key, false);
        frame();
    }

    static std::vector<std::string> names() {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        std::vector<std::string> out;
        for (int i = 0; i < serverlist.entries.count; i++)
            out.push_back(list_at<ServerEntry>(&serverlist.entries, i)->name);
        return out;
    }

    static GLFWwindow* window;
    static float now;
};
GLFWwindow* Browser::window = nullptr;
float Browser::now = 1.0f;

TEST_F(Browser, RowsFieldAndJoinAskForTheirJoins) {
    // Browser order: more players first.
    ASSERT_EQ(names(), (std::vector<std::string>{"Alpha", "Bravo"}));
    struct Want {
        const char* address;
        const char* name;
        bool typed;
    };
    struct Case {
        const char* what;
        void (*act)();
        Want want;
    };
    const Case cases[] = {
        {"a click on the second row", [] { click(W / 2, kRowY[1]); }, {"vxp://16777343:40002", "Bravo", false}},
        {"an address typed, then Enter",
         [] {
             click(kFieldX, kFieldY);
             ui_kit.text(hud_serverlist.ui, "vxp://127.0.0.1:5");
             frame();
             key(GLFW_KEY_ENTER);
         },
         {"vxp://127.0.0.1:5", "", true}},
        {"Join with the typed address", [] { click(kJoinX, kFieldY); }, {"vxp://127.0.0.1:5", "", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        BrowserJoin got;
        ASSERT_TRUE(hud_serverlist_take_join(&got));
        EXPECT_STREQ(got.address, c.want.address);
        EXPECT_STREQ(got.name, c.want.name);
        EXPECT_EQ(got.typed, c.want.typed);
        EXPECT_FALSE(hud_serverlist_take_join(&got)) << "one press, one join";
    }
    // The typed address matches no row: a click where a row was joins nothing.
    click(W / 2, kRowY[0]);
    BrowserJoin got;
    EXPECT_FALSE(hud_serverlist_take_join(&got));
}

TEST_F(Browser, PingHeaderSortsAndSettingsTabSwitchesAfterTheFrame) {
    click(kPingX, kHeaderY);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bravo", "Alpha"})) << "lower ping first";
    click(kSettingsX, kTabY);
    EXPECT_EQ(hud_active(), &hud_settings);
}

}  // namespace
