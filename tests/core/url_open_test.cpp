// url_open_test.cpp — the link opener: a web address reaches the opener program as exactly one
// argument, whatever characters it holds; anything else is refused without starting it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/wait.h"
#include "core/url_open.h"

namespace {

// A stand-in for the opener: appends its argument count, its arguments (one a line) and "end"
// to the record file.
class RecordingOpener : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = ::testing::TempDir() + "delvora_url_open_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        record = dir + "/record";
        script = dir + "/opener";
        std::filesystem::remove(record);
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" end >> '" << record << "'\n";
        chmod(script.c_str(), 0755);
        url_open_set_program(script.c_str());
    }
    void TearDown() override {
        url_open_set_program(nullptr);
        std::filesystem::remove_all(std::filesystem::path(script).parent_path());
    }
    std::string read_record() {
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The record once it holds this many runs of the opener.
    std::string record_of_runs(size_t runs) {
        std::string text;
        test_wait_until([&] {
            text = read_record();
            size_t ends = 0;
            for (size_t at = text.find("\nend\n"); at != std::string::npos; at = text.find("\nend\n", at + 1))
                ends++;
            return ends >= runs;
        });
        return text;
    }
    std::string record, script;
};

TEST_F(RecordingOpener, TheUrlArrivesAsOneArgumentUntouched) {
    const std::vector<std::string> urls = {
        "https://example.org/news?a=1&b=2",
        "http://example.org/a b  c",                        // spaces
        "https://example.org/'quoted' \"double\" \\back",   // quotes of every kind
        "https://example.org/;rm -rf x;|cat&",              // command separators
        "https://example.org/$(touch pwned)`touch pwned`$HOME*",  // substitutions and globs
    };
    std::string want;
    for (size_t i = 0; i < urls.size(); i++) {
        SCOPED_TRACE(urls[i]);
        ASSERT_TRUE(url_open(urls[i].c_str()));
        want += "1\n" + urls[i] + "\nend\n";
        // One at a time, so the record keeps their order.
        ASSERT_EQ(record_of_runs(i + 1), want);
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(RecordingOpener, OtherLinksAreRefusedWithoutStartingTheOpener) {
    const std::string overlong = "https://example.org/" + std::string(URL_OPEN_MAX, 'a');
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.org/",
        "vxp://127.0.0.1:32887",
        "HTTPS://example.org/",  // the scheme in the exact form only
        " https://example.org/",
        "https://",
        "http:///etc/passwd",
        "https://example.org/\nsecond line",
        "https://example.org/\x1b[2J",
        "https://example.org/\x7f",
        "",
        overlong.c_str(),
        nullptr,
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url ? url : "(none)");
        EXPECT_FALSE(url_open_allowed(url));
        EXPECT_FALSE(url_open(url));
    }
    // A link that is let through afterwards is the only run the opener saw.
    ASSERT_TRUE(url_open("https://example.org/"));
    EXPECT_EQ(record_of_runs(1), "1\nhttps://example.org/\nend\n");
}

TEST_F(RecordingOpener, AMissingOpenerIsAFailure) {
    url_open_set_program((script + "-missing").c_str());
    EXPECT_FALSE(url_open("https://example.org/"));
    url_open_set_program("delvora-no-such-opener");
    EXPECT_FALSE(url_open("https://example.org/"));
}

}  // namespace
