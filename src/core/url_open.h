// url_open.h — hands a web address to the system's default browser.
#pragma once

// Opens an http:// or https:// address in the desktop's browser, as one argument of the
// opener, never through a command interpreter. False when it is refused or nothing opened.
bool url_open(const char* url);
