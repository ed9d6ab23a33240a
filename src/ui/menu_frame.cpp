// menu_frame.cpp — the menus' background, the window "Main" and its tabs, panels and icons.
#include "ui/menu_frame.h"

#include <imgui.h>

#include <GL/glew.h>

#include "core/config.h"
#include "render/model.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"

namespace {

// The screen a tab pressed this frame leads to; set_hud waits until "Main" is closed, because it
// makes the new screen's context the current one.
struct MenuFrameState {
    Hud* switch_to;
};
MenuFrameState menu_frame;

const ImVec4 kCurrentTabText(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kMenuText(230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1.0f);

// The background texture tiles the window, one texture per 512 pixels, drifting diagonally by
// one texture width every 32 seconds, at half brightness.
void draw_background(float width, float height, float now) {
    glColor3f(0.5f, 0.5f, 0.5f);
    texture_draw(&texture_ui_bg, 0.0f, height, width, height, now / 32.0f, now / 32.0f, width / 512.0f,
                 height / 512.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

Hud* screen_of(MenuTab tab) {
    switch (tab) {
    case MENU_TAB_SERVERS: return &hud_serverlist;
    case MENU_TAB_SETTINGS: return &hud_settings;
    case MENU_TAB_CONTROLS: return &hud_controls;
    }
    return nullptr;
}

}  // namespace

void menu_frame_begin(MenuTab current, const char* status) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    draw_background(size.x, size.y, hud_frame.now);

    ImGui::SetNextWindowPos(ImVec2(size.x * 0.125f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(size.x * 0.75f, size.y));
    ImGui::Begin("Main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);

    static const char* const kTabs[] = {"Servers", "Settings", "Controls"};
    for (int i = 0; i < 3; i++) {
        if (i > 0)
            ImGui::SameLine();
        const ImVec2 tab(ImGui::CalcTextSize(kTabs[i]).x * 1.5f, 0.0f);
        if (i == current) {
            // Inert but not dimmed: it only says where the user is.
            ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
            ImGui::BeginDisabled();
            ImGui::PushStyleColor(ImGuiCol_Text, kCurrentTabText);
            ImGui::Button(kTabs[i], tab);
            ImGui::PopStyleColor();
            ImGui::EndDisabled();
            ImGui::PopStyleVar();
        } else if (ImGui::Button(kTabs[i], tab)) {
            menu_frame.switch_to = screen_of(MenuTab(i));
        }
    }
    ImGui::PushStyleColor(ImGuiCol_Text, kMenuText);
    if (status && status[0]) {
        const float text = ImGui::CalcTextSize(status).x;
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - text);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(status);
    }
}

void menu_frame_end() {
    ImGui::PopStyleColor();
    ImGui::End();
    Hud* next = menu_frame.switch_to;
    menu_frame.switch_to = nullptr;
    if (!next)
        return;
    // The frame being built stays this context's until the kit draws it.
    ImGuiContext* building = ImGui::GetCurrentContext();
    set_hud(next);
    ImGui::SetCurrentContext(building);
}

void menu_panel_begin(const char* name, float height) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
    ImGui::BeginChild(name, ImVec2(0.0f, height > 0.0f ? height : 0.0f), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
}

void menu_panel_end() {
    ImGui::EndChild();
}

Texture* menu_icon(int id) {
    switch (id) {
    case 2: return &texture_ui_box_check;
    case 3: return &texture_ui_collapsed;
    case 4: return &texture_ui_expanded;
    default: return nullptr;
    }
}

void menu_save_config() {
    config_save();
    kv6_release_all();
}
