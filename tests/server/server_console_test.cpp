// server_console_test.cpp — the operator's command lines, and reading them from a pipe in
// pieces without blocking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "server_console.h"

namespace {

// Checks two halves of the operator console: the parser that turns a line into a ServerCommand,
// and the reader that cuts a file descriptor's bytes into lines. The parser tests walk tables of
// input and expected outcome through server_console_parse. A wrong verdict ends the test at that
// row, while wrong fields are reported and the loop goes on. The reader tests open a ServerConsole
// on a real descriptor, a pipe or /dev/zero, and call server_console_poll until it has no line to
// give. The tests share no state beyond the constant tables.
struct CommandCase {
    const char* line;
    bool ok;
    ServerCommandKind kind;
    int id;
    int action;
    int pos[3];
    const char* text;
};

// In refused rows only the verdict counts; the kind and zeros there are placeholders that are not
// compared. The rows fix the edges: y 511 and z 63 pass, while x 512, z 64 and id 256 do not. Text
// keeps its inner spaces but loses the trailing one, so "say hello  there " yields "hello  there".
const CommandCase kCommands[] = {
    {"say hello  there ", true, SERVER_COMMAND_SAY, 0, 0, {0, 0, 0}, "hello  there"},
    {"say", false, SERVER_COMMAND_SAY, 0, 0, {0, 0, 0}, ""},
    {"kick 3 spamming the chat", true, SERVER_COMMAND_KICK, 3, 0, {0, 0, 0}, "spamming the chat"},
    {"kick 3", true, SERVER_COMMAND_KICK, 3, 0, {0, 0, 0}, ""},
    {"kick x reason", false, SERVER_COMMAND_KICK, 0, 0, {0, 0, 0}, ""},
    {"kick 256", false, SERVER_COMMAND_KICK, 0, 0, {0, 0, 0}, ""},
    {"block 1 100 200 30", true, SERVER_COMMAND_BLOCK, 0, 1, {100, 200, 30}, ""},
    {"  block\t0 0 511 63\r", true, SERVER_COMMAND_BLOCK, 0, 0, {0, 511, 63}, ""},
    {"block 4 1 1 1", false, SERVER_COMMAND_BLOCK, 0, 0, {0, 0, 0}, ""},
    {"block 1 512 1 1", false, SERVER_COMMAND_BLOCK, 0, 0, {0, 0, 0}, ""},
    {"block 1 1 1 64", false, SERVER_COMMAND_BLOCK, 0, 0, {0, 0, 0}, ""},
    {"block 1 1 1", false, SERVER_COMMAND_BLOCK, 0, 0, {0, 0, 0}, ""},
    {"block 1 -1 1 1", false, SERVER_COMMAND_BLOCK, 0, 0, {0, 0, 0}, ""},
    {"map maps/town.vxl", true, SERVER_COMMAND_MAP, 0, 0, {0, 0, 0}, "maps/town.vxl"},
    {"map", false, SERVER_COMMAND_MAP, 0, 0, {0, 0, 0}, ""},
    {"list", true, SERVER_COMMAND_LIST, 0, 0, {0, 0, 0}, ""},
    {"quit", true, SERVER_COMMAND_QUIT, 0, 0, {0, 0, 0}, ""},
    {"quitter", false, SERVER_COMMAND_QUIT, 0, 0, {0, 0, 0}, ""},
};

// Accepted rows are compared in every field, also those the command does not use: "list" must
// still leave id, action and pos at 0 and the text empty.
TEST(ServerConsole, CommandLinesParseOrSayWhatIsWrong) {
    for (const CommandCase& c : kCommands) {
        ServerCommand command;
        char error[128];
        bool ok = server_console_parse(c.line, &command, error, sizeof error);
        ASSERT_EQ(ok, c.ok) << c.line;
        if (!ok) {
            // The buffer is not initialised here, so a refusal has to write its message itself.
            EXPECT_NE(error[0], 0) << c.line << ": an error message";
            continue;
        }
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.id, c.id) << c.line;
        EXPECT_EQ(command.action, c.action) << c.line;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(command.pos[k], c.pos[k]) << c.line;
        EXPECT_STREQ(command.text, c.text) << c.line;
    }
    ServerCommand command;
    char error[128];
    // A blank line returns false like a mistake does; the empty error text is what lets a caller
    // tell the two apart and stay silent.
    EXPECT_FALSE(server_console_parse("   ", &command, error, sizeof error));
    EXPECT_EQ(error[0], 0) << "a blank line is no error to report";
}

struct HpCase {
    const char* line;
    bool ok;
    int id;
    int health;
    bool has_source;
    // Compared even when has_source is false, so a line without a source must leave three zeros
    // here.
    float source[3];
};

