// serverlist.h — the list of servers the browser shows, kept in browser order as ping results
// and LAN servers arrive; joining a game: a server address, or a local map file played offline.
#pragma once

#include <mutex>

#include "core/list.h"
#include "net/ping.h"

// ServerEntry elements; every read and change holds serverlist_lock.
extern List serverlist_entries;
extern std::mutex serverlist_lock;

// The ping thread's report, under the lock: a LAN server (entry, no identifier) is appended;
// a measured ping (no entry) sets ceil(seconds × 1000) ms on the first entry of that
// identifier. The list is sorted in browser order afterwards.
void serverlist_ping_result(const ServerEntry* entry, float seconds, const char* identifier);
// Browser order for list_sort: LAN servers first, then more players, lower ping, name.
int serverlist_compare(const void* a, const void* b);

// A name of an existing file opens that map offline; anything else is a server address.
// name, when given, goes into the window title. False when the connection failed (the
// caller's screen stays).
bool server_join(const char* address, const char* name);
