// country_flag_test.cpp — a server's country code to its cell of the flag atlas.
#include <gtest/gtest.h>

#include "net/country_flag.h"

namespace {

TEST(CountryFlag, CodesFindTheirCellsAndOthersTheUnknownFlag) {
    struct {
        const char* country;
        int index;
        float u, v;  // of the cell
    } cases[] = {
        {"AD", 0, 0.0f, 0.0f},                                 // the first code
        {"AZ", 16, 2 * 18 / 256.0f, 12 / 256.0f},              // row 1, column 2
        {"DE", 56, 0.0f, 4 * 12 / 256.0f},                     // row 4, column 0
        {"LAN", 126, 0.0f, 9 * 12 / 256.0f},                   // the LAN flag of its own
        {"ZW", 250, 12 * 18 / 256.0f, 17 * 12 / 256.0f},       // the last code
        {"ZZ", COUNTRY_FLAG_UNKNOWN, 0.0f, 0.9375f},           // no such country
        {"de", COUNTRY_FLAG_UNKNOWN, 0.0f, 0.9375f},           // exact bytes only
        {"DEU", COUNTRY_FLAG_UNKNOWN, 0.0f, 0.9375f},
        {"LA", 125, 13 * 18 / 256.0f, 8 * 12 / 256.0f},        // a prefix of LAN is its own code
        {"", COUNTRY_FLAG_UNKNOWN, 0.0f, 0.9375f},
        {nullptr, COUNTRY_FLAG_UNKNOWN, 0.0f, 0.9375f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country ? c.country : "(none)");
        int index = country_flag_index(c.country);
        EXPECT_EQ(index, c.index);
        FlagCell cell = country_flag_cell(index);
        EXPECT_FLOAT_EQ(cell.u, c.u);
        EXPECT_FLOAT_EQ(cell.v, c.v);
        EXPECT_FLOAT_EQ(cell.width, 0.0703125f);
        EXPECT_FLOAT_EQ(cell.height, 0.046875f);
    }
    EXPECT_FLOAT_EQ(country_flag_cell(COUNTRY_FLAG_COUNT).v, 0.9375f);
}

}  // namespace
