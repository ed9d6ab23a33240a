// hud_controls.cpp — the controls menu: a header per binding category, a row per named binding
// with its key's button, rebinding by the next key pressed, and the way back to the default.
#include "ui/hud_controls.h"

#include <imgui.h>

#include <cstring>

#include "core/config.h"
#include "ui/key_names.h"
#include "ui/menu_frame.h"

namespace {

struct ControlsMenuState {
    int target;  // index in config_bindings of the binding waiting for a key, or -1
};
ControlsMenuState controls_menu = {-1};

const ImVec4 kWaitingText(1.0f, 0.0f, 0.0f, 1.0f);

// One row: the label in 0.65 of the width, "Reset" while the key is not the default, the key's
// button up to 5 % from the right edge, the help button in the rest.
void binding_row(int index, KeyBinding* b, float row_x, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float spacing = style.ItemSpacing.x;
    float key_x = row_x + width * 0.65f + spacing;
    const float help_x = row_x + width * 0.95f + spacing;

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(b->display);
    if (b->key != b->default_key) {
        ImGui::SameLine(key_x);
        const float reset = ImGui::CalcTextSize("Reset").x * 1.5f;
        if (ImGui::Button("Reset", ImVec2(reset, 0.0f))) {
            b->key = b->default_key;
            menu_save_config();
        }
        key_x += reset + spacing;
    }

    char name[32];
    key_names_text(b->key, name, sizeof name);
    const bool waiting = controls_menu.target == index;
    ImGui::SameLine(key_x);
    if (waiting)
        ImGui::PushStyleColor(ImGuiCol_Text, kWaitingText);
    const bool pressed = ImGui::Button(name, ImVec2(help_x - spacing - key_x, 0.0f));
    if (waiting)
        ImGui::PopStyleColor();
    if (pressed)
        controls_menu.target = waiting ? -1 : index;

    ImGui::SameLine(help_x);
    if (ImGui::Button("?", ImVec2(row_x + width - help_x, 0.0f)))
        ImGui::OpenPopup("Help");
    if (ImGui::BeginPopup("Help")) {
        ImGui::TextUnformatted(b->name);
        ImGui::EndPopup();
    }
}

void controls_init() {
    controls_menu.target = -1;
}

void controls_render(UiContext*, float, float) {
    // Every key pressed here is for rebinding: none may move the kit's focus or press the
    // focused button (binding an arrow would move the focus, and a Space after it would start a
    // wait on the binding it reached).
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    menu_frame_begin(MENU_TAB_CONTROLS, nullptr);
    menu_panel_begin("Content");
    const float row_x = ImGui::GetCursorPosX();
    const float width = ImGui::GetContentRegionAvail().x;
    const char* category = nullptr;
    bool open = false;
    for (int i = 0; i < config_bindings.count; i++) {
        KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        if (!b->display[0])
            continue;  // hidden bindings are neither shown nor rebound
        if (!category || std::strcmp(category, b->category) != 0) {
            category = b->category;
            open = ImGui::CollapsingHeader(b->category, ImGuiTreeNodeFlags_DefaultOpen);
        }
        if (!open)
            continue;
        ImGui::PushID(i);
        binding_row(i, b, row_x, width);
        ImGui::PopID();
    }
    menu_panel_end();
    menu_frame_end();
}

// The next key pressed becomes the waiting binding's key. Releases and repeats are not presses,
// and the gamepad's events carry no key of the keyboard (0).
void controls_keyboard(int, int action, int, int key) {
    if (controls_menu.target < 0 || controls_menu.target >= config_bindings.count || action != 0 || key <= 0)
        return;
    list_at<KeyBinding>(&config_bindings, controls_menu.target)->key = key;
    controls_menu.target = -1;
    menu_save_config();
}

void controls_touch(int, double, double, int) {}

}  // namespace

// A menu screen: no world, its own UI context (created at start-up).
Hud hud_controls = {
    .init = controls_init,
    .render_3d = nullptr,
    .render_2d = controls_render,
    .on_key = controls_keyboard,
    .on_mouse_location = nullptr,
    .on_mouse_click = nullptr,
    .on_scroll = nullptr,
    .on_touch = controls_touch,
    .ui_image = menu_icon,
    .shows_world = 0,
    .show_view_model = 0,
    .ui = nullptr,
};
