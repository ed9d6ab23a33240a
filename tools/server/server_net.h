// server_net.h — the server's ENet host: connections and their protocol check, the raw
// ping and LAN datagrams on the same port, and the service loop that drives the game.
#pragma once

#include <csignal>

#include "server_map.h"
#include "server_options.h"

// Creates the host on the bound address and starts the game. False (logged) when the
// address cannot be used.
bool server_net_start(const ServerOptions* options, const ServerMap* map);
// Services the host until *stop becomes non-zero.
void server_net_run(volatile std::sig_atomic_t* stop);
// Tells every client "Server shutdown", lets the notices out, and destroys the host.
void server_net_stop();
