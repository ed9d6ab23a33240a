// thread.cpp — the one place a thread's start reports by exception, turned into a result.
#include "core/thread.h"

#include <system_error>

#include "core/log.h"

bool thread_start(std::jthread* thread, void (*main)(std::stop_token), const char* what) {
    try {
        *thread = std::jthread(main);
        return true;
    } catch (const std::system_error& e) {
        log_warn("%s thread could not start (%s)", what, e.what());
        return false;
    }
}
