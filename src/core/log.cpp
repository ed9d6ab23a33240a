// log.cpp — leveled, timestamped log lines on the console and in the day's log file: outside text escaped,
// repeats of one call site limited, the day's file bounded in size.
#include "core/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/limits.h"

int log_level = LOG_INFO;
FILE* log_file = nullptr;

namespace {

// [SECTION] State

struct LogSite {
    // The call site: its pointers and its line.
    const char* source;
    const char* format;
    int line;
    bool used;
    int level;      // of the site's last dropped line: its summary's level
    char name[32];  // the source's module name, for its summary
    double window_start;
    int lines;       // written in the window
    int suppressed;  // dropped in the window
};

// Open addressing at half load at most, so a miss ends at an empty slot soon.
constexpr int kSiteSlots = LOG_REPEAT_SITES * 2;
static_assert((kSiteSlots & (kSiteSlots - 1)) == 0, "log: site slots a power of two");

constexpr int64_t kMiB = int64_t(1) << 20;
// Room for the cut note after a message cut at its bound.
constexpr int kCutNoteBytes = 48;
constexpr LogSite kOverflowSite = {nullptr, nullptr, 0, false, LOG_INFO, "log", 0, 0, 0};
// The prefix of the file's last line; a file that ends with it is full.
constexpr const char* kFullText = "the log file reached its bound of ";

struct LogState {
    FILE* console_stream = nullptr;  // null: stderr
    int console_colours = -1;        // -1: decide from isatty on first use

    int64_t file_limit = LOG_FILE_DEFAULT_MIB * kMiB;
    int64_t file_bytes = 0;  // the file's size: at open plus what was written since
    bool file_full = false;

