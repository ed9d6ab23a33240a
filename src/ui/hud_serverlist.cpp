// hud_serverlist.cpp — the server browser: drifting background, tab row and status, news
// tiles, address field with Join and Refresh, the sortable list with flags and ping colours,
// the new-version alert and the disconnection window; it drives the list's transfers.
#include "ui/hud_serverlist.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/text.h"
#include "core/url_open.h"
#include "game/messages.h"
#include "net/news.h"
#include "net/serverlist.h"
#include "render/texture.h"
#include "ui/browser.h"
#include "ui/flags.h"
#include "ui/menu_frame.h"
#include "ui/news_textures.h"

namespace {

struct BrowserState {
    char input[129];  // the address field: a filter of the list and an address to join
    bool join_wanted;
    BrowserJoin join;
    bool alert_closed;  // until the browser is entered again
    // The column of the user's last sort, or -1. The list goes back to the browser order when it
    // changes; the table then starts anew (a new id) so that its header shows no sort.
    int sorted_by;
    int table_generation;
    std::vector<int> shown;  // indices of the entries that pass the filter, this frame
};
BrowserState browser;

// 0x00BBGGRR is the kit's own packing with alpha above.
ImU32 im(uint32_t colour) { return (colour & 0xFFFFFFu) | 0xFF000000u; }

ImTextureID texture_id(uint32_t name) { return reinterpret_cast<ImTextureID>(intptr_t(name)); }

float text_width(const char* text) { return ImGui::CalcTextSize(text).x; }

void ask_join(const char* address, const char* name, bool typed) {
    if (!address || !address[0])
        return;
    text_copy(browser.join.address, sizeof browser.join.address, address);
    text_copy(browser.join.name, sizeof browser.join.name, name ? name : "");
    browser.join.typed = typed;
    browser.join_wanted = true;
}

// A button of the given width with a square icon at its left and its label at the right. The
// icon's side is the smaller of the button's width and height, but leaves the label free where
// the frame is taller than the room beside the label (tall frames of large windows).
bool icon_button(const char* label, int icon, float width) {
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(1.0f, 0.5f));
    const bool pressed = ImGui::Button(label, ImVec2(width, 0));
    ImGui::PopStyleVar();
    const Texture* t = hud_serverlist_image(icon);
    if (t && t->name) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const float beside = b.x - a.x - text_width(label) - 2.0f * ImGui::GetStyle().FramePadding.x;
        const float side = std::max(1.0f, std::min({b.x - a.x, b.y - a.y, beside}));
        const float y = a.y + (b.y - a.y - side) * 0.5f;
        // Icons take the text's colour, as the labels beside them.
        ImGui::GetWindowDrawList()->AddImage(texture_id(t->name), ImVec2(a.x, y), ImVec2(a.x + side, y + side),
                                             ImVec2(0, 0), ImVec2(1, 1), im(BROWSER_TEXT));
    }
    return pressed;
}

void tile_pressed(const NewsTile& tile) {
    if (std::strncmp(tile.url, "vxp://", 6) == 0)
        ask_join(tile.url, tile.caption, false);
    else if (tile.url[0])
        url_open(tile.url);
}

void news_panel(float window_height) {
    const float row = window_height * 0.3f;
    const float side = std::max(1.0f, std::round(row - 4.125f * ImGui::GetFontSize()));
    ImGui::BeginChild("News", ImVec2(0, row), false, ImGuiWindowFlags_HorizontalScrollbar);
    int n = 0;
    for (const NewsTile* tile = news.tiles; tile; tile = tile->next, n++) {
        const float width = std::max(1.0f, side * tile->tilesize);
        if (n > 0)
            ImGui::SameLine();
        ImGui::PushID(n);
        ImGui::BeginGroup();
        const Texture* t = news_texture(tile);
        bool pressed;
        if (t && t->name) {
            // No frame: only the picture shows.
            const ImVec4 clear(0, 0, 0, 0);
            ImGui::PushStyleColor(ImGuiCol_Button, clear);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, clear);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, clear);
            pressed = ImGui::ImageButton(texture_id(t->name), ImVec2(width, side), ImVec2(0, 0), ImVec2(1, 1), 0);
            ImGui::PopStyleColor(3);
        } else {
            pressed = ImGui::InvisibleButton("tile", ImVec2(width, side));
        }
        // The caption keeps to the tile's column.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float line = ImGui::GetTextLineHeight();
        const ImVec4 clip(at.x, at.y, at.x + width, at.y + line);
        ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, im(uint32_t(tile->color)),
                                            tile->caption, nullptr, 0.0f, &clip);
        ImGui::Dummy(ImVec2(width, line));
        ImGui::EndGroup();
        ImGui::PopID();
        if (pressed)
            tile_pressed(*tile);
    }
    ImGui::EndChild();
}

