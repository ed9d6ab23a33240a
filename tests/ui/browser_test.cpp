// browser_test.cpp — the browser's reading of server entries: the flag table and its atlas
// cells, the filter, row dimming and ping colours, the cell and status texts, and the orders of
// the sortable columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/list.h"
#include "ui/browser.h"
#include "ui/flags.h"

namespace {

TEST(Flags, CodesMapToTheirAtlasIconsAndTheRestToTheUnknownFlag) {
    struct Case {
        std::string code;
        size_t n;
        int icon;
    };
    const Case cases[] = {
        {"AD", 4, 64},        // the first entry
        {"ZW", 4, 64 + 250},  // the last
        {"LA", 4, 64 + 125},  // Laos, just before the LAN entry
        {"LAN", 4, 64 + 126}, // the local network's own flag
        {"LB", 4, 64 + 127},
        {"DE", 4, 64 + 56},
        {"US", 4, 64 + 232},
        {"ZZ", 4, 63},        // no such country
        {"", 4, 63},
        {"de", 4, 63},        // exact comparison: no case folding
        {"LANX", 4, 63},      // a field full to its size is read no further
        {"LANX", 3, 64 + 126},
        {"D", 4, 63},
        {"DEU", 4, 63},
        {std::string("DE\0X", 4), 4, 64 + 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(flag_icon(c.code.data(), c.n), c.icon);
    }
    // Bisection needs the table in strict byte order.
    for (int i = 1; i < FLAG_COUNT; i++)
        EXPECT_LT(std::strcmp(flag_code(i - 1), flag_code(i)), 0) << flag_code(i);
}

TEST(Flags, IconsPickTheirCellOfTheAtlas) {
    struct Case {
        int icon;
        float u, v;
    };
    // Cells of 18 × 12 texels in a 256 × 256 atlas, 14 a row; the unknown flag at (0, 240).
    const Case cases[] = {
        {63, 0.0f, 240.0f / 256},
        {64, 0.0f, 0.0f},
        {64 + 13, 13 * 18.0f / 256, 0.0f},
        {64 + 14, 0.0f, 12.0f / 256},
        {64 + 126, 0.0f, 9 * 12.0f / 256},
        {64 + 250, 12 * 18.0f / 256, 17 * 12.0f / 256},
        {64 + 251, 0.0f, 240.0f / 256},  // past the table: unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        const FlagCell cell = flag_cell(c.icon);
        EXPECT_FLOAT_EQ(cell.u, c.u);
        EXPECT_FLOAT_EQ(cell.v, c.v);
        EXPECT_FLOAT_EQ(cell.w, 0.0703125f);
        EXPECT_FLOAT_EQ(cell.h, 0.046875f);
    }
}

ServerEntry entry(const char* name, int players, int max, int ping, const char* map = "", const char* mode = "",
                  const char* identifier = "") {
    ServerEntry e{};
    std::strncpy(e.name, name, sizeof e.name - 1);
    std::strncpy(e.map, map, sizeof e.map - 1);
    std::strncpy(e.game_mode, mode, sizeof e.game_mode - 1);
    std::strncpy(e.identifier, identifier, sizeof e.identifier - 1);
    e.players_current = players;
    e.players_max = max;
    e.ping = ping;
    return e;
}

TEST(Browser, TheFilterIsASubstringOfNameAddressMapOrMode) {
    const ServerEntry e = entry("Night Raid", 3, 32, 50, "ctf_harbour", "tc", "vxp://16777343:32887");
    struct Case {
        const char* filter;
        bool shown;
    };
    const Case cases[] = {
        {"", true},          {"Raid", true},   {"harbour", true}, {"tc", true},
        {"16777343", true},  {"ctf", true},    {"raid", false},   {"CTF", false},
        {"Raid ", false},    {"32888", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(browser_row_matches(e, c.filter), c.shown);
    }
    // Fields that fill their arrays to the last byte are read no further.
    ServerEntry full = e;
    std::memset(full.game_mode, 'x', sizeof full.game_mode);
    std::memset(full.identifier, 'y', sizeof full.identifier);
    EXPECT_TRUE(browser_row_matches(full, "xxxxxxxx"));
    EXPECT_FALSE(browser_row_matches(full, "xxxxxxxxy"));
}

TEST(Browser, RowsDimWhenEmptyOrFullAndPingsTakeTheirColours) {
    struct Case {
        int players, max, ping;
        bool bright;
        uint32_t ping_colour;  // 0x00BBGGRR
        const char* players_text;
        const char* ping_text;
    };
    const Case cases[] = {
        {5, 32, 109, true, 0x00FF00, "5/32", "109ms"},
        {5, 32, 110, true, 0x00FFFF, "5/32", "110ms"},
        {5, 32, 199, true, 0x00FFFF, "5/32", "199ms"},
        {5, 32, 200, true, 0x0000FF, "5/32", "200ms"},
        {1, 2, 0, true, 0x00FF00, "1/2", "0ms"},
        {8, 8, 150, false, 0x007F7F, "8/8", "150ms"},   // full: dimmed
        {0, 16, 250, false, 0x00007F, "0/16", "250ms"}, // empty: dimmed
        {9, 8, 20, false, 0x007F00, "9/8", "20ms"},
        {-1, 8, -1, false, 0x007F00, "-", "?"},         // nothing known
        {3, 32, -1, true, 0x00FF00, "3/32", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + "/" + std::to_string(c.max) + " " + std::to_string(c.ping));
        const ServerEntry e = entry("s", c.players, c.max, c.ping);
        EXPECT_EQ(browser_row_bright(e), c.bright);
        EXPECT_EQ(browser_row_colour(e), c.bright ? 0xE6E6E6u : 0x737373u);
        EXPECT_EQ(browser_ping_colour(e.ping, c.bright), c.ping_colour);
        char text[32];
        browser_players_text(e, text, sizeof text);
        EXPECT_STREQ(text, c.players_text);
        browser_ping_text(e, text, sizeof text);
        EXPECT_STREQ(text, c.ping_text);
    }
}

TEST(Browser, StatusCountsPlayersAndServers) {
    char text[64];
    browser_status_text(17, 3, text, sizeof text);  // 5 + 0 + 12 players
    EXPECT_STREQ(text, "17 players on 3 servers");
    browser_status_text(0, 0, text, sizeof text);
    EXPECT_STREQ(text, "No servers");
    browser_status_text(0, 1, text, sizeof text);
    EXPECT_STREQ(text, "0 players on 1 servers");
}

TEST(Browser, ColumnsSortInTheirOwnOrder) {
    // name, players, ping, map, mode
    const ServerEntry rows[] = {
        entry("bravo", 5, 32, 80, "hallway", "tc"),
        entry("Alpha", 12, 32, -1, "island", "ctf"),
        entry("charlie", 0, 16, 30, "bridge", "tc"),
        entry("alpha", 5, 32, 200, "Island", "arena"),
    };
    struct Case {
        BrowserColumn column;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {BROWSER_COLUMN_PLAYERS, {"Alpha", "*", "*", "charlie"}},  // more first; bravo and alpha tie
        {BROWSER_COLUMN_NAME, {"Alpha", "alpha", "bravo", "charlie"}},  // byte order: capitals first
        {BROWSER_COLUMN_MAP, {"alpha", "charlie", "bravo", "Alpha"}},   // Island < bridge < hallway < island
        {BROWSER_COLUMN_MODE, {"alpha", "Alpha", "*", "*"}},            // arena, ctf, then the two tc
        {BROWSER_COLUMN_PING, {"charlie", "bravo", "alpha", "Alpha"}},  // lower first, unknown last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.column));
        List list;
        list_create(&list, int(sizeof(ServerEntry)));
        for (const ServerEntry& r : rows)
            list_add(&list, &r);
        EXPECT_FALSE(browser_is_sorted(&list, c.column));
        browser_sort(&list, c.column);
        EXPECT_TRUE(browser_is_sorted(&list, c.column));
        ASSERT_EQ(list.count, 4);
        for (int i = 0; i < 4; i++) {
            if (c.want[size_t(i)] != "*") {
                EXPECT_EQ(list_at<ServerEntry>(&list, i)->name, c.want[size_t(i)]) << "row " << i;
            }
        }
        list_free(&list);
    }
}

}  // namespace
