// log_bench.cpp — the cost of writing each log line through to its file: a line written with
// a flush against the same line left in the stdio buffer, and the logger's whole line (with its
// escaping of outside text), and the cost of a line the repeat limit drops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/limits.h"
#include "core/log.h"

namespace {

std::string bench_path(const char* what) {
    return "/tmp/delvora_log_bench_" + std::to_string(getpid()) + "_" + what + ".log";
}

// The logger's file line, written by hand so that the flush is the only difference.
void write_line(FILE* f, int i) {
    std::fprintf(f, "%s %-5s %.*s:%d: ", "2026-12-21 12:00:00", "INFO", 7, "network", 120);
    std::fprintf(f, "received %d bytes of map data from the server", i);
    std::fputc('\n', f);
}

void BM_FileLineBuffered(benchmark::State& state) {
    std::string path = bench_path("buffered");
    FILE* f = std::fopen(path.c_str(), "w");
    int i = 0;
    for (auto _ : state)
        write_line(f, i++);
    std::fclose(f);
    std::remove(path.c_str());
}
BENCHMARK(BM_FileLineBuffered);

void BM_FileLineFlushed(benchmark::State& state) {
    std::string path = bench_path("flushed");
    FILE* f = std::fopen(path.c_str(), "w");
    int i = 0;
    for (auto _ : state) {
        write_line(f, i++);
        std::fflush(f);
    }
    std::fclose(f);
    std::remove(path.c_str());
}
BENCHMARK(BM_FileLineFlushed);

// The logger writing to a file of its own and to a console on /dev/null (unbuffered, as stderr
// is), with the given repeat limit, for one benchmark; the defaults come back at its end.
struct BenchLogger {
    std::string path;
    FILE* console;
    BenchLogger(const char* what, int repeat_lines, double repeat_window) : path(bench_path(what)) {
        console = std::fopen("/dev/null", "w");
        log_set_console(console, false);
        log_open_file(path.c_str());
        log_set_repeat_limit(repeat_lines, repeat_window);
    }
    ~BenchLogger() {
        log_set_repeat_limit(LOG_REPEAT_LINES, LOG_REPEAT_WINDOW_SECONDS);
        log_open_file("/dev/null");
        log_set_console(nullptr, false);
        std::fclose(console);
        std::remove(path.c_str());
    }
};

// A whole logger line: console (to /dev/null, unbuffered as stderr is) and the flushed file line.
void BM_LogMessage(benchmark::State& state) {
    BenchLogger logger("logger", 0, 0);  // every line written: the whole line's cost
    int i = 0;
    for (auto _ : state)
        log_message(LOG_INFO, "network", 120, "received %d bytes of map data from the server", i++);
}
BENCHMARK(BM_LogMessage);

// A chat line as a server sends it: mostly ASCII with a few UTF-8 letters, through the whole logger.
void BM_LogMessageChatText(benchmark::State& state) {
    BenchLogger logger("chat", 0, 0);
    const char* text = "Jörg (Blue Team): Grüße an alle, wir halten die Brücke bei E4 — kommt zur Mitte!";
    for (auto _ : state)
        log_message(LOG_INFO, "main", 23, "%s", text);
}
BENCHMARK(BM_LogMessageChatText);

// The worst a hostile text can do: every byte a control byte.
void BM_LogMessageControlBytes(benchmark::State& state) {
    BenchLogger logger("control", 0, 0);
    std::string text(80, '\x1b');
    for (auto _ : state)
        log_message(LOG_INFO, "main", 23, "%s", text.c_str());
}
BENCHMARK(BM_LogMessageControlBytes);

// A flood from one call site: past its first lines of the window each line is only counted.
void BM_LogMessageDropped(benchmark::State& state) {
    BenchLogger logger("dropped", LOG_REPEAT_LINES, 1e9);  // one window for the whole run
    int i = 0;
    for (auto _ : state)
        log_message(LOG_INFO, "network", 120, "received %d bytes of map data from the server", i++);
}
BENCHMARK(BM_LogMessageDropped);

}  // namespace
