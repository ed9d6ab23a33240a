// thread.h — starting a thread without letting the library's exception out of the module.
#pragma once

#include <stop_token>
#include <thread>

// Starts main on *thread; false when the system refuses a thread, logged as a warning that
// begins with `what` ("screenshot skipped: the writer" gives "… the writer thread could not
// start (reason)").
bool thread_start(std::jthread* thread, void (*main)(std::stop_token), const char* what);