    int repeat_lines = LOG_REPEAT_LINES;
    double repeat_window = LOG_REPEAT_WINDOW_SECONDS;
    double (*clock)() = nullptr;
    LogSite overflow = kOverflowSite;  // every site past LOG_REPEAT_SITES
    int site_count = 0;
    int pending = 0;      // sites with dropped lines
    double next_end = 0;  // the earliest end of a window with dropped lines
    bool exit_hook = false;
};

// The large parts, all zero at start (so they take no room in the program file).
struct LogTables {
    LogSite sites[kSiteSlots];
    char message[LOG_MESSAGE_MAX_BYTES];
    // Each message byte takes four at most (\xNN), then the cut note.
    char escaped[LOG_MESSAGE_MAX_BYTES * 4 + kCutNoteBytes];
    // The escaped message behind its prefix and before its newline.
    char line[sizeof escaped + 128];
};

// Under log_lock. Constant-initialised: usable by any static initialiser that logs.
std::mutex log_lock;
constinit LogState logger;
constinit LogTables tables{};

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

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// [SECTION] Escaping

// Bytes of the valid UTF-8 sequence at s (n bytes left) when it is a printable character; 0 when the byte
// at s is to be escaped: a control byte, DEL, a C1 control (U+0080..U+009F, which some terminals obey as
// escapes), or a byte of no valid sequence (stray continuations, overlong forms, surrogates, past U+10FFFF).
int printable_sequence(const unsigned char* s, size_t n) {
    unsigned c = s[0];
    if (c >= 0x20 && c < 0x7F)
        return 1;
    if (c < 0xC2 || c > 0xF4)
        return 0;
    int length = c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4);
    if (n < size_t(length))
        return 0;
    unsigned low = 0x80, high = 0xBF;
    if (c == 0xC2)
        low = 0xA0;  // C1 controls
    else if (c == 0xE0)
        low = 0xA0;  // overlong
    else if (c == 0xED)
        high = 0x9F;  // surrogates
    else if (c == 0xF0)
        low = 0x90;  // overlong
    else if (c == 0xF4)
        high = 0x8F;  // past U+10FFFF
    if (s[1] < low || s[1] > high)
        return 0;
    for (int i = 2; i < length; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Copies n bytes of text to out (room for 4 * n), each byte to escape as \xNN; returns the bytes written.
size_t escape_text(const char* text, size_t n, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    char* o = out;
    size_t i = 0;
    while (i < n) {
        // Plain ASCII is nearly every byte logged: copied in runs.
        size_t run = i;
        while (run < n && s[run] >= 0x20 && s[run] < 0x7F)
            run++;
        std::memcpy(o, s + i, run - i);
        o += run - i;
        i = run;
        if (i == n)
            break;
        int length = printable_sequence(s + i, n - i);
        if (length > 0) {
            std::memcpy(o, s + i, size_t(length));
            o += length;
            i += size_t(length);
            continue;
        }
        *o++ = '\\';
        *o++ = 'x';
        *o++ = kHex[s[i] >> 4];
        *o++ = kHex[s[i] & 15];
        i++;
    }
    return size_t(o - out);
}

// [SECTION] Lines

// Appends the escaped message to the prefix of n bytes in tables.line, then the newline; returns the length.
size_t finish_line(size_t n, size_t escaped) {
    std::memcpy(tables.line + n, tables.escaped, escaped);
    n += escaped;
    tables.line[n++] = '\n';
    return n;
}

void write_console(const std::tm& local, int level, const char* name, int name_len, int line, size_t escaped) {
    FILE* out = logger.console_stream ? logger.console_stream : stderr;
    if (logger.console_colours < 0)
        logger.console_colours = isatty(fileno(out)) ? 1 : 0;
    const LevelInfo& info = kLevels[level];
    const char* pad = std::strlen(info.name) == 5 ? " " : "  ";
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    int n;
    if (logger.console_colours) {
        n = std::snprintf(tables.line, 128, "%s%s %s%s%s%s%.*s:%d: %s", kTimeColour, clock, info.colour, info.name,
                          pad, kSourceColour, name_len, name, line, kReset);
    } else {
        n = std::snprintf(tables.line, 128, "%s %s%s%.*s:%d: ", clock, info.name, pad, name_len, name, line);
    }
    n = n < 0 ? 0 : (n > 127 ? 127 : n);
    // One write: stderr is unbuffered, and a line in pieces could meet another process's line.
    std::fwrite(tables.line, 1, finish_line(size_t(n), escaped), out);
}

// The file's line of the escaped message in tables.escaped, into tables.line; returns its length.
size_t file_line(const std::tm& local, int level, const char* name, int name_len, int line, size_t escaped) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    int n = std::snprintf(tables.line, 128, "%s %-5s %.*s:%d: ", stamp, kLevels[level].name, name_len, name, line);
    n = n < 0 ? 0 : (n > 127 ? 127 : n);
    return finish_line(size_t(n), escaped);
}

// Puts a message of our own (plain ASCII) into tables.escaped; returns its length.
size_t own_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
size_t own_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(tables.escaped, sizeof tables.escaped, format, args);
    va_end(args);
    return n < 0 ? 0 : size_t(n);
}

void write_file(const std::tm& local, int level, const char* name, int name_len, int line, size_t escaped) {
    if (!log_file || logger.file_full)
        return;
    size_t length = file_line(local, level, name, name_len, line, escaped);
    if (logger.file_bytes + int64_t(length) <= logger.file_limit - LOG_FILE_LAST_LINE_BYTES) {
        std::fwrite(tables.line, 1, length, log_file);
        logger.file_bytes += int64_t(length);
        // Each line goes through to the file at once: a crash or a kill loses nothing logged.
        std::fflush(log_file);
        return;
    }
    logger.file_full = true;
    size_t last = own_message("%s%lld bytes: later lines go to the console only", kFullText,
                              static_cast<long long>(logger.file_limit));
    const char* own;
    int own_len = source_name(__FILE__, &own);
    length = file_line(local, LOG_WARN, own, own_len, __LINE__, last);
    // A file already past its bound (a lower bound than an earlier run's) takes not even this line.
    if (logger.file_bytes + int64_t(length) <= logger.file_limit) {
        std::fwrite(tables.line, 1, length, log_file);
        logger.file_bytes += int64_t(length);
        std::fflush(log_file);
    }
    write_console(local, LOG_WARN, own, own_len, __LINE__, last);
}

