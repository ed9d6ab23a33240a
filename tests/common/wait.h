// wait.h — for tests: polls a condition until it holds, with a bound only a broken run reaches.
#pragma once

#include <chrono>
#include <thread>

// Seconds a wait in a test may take before it counts as failed: far past what a loaded machine
// needs, well inside the test's own time-out.
constexpr double kTestWaitSeconds = 60.0;

// Calls done (and between calls step, then sleeps a millisecond) until done returns true;
// false when it still does not after limit seconds.
template <typename Done, typename Step>
bool test_wait_until(Done done, Step step, double limit = kTestWaitSeconds) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <typename Done>
bool test_wait_until(Done done, double limit = kTestWaitSeconds) {
    return test_wait_until(done, [] {}, limit);
}
