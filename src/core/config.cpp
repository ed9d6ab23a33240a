// config.cpp — settings defaults, config.ini reading and writing, key bindings.
#include "core/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/limits.h"
#include "core/log.h"
#include "core/text.h"

// Keeps the program's settings in step with config.ini. Each pair read from the text goes two
// ways: into config_entries as raw text, and through its section's apply function into settings,
// network_settings or a key binding. Saving runs the other way: update_entries copies the current
// values over the raw entries, and write_entries prints the whole list, so unknown keys and
// sections survive a load and a save, while comment lines do not. The bindings have to be
// registered before any text is parsed, because a [controls] line only changes a binding that is
// already in the list. Loading does not set defaults: a field without a line in the file keeps the
// value it had.
Settings settings;
// The host fields here are not copied back on saving. They reach the file only as the raw entries
// that were read from it.
NetworkSettings network_settings;
int key_state[KEY_ID_COUNT];
// Every pair in reading order, repeated keys included; this order is also the order of the saved
// file.
List config_entries;
List config_bindings;
// These point into settings, so they show the current values without being rebuilt after a change.
List config_descriptors;

namespace {

// [SECTION] Tables

struct BindingRow {
    // Not unique in the table: answer_yes has two rows, one for each of its keys.
    KeyId id;
    const char* name;  // empty for hidden bindings
    const char* display;
    const char* category;
    // Both the starting key and the default. Rows may share a key, as sneak and ui_paste share 86.
    int key;
    int toggle;
};

// Registration order; the list is sorted afterwards, so the order only matters among
// rows that compare equal (the hidden ones).
const BindingRow kBindingRows[] = {
    {KeyId::move_forward, "move_forward", "Forward", "Movement", 87, 0},
    {KeyId::move_backward, "move_backward", "Backward", "Movement", 83, 0},
    {KeyId::move_left, "move_left", "Left", "Movement", 65, 0},
    {KeyId::move_right, "move_right", "Right", "Movement", 68, 0},
    {KeyId::jump, "jump", "Jump", "Movement", 32, 0},
    {KeyId::sprint, "sprint", "Sprint", "Movement", 340, 0},
    {KeyId::ui_shift, "", "", "", 340, 0},
    {KeyId::cube_color_up, "cube_color_up", "Color up", "Block", 265, 0},
    {KeyId::cube_color_down, "cube_color_down", "Color down", "Block", 264, 0},
    {KeyId::cube_color_left, "cube_color_left", "Color left", "Block", 263, 0},
    {KeyId::cube_color_right, "cube_color_right", "Color right", "Block", 262, 0},
    {KeyId::ui_backspace, "", "", "", 259, 0},
    {KeyId::tool_spade, "tool_spade", "Select spade", "Tools & Weapons", 49, 0},
    {KeyId::tool_block, "tool_block", "Select block", "Tools & Weapons", 50, 0},
    {KeyId::tool_gun, "tool_gun", "Select gun", "Tools & Weapons", 51, 0},
    {KeyId::tool_grenade, "tool_grenade", "Select grenade", "Tools & Weapons", 52, 0},
    {KeyId::view_score, "view_score", "Score", "Information", 258, 0},
    {KeyId::quit_game, "quit_game", "Quit", "Game", 256, 0},
    {KeyId::view_map, "view_map", "Map", "Information", 77, 1},
    {KeyId::crouch, "crouch", "Crouch", "Movement", 341, 0},
    {KeyId::sneak, "sneak", "Sneak", "Movement", 86, 0},
    {KeyId::ui_enter, "", "", "", 257, 0},
    {KeyId::camera_mode_0, "", "", "", 290, 0},
    {KeyId::camera_mode_1, "", "", "", 291, 0},
    {KeyId::camera_mode_2, "", "", "", 292, 0},
    {KeyId::camera_mode_3, "", "", "", 293, 0},
    {KeyId::answer_yes, "", "", "", 89, 0},
    {KeyId::answer_yes, "", "", "", 90, 0},  // Z: the same answer on German keyboards
    {KeyId::answer_no, "", "", "", 78, 0},
    {KeyId::volume_up, "volume_up", "Volume up", "Game", 334, 0},
    {KeyId::volume_down, "volume_down", "Volume down", "Game", 333, 0},
    {KeyId::ui_paste, "", "", "", 86, 0},
    {KeyId::reload, "reload", "Reload", "Tools & Weapons", 82, 0},
    {KeyId::chat_global, "chat_global", "Chat", "Game", 84, 0},
    {KeyId::fullscreen, "fullscreen", "Fullscreen", "Game", 300, 0},
    {KeyId::screenshot, "screenshot", "Screenshot", "Game", 294, 0},
    {KeyId::change_team, "change_team", "Team select", "Game", 44, 0},
    {KeyId::change_weapon, "change_weapon", "Gun select", "Tools & Weapons", 46, 0},
    {KeyId::cube_color_sample, "cube_color_sample", "Pick color", "Block", 69, 0},
    {KeyId::chat_command, "chat_command", "Command", "Game", 47, 0},
    {KeyId::hide_hud, "hide_hud", "Hide HUD", "Game", 295, 1},
    {KeyId::last_tool, "last_tool", "Last tool", "Tools & Weapons", 81, 0},
    {KeyId::network_stats, "network_stats", "Network stats", "Information", 301, 1},
    {KeyId::save_map, "save_map", "Save map", "Game", 298, 0},
    {KeyId::select_1, "", "", "", 49, 0},
    {KeyId::select_2, "", "", "", 50, 0},
    {KeyId::select_3, "", "", "", 51, 0},
};
// This counts rows, not distinct ids, so a second key for an existing id also has to raise
// KEY_ID_COUNT.
static_assert(sizeof kBindingRows / sizeof kBindingRows[0] == KEY_ID_COUNT);

// The client keys read as plain decimal integers.
struct IntKey {
    // Matched exactly, case included. A key added here is only read; saving its current value
    // takes a line in update_entries as well.
    const char* key;
    int* field;
};
// These values are stored as parsed, without a range check. Keys that need clamping, or whose
// meaning is inverted, are handled one by one in apply_client.
const IntKey kIntKeys[] = {
    {"xres", &settings.xres},
    {"yres", &settings.yres},
    {"multisamples", &settings.multisamples},
    {"greedy_meshing", &settings.greedy_meshing},
    {"vsync", &settings.vsync},
    {"show_news", &settings.show_news},
    {"show_fps", &settings.show_fps},
    {"voxlap_models", &settings.voxlap_models},
    {"force_displaylist", &settings.force_displaylist},
    {"inverty", &settings.inverty},
    {"smooth_fog", &settings.smooth_fog},
    {"ambient_occlusion", &settings.ambient_occlusion},
    {"hold_down_sights", &settings.hold_down_sights},
    {"chat_shadow", &settings.chat_shadow},
    {"show_player_arms", &settings.show_player_arms},
};

// [SECTION] Text helpers

// The C locale's white space, without depending on the locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char* skip_space(char* s) {
    while (*s && is_space(*s))
        s++;
    return s;
}

