// menus_gl_test.cpp — the settings and controls menus under X, driven through the window's UI
// kit hooks as a user would: sliders, boxes and buttons found by hovering, config.ini read back
// from a scratch run folder.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

#include "common/gl_test_window.h"
#include "common/read_file.h"
#include "core/config.h"
#include "render/render.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"
#include "ui/key_names.h"
#include "ui/ui_kit.h"

namespace {

constexpr int kMaxWidth = 1600, kMaxHeight = 1200;

struct Point {
    float x, y;
};

class Menus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        config_load();  // bindings and descriptors, from the run folder's config.ini
        window = gl_test_window(kMaxWidth, kMaxHeight, "menus test");
        ASSERT_NE(window, nullptr);
        texture_init();
        ui_kit_install();
        hud_serverlist.ui = ui_kit_create();
        hud_settings.ui = ui_kit_create();
        hud_controls.ui = ui_kit_create();
        ASSERT_TRUE(hud_settings.ui && hud_controls.ui && hud_serverlist.ui);
        // Everything the menus save goes to a scratch run folder.
        ASSERT_NE(getcwd(run_dir, sizeof run_dir), nullptr);
        std::snprintf(scratch, sizeof scratch, "/tmp/delvora-menus-XXXXXX");
        ASSERT_NE(mkdtemp(scratch), nullptr);
        ASSERT_EQ(chdir(scratch), 0);
    }

    static void TearDownTestSuite() {
        std::remove((std::string(scratch) + "/config.ini").c_str());
        if (chdir(run_dir) == 0)
            rmdir(scratch);
    }

    // Default settings and keys; no config.ini yet.
    void SetUp() override {
        config_defaults();
        for (int i = 0; i < config_bindings.count; i++) {
            KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
            b->key = b->default_key;
        }
        std::remove("config.ini");
        hud_settings_take_apply_request();
        width = 800;
        height = 600;
    }

    // One frame of the active screen, drawn as the frame loop does.
    void frame() {
        now += 1.0f / 60.0f;
        hud_frame.now = now;
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const RenderView view{false, false, false, now, width, height};
        render_begin_2d(view);
        hud_render_2d(hud_active(), width, height, now);
        render_end_2d();
        glFinish();
    }

    UiContext* ui() { return hud_active()->ui; }
    ImGuiContext* imgui() { return ui_kit_imgui(ui()); }

    ImGuiWindow* window_named(const char* name) {
        ImGui::SetCurrentContext(imgui());
        return ImGui::FindWindowByName(name);
    }
    // The panel "Content" inside "Main".
    ImGuiWindow* content() {
        ImGuiWindow* main = window_named("Main");
        if (!main)
            return nullptr;
        char name[64];
        std::snprintf(name, sizeof name, "Main/Content_%08X", main->GetIDNoKeepAlive("Content"));
        return window_named(name);
    }

    // Widget ids as the screens build them: in a window, or in the row pushed as its index.
    static ImGuiID id_in(ImGuiWindow* w, const char* label) { return w->GetIDNoKeepAlive(label); }
    static ImGuiID id_in_row(ImGuiWindow* w, int row, const char* label) {
        return ImHashStr(label, 0, w->GetIDNoKeepAlive(row));
    }

    ImGuiID hovered_at(Point p) {
        ui_kit.mouse_move(ui(), int(p.x), int(p.y));
        frame();
        return imgui()->HoveredId;
    }

    // Where the widget is under a pointer that runs down the column at x (or along the row at y).
    std::optional<Point> find_down(ImGuiID id, float x) {
        // Half a widget's height: every widget is hit at least once.
        ImGui::SetCurrentContext(imgui());
        const float step = ImGui::GetFrameHeight() / 2;
        for (float y = 1; y < float(height); y += step)
            if (hovered_at({x, y}) == id)
                return Point{x, y};
        return std::nullopt;
    }
    std::optional<Point> find_across(ImGuiID id, float y) {
        for (float x = 1; x < float(width); x += float(width) / 150.0f)
            if (hovered_at({x, y}) == id)
                return Point{x, y};
        return std::nullopt;
    }

    // x at this fraction of the content panel's row width.
    float column(float fraction) {
        ImGuiWindow* c = content();
        return c->WorkRect.Min.x + c->WorkRect.GetWidth() * fraction;
    }

    void click(Point p) {
        ui_kit.mouse_move(ui(), int(p.x), int(p.y));
        frame();
        ui_kit.mouse_down(ui(), int(p.x), int(p.y), UI_MOUSE_LEFT);
        frame();
        ui_kit.mouse_up(ui(), int(p.x), int(p.y), UI_MOUSE_LEFT);
        frame();
    }
    // Presses at p, moves the pointer to `to`, releases there.
    void drag(Point p, Point to) {
        ui_kit.mouse_move(ui(), int(p.x), int(p.y));
        frame();
        ui_kit.mouse_down(ui(), int(p.x), int(p.y), UI_MOUSE_LEFT);
        frame();
        ui_kit.mouse_move(ui(), int(to.x), int(to.y));
        frame();
        frame();
        ui_kit.mouse_up(ui(), int(to.x), int(to.y), UI_MOUSE_LEFT);
        frame();
    }
    // The wheel over the content panel, in notches (down positive).
    void scroll(int notches) {
        ImGuiWindow* c = content();
        ui_kit.mouse_move(ui(), int(c->Pos.x + c->Size.x / 2), int(c->Pos.y + c->Size.y / 2));
        frame();
        ui_kit.scroll(ui(), 0, notches * 50);
        frame();
        frame();
    }

    // Enters a screen and lets its windows exist for two frames.
    void enter(Hud* hud) {
        set_hud(hud);
        frame();
        frame();
    }

    void click_tab(const char* tab) {
        ImGuiWindow* main = window_named("Main");
        ASSERT_NE(main, nullptr);
        const float y = main->DC.CursorStartPos.y + ImGui::GetFrameHeight() / 2;
        std::optional<Point> at = find_across(id_in(main, tab), y);
        ASSERT_TRUE(at) << tab;
        click(*at);
    }

    // A key pressed and released as the window hands it on: the kit's raw key first, then the
    // screen's on_key (id 0 here; the menu reads only the key code), a frame each.
    void press_key(int key) {
        ui_kit.raw_key(ui(), key, true);
        hud_active()->on_key(0, 0, 0, key);
        frame();
        ui_kit.raw_key(ui(), key, false);
        hud_active()->on_key(0, 1, 0, key);
        frame();
    }

    // The row of a setting or of a binding by its label.
    static int setting_row(const char* label) {
        for (int i = 0; i < config_descriptors.count; i++)
            if (std::strcmp(list_at<SettingDescriptor>(&config_descriptors, i)->label, label) == 0)
                return i;
        return -1;
    }
    static int binding_row(const char* display) {
        for (int i = 0; i < config_bindings.count; i++)
            if (std::strcmp(list_at<KeyBinding>(&config_bindings, i)->display, display) == 0)
                return i;
        return -1;
    }

    // "Main" and its current tab (0 Servers, 1 Settings, 2 Controls) in a frame read back.
    void check_frame(const std::vector<uint8_t>& rgb, int current_tab) {
        ImGuiWindow* main = window_named("Main");
        ASSERT_NE(main, nullptr);
        EXPECT_FLOAT_EQ(main->Pos.x, float(width) * 0.125f);
        EXPECT_FLOAT_EQ(main->Size.x, float(width) * 0.75f);
        EXPECT_FLOAT_EQ(main->Size.y, float(height));
        const char* const tabs[] = {"Servers", "Settings", "Controls"};
        const float y = main->DC.CursorStartPos.y + ImGui::GetFrameHeight() / 2;
        for (int tab = 0; tab < 3; tab++) {
            SCOPED_TRACE(tabs[tab]);
            std::optional<Point> at = find_across(id_in(main, tabs[tab]), y);
            ASSERT_TRUE(at);
            EXPECT_EQ(imgui()->HoveredIdDisabled, tab == current_tab) << "only the current tab is inert";
        }
        // Yellow text only in the tab row, left of the middle.
        int yellow_tabs = 0, yellow_elsewhere = 0;
        const int row_bottom = int(y + ImGui::GetFrameHeight());
        for (int py = 0; py < height; py++) {
            for (int px = 0; px < width; px++) {
                const uint8_t* c = &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
                if (c[0] > 200 && c[1] > 200 && c[2] < 60) {
                    int& count = py < row_bottom && px < width / 2 ? yellow_tabs : yellow_elsewhere;
                    count++;
                }
            }
        }
        EXPECT_GT(yellow_tabs, 20);
        EXPECT_EQ(yellow_elsewhere, 0);
    }

    // Runs down the column from the top of the panel, scrolling on until the widget shows.
    std::optional<Point> find(ImGuiID id, float fraction) {
        scroll(-100);
        for (int page = 0; page < 12; page++) {
            if (std::optional<Point> at = find_down(id, column(fraction)))
                return at;
            scroll(3);
        }
        return std::nullopt;
    }

    // The button ends the settings: at the panel's bottom, scrolled down.
    std::optional<Point> find_apply() {
        const ImGuiID id = id_in(content(), "Apply changes");
        scroll(100);
        if (std::optional<Point> at = find_down(id, column(0.5f)))
            return at;
        return find(id, 0.5f);
    }

    // Pixels of the frame last drawn that are plainly red, in a box around p (y down).
    int red_pixels_around(Point p, float half_width, float half_height) {
        const std::vector<uint8_t> rgb = gl_test_read_rgb(width, height);
        int n = 0;
        for (int y = std::max(0, int(p.y - half_height)); y < std::min(height, int(p.y + half_height)); y++)
            for (int x = std::max(0, int(p.x - half_width)); x < std::min(width, int(p.x + half_width)); x++) {
                const uint8_t* c = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                n += c[0] > 200 && c[1] < 60 && c[2] < 60 ? 1 : 0;
            }
        return n;
    }

    static GLFWwindow* window;
    static char run_dir[512], scratch[64];
    static float now;
    int width = 800, height = 600;
};
GLFWwindow* Menus::window = nullptr;
char Menus::run_dir[512];
char Menus::scratch[64];
float Menus::now = 10.0f;