// Health 1 and 100 are accepted, 0 and 101 are not. The accepted coordinates, such as 100.5 and
// 0.25, are exact in binary, which is why the test can compare floats with plain equality.
const HpCase kHpLines[] = {
    {"hp 3 40", true, 3, 40, false, {0, 0, 0}},
    {"hp 0 1 100.5 -2 63", true, 0, 1, true, {100.5f, -2.0f, 63.0f}},
    {" hp\t255 100 1e2 0 0.25\r", true, 255, 100, true, {100.0f, 0.0f, 0.25f}},
    {"hp 3 0", false, 0, 0, false, {0, 0, 0}},    // death is not the operator's
    {"hp 3 101", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 -5", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 4x", false, 0, 0, false, {0, 0, 0}},
    {"hp 256 50", false, 0, 0, false, {0, 0, 0}},
    {"hp -1 50", false, 0, 0, false, {0, 0, 0}},
    {"hp 3", false, 0, 0, false, {0, 0, 0}},
    {"hp", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 50 1 2", false, 0, 0, false, {0, 0, 0}},  // a source is all three coordinates
    {"hp 3 50 1", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 50 1 2 3 4", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 50 nan 2 3", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 50 1 inf 3", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 50 1 2 z", false, 0, 0, false, {0, 0, 0}},
    {"hp 3 50 1 2 3.00000000000000000000000000000000001", false, 0, 0, false, {0, 0, 0}},  // too long to read whole
    {"hp 3 50 extra", false, 0, 0, false, {0, 0, 0}},
};

TEST(ServerConsole, HpTakesAnIdAHealthOfALivingPlayerAndAWholeSourceOrNone) {
    for (const HpCase& c : kHpLines) {
        ServerCommand command;
        char error[128];
        bool ok = server_console_parse(c.line, &command, error, sizeof error);
        ASSERT_EQ(ok, c.ok) << c.line;
        if (!ok) {
            // Each refusal, whether a wrong count, a number out of range or trailing junk, must
            // name the command's usage and not just leave some text.
            EXPECT_NE(std::strstr(error, "usage: hp"), nullptr) << c.line << ": " << error;
            continue;
        }
        EXPECT_EQ(command.kind, SERVER_COMMAND_HP) << c.line;
        EXPECT_EQ(command.id, c.id) << c.line;
        EXPECT_EQ(command.health, c.health) << c.line;
        EXPECT_EQ(command.has_source, c.has_source) << c.line;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(command.source[k], c.source[k]) << c.line;
    }
}

TEST(ServerConsole, MoveTakesAnIdAndAWholeMapPosition) {
    struct Case {
        const char* line;
        bool ok;
        int id;
        // Expected in command.source, the same field that carries the source of an hp command.
        float at[3];
    };
    // Ids stop below 256 and exactly three finite coordinates are needed: two, four or a nan among
    // them are refused.
    const Case cases[] = {
        {"move 2 256.5 100 40.5", true, 2, {256.5f, 100.0f, 40.5f}},
        {"move 0 1 2 3", true, 0, {1, 2, 3}},
        {"move 256 1 2 3", false, 0, {}},
        {"move 2 1 2", false, 0, {}},
        {"move 2 1 2 3 4", false, 0, {}},
        {"move 2 1 nan 3", false, 0, {}},
        {"move x 1 2 3", false, 0, {}},
    };
    for (const Case& c : cases) {
        ServerCommand command;
        char error[128];
        const bool ok = server_console_parse(c.line, &command, error, sizeof error);
        ASSERT_EQ(ok, c.ok) << c.line;
        if (!ok) {
            EXPECT_NE(std::strstr(error, "usage: move"), nullptr) << c.line << ": " << error;
            continue;
        }
        EXPECT_EQ(command.kind, SERVER_COMMAND_MOVE);
        EXPECT_EQ(command.id, c.id);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(command.source[k], c.at[k]) << c.line;
    }
}

// The game's settings: a value, a switch or a colour (red in the low byte), or nothing.
struct SettingCase {
    const char* line;
    bool ok;
    ServerCommandKind kind;
    int value;
    bool on;
    // For "fog 200,100,50" red 200 is 0xC8, green 100 is 0x64 and blue 50 is 0x32, which gives
    // 0x3264C8.
    uint32_t color;
};

// Each accepted row sets at most one of value, on and color, and the other two must come back as 0
// or false. Words have to match whole: "restarts" and "onn" are refused although a valid word
// begins them. The trailing comma of "fog 1,2,3," is refused as well.
const SettingCase kSettings[] = {
    {"caps 3", true, SERVER_COMMAND_CAPS, 3, false, 0},
    {"caps 255", true, SERVER_COMMAND_CAPS, 255, false, 0},
    {"caps 0", false, SERVER_COMMAND_CAPS, 0, false, 0},
    {"caps 256", false, SERVER_COMMAND_CAPS, 0, false, 0},
    {"caps", false, SERVER_COMMAND_CAPS, 0, false, 0},
    {"caps 3 4", false, SERVER_COMMAND_CAPS, 0, false, 0},
    {"time", true, SERVER_COMMAND_TIME, 0, false, 0},
    {"restart", true, SERVER_COMMAND_RESTART, 0, false, 0},
    {"balance on", true, SERVER_COMMAND_BALANCE, 0, true, 0},
    {" balance\toff\r", true, SERVER_COMMAND_BALANCE, 0, false, 0},
    {"balance yes", false, SERVER_COMMAND_BALANCE, 0, false, 0},
    {"balance", false, SERVER_COMMAND_BALANCE, 0, false, 0},
    {"balance on off", false, SERVER_COMMAND_BALANCE, 0, false, 0},
    {"friendlyfire on", true, SERVER_COMMAND_FRIENDLY_FIRE, 0, true, 0},
    {"friendlyfire off", true, SERVER_COMMAND_FRIENDLY_FIRE, 0, false, 0},
    {"friendlyfire onn", false, SERVER_COMMAND_FRIENDLY_FIRE, 0, false, 0},
    {"fog 200,100,50", true, SERVER_COMMAND_FOG, 0, false, 0x3264C8},
    {"fog 0,0,0", true, SERVER_COMMAND_FOG, 0, false, 0},
    {"fog 256,0,0", false, SERVER_COMMAND_FOG, 0, false, 0},
    {"fog 1,2", false, SERVER_COMMAND_FOG, 0, false, 0},
    {"fog 1,2,3,", false, SERVER_COMMAND_FOG, 0, false, 0},
    {"fog -1,2,3", false, SERVER_COMMAND_FOG, 0, false, 0},
    {"fog", false, SERVER_COMMAND_FOG, 0, false, 0},
    {"restarts", false, SERVER_COMMAND_RESTART, 0, false, 0},
};

TEST(ServerConsole, SettingsTakeTheirValueSwitchOrColour) {
    for (const SettingCase& c : kSettings) {
        ServerCommand command;
        char error[128];
        bool ok = server_console_parse(c.line, &command, error, sizeof error);
        ASSERT_EQ(ok, c.ok) << c.line;
        if (!ok) {
            EXPECT_NE(error[0], 0) << c.line << ": an error message";
            continue;
        }
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.value, c.value) << c.line;
        EXPECT_EQ(command.on, c.on) << c.line;
        EXPECT_EQ(command.color, c.color) << c.line;
    }
}

