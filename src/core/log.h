// log.h — the leveled logger every module writes through (console and the day's log file).
#pragma once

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
void log_message(int level, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Opens the log file for appending; on failure logging goes on to the console only. Every line
// is flushed to the file as it is written.
bool log_open_file(const char* path);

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