// The line of the escaped message in tables.escaped, on the console and in the file.
void write_line(int level, const char* name, int name_len, int line, size_t escaped) {
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    write_console(local, level, name, name_len, line, escaped);
    write_file(local, level, name, name_len, line, escaped);
}

// [SECTION] Repeats

LogSite* find_site(const char* source, const char* format, int line) {
    uint64_t h = uint64_t(uintptr_t(source)) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(uintptr_t(format)) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(uint32_t(line)) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    for (uint64_t i = h;; i++) {
        LogSite& s = tables.sites[i & (kSiteSlots - 1)];
        if (s.used && s.source == source && s.format == format && s.line == line)
            return &s;
        if (s.used)
            continue;
        if (logger.site_count >= LOG_REPEAT_SITES)
            return &logger.overflow;
        s.used = true;
        s.source = source;
        s.format = format;
        s.line = line;
        const char* name;
        int name_len = source_name(source, &name);
        std::snprintf(s.name, sizeof s.name, "%.*s", name_len, name);
        logger.site_count++;
        return &s;
    }
}

void write_summary(LogSite& s) {
    size_t n = &s == &logger.overflow ? own_message("%d more lines of other call sites suppressed", s.suppressed)
                                      : own_message("%d more lines like this suppressed", s.suppressed);
    write_line(s.level, s.name, int(std::strlen(s.name)), s.line, n);
}

// Ends the windows with dropped lines that are over at now (all of them when all is set), each with its line.
// Sweeps the whole table, but only when a window with dropped lines is over: a flood's end, not every line.
void end_windows(double now, bool all) {
    if (logger.pending == 0 || (!all && now < logger.next_end))
        return;
    double next = 0;
    bool any = false;
    auto end = [&](LogSite& s) {
        if (s.suppressed == 0)
            return;
        double window_end = s.window_start + logger.repeat_window;
        if (all || now >= window_end) {
            write_summary(s);
            s.suppressed = 0;
            s.lines = 0;
            logger.pending--;
        } else if (!any || window_end < next) {
            next = window_end;
            any = true;
        }
    };
    for (LogSite& s : tables.sites)
        end(s);
    end(logger.overflow);
    logger.next_end = next;
}

// Whether the site's line at now is written; a dropped line is counted.
bool admit(LogSite* s, int level, double now) {
    if (s->lines == 0 || now >= s->window_start + logger.repeat_window) {
        s->window_start = now;
        s->lines = 0;
    }
    if (s->lines < logger.repeat_lines) {
        s->lines++;
        return true;
    }
    s->level = level;
    if (s->suppressed++ == 0) {
        double window_end = s->window_start + logger.repeat_window;
        if (logger.pending++ == 0 || window_end < logger.next_end)
            logger.next_end = window_end;
    }
    return false;
}

void flush_at_exit() {
    log_flush_repeats();
}

// Whether the file's last line is the one that says it is full.
bool ends_full(FILE* f, int64_t size) {
    char tail[LOG_FILE_LAST_LINE_BYTES];
    int64_t take = size < int64_t(sizeof tail) ? size : int64_t(sizeof tail);
    if (take == 0 || std::fseek(f, long(size - take), SEEK_SET) != 0)
        return false;
    size_t got = std::fread(tail, 1, size_t(take), f);
    std::fseek(f, 0, SEEK_END);
    if (got == 0 || tail[got - 1] != '\n')
        return false;
    const char* start = static_cast<const char*>(memrchr(tail, '\n', got - 1));
    if (start)
        start++;
    else if (take == size)
        start = tail;
    else
        return false;  // a last line longer than the tail is not the one
    // "YYYY-MM-DD HH:MM:SS WARN  log:<line>: <text>": a message cannot start a line (its newlines are
    // escaped), so no logged text can pass for it.
    const char* end = tail + got - 1;
    const char* p = start + 20;
    constexpr const char kLevel[] = "WARN  log:";
    if (p + sizeof kLevel - 1 > end || std::memcmp(p, kLevel, sizeof kLevel - 1) != 0)
        return false;
    p += sizeof kLevel - 1;
    while (p < end && *p >= '0' && *p <= '9')
        p++;
    size_t text = std::strlen(kFullText);
    return p + 2 + text <= end && p[0] == ':' && p[1] == ' ' && std::memcmp(p + 2, kFullText, text) == 0;
}

}  // namespace

