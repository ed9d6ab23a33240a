// app.cpp — the client's start-up order, its frame loop and its shutdown routine.
#include "app/app.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

#include "core/config.h"
#include "app/frame_clock.h"
#include "core/text.h"
#include "app/frame_intent.h"
#include "app/input.h"
#include "app/join.h"
#include "app/window.h"
#include "audio/sound.h"
#include "core/log.h"
#include "game/block_damage.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/intent.h"
#include "game/particle.h"
#include "game/physics.h"
#include "game/player.h"
#include "game/player_sound.h"
#include "game/tool_use.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/local_send.h"
#include "net/map_cache.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "net/ping.h"
#include "net/serverlist.h"
#include "render/chunk.h"
#include "render/font.h"
#include "render/model.h"
#include "render/render.h"
#include "render/tesselator.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"
#include "ui/hud_controls.h"
#include "ui/key_names.h"
#include "ui/ui_kit.h"
#include "ui/screenshot.h"
#include "world/cluster.h"
#include "world/map.h"
#include "world/support.h"

// Start-up and shutdown messages carry the source name "main".
#define main_log(level, ...) log_message(level, "main", __LINE__, __VA_ARGS__)

int fps = 0;

namespace {

double last_frame_start = 0;
double frame_time = 0;
FrameClock frame_clock{};
// The address the command line joined, while its connection is in its first second.
char command_line_join[128];

void make_directory(const char* path) {
    if (DIR* dir = opendir(path)) {
        closedir(dir);
        return;
    }
    mkdir(path, 0755);  // a failure here is not fatal; writers of the folder report their own
}

void open_day_log() {
    char name[64];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(name, sizeof name, "logs/%m-%d-%Y.log", &local);
    log_open_file(name);
}

void shutdown_routine() {
    main_log(LOG_INFO, "particles: at most %d at once (room for %d)", particles_peak(), PARTICLE_LIMIT);
    if (network.connected)
        network_disconnect();
    ping_close();
    screenshot_shutdown();  // the shots handed to the writer are still written
    map_cache_shutdown();   // and so are the maps
    sound_close();
    window_terminate();
}

void init_gl_state() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_FOG);
}