void address_row(float now) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float join_width = 2.0f * text_width("Join");
    const float refresh_width = 1.6f * text_width("Refresh");
    const float field = ImGui::GetContentRegionAvail().x - join_width - refresh_width - 2.0f * style.ItemSpacing.x;
    ImGui::SetNextItemWidth(std::max(1.0f, field));
    const bool enter =
        ImGui::InputText("##address", browser.input, sizeof browser.input, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    const bool join = icon_button("Join", BROWSER_ICON_JOIN, join_width);
    ImGui::SameLine();
    const bool refresh = icon_button("Refresh", BROWSER_ICON_WAIT, refresh_width);
    if (enter || join)
        ask_join(browser.input, nullptr, true);
    // A list request under way is not started twice.
    if (refresh && !(serverlist_fetching() && !serverlist_waiting_to_retry()))
        serverlist_refresh(now);
}

// The country's flag, 3 : 2 and as wide as the smaller side of the cell, centred vertically,
// tinted like the row's text (a dimmed row's flag is dimmed too).
void flag_cell_draw(const ServerEntry& e, float cell_height) {
    const FlagCell c = flag_cell(flag_icon(e.country, sizeof e.country));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float side = std::min(ImGui::GetContentRegionAvail().x, cell_height);
    const float h = side * 2.0f / 3.0f;
    const ImVec2 a(at.x, at.y + (cell_height - h) * 0.5f);
    ImGui::GetWindowDrawList()->AddImage(texture_id(texture_ui_flags.name), a, ImVec2(a.x + side, a.y + h),
                                         ImVec2(c.u, c.v), ImVec2(c.u + c.w, c.v + c.h), im(browser_row_colour(e)));
}