// The value config.ini holds for a key, or none (no file or no such key).
std::optional<std::string> ini_value(const char* key) {
    const std::vector<uint8_t> bytes = test_read_file("config.ini");
    if (bytes.empty())
        return std::nullopt;
    const std::string text_bytes(bytes.begin(), bytes.end());
    const std::string* text = &text_bytes;
    const std::string want = "\n" + std::string(key) + " ";
    size_t at = text->find(want);
    if (at == std::string::npos)
        return std::nullopt;
    size_t eq = text->find("= ", at);
    size_t end = text->find("\r\n", eq);
    return text->substr(eq + 2, end - eq - 2);
}

TEST_F(Menus, VolumeChangesOnlyThroughApplyChanges) {
    enter(&hud_settings);
    const int row = setting_row("Volume");
    std::optional<Point> slider = find(id_in_row(content(), row, "##value"), 0.8f);
    ASSERT_TRUE(slider);
    drag(*slider, {column(0.0f), slider->y});
    EXPECT_EQ(settings.volume, 10) << "only the edit copy moves";

    // Leaving discards the edit and saves nothing.
    click_tab("Servers");
    EXPECT_EQ(hud_active(), &hud_serverlist);
    EXPECT_EQ(settings.volume, 10);
    EXPECT_FALSE(ini_value("vol"));
    EXPECT_FALSE(hud_settings_take_apply_request());

    // The next visit edits the live settings again: applying at once keeps 10.
    enter(&hud_settings);
    std::optional<Point> apply = find_apply();
    ASSERT_TRUE(apply);
    click(*apply);
    EXPECT_EQ(settings.volume, 10);
    EXPECT_EQ(ini_value("vol"), "10");
    EXPECT_TRUE(hud_settings_take_apply_request());
    EXPECT_FALSE(hud_settings_take_apply_request());

    slider = find(id_in_row(content(), row, "##value"), 0.8f);
    ASSERT_TRUE(slider);
    drag(*slider, {column(0.0f), slider->y});
    apply = find_apply();
    ASSERT_TRUE(apply);
    click(*apply);
    EXPECT_EQ(settings.volume, 0);
    EXPECT_EQ(ini_value("vol"), "0");
    EXPECT_TRUE(hud_settings_take_apply_request());
}

