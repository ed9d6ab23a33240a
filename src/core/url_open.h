// url_open.h — hands a web address to the desktop's opener (the default web browser).
#pragma once

#include <cstddef>

constexpr size_t URL_OPEN_MAX = 2048;

// Whether url may be handed over: "http://" or "https://" followed by a host, at most
// URL_OPEN_MAX bytes, no control characters (so no line breaks, no terminal escapes).
bool url_open_allowed(const char* url);
// Starts the opener program with the URL as its one argument, directly (never through a
// shell, so no character of the URL has a meaning to a command interpreter), and does not wait
// for it. False, with nothing started, for a URL that is not allowed or when the program
// cannot be started.
bool url_open(const char* url);
// The opener program, looked up on PATH unless it holds a '/'; "xdg-open" by default, none
// sets the default back (tests put a recording script here).
void url_open_set_program(const char* program);
