// master_http.h — the master server's routes: announcements and removals of game servers,
// the list, and the version and news files, each request held to its limits.
#pragma once

#include "master_options.h"

// Binds options->bind:port (port 0: one the system picks) and serves on a thread pool of its
// own. The list starts empty (and is published so when options->publish is set). False
// (logged) when the address cannot be used.
bool master_http_start(const MasterOptions* options);
// The port being served.
int master_http_port();
// Drops the servers past their expiry and publishes the list when that changed it; the main
// thread calls it about once a second, so a list nobody reads still loses its dead servers.
void master_http_sweep();
// Stops serving, waits for the requests under way, forgets the list.
void master_http_stop();
