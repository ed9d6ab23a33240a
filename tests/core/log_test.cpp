// log_test.cpp — console and file line formats, the threshold, whole lines across threads, lines on disk at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/log.h"

namespace {

std::string read_all(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, got);
    return text;
}

// Console and log file redirected to temporary files for one test.
class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        console = std::tmpfile();
        ASSERT_NE(console, nullptr);
        log_set_console(console, false);
        // ctest runs each test in its own process, in parallel: one file per process.
        file_path = ::testing::TempDir() + "delvora_log_test_" + std::to_string(getpid()) + ".log";
        std::remove(file_path.c_str());
        ASSERT_TRUE(log_open_file(file_path.c_str()));
    }
    void TearDown() override {
        log_set_console(nullptr, false);
        std::fclose(log_file);
        log_file = nullptr;
        std::fclose(console);
        std::remove(file_path.c_str());
    }
    std::string file_text() {
        std::fflush(log_file);
        FILE* f = std::fopen(file_path.c_str(), "rb");
        if (!f)
            return "<log file missing>";
        std::string text = read_all(f);
        std::fclose(f);
        return text;
    }
    FILE* console = nullptr;
    std::string file_path;
};

struct LineCase {
    int level;
    const char* source;
    const char* console_tail;  // what follows "HH:MM:SS " on the console
    const char* file_tail;     // what follows "YYYY-MM-DD HH:MM:SS " in the file
};

const LineCase kLines[] = {
    {LOG_INFO, "main", "INFO  main:12: hello 7\n", "INFO  main:12: hello 7\n"},
    {LOG_WARN, "src/net/network.cpp", "WARN  network:12: hello 7\n", "WARN  network:12: hello 7\n"},
    {LOG_ERROR, "chunk", "ERROR chunk:12: hello 7\n", "ERROR chunk:12: hello 7\n"},
    {LOG_FATAL, "/abs/path/hud.cpp", "FATAL hud:12: hello 7\n", "FATAL hud:12: hello 7\n"},
};

TEST_F(LogCapture, ConsoleAndFileLinesHaveTheirFormats) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.console_tail);
        long console_at = std::ftell(console);
        size_t file_at = file_text().size();
        log_message(c.level, c.source, 12, "hello %d", 7);

        std::string line = read_all(console).substr(size_t(console_at));
        std::fseek(console, 0, SEEK_END);
        ASSERT_TRUE(std::regex_match(line.substr(0, 9), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] ")))
            << line;
        EXPECT_EQ(line.substr(9), c.console_tail);

        std::string entry = file_text().substr(file_at);
        ASSERT_TRUE(std::regex_match(entry.substr(0, 20),
                                     std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ")))
            << entry;
        EXPECT_EQ(entry.substr(20), c.file_tail);
    }
}

TEST_F(LogCapture, BelowThresholdWritesNothing) {
    ASSERT_EQ(log_level, LOG_INFO);
    log_debug("not shown %d", 1);
    log_trace("not shown either");
    EXPECT_EQ(read_all(console), "");
    EXPECT_EQ(file_text(), "");
}

TEST_F(LogCapture, MacrosNameTheSourceFile) {
    log_warn("from the macro");
    std::string line = read_all(console);
    EXPECT_NE(line.find(" WARN  log_test:"), std::string::npos) << line;
}

TEST_F(LogCapture, ColouredConsoleKeepsTheText) {
    log_set_console(console, true);
    log_info("tinted");
    std::string line = read_all(console);
    std::string plain = std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
    EXPECT_NE(line, plain);
    EXPECT_TRUE(std::regex_match(plain, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} INFO  log_test:[0-9]+: tinted\n")))
        << plain;
}

TEST_F(LogCapture, LinesOfThreadsNeverInterleave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; i++)
                log_message(LOG_INFO, "worker", t, "thread %d line %d of a longer message", t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::regex line("[0-9]{2}:[0-9]{2}:[0-9]{2} INFO  worker:([0-3]): thread \\1 line [0-9]+ of a longer message");
    std::string text = read_all(console);
    int lines = 0;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, lines++)
        ASSERT_TRUE(std::regex_match(text.substr(at, end - at), line)) << text.substr(at, end - at);
    EXPECT_EQ(lines, 800);
}

// The file as another handle sees it, without flushing the logger's handle first.
std::string read_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<log file missing>";
    std::string text = read_all(f);
    std::fclose(f);
    return text;
}

TEST_F(LogCapture, EachLineIsInTheFileAtOnce) {
    log_info("first %d", 1);
    EXPECT_NE(read_file(file_path).find("INFO  log_test:"), std::string::npos);
    EXPECT_NE(read_file(file_path).find(": first 1\n"), std::string::npos);
    log_warn("second");
    std::string text = read_file(file_path);
    EXPECT_NE(text.find(": first 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": second\n"), std::string::npos) << text;
}

// A child process logs a line and is killed at once: no exit handler or destructor runs, so
// only what reached the file before the kill survives.
TEST_F(LogCapture, LineSurvivesTheKillOfItsProcess) {
    std::string child_path = file_path + ".child";
    std::remove(child_path.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!log_open_file(child_path.c_str()))
            _exit(2);
        log_info("logged before the kill");
        raise(SIGKILL);
        _exit(3);  // never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    std::string text = read_file(child_path);
    std::remove(child_path.c_str());
    EXPECT_NE(text.find("INFO  log_test:"), std::string::npos) << text;
    EXPECT_NE(text.find(": logged before the kill\n"), std::string::npos) << text;
}

}  // namespace
