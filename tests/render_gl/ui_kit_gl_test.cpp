// ui_kit_gl_test.cpp — the menus' UI kit under X: sizes and font follow the window height, the
// panel colour of the style reaches the frame, and the window's events (through the hooks the
// window layer calls) click buttons and type into text boxes.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <vector>

#include "common/gl_test_window.h"
#include "core/config.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

namespace {

// Drives the menus' UI kit through whole frames in one GL window and checks what comes out: the
// sizes and font in force, a pixel of the frame, or the effect on widgets. The window, the kit's
// context and the clock are static, so the tests share them, while the kit's setup hook runs again
// before each test. A test queues input through the hooks of ui_kit, then calls frame, whose body
// builds the widgets between ui_kit_begin and ui_kit_end. ImGui keeps no widgets itself, so a body
// has to build them anew in each frame.
class UiKit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        window = gl_test_window(1600, 1200, "ui kit test");
        // A failed ASSERT returns from this function, so the kit is not created without a window.
        ASSERT_NE(window, nullptr);
        ui_kit_install();
        ui = ui_kit_create();
        ASSERT_NE(ui, nullptr);
    }

    void SetUp() override { ui_kit.setup(ui); }

    // One frame of the kit over a white window of the given size; body builds the widgets.
    template <typename Body>
    static void frame(int width, int height, Body body) {
        glViewport(0, 0, width, height);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The clock moves a sixtieth of a second per frame and is not reset between tests, so the
        // shared context never sees time stand still or run back.
        now += 1.0f / 60.0f;
        ui_kit_begin(ui, width, height, now);
        body();
        ui_kit_end(ui);
        glFinish();
    }

    static GLFWwindow* window;
    static UiContext* ui;
    static float now;
};
GLFWwindow* UiKit::window = nullptr;
UiContext* UiKit::ui = nullptr;
float UiKit::now = 1.0f;

TEST_F(UiKit, SizesAndTheFontFollowTheWindowHeight) {
    struct Case {
        int height;
        UiKitSizes sizes;
        float font;
    };
    // Scales 1 and 2. The first three sizes triple (padding 5 to 15) while the scrollbar, thumb
    // and font double, so one factor cannot give the expected values.
    const Case cases[] = {{600, {5, 4, 24, 12, 8}, 16.0f}, {1200, {15, 12, 72, 24, 16}, 32.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const UiKitSizes k = ui_kit_sizes(float(c.height) / 600.0f);
        EXPECT_EQ(k.padding, c.sizes.padding);
        EXPECT_EQ(k.spacing, c.sizes.spacing);
        EXPECT_EQ(k.title_height, c.sizes.title_height);
        EXPECT_EQ(k.scrollbar, c.sizes.scrollbar);
        EXPECT_EQ(k.thumb, c.sizes.thumb);
        float font = 0, padding = 0;
        // The width keeps 4:3, 800 and 1600, so the larger case just fills the window. Font and
        // style are read inside the body, while the frame is open.
        frame(c.height * 4 / 3, c.height, [&] {
            font = ImGui::GetFontSize();
            padding = ImGui::GetStyle().WindowPadding.x;
        });
        EXPECT_FLOAT_EQ(font, c.font);
        EXPECT_FLOAT_EQ(padding, float(c.sizes.padding));
    }
}

TEST_F(UiKit, PanelsAreTheStylesDarkTranslucentGrey) {
    frame(800, 600, [] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        ImGui::End();
    });
    uint8_t rgb[3];
    // GL counts rows from the bottom, so row 400 is 200 from the top: the panel's centre column,
    // halfway down it.
    glReadPixels(250, 600 - 200, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // (10, 10, 10) at 192/255 over white.
    for (uint8_t c : rgb)
        EXPECT_NEAR(c, 10 * 192 / 255 + 255 * 63 / 255, 3);
}

TEST_F(UiKit, ClicksAndTypingReachTheWidgets) {
    char box[16] = "ab";
    bool clicked = false;
    auto widgets = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::SetCursorPos(ImVec2(20, 20));
        if (ImGui::Button("Join", ImVec2(100, 40)))
            clicked = true;
        ImGui::SetCursorPos(ImVec2(20, 100));
        ImGui::SetNextItemWidth(200);
        ImGui::InputText("##box", box, sizeof box);
        ImGui::End();
    };
    // This frame has the pointer over the button but nothing pressed, so the window is already
    // laid out when the press arrives.
    ui_kit.mouse_move(ui, 60, 40);
    frame(800, 600, widgets);
    ui_kit.mouse_down(ui, 60, 40, UI_MOUSE_LEFT);
    frame(800, 600, widgets);
    // An ImGui button reports its click on release, so clicked turns true only in the frame after
    // this.
    ui_kit.mouse_up(ui, 60, 40, UI_MOUSE_LEFT);
    frame(800, 600, widgets);
    EXPECT_TRUE(clicked);

    // A click into the box, typed characters, a Backspace by its window key code.
    ui_kit.mouse_down(ui, 100, 110, UI_MOUSE_LEFT);
    frame(800, 600, widgets);
    ui_kit.mouse_up(ui, 100, 110, UI_MOUSE_LEFT);
    frame(800, 600, widgets);
    // End puts the caret behind "ab" wherever the click left it; "cd" then makes "abcd" and
    // Backspace leaves "abc".
    ui_kit.raw_key(ui, GLFW_KEY_END, true);
    frame(800, 600, widgets);
    ui_kit.raw_key(ui, GLFW_KEY_END, false);
    ui_kit.text(ui, "cd");
    frame(800, 600, widgets);
    ui_kit.raw_key(ui, GLFW_KEY_BACKSPACE, true);
    frame(800, 600, widgets);
    ui_kit.raw_key(ui, GLFW_KEY_BACKSPACE, false);
    frame(800, 600, widgets);
    EXPECT_STREQ(box, "abc");
}

TEST_F(UiKit, APressAndItsReleaseInOneFrameStillClick) {
    int clicks = 0;
    auto button = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("quick", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::SetCursorPos(ImVec2(20, 20));
        if (ImGui::Button("Refresh", ImVec2(100, 40)))
            clicks++;
        ImGui::End();
    };
    ui_kit.mouse_move(ui, 60, 40);
    frame(800, 600, button);
    // Two quick clicks between two frames: each press and release gets a frame of its own.
    for (int i = 0; i < 2; i++) {
        ui_kit.mouse_down(ui, 60, 40, UI_MOUSE_LEFT);
        ui_kit.mouse_up(ui, 60, 40, UI_MOUSE_LEFT);
    }
    // Two presses and two releases at one a frame take four frames; six leave two to spare.
    for (int i = 0; i < 6; i++)
        frame(800, 600, button);
    EXPECT_EQ(clicks, 2);
}

}  // namespace
