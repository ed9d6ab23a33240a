// master.cpp — delvora-master: the master server game servers announce themselves to and the
// client's browser fetches the server list, the version and the news from.
#include <csignal>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/log.h"
#include "master_http.h"
#include "master_options.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

}  // namespace

int main(int argc, char** argv) {
    MasterOptions options;
    char error[256];
    if (!master_options_parse(argc, argv, &options, error, sizeof error)) {
        std::fprintf(stderr, "delvora-master: %s\n", error);
        master_options_usage(stderr);
        return 2;
    }
    if (options.help) {
        master_options_usage(stdout);
        return 0;
    }
    log_set_console(stderr, false);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    if (!master_http_start(&options))
        return 1;
    // The requests are served on the server's own threads; this one sweeps out the expired.
    while (!stop_requested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        master_http_sweep();
    }
    log_info("master server stopping");
    master_http_stop();
    return 0;
}
