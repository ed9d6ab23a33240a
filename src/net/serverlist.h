// serverlist.h — joining a game: a server address, or a local map file played offline.
#pragma once

// A name of an existing file opens that map offline; anything else is a server address.
// name, when given, goes into the window title. False when the connection failed (the
// caller's screen stays).
bool server_join(const char* address, const char* name);
