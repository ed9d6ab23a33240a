// join.h — entering a game from the browser or the command line, and the way back.
#pragma once

// A name of an existing map file plays that map offline; anything else is a server address.
// name, when given, goes into the window title. False when the map could not be read or the
// connection failed (the caller's screen stays).
bool join_game(const char* address, const char* name);
// Back to the browser after the server ended the game: the title and the pointer of the
// browser, then its screen (which shows the centre message with the reason).
void join_leave_to_browser();
// The player left from the exit prompt: the connection ends (a local map is simply dropped
// from view) and the browser takes over.
void join_leave_game();
