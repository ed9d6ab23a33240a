// config.cpp — settings defaults, config.ini reading and writing, key bindings.
#include "app/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"

// Holds the program's live settings, the key state table and the binding lists, and gives the
// settings their starting values, which app_startup sets before anything else runs.
Settings settings;
NetworkSettings network_settings;
int key_state[KEY_ID_COUNT];
List config_entries;
List config_bindings;
List config_descriptors;

void config_defaults() {
    // Has to come first: fields not assigned below, such as fullscreen and vsync, start at 0.
    std::memset(&settings, 0, sizeof settings);
    std::snprintf(settings.name, sizeof settings.name, "DEV_CLIENT");
    settings.draw_world = 1;
    settings.render_distance = 128.0f;
    settings.xres = 800;
    settings.yres = 600;
    settings.mouse_sensitivity = 0.002f;
    settings.show_news = 1;
    settings.volume = 10;
    settings.camera_fov = 70.0f;
}

void config_load() {
    size_t size = 0;
    char* text = file_load("config.ini", &size);
    std::free(text);
}
