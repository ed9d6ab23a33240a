// limits.h — the bounds the program keeps on what it logs, reads and saves, each named once here.
#pragma once

// [SECTION] Log lines

// Bytes of one formatted message before escaping; a longer message is cut and says how much was cut.
constexpr int LOG_MESSAGE_MAX_BYTES = 4096;
// Lines one call site may write per window; the window's further lines are counted, and one line tells
// their number when the window ends.
constexpr int LOG_REPEAT_LINES = 20;
constexpr double LOG_REPEAT_WINDOW_SECONDS = 10.0;
// Call sites the repeat limit tells apart; the sites past these share one count.
constexpr int LOG_REPEAT_SITES = 1024;

// [SECTION] Log file

// The size bound of the day's log file (setting log_max_mib), across all runs of the day.
constexpr int LOG_FILE_DEFAULT_MIB = 64;
constexpr int LOG_FILE_MIN_MIB = 1;
constexpr int LOG_FILE_MAX_MIB = 4096;
// Room kept below the bound for the line that says the file is full.
constexpr int LOG_FILE_LAST_LINE_BYTES = 256;

// [SECTION] config.ini

// A longer line is read as several pieces of this many characters.
constexpr int CONFIG_LINE_CHARS = 199;
// Characters kept of a section name.
constexpr int CONFIG_SECTION_CHARS = 49;

// [SECTION] Saved files

// Screenshots waiting for the writer, being written, or written and not yet polled; a request past this
// many is skipped (the frame never waits for the writer).
constexpr int SCREENSHOT_MAX_PENDING = 4;
// Names of one second a save tries ("<wall>.png", "<wall>-1.png", ...) before it gives up.
constexpr int SAVE_MAX_SUFFIX = 1000;
// Temporary names a save tries before it gives up (each taken one is someone else's save in progress).
constexpr int SAVE_TEMP_TRIES = 100;
