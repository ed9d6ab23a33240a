// server_options_test.cpp — the server's command line: the game's settings and what is refused.
#include <gtest/gtest.h>

#include <vector>

#include "server_options.h"

namespace {

// One command line and what parsing it should give. Where ok is false the remaining fields are
// fillers, because the test moves on to the next row before it compares them.
struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    int capture_limit;
    uint32_t fog;  // red in the low byte
    bool balance;
    bool friendly_fire;
    // The option counts minutes: the row that passes "--time-limit" "15" expects 15 × 60 = 900
    // here.
    int time_limit;  // seconds
};

constexpr uint32_t kDefaultFog = 0xD8A880;  // 128, 168, 216

// The row without arguments pins the defaults. The fog row shows the byte order: 10,20,30 is 0x0A,
// 0x14, 0x1E, packed from the low byte up as 0x1E140A. Caps of 0 and 256 are both refused, as are
// a fog with two parts, a part of 300 and an option whose value is missing.
const OptionCase kOptions[] = {
    {{}, true, 10, kDefaultFog, false, false, 0},
    {{"--caps", "3", "--fog", "10,20,30"}, true, 3, 0x1E140A, false, false, 0},
    {{"--balance", "--friendly-fire", "--time-limit", "15"}, true, 10, kDefaultFog, true, true, 900},
    {{"--mode", "tc", "--balance"}, true, 10, kDefaultFog, true, false, 0},  // a flag last
    {{"--caps", "0"}, false, 0, 0, false, false, 0},
    {{"--caps", "256"}, false, 0, 0, false, false, 0},
    {{"--fog", "10,20"}, false, 0, 0, false, false, 0},
    {{"--fog", "10,20,300"}, false, 0, 0, false, false, 0},
    {{"--fog", "a,b,c"}, false, 0, 0, false, false, 0},
    {{"--time-limit", "-1"}, false, 0, 0, false, false, 0},
    {{"--caps"}, false, 0, 0, false, false, 0},
};

TEST(ServerOptions, GameSettingsParseOrAreRefused) {
    for (const OptionCase& c : kOptions) {
        // The parser gets a full argv, so the program's name takes index 0 and the row's arguments
        // follow it.
        std::vector<const char*> argv = {"delvora-server"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ServerOptions o;
        // Starts empty, so that a first byte other than zero after a refusal shows that the parser
        // wrote a message.
        char error[128] = "";
        // The row without arguments needs a label of its own, since args[0] does not exist there.
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        bool ok = server_options_parse(int(argv.size()), argv.data(), &o, error, sizeof error);
        // An ASSERT ends the whole test at the first wrong verdict, so the rows after it are not
        // tried.
        ASSERT_EQ(ok, c.ok) << what << " " << error;
        if (!ok) {
            EXPECT_NE(error[0], 0) << what;
            continue;
        }
        EXPECT_EQ(o.capture_limit, c.capture_limit) << what;
        EXPECT_EQ(o.fog_color, c.fog) << what;
        EXPECT_EQ(o.balance, c.balance) << what;
        EXPECT_EQ(o.friendly_fire, c.friendly_fire) << what;
        EXPECT_EQ(o.time_limit, c.time_limit) << what;
    }
}

TEST(ServerOptions, TheMasterToAnnounceTo) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        const char* master;
        double interval;
        const char* country;
    };
    const Case cases[] = {
        {{}, true, "", 30.0, ""},
        {{"--master", "http://127.0.0.1:32886", "--country", "de"}, true, "http://127.0.0.1:32886", 30.0, "DE"},
        {{"--master", "127.0.0.1", "--announce-interval", "0.5"}, true, "127.0.0.1", 0.5, ""},
        {{"--master", "https://127.0.0.1"}, false, "", 0, ""},
        {{"--master", "http://127.0.0.1:0"}, false, "", 0, ""},
        {{"--announce-interval", "0"}, false, "", 0, ""},
        {{"--announce-interval", "x"}, false, "", 0, ""},
        {{"--country", "DEU"}, false, "", 0, ""},
        {{"--country", "d1"}, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"delvora-server"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ServerOptions o;
        char error[128] = "";
        // Reads args[1] whenever there are arguments, so a row added here needs none or at least
        // two; a lone flag would read past the vector's end.
        std::string what = c.args.empty() ? "(none)" : c.args[0] + std::string(" ") + c.args[1];
        ASSERT_EQ(server_options_parse(int(argv.size()), argv.data(), &o, error, sizeof error), c.ok) << what;
        if (!c.ok)
            continue;
        EXPECT_STREQ(o.master, c.master) << what;
        // Exact comparison works because 30.0 and 0.5 have exact binary forms.
        EXPECT_EQ(o.announce_interval, c.interval) << what;
        EXPECT_STREQ(o.country, c.country) << what;
    }
}

}  // namespace

namespace {

struct LimitCase {
    std::vector<const char*> args;
    bool ok;
    int per_address;
    double load_deadline;
    double silence;
};

// Connections per address are refused at 0 and at 129, a load deadline at 0, and a silence when
// negative or not a number. Fractions of a second are accepted, as 1.5 shows.
const LimitCase kLimits[] = {
    {{}, true, 4, 30.0, 10.0},
    {{"--per-address", "1", "--load-deadline", "1.5", "--silence", "2"}, true, 1, 1.5, 2.0},
    {{"--per-address", "0"}, false, 0, 0, 0},
    {{"--per-address", "129"}, false, 0, 0, 0},
    {{"--load-deadline", "0"}, false, 0, 0, 0},
    {{"--silence", "-1"}, false, 0, 0, 0},
    {{"--silence", "ten"}, false, 0, 0, 0},
};

TEST(ServerOptions, ConnectionLimitsParseOrAreRefused) {
    for (const LimitCase& c : kLimits) {
        std::vector<const char*> argv = {"delvora-server"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ServerOptions o;
        char error[128] = "";
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        ASSERT_EQ(server_options_parse(int(argv.size()), argv.data(), &o, error, sizeof error), c.ok)
            << what << " " << error;
        // A refused row ends here, so its zeros are never compared with the record.
        if (!c.ok)
            continue;
        EXPECT_EQ(o.per_address, c.per_address) << what;
        EXPECT_EQ(o.load_deadline, c.load_deadline) << what;
        EXPECT_EQ(o.silence, c.silence) << what;
    }
}

}  // namespace
