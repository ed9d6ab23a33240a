// join.h — entering a game from the browser or the command line, and the way back.
#pragma once

// Joins the server of an address that came from the network (a list entry, a LAN answer, a
// news tile): it never opens a local file. name, when given, goes into the window title.
// False when the connection failed (the caller's screen stays).
bool join_game(const char* address, const char* name);
// An address the user typed (the browser's address field, the command line): the name of an
// existing map file plays that map offline; anything else is a server address. False also
// when the map could not be read.
bool join_typed(const char* address, const char* name);
// Back to the browser after the server ended the game: the title and the pointer of the
// browser, then its screen (which shows the centre message with the reason).
void join_leave_to_browser();
// The player left from the exit prompt: the connection ends (a local map is simply dropped
// from view) and the browser takes over.
void join_leave_game();
