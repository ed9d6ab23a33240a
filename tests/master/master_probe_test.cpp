// master_probe_test.cpp — the HELLO check against loopback sockets that answer, answer wrongly,
// answer from elsewhere, stay silent, or are not there.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "common/loopback.h"
#include "common/wait.h"
#include "fake_game_port.h"
#include "master_probe.h"

namespace {

uint32_t loopback() { return htonl(INADDR_LOOPBACK); }

TEST(MasterProbe, OnlyHiFromThatPortCounts) {
    struct Case {
        const char* label;
        std::string answer;
        bool from_elsewhere;
        bool want;
    };
    const Case cases[] = {
        {"HI", "HI", false, true},
        {"HI, a NUL and more", std::string("HI\0rest", 7), false, true},
        {"HIX", "HIX", false, false},
        {"another answer", "HELLO", false, false},
        {"HI from another port", "HI", true, false},
        {"silence", "", false, false},
    };
    for (const Case& c : cases) {
        FakeGamePort server(c.answer, c.from_elsewhere);
        // A right answer ends the wait at once, so it may be long (a loaded machine); a wrong
        // one is waited out.
        EXPECT_EQ(master_probe_hello(loopback(), server.port(), c.want ? 30.0 : 0.3), c.want) << c.label;
        EXPECT_TRUE(test_wait_until([&] { return server.hellos.load() >= 1; })) << c.label;
    }
}

TEST(MasterProbe, SilenceGetsASecondHello) {
    FakeGamePort server("");
    EXPECT_FALSE(master_probe_hello(loopback(), server.port(), 0.3));
    EXPECT_TRUE(test_wait_until([&] { return server.hellos.load() >= 2; }));
    EXPECT_EQ(server.hellos.load(), 2);
}

TEST(MasterProbe, APortWithNothingOnItFails) {
    int s = loopback_socket(SOCK_DGRAM);
    int port = socket_port(s);
    close(s);
    EXPECT_FALSE(master_probe_hello(loopback(), port, 5.0));
}

}  // namespace
