// master_options_test.cpp — the master server's command line: defaults, values and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "master_options.h"

namespace {

// Runs argument lists through the master server's option parser and checks which are taken, what
// the defaults are and that given values replace them. The table rows hold only the options; the
// loop puts a program name in front of them, as a real command line has.
struct OptionCase {
    std::vector<const char*> args;
    bool ok;
};

// The ports 0 and 65536 lie just outside the valid range. "--publish" alone lacks its value, and
// "nan" is refused although number parsers such as strtod accept it.
const OptionCase kOptions[] = {
    {{"--port", "8080", "--bind", "0.0.0.0", "--content", "c", "--publish", "p"}, true},
    {{"--expiry", "3", "--hello-timeout", "0.5", "--rate", "600", "--burst", "2"}, true},
    {{"--per-address", "1", "--max-servers", "5"}, true},
    {{"--port", "0"}, false},
    {{"--port", "65536"}, false},
    {{"--bind", "localhost"}, false},  // an IPv4 address, never a name to resolve
    {{"--bind", "::1"}, false},
    {{"--expiry", "0"}, false},
    {{"--expiry", "ten"}, false},
    {{"--hello-timeout", "nan"}, false},
    {{"--burst", "0"}, false},
    {{"--content", ""}, false},
    {{"--publish"}, false},
    {{"--unknown", "1"}, false},
};

TEST(MasterOptions, ValuesParseOrAreRefused) {
    for (const OptionCase& c : kOptions) {
        std::vector<const char*> argv = {"delvora-master"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        MasterOptions o;
        char error[128] = "";
        bool ok = master_options_parse(int(argv.size()), argv.data(), &o, error, sizeof error);
        EXPECT_EQ(ok, c.ok) << c.args[0] << " " << error;
        // The buffer began empty, so any text in it came from this refusal.
        if (!ok) {
            EXPECT_NE(error[0], 0) << c.args[0];
        }
    }
}

TEST(MasterOptions, DefaultsAndGivenValues) {
    const char* none[] = {"delvora-master"};
    MasterOptions o;
    char error[128] = "";
    ASSERT_TRUE(master_options_parse(1, none, &o, error, sizeof error));
    EXPECT_EQ(o.port, 32886);
    EXPECT_STREQ(o.bind, "127.0.0.1");
    EXPECT_STREQ(o.content, "");
    EXPECT_STREQ(o.publish, "");
    EXPECT_EQ(o.expiry, 75.0);
    EXPECT_EQ(o.per_address, 8);

    const char* given[] = {"delvora-master", "--port", "9000", "--content", "web", "--expiry", "2.5"};
    // Seven arguments: the program name and three pairs. The options object still holds the
    // defaults from the first call, so the new values must overwrite them.
    ASSERT_TRUE(master_options_parse(7, given, &o, error, sizeof error));
    EXPECT_EQ(o.port, 9000);
    EXPECT_STREQ(o.content, "web");
    EXPECT_EQ(o.expiry, 2.5);
}

}  // namespace