// A driver may answer an identification query with none.
const char* gl_text(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The controls menu's key names: the window system's, for the key codes it knows (it reports
// any other as an error).
const char* key_name(int key) {
    if (key < GLFW_KEY_SPACE || key > GLFW_KEY_LAST)
        return nullptr;
    const int scancode = window_key_scancode(key);
    return scancode > 0 ? glfwGetKeyName(key, scancode) : nullptr;
}

// The window's part of the settings menu's "Apply changes", from the live settings.
void apply_window_settings() {
    glfwWindowHint(GLFW_SAMPLES, settings.multisamples);  // for windows created later
    window_resize(settings.xres, settings.yres);
    window_apply_swap_interval();
    window_set_fullscreen(settings.fullscreen != 0);
}

// Everything that has to exist before the first frame, in dependency order.
void init_subsystems() {
    init_gl_state();
    vxl_create(&map, 512, 512, 64, nullptr, 0);  // empty but for its bottom layer until a map arrives
    render_init(&map);
    // map_lock is a static object, ready before main.
    block_damage_init();
    clusters_init();
    support_init();
    support_start_thread();
    gl_detect_buffers();
    font_init();
    players_reset();
    particles_init();
    if (!network_init())
        main_log(LOG_ERROR, "network could not be initialised");
    kv6_init();
    texture_init();
    // Without a device sound is only switched off.
    sound_init();
    // The menu screens' UI contexts, each with the kit's font and style.
    ui_kit_install();
    key_names_install(key_name);
    hud_serverlist.ui = ui_kit_create();
    hud_settings.ui = ui_kit_create();
    hud_controls.ui = ui_kit_create();
    set_hud(&hud_serverlist);
    chunk_init(&map);
    grenade_init();
    int weapon = players[local_player_id].weapon;
    local_inventory.ammo = uint8_t(weapon_magazine(weapon));
    local_inventory.ammo_reserve = uint8_t(weapon_reserve(weapon));
}

// The frame's intent from the key states and buttons the input phase left and the screen's
// state: what the simulation reads instead of the window and the screens.
void build_intent(const Hud* hud) {
    FrameInput in{};
    in.key_state = key_state;
    in.left = window_take_mouse_button(INPUT_BUTTON_LEFT);
    in.right = window_take_mouse_button(INPUT_BUTTON_RIGHT);
    window_take_look(&in.look_dx, &in.look_dy);
    in.shows_world = hud->shows_world != 0;
    in.chat_mode = ingame_state.chat_mode;
    in.selection_screen = ingame_state.selection_screen;
    in.exit_prompt = ingame_state.exit_prompt;
    intent.held = frame_intent_held(in);
}

// A game asked for in the browser. A failed join keeps the browser and its state; the title,
// which named the server while connecting, is the browser's again.
void join_from_browser(const BrowserJoin& wanted) {
    const char* name = wanted.name[0] ? wanted.name : nullptr;
    // Only what the user typed may name a local map; the list, LAN and news name servers.
    if (wanted.typed ? join_typed(wanted.address, name) : join_game(wanted.address, name))
        return;
    char title[64];
    serverlist_title(nullptr, title, sizeof title);
    window_title(title);
}

// The first argument, without its leading character, is a server address.
bool handle_command_line(int argc, char** argv) {
    if (argc < 2)
        return true;  // the server browser stays active
    const char* address = argv[1][0] ? argv[1] + 1 : argv[1];
    // "-map:FILE.vxl" plays a local map offline, as the browser's local maps do.
    if (std::strncmp(address, "map:", 4) == 0) {
        if (join_typed(address + 4, nullptr))
            return true;
        main_log(LOG_ERROR, "Error: could not open the map '%s'", address + 4);
        return false;
    }
    if (!join_typed(address, address)) {
        main_log(LOG_ERROR, "Error: Connection failed (use --help for instructions)");
        return false;
    }
    // Its first second decides (a refusal then ends the program); the frames run meanwhile.
    text_copy(command_line_join, sizeof command_line_join, address);
    return true;
}

}  // namespace

int app_startup(int argc, char** argv) {
    config_defaults();

    make_directory("logs");
    make_directory("cache");
    make_directory("screenshots");
    make_directory("vxl");

    log_level = LOG_INFO;
    open_day_log();
    std::srand(unsigned(std::time(nullptr)));

    // --help is answered before anything needs a display.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        main_log(LOG_INFO, "Usage: client                     [server browser]");
        main_log(LOG_INFO, "       client -vxp://<ip>:<port>  [custom address]");
        return 0;
    }

    main_log(LOG_INFO, "Game started!");

    config_load();
    log_set_file_limit(int64_t(settings.log_max_mib) << 20);

    window_init();

    GLenum glew = glewInit();
    if (glew != GLEW_OK)
        main_log(LOG_ERROR, "Could not load extended OpenGL functions!");

    main_log(LOG_INFO, "Vendor: %s", gl_text(GL_VENDOR));
    main_log(LOG_INFO, "Renderer: %s", gl_text(GL_RENDERER));
    main_log(LOG_INFO, "Version: %s", gl_text(GL_VERSION));
    if (settings.multisamples > 0) {
        glEnable(GL_MULTISAMPLE);
        main_log(LOG_INFO, "MSAAx%i on", settings.multisamples);
    }
    while (glGetError() != GL_NO_ERROR) {
    }

    init_subsystems();

    std::atexit(shutdown_routine);
    window_apply_swap_interval();

    if (!handle_command_line(argc, argv))
        return 1;
    return -1;
}