// Every kind of row, moved to an end (or clicked) and applied: the live value and config.ini.
TEST_F(Menus, EveryKindOfRowEditsItsSettingAndApplies) {
    enum Gesture { TO_LEFT, TO_RIGHT, TICK };
    struct Case {
        const char* label;
        Gesture gesture;
        const char* key;
        const char* saved;
    };
    const Case cases[] = {
        {"Camera FOV", TO_RIGHT, "camera_fov", "100.000000"},             // float slider
        {"Mouse sensitivity", TO_LEFT, "mouse_sensitivity", "0.000000"},  // number box, raised to min
        {"Game width", TO_LEFT, "xres", "640"},                           // suggestions
        {"V-Sync", TO_RIGHT, "vsync", "240"},
        {"Multisamples", TO_RIGHT, "multisamples", "16"},
        {"Chat shadow", TICK, "chat_shadow", "1"},  // switches
        {"Show news", TICK, "show_news", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        settings.multisamples = 6;  // between suggestions: moving the slider still ends on 16
        enter(&hud_settings);
        const int row = setting_row(c.label);
        ASSERT_GE(row, 0);
        const ImGuiID id = id_in_row(content(), row, "##value");
        if (c.gesture == TICK) {
            // The box is square, at the start of the value cell.
            ImGui::SetCurrentContext(imgui());
            const float box = ImGui::GetFrameHeight();
            const float fraction = 0.65f + (ImGui::GetStyle().ItemSpacing.x + box / 2) / content()->WorkRect.GetWidth();
            std::optional<Point> tick = find(id, fraction);
            ASSERT_TRUE(tick);
            click(*tick);
        } else {
            std::optional<Point> at = find(id, 0.8f);
            ASSERT_TRUE(at);
            drag(*at, {c.gesture == TO_LEFT ? 0.0f : float(width - 1), at->y});
        }
        EXPECT_FALSE(ini_value(c.key));
        std::optional<Point> apply = find_apply();
        ASSERT_TRUE(apply);
        click(*apply);
        EXPECT_EQ(ini_value(c.key), c.saved);
    }
}

TEST_F(Menus, TheNameBoxKeepsFifteenCharacters) {
    enter(&hud_settings);
    std::optional<Point> box = find(id_in_row(content(), setting_row("Name"), "##value"), 0.8f);
    ASSERT_TRUE(box);
    click(*box);
    // Ctrl+A selects the old name, the typed text replaces it.
    ui_kit.raw_key(ui(), GLFW_KEY_LEFT_CONTROL, true);
    ui_kit.raw_key(ui(), GLFW_KEY_A, true);
    frame();
    ui_kit.raw_key(ui(), GLFW_KEY_A, false);
    ui_kit.raw_key(ui(), GLFW_KEY_LEFT_CONTROL, false);
    frame();
    ui_kit.text(ui(), "abcdefghijklmnopqrstuvwxyz");
    frame();
    EXPECT_STREQ(settings.name, "DEV_CLIENT");
    std::optional<Point> apply = find_apply();
    ASSERT_TRUE(apply);
    click(*apply);
    EXPECT_STREQ(settings.name, "abcdefghijklmno");
    EXPECT_EQ(ini_value("name"), "abcdefghijklmno");
}

TEST_F(Menus, ControlsRebindAKeyByTheNextPressAndResetIt) {
    enter(&hud_controls);
    const int row = binding_row("Jump");
    ASSERT_GE(row, 0);
    KeyBinding* jump = list_at<KeyBinding>(&config_bindings, row);
    const ImGuiID space = id_in_row(content(), row, "Space");
    const ImGuiID reset = id_in_row(content(), row, "Reset");

    // No binding waits: a key does nothing.
    press_key(GLFW_KEY_K);
    EXPECT_EQ(jump->key, GLFW_KEY_SPACE);
    EXPECT_FALSE(ini_value("jump"));

    std::optional<Point> button = find(space, 0.8f);
    ASSERT_TRUE(button);
    const float half_row = ImGui::GetFrameHeight() / 2;
    const float half_cell = (column(0.95f) - column(0.65f)) / 2;
    const Point cell{(column(0.95f) + column(0.65f)) / 2, button->y};
    EXPECT_EQ(red_pixels_around(cell, half_cell, half_row), 0);
    click(*button);
    frame();
    EXPECT_GT(red_pixels_around(cell, half_cell, half_row), 20) << "the waiting key's text is red";

    // A release and a gamepad event (no key) are not the next key.
    hud_controls.on_key(0, 1, 0, GLFW_KEY_L);
    hud_controls.on_key(int(KeyId::jump), 0, 0, 0);
    EXPECT_EQ(jump->key, GLFW_KEY_SPACE);
    // Enter: it must not press the key button again, which the click left focused.
    press_key(GLFW_KEY_ENTER);
    EXPECT_EQ(jump->key, GLFW_KEY_ENTER);
    EXPECT_EQ(ini_value("jump"), "257");
    EXPECT_EQ(red_pixels_around(cell, half_cell, half_row), 0);
    // Only one key per wait; nor do the kit's keyboard moves (an arrow, then Space) press
    // another key button and start a wait there.
    press_key(GLFW_KEY_UP);
    press_key(GLFW_KEY_SPACE);
    press_key(GLFW_KEY_J);
    for (int i = 0; i < config_bindings.count; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        if (i != row) {
            EXPECT_EQ(b->key, b->default_key) << b->display;
        }
    }
    EXPECT_EQ(jump->key, GLFW_KEY_ENTER);

    std::optional<Point> reset_at = find(reset, 0.66f);
    ASSERT_TRUE(reset_at);
    click(*reset_at);
    EXPECT_EQ(jump->key, GLFW_KEY_SPACE);
    EXPECT_EQ(ini_value("jump"), "32");
    EXPECT_FALSE(find(reset, 0.66f)) << "a key at its default has no Reset";
}

TEST_F(Menus, ControlsSecondClickStopsWaitingAndTheDefaultKeyDropsReset) {
    enter(&hud_controls);
    const int row = binding_row("Reload");
    ASSERT_GE(row, 0);
    KeyBinding* reload = list_at<KeyBinding>(&config_bindings, row);
    std::optional<Point> button = find(id_in_row(content(), row, "R"), 0.8f);
    ASSERT_TRUE(button);
    click(*button);
    click(*button);
    press_key(GLFW_KEY_T);
    EXPECT_EQ(reload->key, GLFW_KEY_R);
    EXPECT_FALSE(ini_value("reload"));

    click(*button);
    press_key(GLFW_KEY_SPACE);
    press_key(GLFW_KEY_T);
    EXPECT_EQ(ini_value("reload"), "32");
    const ImGuiID reset = id_in_row(content(), row, "Reset");
    ASSERT_TRUE(find(reset, 0.66f));
    // The key button moved right of Reset; pressing the default key there drops Reset again.
    std::optional<Point> moved = find(id_in_row(content(), row, "Space"), 0.9f);
    ASSERT_TRUE(moved);
    click(*moved);
    press_key(GLFW_KEY_R);
    EXPECT_EQ(reload->key, GLFW_KEY_R);
    EXPECT_EQ(ini_value("reload"), "82");
    EXPECT_FALSE(find(reset, 0.66f));
}

// The tabs lead from each menu to the others, and entering the controls menu stops a wait.
TEST_F(Menus, TabsSwitchScreens) {
    enter(&hud_settings);
    click_tab("Controls");
    EXPECT_EQ(hud_active(), &hud_controls);
    frame();
    const int row = binding_row("Jump");
    std::optional<Point> button = find(id_in_row(content(), row, "Space"), 0.8f);
    ASSERT_TRUE(button);
    click(*button);
    click_tab("Settings");
    EXPECT_EQ(hud_active(), &hud_settings);
    frame();
    click_tab("Controls");
    EXPECT_EQ(hud_active(), &hud_controls);
    press_key(GLFW_KEY_K);
    EXPECT_EQ(list_at<KeyBinding>(&config_bindings, row)->key, GLFW_KEY_SPACE);
    frame();
    click_tab("Servers");
    EXPECT_EQ(hud_active(), &hud_serverlist);
}

// Both menus at two window sizes, kept as pictures in the build folder: "Main" is the middle
// three quarters of the window at any size, and the current tab's text is yellow.
TEST_F(Menus, MenusFillTheMiddleOfTheWindowAtEverySize) {
    const struct {
        int w, h;
    } sizes[] = {{800, 600}, {1600, 1200}};
    for (const auto& size : sizes) {
        width = size.w;
        height = size.h;
        char name[64];
        enter(&hud_settings);
        scroll(-100);
        std::snprintf(name, sizeof name, "menus_settings_%d.png", width);
        check_frame(gl_test_read_rgb(width, height, name), 1);
        enter(&hud_controls);
        const int row = binding_row("Chat");
        std::optional<Point> button = find(id_in_row(content(), row, "T"), 0.8f);
        ASSERT_TRUE(button);
        click(*button);
        ui_kit.mouse_move(ui(), 0, 0);
        frame();
        std::snprintf(name, sizeof name, "menus_controls_%d.png", width);
        check_frame(gl_test_read_rgb(width, height, name), 2);
        set_hud(&hud_serverlist);
    }
}

}  // namespace