TEST(ServerConsole, LinesArriveWholeFromPiecesAndOverlongOnesAreDropped) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ServerConsole console;
    server_console_open(&console, fds[0]);
    char line[256];
    // Polls until false and returns the lines in order of arrival. It holds the console by
    // reference, so a partial line kept by one call is there for the next.
    auto drain = [&] {
        std::vector<std::string> got;
        while (server_console_poll(&console, line, sizeof line))
            got.push_back(line);
        return got;
    };
    // The write end is still open, so a blocking read on the empty pipe would hang the test here.
    EXPECT_TRUE(drain().empty()) << "nothing waiting: no block, no line";
    // Six bytes make the line "say a" and its newline; the other two, "li", must wait inside the
    // console until the next write completes them to "list".
    ASSERT_EQ(write(fds[1], "say a\nli", 8), 8);
    EXPECT_EQ(drain(), std::vector<std::string>{"say a"});
    // Far longer than the 256-byte line buffer. It must vanish as a whole, without a piece of it
    // coming out as a line and without harming the "quit" behind it.
    std::string overlong(3000, 'x');
    std::string rest = "st\n" + overlong + "\nquit\nsay last";
    ASSERT_EQ(write(fds[1], rest.data(), rest.size()), ssize_t(rest.size()));
    EXPECT_EQ(drain(), (std::vector<std::string>{"list", "quit"}));
    // Closing the only write end turns "nothing waiting" into end of input, which is what releases
    // the unfinished "say last".
    close(fds[1]);
    EXPECT_EQ(drain(), std::vector<std::string>{"say last"}) << "the last line needs no newline";
    EXPECT_TRUE(console.closed);
    close(fds[0]);
}

// Input that never ends and holds no line (a stuck pipe, /dev/zero) is read a bounded share at
// a time: the game loop gets its ticks back, and says once what it ignores.
TEST(ServerConsole, EndlessInputWithoutLinesLeavesEveryPollSoon) {
    // A read from /dev/zero succeeds each time and meets no end of input, so a poll that read
    // until nothing was left would not return.
    int fd = open("/dev/zero", O_RDONLY);
    ASSERT_GE(fd, 0);
    ServerConsole console;
    server_console_open(&console, fd);
    char line[256];
    for (int i = 0; i < 100; i++)
        EXPECT_FALSE(server_console_poll(&console, line, sizeof line));
    // No end of input was met, so giving up on a poll must not be taken for the descriptor's end.
    EXPECT_FALSE(console.closed);
    close(fd);
}

}  // namespace