int app_run() {
    const Hud* previous_hud = hud_active();
    while (!window_should_close()) {
        // The one read of the clock: every phase of the frame runs at this time.
        double frame_start = double(window_time());
        frame_time = frame_start - last_frame_start;
        last_frame_start = frame_start;
        const float now = float(frame_start);

        // Input: the recorded window events reach the screens, then become the frame's intent.
        hud_frame.now = now;
        hud_frame.fps = fps;
        window_poll();
        window_gamepad_update();
        window_dispatch_input();
        if (ingame_take_leave_request())
            join_leave_game();
        BrowserJoin wanted;
        if (hud_serverlist_take_join(&wanted))
            join_from_browser(wanted);
        ingame_take_requests();
        if (hud_settings_take_apply_request())
            apply_window_settings();
        // A map export pressed for now, and the shots the writer has finished, as chat lines.
        screenshot_poll(now, std::time(nullptr));
        Hud* hud = hud_active();
        if (hud != previous_hud) {
            // A movement made on another screen (or across the switch) turns nothing here.
            double dropped_x, dropped_y;
            window_take_look(&dropped_x, &dropped_y);
            previous_hud = hud;
        }
        window_apply_cursor(hud_cursor_wanted() == HUD_CURSOR_CAPTURED);
        build_intent(hud);

        // Simulation.
        camera_look(intent.held.look_dx, intent.held.look_dy);
        // At most FRAME_TICKS_MAX ticks and steps (app/app_limits.h): a slow frame drops the
        // rest of its time instead of catching up, which would make the next frame slower still.
        FrameSteps steps = frame_clock_advance(&frame_clock, frame_time, hud->shows_world != 0);
        for (int i = 0; i < steps.ticks; i++) {
            physics_tick_players_at(now);
            grenades_tick_at(now);
        }
        for (int i = 0; i < steps.steps; i++) {
            float step = float(steps.step);
            smooth_orientations(step);
            camera_update(step, now);
            particles_step_at(step, now);
            tracers_step_at(step, now);
            clusters_update(step);
            particles_add_cluster_debris(now);
        }

        // The local tools act on what this frame shows, then every player's spade and gun.
        hud = hud_active();
        if (hud->shows_world && !map_transfer.map_loading) {
            update_tools_at(now);
            tool_use_update_players(now);
        }
        block_damage_expire(now);

        // The local player's packets, in the order the frame queued them.
        network_send_local(now);

        // Drawing only.
        const RenderView view{hud->shows_world != 0, map_transfer.map_loading, hud->show_view_model != 0, now,
                              settings.xres, settings.yres};
        render_frame(view);
        if (hud->render_3d)
            hud->render_3d();
        render_begin_2d(view);
        hud_render_2d(hud, view.width, view.height, now);
        render_end_2d();

        if (sound_enabled)
            player_sound_update();

        // Receives and handles packets for the frame's network budget, the rest waiting for the
        // next frame (net/net_limits.h; a lost server leaves for the browser); then the chunks
        // of the columns the frame's edits changed, or of a whole new map, are queued for meshing.
        if (network_update(now) == NETWORK_EVENT_DISCONNECTED) {
            if (command_line_join[0]) {
                main_log(LOG_ERROR, "Error: Connection failed (use --help for instructions)");
                return 1;
            }
            join_leave_to_browser();
        } else if (command_line_join[0] && !network_in_first_second(now)) {
            main_log(LOG_INFO, "Connection to %s successful", command_line_join);
            command_line_join[0] = 0;
        }
        chunk_update_changes();

        // A requested screenshot reads the finished frame, which the swap then shows.
        screenshot_capture(view.width, view.height, std::time(nullptr));
        window_swap();

        if (settings.vsync > 1) {
            double period = 1.0 / settings.vsync;
            double elapsed = double(window_time()) - last_frame_start;
            if (period > elapsed) {
                double wait = period - elapsed;
                if (wait > 0) {
                    timespec ts;
                    ts.tv_sec = time_t(wait);
                    ts.tv_nsec = long((wait - double(ts.tv_sec)) * 1e9);
                    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
                    }
                }
            }
        }

        fps = frame_time > 0 ? int(1.0 / frame_time) : 0;
    }
    return 0;
}