// Shortens the text in place, so it needs a writable buffer; text of nothing but white space
// becomes empty.
void trim_end(char* s) {
    size_t n = std::strlen(s);
    while (n > 0 && is_space(s[n - 1]))
        s[--n] = 0;
}

// Ends the text at the first ';' that follows white space.
void cut_inline_comment(char* s) {
    // Starting at false keeps a ';' in the very first place. "5 ; note" becomes "5 " (the caller
    // trims the rest), while "a;b" and ";b" stay whole.
    bool was_space = false;
    for (; *s; s++) {
        if (*s == ';' && was_space) {
            *s = 0;
            return;
        }
        was_space = is_space(*s);
    }
}

// The line being read, for the WARNs of its values.
int parse_line;

// The precision in the format limits key and value to 31 characters each, so a very long value
// cannot flood the log.
void warn_not_a_number(const char* key, const char* value) {
    log_warn("config.ini line %d: %.31s: \"%.31s\" is not a number, read as 0", parse_line, key, value);
}

// Leading digits with an optional sign (no digits give 0, with a WARN naming key); out-of-range
// values end at the nearest int instead of overflowing.
int parse_int(const char* key, const char* s, int base) {
    // Text after the number is ignored: "60fps" gives 60. Only when strtol consumes nothing does
    // end stay at s.
    char* end;
    long v = std::strtol(s, &end, base);
    if (end == s)
        warn_not_a_number(key, s);
    // The test is made on the long, before narrowing. Where long is no wider than int, strtol
    // itself already stops at the limits.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

// "inf" and "nan" count as text that is not a number.
float parse_float(const char* key, const char* s) {
    char* end;
    float v = std::strtof(s, &end);
    // The finite test also catches numbers too large for a float: "1e999" comes back as infinity
    // and is read as 0.
    if (end == s || !std::isfinite(v)) {
        warn_not_a_number(key, s);
        return 0.0f;
    }
    return v;
}

float clamp_float(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// [SECTION] Reading

void apply_client(const char* key, const char* value) {
    if (std::strcmp(key, "name") == 0) {
        text_copy(settings.name, sizeof settings.name, value);
        return;
    }
    // A key found in the table ends the search here; the comparisons below only see keys that are
    // not in it. A key that matches nothing changes no setting but is still kept in
    // config_entries.
    for (const IntKey& k : kIntKeys) {
        if (std::strcmp(key, k.key) == 0) {
            *k.field = parse_int(key, value, 10);
            return;
        }
    }
    // The file stores the opposite of the field: windowed = 0 gives fullscreen 1, and any other
    // number gives 0. update_entries turns it round again when saving.
    if (std::strcmp(key, "windowed") == 0)
        settings.fullscreen = parse_int(key, value, 10) == 0 ? 1 : 0;
    else if (std::strcmp(key, "mouse_sensitivity") == 0)
        settings.mouse_sensitivity = parse_float(key, value);
    else if (std::strcmp(key, "camera_fov") == 0)
        settings.camera_fov = clamp_float(parse_float(key, value), 70.0f, 100.0f);
    else if (std::strcmp(key, "vol") == 0)
        settings.volume = clamp_int(parse_int(key, value, 10), 0, 10);
    else if (std::strcmp(key, "log_max_mib") == 0)
        settings.log_max_mib = clamp_int(parse_int(key, value, 10), LOG_FILE_MIN_MIB, LOG_FILE_MAX_MIB);
}

void apply_controls(const char* key, const char* value) {
    // Hidden bindings have an empty name and must not match an empty key.
    if (!key[0])
        return;
    for (int i = 0; i < config_bindings.count; i++) {
        KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        if (std::strcmp(b->name, key) != 0)
            continue;
        // Base 0 lets the file give a key in other notations: "87" and "0x57" are the same key,
        // and a leading zero means octal, so "010" is 8. Saving writes it back in decimal.
        int next = parse_int(key, value, 0);
        log_debug("found override for %s, from %i to %i", b->name, b->key, next);
        b->key = next;
        return;
    }
}

// The empty-value test covers every key of the section, so an empty map_cache_mib also leaves the
// cache size as it was instead of reading as 0.
void apply_network(const char* key, const char* value) {
    // An empty host would leave nothing to connect to; the default stays.
    if (!value[0])
        return;
    if (std::strcmp(key, "master_server") == 0)
        text_copy(network_settings.master_server, sizeof network_settings.master_server, value);
    else if (std::strcmp(key, "service_host") == 0)
        text_copy(network_settings.service_host, sizeof network_settings.service_host, value);
    else if (std::strcmp(key, "lan_broadcast") == 0)
        text_copy(network_settings.lan_broadcast, sizeof network_settings.lan_broadcast, value);
    else if (std::strcmp(key, "map_cache_mib") == 0)
        settings.map_cache_mib = clamp_int(parse_int(key, value, 10), 0, MAP_CACHE_MIB_MAX);
}

// The raw entry is stored before the section is looked at, which is what carries unknown sections
// and keys through to the next save.
void accept_pair(const char* section, const char* key, const char* value) {
    ConfigEntry entry{};
    text_copy(entry.section, sizeof entry.section, section);
    text_copy(entry.key, sizeof entry.key, key);
    text_copy(entry.value, sizeof entry.value, value);
    list_add(&config_entries, &entry);

    if (std::strcmp(section, "client") == 0)
        apply_client(key, value);
    else if (std::strcmp(section, "controls") == 0)
        apply_controls(key, value);
    else if (std::strcmp(section, "network") == 0)
        apply_network(key, value);
}

// [SECTION] Bindings and descriptors

void add_binding(const BindingRow& row) {
    KeyBinding b{};
    b.id = int(row.id);
    b.key = row.key;
    // Stays at the table's value when apply_controls changes key, so the original binding can
    // still be found.
    b.default_key = row.key;
    b.toggle = row.toggle;
    text_copy(b.name, sizeof b.name, row.name);
    text_copy(b.display, sizeof b.display, row.display);
    text_copy(b.category, sizeof b.category, row.category);
    list_add(&config_bindings, &b);
}

// An empty category compares lower than any text, so hidden bindings rank before the named ones.
// Within a category the displayed label decides, not the name used in the file.
int compare_bindings(const void* a, const void* b) {
    const KeyBinding* x = static_cast<const KeyBinding*>(a);
    const KeyBinding* y = static_cast<const KeyBinding*>(b);
    int c = std::strcmp(x->category, y->category);
    return c != 0 ? c : std::strcmp(x->display, y->display);
}

// The formatters share one signature, value and then its index among the suggestions, so that a
// descriptor can hold any of them; the unnamed parameter is the index this one has no use for.
void format_resolution(char* buffer, size_t size, int value, int) {
    if (value == 800 || value == 600)
        std::snprintf(buffer, size, "default: %ipx", value);
    else
        std::snprintf(buffer, size, "%ipx", value);
}

// 0 and 1 are switches, anything else is a frame limit: 60 reads "max 60 fps".
void format_vsync(char* buffer, size_t size, int value, int) {
    if (value == 0)
        std::snprintf(buffer, size, "disabled");
    else if (value == 1)
        std::snprintf(buffer, size, "enabled");
    else
        std::snprintf(buffer, size, "max %i fps", value);
}

// Goes by the position, not the value: the first suggestion of the multisamples row is 0 and gets
// the text for off.
void format_msaa(char* buffer, size_t size, int value, int index) {
    if (index == 0)
        std::snprintf(buffer, size, "No MSAA");
    else
        std::snprintf(buffer, size, "%ix MSAA", value);
}

void format_mib(char* buffer, size_t size, int value, int) {
    if (value == 0)
        std::snprintf(buffer, size, "none kept");
    else
        std::snprintf(buffer, size, "%i MiB", value);
}

struct DescriptorRow {
    // Untyped address of a field in settings; kind tells which type is behind it, so the two must
    // agree in every row.
    void* value;
    int kind;
    int min;
    int max;
    const char* label;
    const char* help;
    int suggestions[8];
    // Needed because 0 is a real suggestion in some rows, so the zeros that fill the unused places
    // cannot mark the end of the list.
    int suggestion_count;
    // Null in rows whose value needs no special text.
    void (*format)(char*, size_t, int, int);
};

void add_descriptor(const DescriptorRow& row) {
    SettingDescriptor d{};
    d.value = row.value;
    d.kind = row.kind;
    d.min = row.min;
    d.max = row.max;
    text_copy(d.label, sizeof d.label, row.label);
    text_copy(d.help, sizeof d.help, row.help);
    // Copies as many bytes as the descriptor's array holds, so the row's array of 8 must not be
    // smaller than that one.
    std::memcpy(d.suggestions, row.suggestions, sizeof d.suggestions);
    d.suggestion_count = row.suggestion_count;
    d.format = row.format;
    list_add(&config_descriptors, &d);
}

// Only appends, so the list must be empty beforehand; config_load sees to that by calling
// config_reset first.
void build_descriptors() {
    Settings& s = settings;
    const DescriptorRow rows[] = {
        {s.name, SETTING_TEXT, 0, 15, "Name", "Ingame player name", {}, 0, nullptr},
        {&s.mouse_sensitivity, SETTING_FLOAT, 0, INT_MAX, "Mouse sensitivity", "", {}, 0, nullptr},
        {&s.camera_fov, SETTING_FLOAT, 70, 100, "Camera FOV", "Field of View in degrees", {}, 0, nullptr},
        {&s.volume, SETTING_INT, 0, 10, "Volume", "", {}, 0, nullptr},
        {&s.xres, SETTING_INT, 0, INT_MAX, "Game width", "Default: 800",
         {640, 800, 854, 1024, 1280, 1920, 3840}, 7, format_resolution},
        {&s.yres, SETTING_INT, 0, INT_MAX, "Game height", "Default: 600",
         {480, 600, 720, 768, 1024, 1080, 2160}, 7, format_resolution},
        {&s.vsync, SETTING_INT, 0, INT_MAX, "V-Sync", "Limits your game's fps",
         {0, 1, 60, 120, 144, 240}, 6, format_vsync},
        {&s.fullscreen, SETTING_INT, 0, 1, "Fullscreen", "", {}, 0, nullptr},
        {&s.multisamples, SETTING_INT, 0, 16, "Multisamples", "Smooth out block edges",
         {0, 2, 4, 8, 16}, 5, format_msaa},
        {&s.chat_shadow, SETTING_INT, 0, 1, "Chat shadow", "Dark chat background", {}, 0, nullptr},
        {&s.voxlap_models, SETTING_INT, 0, 1, "Voxlap models", "Render models like in voxlap", {}, 0,
         nullptr},
        {&s.hold_down_sights, SETTING_INT, 0, 1, "Hold down sights", "Only aim while pressing RMB", {},
         0, nullptr},
        {&s.greedy_meshing, SETTING_INT, 0, 1, "Greedy meshing", "Join similar mesh faces", {}, 0,
         nullptr},
        {&s.force_displaylist, SETTING_INT, 0, 1, "Force Displaylist", "Enable this on buggy drivers",
         {}, 0, nullptr},
        {&s.smooth_fog, SETTING_INT, 0, 1, "Smooth fog", "Enable this on buggy drivers", {}, 0, nullptr},
        {&s.ambient_occlusion, SETTING_INT, 0, 1, "Ambient occlusion", "(won't work with greedy mesh)",
         {}, 0, nullptr},
        {&s.show_fps, SETTING_INT, 0, 1, "Show fps", "Show current fps and ping ingame", {}, 0, nullptr},
        {&s.inverty, SETTING_INT, 0, 1, "Invert y", "Invert vertical mouse movement", {}, 0, nullptr},
        {&s.show_news, SETTING_INT, 0, 1, "Show news", "Show news on serverlist", {}, 0, nullptr},
        {&s.map_cache_mib, SETTING_INT, 0, MAP_CACHE_MIB_MAX, "Map cache", "Downloaded maps kept on disk",
         {0, 64, 256, 1024, 4096}, 5, format_mib},
    };
    for (const DescriptorRow& row : rows)
        add_descriptor(row);
}

// An element_size of 0 marks a list that was never created. The first call creates it and later
// calls empty it, so a reset can be repeated.
void reset_list(List* list, int element_size) {
    if (list->element_size == 0)
        list_create(list, element_size);
    else
        list_clear(list);
}

// [SECTION] Writing

// The first entry with this key (any section) takes the value; otherwise a new one is
// appended to the given section.
void entry_set(const char* section, const char* key, const char* value) {
    for (int i = 0; i < config_entries.count; i++) {
        ConfigEntry* e = list_at<ConfigEntry>(&config_entries, i);
        if (std::strcmp(e->key, key) == 0) {
            text_copy(e->value, sizeof e->value, value);
            return;
        }
    }
    ConfigEntry entry{};
    text_copy(entry.section, sizeof entry.section, section);
    text_copy(entry.key, sizeof entry.key, key);
    text_copy(entry.value, sizeof entry.value, value);
    list_add(&config_entries, &entry);
}

void entry_set_int(const char* section, const char* key, int value) {
    // Room for the longest int: "-2147483648" takes 11 characters and the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    entry_set(section, key, text);
}

void entry_set_float(const char* section, const char* key, float value) {
    // "%f" writes a large float in full: the greatest has 39 digits before the point, which with
    // sign, point, six decimals and the zero makes 48 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%0.6f", double(value));
    entry_set(section, key, text);
}

// Brings the raw entries up to date before a save. Keys that have no entry yet are appended in
// this order, which is therefore the order of a newly made file.
void update_entries() {
    const Settings& s = settings;
    entry_set("client", "name", s.name);
    entry_set_int("client", "xres", s.xres);
    entry_set_int("client", "yres", s.yres);
    entry_set_int("client", "windowed", s.fullscreen == 0 ? 1 : 0);
    entry_set_int("client", "multisamples", s.multisamples);
    entry_set_int("client", "greedy_meshing", s.greedy_meshing);
    entry_set_int("client", "vsync", s.vsync);
    entry_set_float("client", "mouse_sensitivity", s.mouse_sensitivity);
    entry_set_int("client", "show_news", s.show_news);
    entry_set_int("client", "vol", s.volume);
    entry_set_int("client", "show_fps", s.show_fps);
    entry_set_int("client", "voxlap_models", s.voxlap_models);
    entry_set_int("client", "force_displaylist", s.force_displaylist);
    entry_set_int("client", "inverty", s.inverty);
    entry_set_int("client", "smooth_fog", s.smooth_fog);
    entry_set_int("client", "ambient_occlusion", s.ambient_occlusion);
    entry_set_float("client", "camera_fov", s.camera_fov);
    entry_set_int("client", "hold_down_sights", s.hold_down_sights);
    entry_set_int("client", "chat_shadow", s.chat_shadow);
    entry_set_int("client", "show_player_arms", s.show_player_arms);
    entry_set_int("client", "log_max_mib", s.log_max_mib);

    // Hidden bindings have no name to write under, so they are left out and always start from the
    // table.
    for (int i = 0; i < config_bindings.count; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        if (b->name[0])
            entry_set_int("controls", b->name, b->key);
    }
    // The field lives in settings, but its key belongs to [network], where apply_network reads it.
    entry_set_int("network", "map_cache_mib", s.map_cache_mib);
}

// Writes the entries as config.ini holds them; false on a write error.
bool write_entries(FILE* f) {
    const char* previous = nullptr;
    for (int i = 0; i < config_entries.count; i++) {
        const ConfigEntry* e = list_at<ConfigEntry>(&config_entries, i);
        // A heading is printed whenever the section differs from that of the entry before. A
        // client key appended after the [controls] entries therefore gets a second [client]
        // heading, which the parser accepts.
        if (!previous || std::strcmp(previous, e->section) != 0)
            std::fprintf(f, "\r\n[%s]\r\n", e->section);
        previous = e->section;
        // Pads the key to 31 characters to line up the equal signs; the parser trims the padding
        // off again.
        std::fprintf(f, "%-31s= %s\r\n", e->key, e->value);
    }
    // The stream's error flag stays set once a write fails, so one test covers all the prints.
    // Text may still be buffered, which is why callers also check the flush or the close.
    return !std::ferror(f);
}

// Puts a rename in the folder of path on the disk too; a folder that cannot be synced is no failure of the save.
void sync_folder(const char* path) {
    char folder[PATH_MAX];
    text_copy(folder, sizeof folder, path);
    // Three cases: "dir/config.ini" gives "dir", "/config.ini" keeps its slash and gives "/", and
    // a bare "config.ini" gives ".".
    char* slash = std::strrchr(folder, '/');
    if (slash == folder)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    else
        text_copy(folder, sizeof folder, ".");
    file_sync_folder(folder);
}

}  // namespace

// [SECTION] Interface

void config_defaults() {
    // Everything not named below starts at 0, which leaves the remaining switches off and the game
    // in a window. This needs Settings to stay a plain struct without members that have
    // constructors.
    std::memset(&settings, 0, sizeof settings);
    text_copy(settings.name, sizeof settings.name, "DEV_CLIENT");
    // This and render_distance are neither read from config.ini nor saved to it.
    settings.draw_world = 1;
    settings.render_distance = 128.0f;
    settings.xres = 800;
    settings.yres = 600;
    // Mouse look scales by sensitivity / 5, so 5 is the natural speed (0.2 rad per 100 px).
    settings.mouse_sensitivity = 5.0f;
    settings.show_news = 1;
    settings.volume = 10;
    settings.camera_fov = 70.0f;
    settings.map_cache_mib = MAP_CACHE_MIB_DEFAULT;
    settings.log_max_mib = LOG_FILE_DEFAULT_MIB;

    text_copy(network_settings.master_server, sizeof network_settings.master_server,
             "127.0.0.1:32886");
    text_copy(network_settings.service_host, sizeof network_settings.service_host,
             "127.0.0.1:32886");
    text_copy(network_settings.lan_broadcast, sizeof network_settings.lan_broadcast,
             "127.0.0.1");
}

// Puts every binding back to its table key and forgets all entries read. The descriptors are only
// emptied here; config_load fills them again.
void config_reset() {
    reset_list(&config_entries, int(sizeof(ConfigEntry)));
    reset_list(&config_bindings, int(sizeof(KeyBinding)));
    reset_list(&config_descriptors, int(sizeof(SettingDescriptor)));
    for (const BindingRow& row : kBindingRows)
        add_binding(row);
    list_sort(&config_bindings, compare_bindings);
}

void config_load() {
    // Comes before the parsing: it registers the bindings the [controls] lines look for, and it
    // keeps a second load from appending to the entries of the first.
    config_reset();
    size_t size = 0;
    char* text = file_load("config.ini", &size);
    config_parse(text, size);
    std::free(text);
    build_descriptors();
}

void config_parse(const char* text, size_t length) {
    // The parser adds to the lists as they stand, so config_reset must have run at least once.
    assert(config_bindings.element_size == int(sizeof(KeyBinding)) && "config: lists not created");
    constexpr size_t LINE_CHARS = CONFIG_LINE_CHARS;  // a longer line is read as several
    char line[LINE_CHARS + 1];
    char section[CONFIG_SECTION_CHARS + 1] = "";
    // The key an indented line adds to. Blank lines and comments leave it in place; a section
    // heading clears it.
    char prev_key[LINE_CHARS + 1] = "";
    size_t pos = 0;
    bool first = true;
    int number = 0;          // of the line in the file, from 1
    bool continues = false;  // the piece before was cut at LINE_CHARS: this one is of the same line

    while (pos < length) {
        size_t n = 0;
        while (n < LINE_CHARS && pos < length && text[pos] != '\n')
            line[n++] = text[pos++];
        // A piece that filled the buffer leaves its newline unread. For a line of exactly
        // LINE_CHARS characters the next round reads an empty piece and consumes the newline, and
        // continues keeps it from counting as a new line.
        if (n < LINE_CHARS && pos < length)
            pos++;  // the line's '\n'
        line[n] = 0;
        if (!continues)
            number++;
        parse_line = number;
        bool cut = n == LINE_CHARS;
        // Warns once for each long line, at its first piece, and not when the line just fits the
        // buffer.
        if (cut && !continues && pos < length && text[pos] != '\n')
            log_warn("config.ini line %d: longer than %d characters, read in pieces", number, CONFIG_LINE_CHARS);
        continues = cut;
        if (std::memchr(line, 0, n))
            log_warn("config.ini line %d: a zero byte; the rest of the line is not read", number);

        char* start = line;
        // Skips a UTF-8 byte order mark, which would otherwise become part of the first key or
        // heading. The casts matter because a signed char holding 0xEF would compare as a negative
        // number.
        if (first && n >= 3 && (unsigned char)line[0] == 0xEF && (unsigned char)line[1] == 0xBB &&
            (unsigned char)line[2] == 0xBF)
            start += 3;
        first = false;
        trim_end(start);
        // Tested after trimming the end and before skipping the indent: a line of blanks is
        // already empty by now and does not count as indented.
        bool indented = start < line + n && is_space(*start);
        start = skip_space(start);

        if (*start == ';' || *start == '#' || *start == 0)
            continue;
        // Stands before the heading and separator tests, so under a key an indented "[x]" or "a=b"
        // is taken whole as a value. Without a key before it, an indented line is read like any
        // other.
        if (prev_key[0] && indented) {
            // An indented line after a key line is one more value for that key.
            cut_inline_comment(start);
            trim_end(start);
            // Goes through the apply step again, so for a setting with a single value the last
            // line wins, while config_entries keeps each line.
            accept_pair(section, prev_key, start);
            continue;
        }
        if (*start == '[') {
            // Whatever follows the ']' is ignored.
            char* end = std::strchr(start + 1, ']');
            if (!end) {
                log_warn("config.ini line %d: \"%.40s\" has no ']': not a section, the line is skipped", number,
                         start);
                continue;
            }
            *end = 0;
            text_copy(section, sizeof section, start + 1);
            // Without this, an indented line under the new heading would be filed as a value of
            // the previous section's last key.
            prev_key[0] = 0;
            continue;
        }
        // The first of either character splits the line, so later ones belong to the value: "host
        // = a:1" gives the key "host" and the value "a:1".
        char* sep = std::strpbrk(start, "=:");
        if (!sep) {
            log_warn("config.ini line %d: \"%.40s\" has no '=' or ':': the line is skipped", number, start);
            continue;
        }
        *sep = 0;
        char* value = sep + 1;
        trim_end(start);
        if (!start[0])
            log_warn("config.ini line %d: a value without a key", number);
        // Runs before the leading space is skipped, because that space is what makes a ';' a
        // comment: "key = ; note" gives an empty value, while "key =;x" keeps ";x".
        cut_inline_comment(value);
        value = skip_space(value);
        trim_end(value);
        text_copy(prev_key, sizeof prev_key, start);
        accept_pair(section, start, value);
    }
}

void config_save() {
    config_save_to("config.ini");
}

bool config_save_to(const char* path) {
    // A save without an earlier load still needs the bindings, since their names and keys are
    // written too.
    if (config_entries.element_size == 0)
        config_reset();
    update_entries();

    struct stat st;
    // stat follows links, so the type tested below is that of the file a link leads to.
    bool exists = stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe has nothing to replace: written in place.
        FILE* f = std::fopen(path, "wb");
        if (!f) {
            log_warn("%.200s not saved: %s", path, std::strerror(errno));
            return false;
        }
        bool ok = write_entries(f);
        // The close comes first in the condition so that it happens even after a failed write; it
        // can also report an error that only shows when the buffer is flushed.
        if (std::fclose(f) != 0 || !ok) {
            log_warn("%.200s not saved: %s", path, std::strerror(errno));
            return false;
        }
        return true;
    }
    // A symbolic link stays a link: its target is the file replaced.
    char target[PATH_MAX];
    if (!exists || !realpath(path, target))
        text_copy(target, sizeof target, path);

    // The new file is made in the target's own folder because rename cannot move a file from one
    // file system to another.
    char temporary[PATH_MAX];
    int fd = -1;
    for (int i = 0; i < SAVE_TEMP_TRIES && fd < 0; i++) {
        int n = std::snprintf(temporary, sizeof temporary, "%s.%d-%d.tmp", target, int(getpid()), i);
        // snprintf reports a name that does not fit only through its return value, so errno is set
        // by hand for the warning below.
        if (n < 0 || size_t(n) >= sizeof temporary) {
            errno = ENAMETOOLONG;
            break;
        }
        // O_EXCL refuses a name that already exists, so a leftover or another save's file is not
        // overwritten. Only that refusal moves on to the next number; any other error ends the
        // tries.
        fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        log_warn("%.200s not saved: no new file beside it (%s)", path, std::strerror(errno));
        return false;
    }
    // Set on the open file because the mode given to open is reduced by the process's umask. The
    // mask 07777 drops the file type bits from st_mode.
    if (exists)
        fchmod(fd, st.st_mode & 07777);  // the file keeps who may read it
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds; after a failure it has to be
        // closed here.
        close(fd);
        unlink(temporary);
        log_warn("%.200s not saved: %s", path, std::strerror(errno));
        return false;
    }
    // On the disk before the rename: after a crash the name holds the old file or the whole new one.
    bool ok = write_entries(f) && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // Saved at once, because the fclose, unlink and logging that follow may change errno.
    int error = errno;
    // The stream is closed in every case, but its error is taken only if nothing failed before, so
    // the warning names the first cause.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // Replaces the target in one step, so a reader sees either the old file or the new one.
    if (ok && std::rename(temporary, target) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary);
        log_warn("%.200s not saved, the old file is kept: %s", path, std::strerror(error));
        return false;
    }
    // Follows the rename, since it is the changed folder entry that has to reach the disk.
    sync_folder(target);
    return true;
}
