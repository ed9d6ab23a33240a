// disconnect_test.cpp — the disconnect codes' values on the wire and the texts the client shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "net/disconnect.h"
#include "net/network.h"

namespace {

struct ReasonCase {
    uint32_t code;
    const char* text;
};

// The codes are fixed by the protocol: servers of any make send these values.
const ReasonCase kReasons[] = {
    {1, "Banned"},          {2, "Connection limit"}, {3, "Wrong protocol"}, {4, "Server full"},
    {5, "Server shutdown"}, {10, "Kicked"},          {20, "Invalid name"},
    {0, "Unknown"},         {6, "Unknown"},          {0xFFFFFFFFu, "Unknown"},
};

TEST(Disconnect, CodesAndTheirTexts) {
    for (const ReasonCase& c : kReasons) {
        EXPECT_EQ(std::string(disconnect_reason_text(c.code)), c.text) << c.code;
        EXPECT_EQ(std::string(network_reason(c.code)), c.text) << c.code;
    }
    EXPECT_EQ(DISCONNECT_WRONG_PROTOCOL, 3u);
    EXPECT_EQ(DISCONNECT_SERVER_FULL, 4u);
    EXPECT_EQ(DISCONNECT_KICKED, 10u);
    EXPECT_EQ(DISCONNECT_INVALID_NAME, 20u);
}

}  // namespace
