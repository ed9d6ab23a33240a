// server.cpp — delvora-server: a headless dedicated game server for LAN games and tests.
#include <csignal>
#include <cstdio>

#include "core/log.h"
#include "server_map.h"
#include "server_net.h"
#include "server_options.h"

namespace {

// The handler writes this flag and server_net_run is handed its address. A volatile sig_atomic_t
// is what a signal handler may portably write.
volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

}  // namespace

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

    // Static keeps the map off main's stack and alive until exit, since server_net_start is given
    // its address.
    static ServerMap map;
    if (options.map_path[0]) {
        if (!server_map_load(&map, options.map_path))
            return 1;
    } else {
        server_map_generate(&map, options.seed);
    }
    if (!server_net_start(&options, &map))
        return 1;
    // Until here the default action applies, so a signal during map loading simply ends the
    // process.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    server_net_run(&stop_requested);
    server_net_stop();
    return 0;
}
