// log.cpp — leveled, timestamped log lines on the console and in the day's log file.
#include "core/log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

int log_level = LOG_INFO;
FILE* log_file = nullptr;

namespace {

std::mutex log_lock;
FILE* console_stream = nullptr;  // null: stderr
int console_colours = -1;        // -1: decide from isatty on first use

struct LevelInfo {
    const char* name;
    const char* colour;  // ANSI escape matching the level's console colour
};

constexpr LevelInfo kLevels[] = {
    {"TRACE", "\x1b[92m"},  // bright green
    {"DEBUG", "\x1b[96m"},  // bright cyan
    {"INFO", "\x1b[92m"},   // bright green
    {"WARN", "\x1b[33m"},   // dark yellow
    {"ERROR", "\x1b[91m"},  // bright red
    {"FATAL", "\x1b[91m"},  // bright red
};
constexpr const char* kTimeColour = "\x1b[37m";    // light grey
constexpr const char* kSourceColour = "\x1b[90m";  // dark grey
constexpr const char* kReset = "\x1b[0m";

// "src/render/chunk.cpp" -> "chunk"; a plain module name passes unchanged.
int source_name(const char* source, const char** start) {
    const char* base = std::strrchr(source, '/');
    base = base ? base + 1 : source;
    const char* dot = std::strrchr(base, '.');
    *start = base;
    return dot ? int(dot - base) : int(std::strlen(base));
}

}  // namespace

void log_set_console(FILE* stream, bool colours) {
    std::lock_guard<std::mutex> guard(log_lock);
    console_stream = stream;
    console_colours = colours ? 1 : 0;
}

bool log_open_file(const char* path) {
    FILE* f = std::fopen(path, "a");
    std::lock_guard<std::mutex> guard(log_lock);
    if (log_file)
        std::fclose(log_file);
    log_file = f;
    return f != nullptr;
}

void log_message(int level, const char* source, int line, const char* format, ...) {
    if (level < LOG_TRACE || level > LOG_FATAL)
        level = LOG_FATAL;
    std::lock_guard<std::mutex> guard(log_lock);
    if (level < log_level)
        return;

    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);

    const char* name;
    int name_len = source_name(source, &name);
    const LevelInfo& info = kLevels[level];
    const char* pad = std::strlen(info.name) == 5 ? " " : "  ";

    FILE* out = console_stream ? console_stream : stderr;
    if (console_colours < 0)
        console_colours = isatty(fileno(out)) ? 1 : 0;
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    va_list args;
    if (console_colours) {
        std::fprintf(out, "%s%s %s%s%s%s%.*s:%d: %s", kTimeColour, clock, info.colour, info.name, pad,
                     kSourceColour, name_len, name, line, kReset);
    } else {
        std::fprintf(out, "%s %s%s%.*s:%d: ", clock, info.name, pad, name_len, name, line);
    }
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);

    if (log_file) {
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::fprintf(log_file, "%s %-5s %.*s:%d: ", stamp, info.name, name_len, name, line);
        va_start(args, format);
        std::vfprintf(log_file, format, args);
        va_end(args);
        std::fputc('\n', log_file);
        // Each line goes through to the file at once: a crash or a kill loses nothing logged.
        std::fflush(log_file);
    }
}

void fatal_alloc(const char* operation, const char* source, int line) {
    log_message(LOG_FATAL, source, line, "Critical error: memory allocation failed (%s:%d)", operation, line);
    fatal_exit();
}

void fatal_exit() {
    std::fflush(nullptr);
    std::exit(1);
}
