// server_announce.h — the game server's announcements to a master server: at start, every
// interval and a removal at shutdown, sent from a thread of their own so that the game loop
// never waits on the network.
#pragma once

#include <cstddef>
#include <string>

// What the master lists: the loop hands a fresh copy over now and then.
struct ServerAnnounceInfo {
    char name[32];
    char map[32];
    char game_mode[8];  // "ctf" or "tc"
    char country[3];    // two letters, or empty
    int port;
    int players_current;
    int players_max;
};

// The master's address: "http://HOST[:PORT][/PATH]" (port 80 when none is written) or
// "HOST[:PORT]" (port 32886, the master's own default). The routes are PATH + "/announce" and
// PATH + "/remove". False for anything else (https included).
bool server_announce_parse_url(const char* url, std::string* host, int* port, std::string* path);
// The announcement as the master reads it: {name, port, map, game_mode, players_current,
// players_max, country}. Bytes of a name that are not UTF-8 are left out.
std::string server_announce_body(const ServerAnnounceInfo& info);

// Starts the thread, which announces info at once and then every interval seconds with the
// newest info handed over. Failures are logged once and retried at the next interval; the next
// success logs "announced to URL" again. False when the address cannot be read.
bool server_announce_start(const char* url, double interval, const ServerAnnounceInfo& info);
// Hands the loop's newest info to the thread; it waits only for a copy under a lock.
void server_announce_update(const ServerAnnounceInfo& info);
// Wakes the thread, which asks the master to remove this server (POST /remove {"port": N}) and
// ends; returns once it has. Nothing when no thread runs.
void server_announce_stop();