// [SECTION] Interface

void log_set_console(FILE* stream, bool colours) {
    std::lock_guard<std::mutex> guard(log_lock);
    logger.console_stream = stream;
    logger.console_colours = colours ? 1 : 0;
}

bool log_open_file(const char* path) {
    // "a+": lines are appended, and the tail can be read to see whether an earlier run filled the file.
    FILE* f = std::fopen(path, "a+");
    int64_t size = 0;
    bool full = false;
    if (f) {
        struct stat st;
        if (fstat(fileno(f), &st) == 0)
            size = st.st_size;
        full = ends_full(f, size);
    }
    std::lock_guard<std::mutex> guard(log_lock);
    if (log_file)
        std::fclose(log_file);
    log_file = f;
    logger.file_bytes = size;
    logger.file_full = full;
    if (full) {
        const char* own;
        int own_len = source_name(__FILE__, &own);
        std::tm local;
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
        write_console(local, LOG_WARN, own, own_len, __LINE__,
                      own_message("the log file %.200s is full: lines go to the console only", path));
    }
    if (!logger.exit_hook) {
        logger.exit_hook = true;
        std::atexit(flush_at_exit);
    }
    return f != nullptr;
}

void log_set_file_limit(int64_t bytes) {
    std::lock_guard<std::mutex> guard(log_lock);
    logger.file_limit = bytes < LOG_FILE_LAST_LINE_BYTES ? LOG_FILE_LAST_LINE_BYTES : bytes;
}

void log_set_repeat_limit(int lines, double window_seconds) {
    std::lock_guard<std::mutex> guard(log_lock);
    end_windows(0, true);
    // The sites are forgotten too: the table starts empty under the new limit.
    for (LogSite& s : tables.sites)
        s = LogSite{};
    logger.overflow = kOverflowSite;
    logger.site_count = 0;
    logger.repeat_lines = lines;
    logger.repeat_window = window_seconds;
}

void log_set_clock(double (*now)()) {
    std::lock_guard<std::mutex> guard(log_lock);
    logger.clock = now;
}

void log_flush_repeats() {
    std::lock_guard<std::mutex> guard(log_lock);
    end_windows(0, true);
}

void log_message(int level, const char* source, int line, const char* format, ...) {
    if (level < LOG_TRACE || level > LOG_FATAL)
        level = LOG_FATAL;
    std::lock_guard<std::mutex> guard(log_lock);
    if (level < log_level)
        return;

    if (logger.repeat_lines > 0 && level != LOG_FATAL) {
        double now = logger.clock ? logger.clock() : steady_seconds();
        end_windows(now, false);
        if (!admit(find_site(source, format, line), level, now))
            return;
    }

    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(tables.message, sizeof tables.message, format, args);
    va_end(args);
    size_t kept = length < 0 ? 0 : size_t(length);
    if (kept >= sizeof tables.message)
        kept = sizeof tables.message - 1;
    size_t escaped = escape_text(tables.message, kept, tables.escaped);
    if (length > int(kept)) {
        int note = std::snprintf(tables.escaped + escaped, kCutNoteBytes, " [%d more bytes cut]", length - int(kept));
        escaped += size_t(note > 0 ? note : 0);
    }

    const char* name;
    int name_len = source_name(source, &name);
    write_line(level, name, name_len, line, escaped);
}

void fatal_alloc(const char* operation, const char* source, int line) {
    log_message(LOG_FATAL, source, line, "Critical error: memory allocation failed (%s:%d)", operation, line);
    fatal_exit();
}

void fatal_exit() {
    std::fflush(nullptr);
    std::exit(1);
}
