// log.h — the leveled logger every module writes through (console and the day's log file).
#pragma once

#include <cstdint>
#include <cstdio>

enum LogLevel : int {
    LOG_TRACE = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERROR = 4,
    LOG_FATAL = 5,
};

// Messages below this are dropped; INFO from start-up on.
extern int log_level;
// The day's log file, or null while only the console is written.
extern FILE* log_file;

// source is a module name ("main", "chunk") or a source path, from which the file's base
// name without extension is taken, so __FILE__ gives the module's own name.
// The formatted message may carry text from outside (a chat line, a server's name): every control
// byte in it (below 0x20, newlines too, and 0x7F), every C1 control and every byte that is not part of
// valid UTF-8 is written as \xNN, so no text can move the cursor, colour the console or forge a line.
// A message past LOG_MESSAGE_MAX_BYTES is cut. Each call site (source, line and format) writes at most
// LOG_REPEAT_LINES lines per LOG_REPEAT_WINDOW_SECONDS; the window's further lines are dropped and counted,
// and "<n> more lines like this suppressed" follows at the site's level once the window has ended (at the
// site's next line, at any later line, or at exit). FATAL lines are never dropped.
void log_message(int level, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Opens the log file for appending; on failure logging goes on to the console only. Every line
// is flushed to the file as it is written. The file's size at open counts towards its bound, so all
// runs of one day share it; a file whose last line says it is full takes no more lines.
bool log_open_file(const char* path);

// The size bound of the log file in bytes (LOG_FILE_DEFAULT_MIB MiB until set; the app passes the
// log_max_mib setting). A line that would pass the bound less LOG_FILE_LAST_LINE_BYTES is not written;
// instead the file's last line says that it is full, and later lines go to the console only.
void log_set_file_limit(int64_t bytes);

// Lines per call site and window of the repeat limit (lines 0: no limit, for benchmarks). Ends every
// window as log_flush_repeats does and forgets the sites.
void log_set_repeat_limit(int lines, double window_seconds);
// The clock of the repeat windows, in seconds (null: the steady clock); a test puts its own in place.
void log_set_clock(double (*now)());
// Writes the summary line of every site with dropped lines and ends its window; runs at exit too.
void log_flush_repeats();

// Where console lines go (stderr unless a test redirects them) and whether they are coloured.
void log_set_console(FILE* stream, bool colours);

#define log_trace(...) log_message(LOG_TRACE, __FILE__, __LINE__, __VA_ARGS__)
#define log_debug(...) log_message(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define log_info(...) log_message(LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define log_warn(...) log_message(LOG_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define log_error(...) log_message(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define log_fatal(...) log_message(LOG_FATAL, __FILE__, __LINE__, __VA_ARGS__)

// The one exit for exhausted memory: FATAL "Critical error: memory allocation failed (%s:%d)"
// naming the failed operation and the line of the check, then exit status 1.
[[noreturn]] void fatal_alloc(const char* operation, const char* source, int line);
#define FATAL_ALLOC(operation) fatal_alloc(operation, __FILE__, __LINE__)

// The one exit for other fatal conditions of the client (missing assets, no window): the FATAL line was already
// logged by the caller; flushes and ends the process with status 1.
[[noreturn]] void fatal_exit();
