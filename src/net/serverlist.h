// serverlist.h — the list of servers the browser shows, kept in browser order as ping results
// and LAN servers arrive; joining a game: a server address, or a local map file played offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/list.h"
#include "net/net_limits.h"
#include "net/ping.h"

// The rows of the browser: ServerEntry elements; every read and change holds the lock.
struct ServerList {
    List entries;
    std::mutex lock;
};
extern ServerList serverlist;

// A hostile list cannot grow the array past SERVERLIST_MAX fetched servers, nor a flood of
// LAN answers past SERVERLIST_LAN_MAX more (net/net_limits.h).

// The ping thread's report, under the lock: a LAN server (entry, no identifier) is appended;
// a measured ping (no entry) sets ceil(seconds × 1000) ms on the first entry of that
// identifier. The list is sorted in browser order afterwards.
void serverlist_ping_result(const ServerEntry* entry, float seconds, const char* identifier);
// Empties the list and forgets the LAN servers found, which every rebuild of the list keeps.
void serverlist_forget();
// Browser order for list_sort: LAN servers first, then more players, lower ping (an unknown
// ping after every measured one), name.
int serverlist_compare(const void* a, const void* b);

// Whether joining this address plays a local map file offline: only an address the user typed
// (the browser's address field, the command line) may name one, and only when a file of that
// name exists. Addresses from the network (list entries, LAN answers, news tiles) always name
// servers, so a hostile list cannot make the client read a local path.
bool serverlist_opens_map_file(const char* address, bool typed_by_user);
// Ends a game connection, puts the map of the file in place (a damaged map keeps what could
// be read), clears what lived on the old map and spawns the local player offline: alive on
// the first team at the middle of the map, camera in first person. False (nothing changed)
// when the file cannot be read. The caller rebuilds the chunks.
bool serverlist_play_map_file(const char* path);
// The window title of a game: "Delvora <version> - <name>", or without the name.
void serverlist_title(const char* name, char* out, size_t size);

// [Fetching] the list from the master server, the version and news from the service host.

constexpr const char* CLIENT_VERSION = "v0.1.5";

// A failed list fetch is tried again after a pause that doubles with each failure in a row,
// from the first to the longest; a list that comes in resets it.
constexpr float SERVERLIST_RETRY_FIRST_SECONDS = 4.0f;
constexpr float SERVERLIST_RETRY_MAX_SECONDS = 60.0f;

// The address of a document: a setting that is a host ("master.example.net", "127.0.0.1:8080")
// is asked over plain http; one that is a base address ("https://host[:port]", "http://...",
// a trailing '/' dropped) keeps its scheme. False when the setting is empty or it does not fit.
bool serverlist_url(const char* setting, const char* path, char* out, size_t size);

// A "/serverlist.json" body (a UTF-8 byte-order mark is skipped) into ServerEntry elements of
// out, replacing what it held: ping -1, missing or mistyped fields empty or 0, strings cut to
// their fields. -1 (out emptied) when the body is not JSON or not an array.
int serverlist_parse(const char* text, size_t size, List* out);
// Whether the published version (the version body: "v" and major.minor.patch numbers, white
// space around it ignored, missing parts 0) is newer than the client's. A body that is no
// such version raises no alert.
bool serverlist_version_is_newer(const char* body, size_t size);

// now is the caller's clock in seconds, the one the retry of a failed list is timed with.
// Entering the browser: empties the ping queue, ends a game connection, then serverlist_fetch.
void serverlist_refresh(float now);
// Empties the list (but for the LAN servers found) and the alert and starts the list and version requests, and the news
// request while the news have not been loaded.
void serverlist_fetch(float now);
// Once a frame from the browser: advances the requests and takes in what completed (news
// into news.tiles as pixels, the version alert, the list with its pings; the list and the news
// are parsed on workers and taken in by the call after their parse finished), and starts the
// list again once its retry is due.
void serverlist_poll_transfers(float now);

// For the browser screen (each takes the list's lock for the read).
int64_t serverlist_players_total();
bool serverlist_new_version();
bool serverlist_news_loaded();
// The list request is under way, its body being parsed, or it waits for its retry.
bool serverlist_fetching();
// The list request failed and waits for its retry.
bool serverlist_waiting_to_retry();
