// master_options.h — the master server's command line.
#pragma once

#include <cstddef>
#include <cstdio>

struct MasterOptions {
    int port;               // --port, 32886
    char bind[64];          // --bind, 127.0.0.1: an IPv4 address
    char content[512];      // --content DIR holding "version" and "news.json"; empty: none served
    char publish[512];      // --publish DIR: serverlist.json written there after each change
    double expiry;          // --expiry SECONDS an entry stays unannounced (75: two missed 30 s announcements and slack)
    double hello_timeout;   // --hello-timeout SECONDS the HELLO check waits (2)
    double rate;            // --rate N announcements and removals an address may make a minute (30)
    int burst;              // --burst N of them at once (16)
    int per_address;        // --per-address N servers one address may list (8)
    int max_servers;        // --max-servers N listed in all (1024)
    bool help;
};

// Fills the defaults, then the arguments. False with a message in error for a bad argument.
bool master_options_parse(int argc, const char* const* argv, MasterOptions* out, char* error, size_t cap);
void master_options_usage(FILE* to);
