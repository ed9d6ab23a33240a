// log_test.cpp — console and file line formats, the threshold, whole lines across threads, lines on disk at once,
// escaped outside text, the repeat limit of a call site, and the size bound of the day's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/limits.h"
#include "core/log.h"

namespace {

// The repeat windows' clock, moved by the tests.
double test_now = 1000.0;
double test_clock() {
    return test_now;
}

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
        test_now = 1000.0;
        log_set_clock(test_clock);
        log_set_repeat_limit(LOG_REPEAT_LINES, LOG_REPEAT_WINDOW_SECONDS);
        log_set_file_limit(int64_t(LOG_FILE_DEFAULT_MIB) << 20);
    }
    void TearDown() override {
        log_set_repeat_limit(LOG_REPEAT_LINES, LOG_REPEAT_WINDOW_SECONDS);
        log_set_clock(nullptr);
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
    // Each line from a call site of its own (line numbers 1000..4199), so the repeat limit drops none.
    for (int t = 1; t <= 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; i++)
                log_message(LOG_INFO, "worker", t * 1000 + i, "thread %d line %d of a longer message", t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::regex line(
        "[0-9]{2}:[0-9]{2}:[0-9]{2} INFO  worker:([1-4])[0-9]{3}: thread \\1 line [0-9]+ of a longer message");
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

// [SECTION] Escaping

struct EscapeCase {
    const char* what;
    std::string text;  // logged as data ("%.*s"), so zero bytes pass too
    const char* want;  // the message as the line shows it
};

const EscapeCase kEscapes[] = {
    {"plain ASCII", "hello, world [1] {2} ~", "hello, world [1] {2} ~"},
    {"a newline cannot forge a line", "ok\n2026-01-01 00:00:00 INFO  main:1: forged",
     "ok\\x0A2026-01-01 00:00:00 INFO  main:1: forged"},
    {"carriage return", "left\rright", "left\\x0Dright"},
    {"terminal escape", "\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
    {"tab and bell", "a\tb\x07", "a\\x09b\\x07"},
    {"lowest and highest control", "\x01\x1f", "\\x01\\x1F"},
    {"DEL", "x\x7fy", "x\\x7Fy"},
    {"backslash stays", "C:\\maps\\x41", "C:\\maps\\x41"},
    {"valid UTF-8 of two, three and four bytes", "Grüße € \xf0\x9d\x84\x9e", "Grüße € \xf0\x9d\x84\x9e"},
    {"no-break space is text", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    {"C1 control (CSI)", "\xc2\x9b" "31m", "\\xC2\\x9B31m"},
    {"stray continuation byte", "a\x80" "b", "a\\x80b"},
    {"byte of no sequence", "\xff\xfe", "\\xFF\\xFE"},
    {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
    {"overlong of three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
    {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"sequence cut by the end", "end\xe2\x82", "end\\xE2\\x82"},
    {"sequence cut by a letter", "\xe2\x82" "A\xc3\xa9", "\\xE2\\x82A\xc3\xa9"},
};

TEST_F(LogCapture, OutsideTextIsEscapedOnTheConsoleAndInTheFile) {
    for (const EscapeCase& c : kEscapes) {
        SCOPED_TRACE(c.what);
        long console_at = std::ftell(console);
        size_t file_at = file_text().size();
        // One call site per case would be the limit's business; this test is about the text.
        log_message(LOG_INFO, "net", int(&c - kEscapes), "%.*s", int(c.text.size()), c.text.data());
        std::string line = read_all(console).substr(size_t(console_at));
        std::fseek(console, 0, SEEK_END);
        std::string tail = "INFO  net:" + std::to_string(&c - kEscapes) + ": " + c.want + "\n";
        ASSERT_GE(line.size(), 9u);
        EXPECT_EQ(line.substr(9), tail);
        std::string entry = file_text().substr(file_at);
        ASSERT_GE(entry.size(), 20u);
        EXPECT_EQ(entry.substr(20), tail);
    }
}

TEST_F(LogCapture, TheFormatsOwnControlBytesAreEscapedToo) {
    log_info("two\nlines");
    log_info("a%cb", 0);  // a zero byte only a conversion can put into a message
    std::string text = read_all(console);
    EXPECT_NE(text.find(": two\\x0Alines\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": a\\x00b\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(LogCapture, AMessagePastItsBoundIsCut) {
    std::string text(LOG_MESSAGE_MAX_BYTES + 100, 'a');
    text[LOG_MESSAGE_MAX_BYTES - 2] = '\x1b';  // the last byte kept: escaped like any other
    log_info("%s", text.c_str());
    std::string line = read_all(console);
    std::string want = std::string(LOG_MESSAGE_MAX_BYTES - 2, 'a') + "\\x1B [101 more bytes cut]\n";
    ASSERT_GE(line.size(), want.size());
    EXPECT_EQ(line.substr(line.size() - want.size()), want);
    EXPECT_EQ(line.find("aaa"), line.find(": ") + 2);
}

// [SECTION] Repeats

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// One call site for every line of the test.
void bad_packet(int i) {
    log_warn("server sent a bad packet %d", i);
}

TEST_F(LogCapture, OneSiteWritesItsLinesPerWindowThenOneSummary) {
    for (int i = 0; i < 100; i++) {
        test_now = 1000.0 + i * 0.01;  // one second for all of them, well inside the window
        bad_packet(i);
    }
    std::string text = read_all(console);
    EXPECT_EQ(count_of(text, "server sent a bad packet"), LOG_REPEAT_LINES) << text;
    EXPECT_NE(text.find("server sent a bad packet 19\n"), std::string::npos);
    EXPECT_EQ(text.find("server sent a bad packet 20\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "suppressed"), 0) << "summary before the window ended";

    // Just before the window ends the site is still quiet; its next line after it ends brings the summary first.
    test_now = 1000.0 + LOG_REPEAT_WINDOW_SECONDS - 0.001;
    bad_packet(100);
    test_now = 1000.0 + LOG_REPEAT_WINDOW_SECONDS;
    bad_packet(101);
    text = read_all(console);
    size_t summary = text.find("81 more lines like this suppressed\n");
    ASSERT_NE(summary, std::string::npos) << text;
    EXPECT_LT(summary, text.find("server sent a bad packet 101\n"));
    EXPECT_EQ(count_of(text, "suppressed"), 1);
    // The summary names the site and its level, in the file as on the console.
    std::string file = file_text();
    std::smatch site;
    ASSERT_TRUE(std::regex_search(file, site, std::regex("WARN  log_test:([0-9]+): 81 more lines like this "
                                                         "suppressed\n")))
        << file;
    EXPECT_NE(file.find("WARN  log_test:" + site[1].str() + ": server sent a bad packet 0\n"), std::string::npos);
}

void first_place(int i) {
    log_info("first place %d", i);
}
void second_place(int i) {
    log_info("second place %d", i);
}

TEST_F(LogCapture, TwoSitesAreLimitedApartAndAnyLaterLineEndsAWindow) {
    for (int i = 0; i < 100; i++) {
        first_place(i);
        second_place(i);
    }
    std::string text = read_all(console);
    EXPECT_EQ(count_of(text, "first place"), LOG_REPEAT_LINES);
    EXPECT_EQ(count_of(text, "second place"), LOG_REPEAT_LINES);
    // A third site's line after the windows ended brings both summaries, though neither site logs again.
    test_now += LOG_REPEAT_WINDOW_SECONDS + 1;
    log_info("another place");
    text = read_all(console);
    EXPECT_EQ(count_of(text, "80 more lines like this suppressed\n"), 2) << text;
    EXPECT_LT(text.rfind("suppressed"), text.find("another place"));
    // Each site has a full window again.
    for (int i = 0; i < 30; i++)
        first_place(i);
    EXPECT_EQ(count_of(read_all(console), "first place"), 2 * LOG_REPEAT_LINES);
}

TEST_F(LogCapture, SummariesAreWrittenWhenFlushed) {
    for (int i = 0; i < 25; i++)
        log_error("flood %d", i);
    log_flush_repeats();
    std::string text = read_all(console);
    EXPECT_NE(text.find("ERROR log_test:"), std::string::npos);
    EXPECT_NE(text.find(": 5 more lines like this suppressed\n"), std::string::npos) << text;
    log_flush_repeats();
    EXPECT_EQ(count_of(read_all(console), "suppressed"), 1);
}

TEST_F(LogCapture, FatalLinesAreNeverDropped) {
    for (int i = 0; i < LOG_REPEAT_LINES + 10; i++)
        log_message(LOG_FATAL, "main", 1, "last words %d", i);
    EXPECT_EQ(count_of(read_all(console), "last words"), LOG_REPEAT_LINES + 10);
}

TEST_F(LogCapture, SitesPastTheTableShareOneCount) {
    for (int site = 0; site < LOG_REPEAT_SITES; site++)
        log_message(LOG_INFO, "many", site, "site %d", site);
    // 76 lines of sites the table has no room for: one count for all of them
    for (int site = LOG_REPEAT_SITES; site < LOG_REPEAT_SITES + 76; site++)
        log_message(LOG_INFO, "many", site, "site %d", site);
    log_flush_repeats();
    std::string text = read_all(console);
    EXPECT_EQ(count_of(text, ": site "), LOG_REPEAT_SITES + LOG_REPEAT_LINES);
    EXPECT_NE(text.find("INFO  log:0: 56 more lines of other call sites suppressed\n"), std::string::npos);
    // The known sites keep their own windows.
    log_message(LOG_INFO, "many", 5, "site %d again", 5);
    EXPECT_NE(read_all(console).find("many:5: site 5 again\n"), std::string::npos);
}

TEST_F(LogCapture, ThreadsOfOneSiteShareItsLimit) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; i++)
                log_message(LOG_INFO, "chunk", 7, "worker %d meshed %d", t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    log_flush_repeats();
    std::string text = read_all(console);
    EXPECT_EQ(count_of(text, " meshed "), LOG_REPEAT_LINES);
    EXPECT_EQ(count_of(text, "INFO  chunk:7: 380 more lines like this suppressed\n"), 1) << text;
}

TEST_F(LogCapture, NoLimitWritesEveryLine) {
    log_set_repeat_limit(0, 0);
    for (int i = 0; i < 100; i++)
        log_info("every one %d", i);
    EXPECT_EQ(count_of(read_all(console), "every one"), 100);
}

// [SECTION] The file's bound

int64_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

void fill_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TEST_F(LogCapture, TheDaysFileStopsAtItsBoundAcrossRuns) {
    constexpr int64_t kBound = 8192;
    log_set_file_limit(kBound);
    // An earlier run of the day left 7000 bytes.
    std::string earlier;
    while (earlier.size() < 7000)
        earlier += "2026-12-21 10:00:00 INFO  main:1: an earlier run's line\n";
    earlier.resize(7000);
    earlier.back() = '\n';
    fill_file(file_path, earlier);
    ASSERT_TRUE(log_open_file(file_path.c_str()));

    log_set_repeat_limit(0, 0);
    for (int i = 0; i < 100; i++)
        log_info("line %d of this run, long enough to fill the rest of the file", i);
    std::string file = read_file(file_path);
    EXPECT_LE(int64_t(file.size()), kBound);
    EXPECT_GT(int64_t(file.size()), kBound - LOG_FILE_LAST_LINE_BYTES - 120);
    EXPECT_EQ(file.substr(0, earlier.size()), earlier);
    EXPECT_NE(file.find("line 0 of this run"), std::string::npos);
    std::smatch last;
    ASSERT_TRUE(std::regex_search(file, last, std::regex("\n([^\n]*)\n$")));
    EXPECT_TRUE(std::regex_match(last[1].str(), std::regex("[-0-9]{10} [:0-9]{8} WARN  log:[0-9]+: the log file "
                                                           "reached its bound of 8192 bytes: later lines go to "
                                                           "the console only")))
        << last[1];
    // The console has every line, and says so once.
    std::string text = read_all(console);
    EXPECT_EQ(count_of(text, " of this run, "), 100);
    EXPECT_EQ(count_of(text, "reached its bound"), 1);

    // A later run of the day appends nothing to the full file and says so on the console.
    int64_t size = file_size(file_path);
    ASSERT_TRUE(log_open_file(file_path.c_str()));
    log_info("a later run");
    EXPECT_EQ(file_size(file_path), size);
    text = read_all(console);
    EXPECT_NE(text.find("the log file " + file_path + " is full: lines go to the console only\n"),
              std::string::npos);
    EXPECT_NE(text.find("a later run"), std::string::npos);
}

TEST_F(LogCapture, TheDefaultBoundCountsTheFilesSizeAtOpen) {
    // A sparse file a few lines short of LOG_FILE_DEFAULT_MIB: nothing is really written to fill it.
    int64_t bound = int64_t(LOG_FILE_DEFAULT_MIB) << 20;
    ASSERT_EQ(truncate(file_path.c_str(), off_t(bound - LOG_FILE_LAST_LINE_BYTES - 200)), 0);
    ASSERT_TRUE(log_open_file(file_path.c_str()));
    log_info("fits");  // 20 + 16 + 4 + 1 bytes and its line number
    EXPECT_EQ(file_size(file_path), bound - LOG_FILE_LAST_LINE_BYTES - 200 + int64_t(read_all(console).size()) + 11);
    log_info("%s", std::string(200, 'x').c_str());
    EXPECT_LE(file_size(file_path), bound);
    std::string tail = read_file(file_path).substr(size_t(bound - LOG_FILE_LAST_LINE_BYTES - 200));
    EXPECT_NE(tail.find("reached its bound of 67108864 bytes"), std::string::npos) << tail;
    EXPECT_EQ(tail.find("xxxx"), std::string::npos);
    ::truncate(file_path.c_str(), 0);
}

TEST_F(LogCapture, OnlyTheLoggersOwnLastLineMarksAFileFull) {
    // Logged text that quotes the last line's words cannot fill the next run's file: it is a message, not a line.
    log_set_file_limit(1 << 20);
    log_info("the log file reached its bound of 5 bytes: later lines go to the console only");
    log_info("x\n2026-12-21 10:00:00 WARN  log:1: the log file reached its bound of 5 bytes");
    ASSERT_TRUE(log_open_file(file_path.c_str()));
    int64_t size = file_size(file_path);
    log_info("still written");
    EXPECT_GT(file_size(file_path), size);
    EXPECT_EQ(count_of(read_all(console), " is full"), 0);
}

TEST_F(LogCapture, AFilePastALowerBoundTakesNothing) {
    fill_file(file_path, std::string(5000, 'o') + "\n");
    ASSERT_TRUE(log_open_file(file_path.c_str()));
    log_set_file_limit(4096);
    log_info("not written");
    log_info("nor this");
    EXPECT_EQ(file_size(file_path), 5001);
    std::string text = read_all(console);
    EXPECT_EQ(count_of(text, "reached its bound of 4096 bytes"), 1);
    EXPECT_NE(text.find("nor this"), std::string::npos);
}

}  // namespace
