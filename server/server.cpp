// server.cpp — delvora-server: a headless dedicated game server for LAN games and tests,
// with an operator console on standard input.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "core/log.h"
#include "core/text.h"
#include "net/packet.h"
#include "server_announce.h"
#include "server_console.h"
#include "server_game.h"
#include "server_map.h"
#include "server_net.h"
#include "server_options.h"

namespace {

// Written by the signal handler and by the quit command, read by both loops in main. A handler may
// portably write a volatile sig_atomic_t, and volatile makes the loops read it afresh.
volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

// The map served and the one a `map` command loads into; they swap when it loads.
ServerMap maps[2];
// Index of the served map, so 1 - current_map is the spare slot. It flips only once the game has
// moved to the other map.
int current_map = 0;

// Runs on the main loop's thread between two calls of server_net_service, so a command changes the
// game outside of its network servicing.
void run_command(const ServerCommand* c) {
    double now = server_net_now();
    switch (c->kind) {
    case SERVER_COMMAND_SAY:
        server_game_say(c->text);
        break;
    case SERVER_COMMAND_KICK:
        if (!server_game_kick(c->id, c->text))
            std::printf("no player %d\n", c->id);
        break;
    case SERVER_COMMAND_BLOCK:
        server_game_block(c->action, c->pos, now);
        break;
    case SERVER_COMMAND_MAP: {
        // Loading into the spare slot leaves the served map whole when the load fails.
        ServerMap* next = &maps[1 - current_map];
        if (!server_map_load(next, c->text)) {
            std::printf("map \"%s\" not loaded; still serving \"%s\"\n", c->text, server_game_map_name());
            break;
        }
        // The order matters: the game moves to the new map before the old one is freed, and the
        // index flips last because the free still needs the old value.
        server_game_change_map(next, now);
        server_map_free(&maps[current_map]);
        current_map = 1 - current_map;
        break;
    }
    case SERVER_COMMAND_HP:
        if (!server_game_set_hp(c->id, c->health, c->has_source ? c->source : nullptr))
            std::printf("no living player %d\n", c->id);
        break;
    case SERVER_COMMAND_MOVE:
        if (!server_game_move(c->id, c->source))
            std::printf("no living player %d, or no place a player may stand\n", c->id);
        break;
    case SERVER_COMMAND_LIST:
        server_game_list(stdout);
        break;
    case SERVER_COMMAND_CAPS:
        server_game_set_capture_limit(c->value);
        std::printf("capture limit %d\n", c->value);
        break;
    case SERVER_COMMAND_TIME: {
        double left = 0;
        double played = server_game_round_time(now, &left);
        // A negative left stands for no limit. Times are cut to whole seconds: 125.7 prints as
        // 2:05.
        if (left < 0)
            std::printf("round time played %d:%02d, no time limit\n", int(played) / 60, int(played) % 60);
        else
            std::printf("round time played %d:%02d, left %d:%02d\n", int(played) / 60, int(played) % 60,
                        int(left) / 60, int(left) % 60);
        break;
    }
    case SERVER_COMMAND_BALANCE:
        server_game_set_balance(c->on);
        std::printf("balance %s\n", c->on ? "on" : "off");
        break;
    case SERVER_COMMAND_FRIENDLY_FIRE:
        server_game_set_friendly_fire(c->on);
        std::printf("friendly fire %s\n", c->on ? "on" : "off");
        break;
    case SERVER_COMMAND_FOG:
        server_game_set_fog(c->color);
        // The lowest byte is printed first: 0x0A141E gives 30,20,10. The shift binds tighter than
        // the mask, so each byte is moved down and then cut out.
        std::printf("fog %d,%d,%d\n", int(c->color & 0xFF), int(c->color >> 8 & 0xFF), int(c->color >> 16 & 0xFF));
        break;
    case SERVER_COMMAND_RESTART:
        server_game_restart(now);
        std::printf("round restarted\n");
        break;
    case SERVER_COMMAND_QUIT:
        stop_requested = 1;
        break;
    }
    // Output to a pipe is held in a buffer, so the answer is pushed out for a reader waiting on
    // it.
    std::fflush(stdout);
}

// What the master server lists of this server now.
ServerAnnounceInfo announce_info(const ServerOptions& options) {
    // Built on the main loop's thread, so the announcing thread works from a copy and reads no
    // game state itself.
    ServerAnnounceInfo info{};
    text_copy(info.name, options.name);
    text_copy(info.map, server_game_map_name());
    // A mode other than TC is announced as ctf.
    text_copy(info.game_mode, options.mode == PACKET_MODE_TC ? "tc" : "ctf");
    text_copy(info.country, options.country);
    info.port = options.port;
    info.players_current = server_game_player_count();
    info.players_max = options.max_players;
    return info;
}

}  // namespace

// Exit status 2 means unreadable options, 1 a failed start, and 0 help or an ordinary shutdown.
// The map comes before the network, which is handed a pointer to it, and bots join only once the
// network has started.
int main(int argc, char** argv) {
    ServerOptions options;
    char error[256];
    if (!server_options_parse(argc, argv, &options, error, sizeof error)) {
        std::fprintf(stderr, "delvora-server: %s\n", error);
        server_options_usage(stderr);
        return 2;
    }
    if (options.help) {
        server_options_usage(stdout);
        return 0;
    }
    log_set_console(stderr, false);

    ServerMap* map = &maps[current_map];
    if (options.map_path[0]) {
        if (!server_map_load(map, options.map_path))
            return 1;
    } else {
        server_map_generate(map, options.seed);
    }
    if (!server_net_start(&options, map))
        return 1;
    // A refused bot ends the filling but not the start: the server runs with those it got.
    for (int i = 0; i < options.bots; i++)
        if (server_game_add_bot(server_net_now()) < 0)
            break;
    // Until here an interrupt ends the process at once; from here it only sets the flag, so that
    // the shutdown after the loop runs.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // The console's answers must not end the server when whoever reads them has gone.
    std::signal(SIGPIPE, SIG_IGN);
    // Only an address that cannot be read stops the start. A master that does not answer is
    // retried by the announcing thread.
    if (options.master[0] && !server_announce_start(options.master, options.announce_interval, announce_info(options)))
        return 1;
    double handed_over = server_net_now();
    ServerConsole console;
    server_console_open(&console, STDIN_FILENO);
    while (!stop_requested) {
        // 5 ms: the game ticks at least 200 times a second while the host is idle.
        server_net_service(5);
        // The announcing thread takes what it sends from this copy; the loop never waits on it.
        if (options.master[0] && server_net_now() - handed_over >= 1.0) {
            // A fresh copy goes over at most once a second, whatever the announce interval; the
            // thread sends the newest one when its own turn comes.
            handed_over = server_net_now();
            server_announce_update(announce_info(options));
        }
        char line[1024];
        // Takes the lines already waiting before the next tick. The flag is tested first, so lines
        // after a quit are not run.
        while (!stop_requested && server_console_poll(&console, line, sizeof line)) {
            ServerCommand command;
            // A line that does not parse and leaves error empty gets no answer.
            if (server_console_parse(line, &command, error, sizeof error))
                run_command(&command);
            else if (error[0])
                std::printf("%s\n", error);
            std::fflush(stdout);
        }
    }
    // The master drops this server at once rather than at its expiry.
    server_announce_stop();
    // The network stops before the maps are freed, since the game it serves uses one of them.
    server_net_stop();
    server_map_free(&maps[0]);
    server_map_free(&maps[1]);
    return 0;
}
