// log_capture.h — for tests: the log's console lines collected while the record lives.
#pragma once

#include <cstdio>
#include <string>

#include "core/limits.h"
#include "core/log.h"

struct LogCapture {
    FILE* stream = std::tmpfile();
    int saved_level = log_level;
    explicit LogCapture(int level = log_level) {
        log_level = level;
        // Lines are counted from a fresh repeat limit: a capture sees every call site's first lines.
        log_set_repeat_limit(LOG_REPEAT_LINES, LOG_REPEAT_WINDOW_SECONDS);
        log_set_console(stream, false);
    }
    ~LogCapture() {
        log_level = saved_level;
        log_set_console(stderr, true);
        std::fclose(stream);
    }
    std::string text() {
        std::fflush(stream);
        std::rewind(stream);
        std::string out;
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, stream))
            out.append(buf, n);
        return out;
    }
};
