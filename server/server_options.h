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
    int capture_limit;     // --caps N captures win a round of capture the flag
    uint32_t fog_color;    // --fog R,G,B (core/color.h order)
    bool balance;          // --balance: joins to the fuller team go to the other
    bool friendly_fire;    // --friendly-fire
    int time_limit;        // --time-limit MINUTES a round lasts, 0 for none (kept in seconds)
    int per_address;       // --per-address N connections one address may hold
    double load_deadline;  // --load-deadline SECONDS from the map start to the join
    double silence;        // --silence SECONDS without a datagram before a slot is freed
    char master[256];      // --master URL of the master server to announce to; empty: none
    double announce_interval;  // --announce-interval SECONDS between announcements, 30 (for tests)
    char country[3];       // --country CC, the two letters the master lists; empty: none
    bool help;
};

// Fills the defaults, then the arguments. False with a message in error for a bad argument.
bool server_options_parse(int argc, const char* const* argv, ServerOptions* out, char* error, size_t cap);
void server_options_usage(FILE* to);
// "R,G,B" of three bytes as a colour (core/color.h order); false for anything else.
bool server_parse_rgb(const char* text, uint32_t* out);
