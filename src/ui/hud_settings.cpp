// hud_settings.cpp — the settings menu: one row per setting descriptor on an edit copy of the
// settings, "Apply changes", and the help text.
#include "ui/hud_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "audio/sound.h"
#include "ui/menu_frame.h"

namespace {

struct SettingsMenuState {
    Settings edit;         // what the rows change; the live settings only through "Apply changes"
    bool apply_requested;  // taken by the app once a frame
};
SettingsMenuState settings_menu;

const char* const kHelpText =
    "To edit a value directly, [CTRL]+LMB on its container to change it using the keyboard. You can "
    "also drag on a container to modify its value relative to its current one.";
const char* const kHelpFinish = "When finished click [Apply changes] so that your settings are not lost.";

// The descriptors point into the live settings; the rows edit the same field of the copy.
void* edit_field(const SettingDescriptor& d) {
    const ptrdiff_t offset = static_cast<char*>(d.value) - reinterpret_cast<char*>(&settings);
    assert(offset >= 0 && size_t(offset) < sizeof(Settings) && "settings menu: descriptor outside the settings");
    return reinterpret_cast<char*>(&settings_menu.edit) + offset;
}

// The kit reads a format string: a shown text may not hold a lone '%'.
void escape_percent(const char* text, char* out, size_t size) {
    size_t n = 0;
    for (const char* c = text; *c && n + 2 < size; c++) {
        if (*c == '%')
            out[n++] = '%';
        out[n++] = *c;
    }
    out[n] = 0;
}

void suggestion_slider(const SettingDescriptor& d, int* value) {
    int index = settings_suggestion_index(d, *value);
    char shown[64] = "";
    if (d.format) {
        char text[32];
        d.format(text, sizeof text, d.suggestions[index], index);
        escape_percent(text, shown, sizeof shown);
    }
    // An index typed in would mean nothing to the user: dragging only.
    if (ImGui::SliderInt("##value", &index, 0, d.suggestion_count - 1, shown, ImGuiSliderFlags_NoInput))
        *value = d.suggestions[std::clamp(index, 0, d.suggestion_count - 1)];
}

void int_widget(const SettingDescriptor& d, int* value) {
    if (d.min == 0 && d.max == 1) {
        bool on = *value == 1;
        if (ImGui::Checkbox("##value", &on))
            *value = on ? 1 : 0;
    } else if (d.suggestion_count > 0) {
        suggestion_slider(d, value);
    } else if (d.max == INT_MAX) {
        float number = float(*value);
        if (ImGui::DragFloat("##value", &number, 1.0f, 0.0f, 0.0f, "%.0f"))
            *value = int(std::clamp(std::round(double(number)), 0.0, double(INT_MAX)));
    } else {
        ImGui::SliderInt("##value", value, d.min, d.max, "%d", ImGuiSliderFlags_AlwaysClamp);
    }
}

void float_widget(const SettingDescriptor& d, float* value) {
    if (d.max == INT_MAX) {
        if (ImGui::DragFloat("##value", value, 0.1f, 0.0f, 0.0f, "%.2f") && *value < float(d.min))
            *value = float(d.min);
    } else {
        ImGui::SliderFloat("##value", value, float(d.min), float(d.max), "%.2f", ImGuiSliderFlags_AlwaysClamp);
    }
}

// One row: the label in 0.65 of the width, the value widget up to 5 % from the right edge, the
// help button in the rest.
void setting_row(const SettingDescriptor& d, float row_x, float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float value_x = row_x + width * 0.65f + spacing;
    const float help_x = row_x + width * 0.95f + spacing;

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(d.label);
    ImGui::SameLine(value_x);
    ImGui::SetNextItemWidth(help_x - spacing - value_x);
    void* field = edit_field(d);
    switch (d.kind) {
    case SETTING_TEXT:
        // A text descriptor's max is its field's capacity less the terminating zero.
        ImGui::InputText("##value", static_cast<char*>(field), size_t(d.max) + 1);
        break;
    case SETTING_INT: int_widget(d, static_cast<int*>(field)); break;
    case SETTING_FLOAT: float_widget(d, static_cast<float*>(field)); break;
    default: assert(false && "settings menu: unknown descriptor kind");
    }
    if (d.help[0]) {
        ImGui::SameLine(help_x);
        if (ImGui::Button("?", ImVec2(row_x + width - help_x, 0.0f)))
            ImGui::OpenPopup("Help");
        if (ImGui::BeginPopup("Help")) {
            ImGui::TextUnformatted(d.help);
            ImGui::EndPopup();
        }
    }
}

// "Apply changes": the live settings become the copy; the window's steps (sample-count hint,
// size, swap interval, monitor) are the app's, taken from the request next frame; then the
// listener gain and config.ini.
void apply_changes() {
    settings = settings_menu.edit;
    settings_menu.apply_requested = true;
    if (sound_enabled)
        sound_apply_volume();
    menu_save_config();
}

void settings_init() {
    settings_menu.edit = settings;
}

void settings_render(UiContext*, float, float) {
    menu_frame_begin(MENU_TAB_SETTINGS, nullptr);
    menu_panel_begin("Content");
    if (ImGui::CollapsingHeader("All settings", ImGuiTreeNodeFlags_DefaultOpen)) {
        const float row_x = ImGui::GetCursorPosX();
        const float width = ImGui::GetContentRegionAvail().x;
        for (int i = 0; i < config_descriptors.count; i++) {
            ImGui::PushID(i);
            setting_row(*list_at<SettingDescriptor>(&config_descriptors, i), row_x, width);
            ImGui::PopID();
        }
    }
    if (ImGui::Button("Apply changes", ImVec2(-FLT_MIN, 0.0f)))
        apply_changes();
    if (ImGui::CollapsingHeader("Help", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::TextWrapped("%s", kHelpText);
        ImGui::NewLine();
        ImGui::TextWrapped("%s", kHelpFinish);
    }
    menu_panel_end();
    menu_frame_end();
}

void settings_touch(int, double, double, int) {}

}  // namespace

int settings_suggestion_index(const SettingDescriptor& d, int value) {
    int index = 0;
    for (int i = 0; i < d.suggestion_count; i++)
        if (d.suggestions[i] <= value)
            index = i;
    return index;
}

bool hud_settings_take_apply_request() {
    const bool requested = settings_menu.apply_requested;
    settings_menu.apply_requested = false;
    return requested;
}

// A menu screen: no world, its own UI context (created at start-up).
Hud hud_settings = {
    .init = settings_init,
    .render_3d = nullptr,
    .render_2d = settings_render,
    .on_key = nullptr,
    .on_mouse_location = nullptr,
    .on_mouse_click = nullptr,
    .on_scroll = nullptr,
    .on_touch = settings_touch,
    .ui_image = menu_icon,
    .shows_world = 0,
    .show_view_model = 0,
    .ui = nullptr,
};