void text_cell(int column, const char* text, uint32_t colour) {
    ImGui::TableSetColumnIndex(column);
    ImGui::PushStyleColor(ImGuiCol_Text, im(colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// One row; a press on any of its cells joins the server.
void server_row(const ServerEntry& e, int index) {
    char players[32], ping[16], name[sizeof e.name + 1], map[sizeof e.map + 1], mode[sizeof e.game_mode + 1],
        address[sizeof e.identifier + 1];
    browser_players_text(e, players, sizeof players);
    browser_ping_text(e, ping, sizeof ping);
    // Fields from the network may fill their arrays without a terminator.
    std::snprintf(name, sizeof name, "%.*s", int(sizeof e.name), e.name);
    std::snprintf(map, sizeof map, "%.*s", int(sizeof e.map), e.map);
    std::snprintf(mode, sizeof mode, "%.*s", int(sizeof e.game_mode), e.game_mode);
    std::snprintf(address, sizeof address, "%.*s", int(sizeof e.identifier), e.identifier);
    const uint32_t colour = browser_row_colour(e);

    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(index);
    ImGui::PushStyleColor(ImGuiCol_Text, im(colour));
    const bool pressed = ImGui::Selectable(players, false, ImGuiSelectableFlags_SpanAllColumns);
    ImGui::PopStyleColor();
    ImGui::PopID();
    const float height = ImGui::GetItemRectSize().y;
    ImGui::TableSetColumnIndex(1);
    flag_cell_draw(e, height);
    text_cell(2, name, colour);
    text_cell(3, map, colour);
    text_cell(4, mode, colour);
    text_cell(5, ping, browser_ping_colour(e.ping, browser_row_bright(e)));
    if (pressed)
        ask_join(address, name, false);
}

void apply_sort(const ImGuiTableSortSpecs* order) {
    std::lock_guard<std::mutex> lock(serverlist.lock);
    const auto& [columns, count, dirty] = *order;
    if (count > 0) {
        browser.sorted_by = int(columns[0].ColumnUserID);
        browser_sort(&serverlist.entries, BrowserColumn(browser.sorted_by));
    } else {
        browser.sorted_by = -1;
        list_sort(&serverlist.entries, serverlist_compare);
    }
}

// Header and list: the header's columns are the list's (Players 0.12, Name 0.418, Map 0.22,
// Mode 0.117 of the panel width, Ping the rest; the flag's cell comes out of Name's, and Players
// takes what its header with the sort mark needs).
void server_table() {
    const ImGuiTableFlags flags = ImGuiTableFlags_Sortable | ImGuiTableFlags_SortTristate | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit;
    const float panel = ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float mark = std::floor(ImGui::GetFontSize() * 0.65f + style.FramePadding.x);
    const float players = std::max(0.12f * panel, text_width("Players") + mark + 2.0f * style.CellPadding.x);
    const float flag = std::round(ImGui::GetFontSize() * 1.25f) + 2.0f * style.CellPadding.x;
    const float name = std::max(1.0f, 0.418f * panel - flag - (players - 0.12f * panel));
    ImGui::PushID(browser.table_generation);
    if (!ImGui::BeginTable("Servers", 6, flags, ImVec2(0, ImGui::GetContentRegionAvail().y))) {
        ImGui::PopID();
        return;
    }
    // Fixed widths include the cell padding the table adds on both sides.
    auto inner = [&](float width) { return std::max(1.0f, width - 2.0f * style.CellPadding.x); };
    const ImGuiTableColumnFlags text_order = ImGuiTableColumnFlags_NoSortDescending | ImGuiTableColumnFlags_WidthFixed;
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_NoSortAscending | ImGuiTableColumnFlags_WidthFixed,
                            inner(players), BROWSER_COLUMN_PLAYERS);
    ImGui::TableSetupColumn("Flag", ImGuiTableColumnFlags_NoSort | ImGuiTableColumnFlags_NoHeaderLabel |
                                        ImGuiTableColumnFlags_WidthFixed,
                            inner(flag));
    ImGui::TableSetupColumn("Name", text_order, inner(name), BROWSER_COLUMN_NAME);
    ImGui::TableSetupColumn("Map", text_order, inner(0.22f * panel), BROWSER_COLUMN_MAP);
    ImGui::TableSetupColumn("Mode", text_order, inner(0.117f * panel), BROWSER_COLUMN_MODE);
    ImGui::TableSetupColumn("Ping", ImGuiTableColumnFlags_NoSortDescending | ImGuiTableColumnFlags_WidthStretch, 1.0f,
                            BROWSER_COLUMN_PING);
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    if (ImGuiTableSortSpecs* order = ImGui::TableGetSortSpecs(); order && order->SpecsDirty) {
        apply_sort(order);
        order->SpecsDirty = false;
    }

    // The ping thread may add LAN servers and set pings at any time.
    std::lock_guard<std::mutex> lock(serverlist.lock);
    const List& entries = serverlist.entries;
    if (browser.sorted_by >= 0 && !browser_is_sorted(&entries, BrowserColumn(browser.sorted_by))) {
        browser.sorted_by = -1;
        browser.table_generation++;
    }
    if (entries.count == 0) {
        const char* text = "Fetching servers...";
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        const ImVec2 at(pos.x + (size.x - text_width(text)) * 0.5f, pos.y + (size.y - ImGui::GetFontSize()) * 0.5f);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        draw->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text);
        draw->PopClipRect();
        ImGui::EndTable();
        ImGui::PopID();
        return;
    }
    browser.shown.clear();
    for (int i = 0; i < entries.count; i++)
        if (browser_row_matches(*list_at<ServerEntry>(&entries, i), browser.input))
            browser.shown.push_back(i);
    ImGuiListClipper clipper;
    clipper.Begin(int(browser.shown.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; row++) {
            server_row(*list_at<ServerEntry>(&entries, browser.shown[size_t(row)]), row);
        }
    }
    ImGui::EndTable();
    ImGui::PopID();
}

void main_window(float h, float now) {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        count = serverlist.entries.count;
    }
    char status[64];
    browser_status_text(serverlist_players_total(), count, status, sizeof status);
    // The menus' background, window "Main" and tab row; menu_frame_end closes it.
    menu_frame_begin(MENU_TAB_SERVERS, status);
    if (serverlist_news_loaded() && settings.show_news)
        news_panel(h);
    address_row(now);
    server_table();
}

const ImGuiWindowFlags kDialog = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings;

