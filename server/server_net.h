// server_net.h — the server's ENet host: connections and their protocol check, the raw
// ping and LAN datagrams on the same port, and the service loop that drives the game.
#pragma once

#include "server_map.h"
#include "server_options.h"

// Creates the host on the bound address and starts the game. False (logged) when the
// address cannot be used.
bool server_net_start(const ServerOptions* options, ServerMap* map);
// Services the host once, waiting for traffic at most wait_ms, then ticks the game.
void server_net_service(int wait_ms);
// Seconds since the start: the game's clock.
double server_net_now();
// Tells every client "Server shutdown", lets the notices out, and destroys the host.
void server_net_stop();
