// server_options.h — the server's command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ServerOptions {
    int port;              // --port, 32887
    char bind[64];         // --bind, 127.0.0.1
    char map_path[512];    // --map FILE.vxl; empty: the generated island
    char name[32];         // --name
    int protocol;          // --protocol 3|4
    int max_players;       // --max-players 1..128
    uint8_t mode;          // --mode ctf|tc
    uint32_t seed;         // --seed for the generated map
    int bots;              // --bots N walking server-side players
    uint32_t map_rate;     // --map-rate BYTES of map data a second to each client; 0 unlimited
    bool friendly_fire;    // --friendly-fire: hits and blasts hurt team mates
    bool help;
};

// Fills the defaults, then the arguments. False with a message in error for a bad argument.
bool server_options_parse(int argc, const char* const* argv, ServerOptions* out, char* error, size_t cap);
void server_options_usage(FILE* to);