// Centred, kept in front and holding the focus while shown.
bool begin_dialog(const char* title, float w, float h, float y, float window_width) {
    ImGui::SetNextWindowPos(ImVec2((window_width - w) * 0.5f, y));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    ImGui::SetNextWindowFocus();
    return ImGui::Begin(title, nullptr, kDialog);
}

void version_alert(float w, float scale) {
    if (!serverlist_new_version() || browser.alert_closed)
        return;
    if (begin_dialog("NEW CLIENT VERSION AVAILABLE!", 350 * scale, 200 * scale, 200 * scale, w)) {
        ImGui::TextWrapped("Your game is outdated and should be updated immediately.");
        ImGui::NewLine();
        ImGui::TextWrapped("Head over to %s.", BROWSER_WEBSITE);
        if (ImGui::Button("Go to website"))
            url_open(BROWSER_WEBSITE);
        ImGui::SameLine();
        if (ImGui::Button("Close"))
            browser.alert_closed = true;
    }
    ImGui::End();
}

void disconnect_window(float w, float scale, float now) {
    const CentreMessage& m = game_hud.centre_message;
    if (!(now - m.start < m.duration))
        return;
    if (begin_dialog("Disconnected from server", 300 * scale, 100 * scale, 250 * scale, w)) {
        ImGui::TextUnformatted("Reason:");
        ImGui::TextWrapped("%.*s", int(strnlen(m.text, sizeof m.text)), m.text);
    }
    ImGui::End();
}

void browser_init() {
    browser.input[0] = '\0';
    browser.join_wanted = false;
    browser.alert_closed = false;
    browser.sorted_by = -1;
    browser.table_generation++;
    serverlist_refresh(hud_frame.now);
}

void browser_render(UiContext* ui, float, float scale_y) {
    const float now = hud_frame.now;
    if (!ui) {
        // Without the kit nothing is drawn; the list's transfers still go on.
        serverlist_poll_transfers(now);
        return;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    news_textures_sync();
    ImGui::PushStyleColor(ImGuiCol_Text, im(BROWSER_TEXT));
    // The panels inside the frameless main window have the kit's panel colour; a row under
    // the pointer is marked faintly in the hovered button's colour, its text stays readable.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
    ImVec4 row_mark = ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered);
    row_mark.w = 0.5f;
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, row_mark);
    row_mark.w = 0.8f;
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, row_mark);
    main_window(display.y, now);
    version_alert(display.x, scale_y);
    disconnect_window(display.x, scale_y, now);
    ImGui::PopStyleColor(4);
    serverlist_poll_transfers(now);
    // Last: a pressed tab switches screens once this frame is built.
    menu_frame_end();
}

}  // namespace

Hud hud_serverlist = {
    .init = browser_init,
    .render_3d = nullptr,
    .render_2d = browser_render,
    .on_key = nullptr,
    .on_mouse_location = nullptr,
    .on_mouse_click = nullptr,
    .on_scroll = nullptr,
    .on_touch = nullptr,
    .ui_image = hud_serverlist_image,
    .shows_world = 0,
    .show_view_model = 0,
    .ui = nullptr,
};

bool hud_serverlist_take_join(BrowserJoin* out) {
    if (!browser.join_wanted)
        return false;
    *out = browser.join;
    browser.join_wanted = false;
    return true;
}

Texture* hud_serverlist_image(int id) {
    switch (id) {
    case BROWSER_ICON_CHECK: return &texture_ui_box_check;
    case BROWSER_ICON_COLLAPSED: return &texture_ui_collapsed;
    case BROWSER_ICON_EXPANDED: return &texture_ui_expanded;
    case BROWSER_ICON_JOIN: return &texture_ui_join;
    case BROWSER_ICON_WAIT: return &texture_ui_wait;
    default: break;
    }
    if (id < BROWSER_ICON_NEWS || id >= 63)
        return nullptr;
    int n = id - BROWSER_ICON_NEWS;
    for (const NewsTile* tile = news.tiles; tile; tile = tile->next, n--)
        if (n == 0)
            // The kit's record asks for a mutable texture; nothing draws through it but GL.
            return const_cast<Texture*>(news_texture(tile));
    return nullptr;
}

bool hud_serverlist_icon_square(int id) {
    return id == BROWSER_ICON_JOIN || id == BROWSER_ICON_WAIT;
}
