// address_test.cpp — "vxp://" address forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/address.h"

namespace {

// Parses address texts and compares the host and port found in them; a text without a port gets
// 32887. Refused rows are judged by the result alone.
struct AddressCase {
    const char* text;
    bool ok;
    const char* host;
    int port;
};

// A host that is one number is split into bytes, lowest first: 16777343 is 0x0100007F, giving 127,
// 0, 0, 1.
const AddressCase kAddresses[] = {
    {"vxp://127.0.0.1:32887", true, "127.0.0.1", 32887},
    {"vxp://127.0.0.1", true, "127.0.0.1", 32887},
    {"vxp://example.org:1234", true, "example.org", 1234},
    {"xx vxp://10.0.0.2:99", true, "10.0.0.2", 99},  // found anywhere in the text
    {"vxp://16777343:4000", true, "127.0.0.1", 4000},  // network byte order read little-endian
    {"vxp://3232235777", true, "1.1.168.192", 32887},
    {"foo", false, "", 0},
    {"xp://127.0.0.1", false, "", 0},  // "-vxp://" without its dash's neighbour
    {"", false, "", 0},
};

TEST(Address, Forms) {
    for (const AddressCase& c : kAddresses) {
        ServerAddress a{};
        EXPECT_EQ(address_parse(c.text, &a), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        }
    }
}

TEST(Address, LongHostIsCutNotOverrun) {
    // The port follows a 502-character host, so reading 5 shows that parsing goes on past the part
    // that was cut.
    std::string text = "vxp://" + std::string(500, 'a') + ".b:5";
    ServerAddress a{};
    ASSERT_TRUE(address_parse(text.c_str(), &a));
    EXPECT_LT(strlen(a.host), sizeof a.host);
    EXPECT_EQ(a.port, 5);
}

}  // namespace
