// config.h — the settings record, config.ini, the key binding table and the settings-menu rows.
#pragma once

#include <cstddef>

#include "core/list.h"

struct Settings {
    char name[16];
    int draw_world;
    int ambient_occlusion;
    float render_distance;
    int xres;
    int yres;
    int multisamples;
    int show_player_arms;
    int fullscreen;
    int greedy_meshing;
    int vsync;
    float mouse_sensitivity;
    int show_news;
    int show_fps;
    int volume;
    int voxlap_models;
    int force_displaylist;
    int inverty;
    int smooth_fog;
    float camera_fov;
    int hold_down_sights;
    int chat_shadow;
    // The most MiB of downloaded maps kept in cache/ (0: none kept); in section "network".
    int map_cache_mib;
    int log_max_mib;  // the size bound of the day's log file, LOG_FILE_MIN_MIB..LOG_FILE_MAX_MIB
};

constexpr int MAP_CACHE_MIB_DEFAULT = 256;
constexpr int MAP_CACHE_MIB_MAX = 65536;

// The process-wide settings; consumers read the fields directly.
extern Settings settings;

// The network hosts are settings too, kept in section "network" of config.ini.
struct NetworkSettings {
    // A host, or a base address with its scheme ("https://host:port").
    char master_server[128];
    char service_host[128];
    char lan_broadcast[64];
};
extern NetworkSettings network_settings;

struct ConfigEntry {
    char section[32];
    char key[32];
    char value[32];
};

enum class KeyId : int {
    none = 0,
    move_forward = 1,
    move_backward = 2,
    move_left = 3,
    move_right = 4,
    sneak = 5,
    crouch = 6,
    sprint = 7,
    jump = 8,
    cube_color_up = 9,
    cube_color_down = 10,
    cube_color_left = 11,
    cube_color_right = 12,
    view_score = 13,
    quit_game = 14,
    answer_yes = 15,
    answer_no = 16,
    reload = 17,
    tool_spade = 18,
    tool_block = 19,
    tool_gun = 20,
    tool_grenade = 21,
    cube_color_sample = 22,
    chat_global = 23,
    camera_mode_0 = 24,
    camera_mode_1 = 25,
    camera_mode_2 = 26,
    camera_mode_3 = 27,
    change_team = 28,
    change_weapon = 29,
    ui_enter = 30,
    ui_backspace = 31,
    view_map = 32,
    volume_up = 33,
    volume_down = 34,
    ui_paste = 35,
    fullscreen = 36,
    screenshot = 37,
    chat_command = 38,
    hide_hud = 39,
    last_tool = 40,
    network_stats = 41,
    ui_shift = 42,
    save_map = 43,
    select_1 = 44,
    select_2 = 45,
    select_3 = 46,
};
constexpr int KEY_ID_COUNT = 47;

struct KeyBinding {
    int id;
    int key;
    int default_key;
    int toggle;
    char name[24];
    char display[24];
    char category[24];
};

// 1 while the action is active; written by the window's key path, read everywhere.
extern int key_state[KEY_ID_COUNT];

inline int key_down(KeyId id) {
    return key_state[int(id)];
}

enum SettingKind : int {
    SETTING_TEXT = 0,
    SETTING_INT = 1,
    SETTING_FLOAT = 2,
};

struct SettingDescriptor {
    void* value;
    int kind;
    int min;
    int max;
    char label[32];
    char help[40];  // the longest help text, for "Show fps", has 32 characters
    int suggestions[8];
    int suggestion_count;
    void (*format)(char* buffer, size_t size, int value, int index);
};

extern List config_entries;      // ConfigEntry, in file order plus what saving added
extern List config_bindings;     // KeyBinding, sorted by category then display
extern List config_descriptors;  // SettingDescriptor, the settings menu rows

// Fills the settings record and the network hosts with the defaults (start-up step 1).
void config_defaults();
// Creates the three lists or empties them, and registers the bindings with their default
// keys, sorted. The first step of config_load.
void config_reset();
// Registers the bindings, reads config.ini (fatal when missing) and builds the descriptors.
void config_load();
// Parses config.ini text into the entry list, the settings and the bindings. Reads at most
// length bytes; the text need not end with a zero byte. A line that cannot be read (no separator,
// a section without its bracket, a number without digits, ...) is reported by a WARN with its line
// number and skipped; every other line before and after it still counts.
void config_parse(const char* text, size_t length);
// Writes config.ini back (CR LF lines, keys padded to 31 characters).
void config_save();
// The same, to any path: into a new file of the same folder, flushed to the disk, then renamed over
// the old one, so a save that fails at any point leaves the old file as it was. A path that names a
// device (/dev/null) is written in place, a symbolic link's target is replaced. False (with a WARN)
// when the file could not be written.
bool config_save_to(const char* path);
