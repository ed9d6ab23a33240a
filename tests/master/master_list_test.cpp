// master_list_test.cpp — announcements read field by field, the caps of the list, expiry, and
// the list's JSON as the client's own parser reads it.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "core/list.h"
#include "master_list.h"
#include "net/address.h"
#include "net/ping.h"
#include "net/serverlist.h"

namespace {

// Feeds announcement and removal bodies to the parsers, then drives a list of servers by hand and
// reads its JSON back through the client's own parser. The table pairs each body with a refusal or
// with the announcement expected from it; info() builds those expectations and also the entries
// that the list tests add. Each list test makes its own list with small_list() and passes the time
// in as a plain number, so expiry is checked without waiting and no state carries over.
struct AnnounceCase {
    const char* label;
    std::string body;
    bool ok;
    MasterAnnouncement want;  // when ok
};

// The longest name that is accepted and the shortest that is refused. Both must stay above
// kAnnouncements: its rows concatenate them while the table is being built, and globals of one
// file are initialised in the order they are defined.
const std::string k31(31, 'n');
const std::string k32(32, 'n');

// Fields left at their defaults are expected empty or zero, so info("B", 1) also claims that the
// parser leaves map, mode, country and both player counts blank. snprintf cuts a text that is too
// long for its field instead of running over it.
MasterAnnouncement info(const char* name, int port, const char* map = "", const char* mode = "",
                        const char* country = "", int current = 0, int max = 0) {
    MasterAnnouncement a{};
    snprintf(a.name, sizeof a.name, "%s", name);
    snprintf(a.map, sizeof a.map, "%s", map);
    snprintf(a.game_mode, sizeof a.game_mode, "%s", mode);
    snprintf(a.country, sizeof a.country, "%s", country);
    a.port = port;
    a.players_current = current;
    a.players_max = max;
    return a;
}

const AnnounceCase kAnnouncements[] = {
    {"every field",
     R"({"name":"Alpha","port":32887,"map":"island","game_mode":"ctf","players_current":3,"players_max":32,"country":"de"})",
     true, info("Alpha", 32887, "island", "ctf", "DE", 3, 32)},
    {"name and port alone", R"({"name":"B","port":1})", true, info("B", 1)},
    {"unknown keys are ignored", R"({"name":"B","port":65535,"identifier":"vxp://1.2.3.4:5","x":[1]})", true,
     info("B", 65535)},
    {"control bytes are taken out", "{\"name\":\"A\\u0001B\\u007f\\n\",\"port\":5,\"map\":\"\\tisland\"}", true,
     info("AB", 5, "island")},
    {"a name of 31 bytes", R"({"name":")" + k31 + R"(","port":5})", true, info(k31.c_str(), 5)},
    {"a name of 32 bytes", R"({"name":")" + k32 + R"(","port":5})", false, {}},
    {"31 bytes once the control bytes are out", R"({"name":")" + k31 + R"(\u0002","port":5})", true,
     info(k31.c_str(), 5)},
    {"a map of 32 bytes", R"({"name":"A","port":5,"map":")" + k32 + R"("})", false, {}},
    {"a mode of 16 bytes", R"({"name":"A","port":5,"game_mode":"0123456789abcdef"})", false, {}},
    {"an empty name", R"({"name":"","port":5})", false, {}},
    {"a name of control bytes only", R"({"name":"\u0001\u0002","port":5})", false, {}},
    {"no name", R"({"port":5})", false, {}},
    {"a name that is no string", R"({"name":7,"port":5})", false, {}},
    {"no port", R"({"name":"A"})", false, {}},
    {"port 0", R"({"name":"A","port":0})", false, {}},
    {"port 65536", R"({"name":"A","port":65536})", false, {}},
    {"a negative port", R"({"name":"A","port":-1})", false, {}},
    {"a port as text", R"({"name":"A","port":"32887"})", false, {}},
    {"a fractional port", R"({"name":"A","port":80.5})", false, {}},
    {"a port past 64 bits of sign", R"({"name":"A","port":18446744073709551615})", false, {}},
    {"255 players", R"({"name":"A","port":5,"players_current":255,"players_max":255})", true,
     info("A", 5, "", "", "", 255, 255)},
    {"256 places", R"({"name":"A","port":5,"players_max":256})", false, {}},
    {"negative players", R"({"name":"A","port":5,"players_current":-1,"players_max":4})", false, {}},
    {"more players than places", R"({"name":"A","port":5,"players_current":5,"players_max":4})", false, {}},
    {"a country of one letter", R"({"name":"A","port":5,"country":"D"})", false, {}},
    {"a country of three letters", R"({"name":"A","port":5,"country":"DEU"})", false, {}},
    {"a country with a digit", R"({"name":"A","port":5,"country":"D1"})", false, {}},
    {"an array", R"([{"name":"A","port":5}])", false, {}},
    {"a string", R"("A")", false, {}},
    {"malformed JSON", R"({"name":"A","port":5)", false, {}},
    {"trailing bytes", R"({"name":"A","port":5}x)", false, {}},
    {"an empty body", "", false, {}},
    {"text that is no UTF-8", "{\"name\":\"A\xff\",\"port\":5}", false, {}},
};

TEST(MasterAnnounce, FieldsAreReadOrTheAnnouncementRefused) {
    for (const AnnounceCase& c : kAnnouncements) {
        MasterAnnouncement got;
        // Starts empty so that the failure message below prints nothing when the parser gave no
        // reason.
        char why[MASTER_WHY_MAX] = "";
        // ASSERT rather than EXPECT: if a body that should pass were refused, the comparisons
        // below would read an announcement the parser had not filled in.
        ASSERT_EQ(master_announce_parse(c.body.data(), c.body.size(), &got, why, sizeof why), c.ok)
            << c.label << ": " << why;
        // A refused body promises nothing about got, which was declared without a value.
        if (!c.ok)
            continue;
        EXPECT_STREQ(got.name, c.want.name) << c.label;
        EXPECT_STREQ(got.map, c.want.map) << c.label;
        EXPECT_STREQ(got.game_mode, c.want.game_mode) << c.label;
        EXPECT_STREQ(got.country, c.want.country) << c.label;
        EXPECT_EQ(got.port, c.want.port) << c.label;
        EXPECT_EQ(got.players_current, c.want.players_current) << c.label;
        EXPECT_EQ(got.players_max, c.want.players_max) << c.label;
    }
}

TEST(MasterAnnounce, TheReasonNamesTheField) {
    struct Case {
        const char* body;
        const char* why;
    };
    // Each body has one fault only, so the reason cannot depend on which field is checked first.
    // The last one is valid JSON but an array, and gets a reason about the whole body instead of a
    // field.
    const Case cases[] = {
        {R"({"port":5})", "name: missing"},
        {R"({"name":"A","port":70000})", "port: out of range"},
        {R"({"name":"A","port":5,"players_max":1.5})", "players_max: not an integer"},
        {R"({"name":"A","port":5,"map":[]})", "map: not a string"},
        {R"({"name":"A","port":5,"country":"DEU"})", "country: too long"},
        {R"({"name":"A","port":5,"players_current":2,"players_max":1})", "players_current: more players than places"},
        {R"([])", "the body is no JSON object"},
    };
    for (const Case& c : cases) {
        MasterAnnouncement got;
        char why[MASTER_WHY_MAX] = "";
        EXPECT_FALSE(master_announce_parse(c.body, strlen(c.body), &got, why, sizeof why)) << c.body;
        EXPECT_STREQ(why, c.why) << c.body;
    }
}

// The filler goes into "pad", a key the parser ignores, so the body's length is the only thing
// that varies between the accepted and the refused call.
TEST(MasterAnnounce, ABodyPastTheLimitIsRefusedEvenWhenValid) {
    std::string body = R"({"name":"A","port":5,"pad":")";
    std::string tail = R"("})";
    // The filler takes what the opening and the tail leave over, which makes the body exactly
    // MASTER_BODY_MAX bytes long.
    body += std::string(MASTER_BODY_MAX - body.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(body.size(), MASTER_BODY_MAX);
    MasterAnnouncement got;
    char why[MASTER_WHY_MAX] = "";
    EXPECT_TRUE(master_announce_parse(body.data(), body.size(), &got, why, sizeof why)) << why;
    // Two bytes from the end is just before the closing quote and brace, so the extra x lands
    // inside the string. The JSON stays valid and is one byte over the limit.
    body.insert(body.size() - 2, "x");
    EXPECT_FALSE(master_announce_parse(body.data(), body.size(), &got, why, sizeof why));
    EXPECT_STREQ(why, "the body is too long");
}

TEST(MasterAnnounce, RemovalsNameAPort) {
    struct Case {
        const char* body;
        // Zero can stand for a refusal because port 0 is itself refused, so it can't be mistaken
        // for a parsed port.
        int port;  // 0: refused
    };
    const Case cases[] = {{R"({"port":32887})", 32887}, {R"({"port":0})", 0}, {R"({})", 0},
                          {R"({"port":"1"})", 0},     {R"([1])", 0},         {R"({"port":1)", 0}};
    for (const Case& c : cases) {
        int port = 0;
        char why[MASTER_WHY_MAX] = "";
        bool ok = master_remove_parse(c.body, strlen(c.body), &port, why, sizeof why);
        EXPECT_EQ(ok, c.port != 0) << c.body;
        // The port is compared only after a success; a refusal is judged by the return value
        // alone.
        if (ok) {
            EXPECT_EQ(port, c.port) << c.body;
        }
    }
}

// Gives the address in network byte order, as inet_pton stores it. A mistyped literal fails the
// calling test through the EXPECT.
uint32_t host(const char* text) {
    in_addr a;
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1);
    return a.s_addr;
}

// The braces fill the list in member order: no entries yet, then the limits as cap per address,
// cap in total, and expiry in seconds.
MasterList small_list(int per_address, int total, double expiry) { return MasterList{{}, {per_address, total, expiry}}; }

// An entry is known by its address and port together. The second server uses port 1000 as well but
// has another address, so it gets an entry of its own.
TEST(MasterList, ReannouncingRefreshesTheEntryInItsPlace) {
    MasterList list = small_list(8, 100, 75.0);
    EXPECT_EQ(master_list_add(&list, host("10.0.0.1"), info("A", 1000, "island", "ctf", "", 0, 8), 0.0), MASTER_ADDED);
    EXPECT_EQ(master_list_add(&list, host("10.0.0.2"), info("B", 1000), 1.0), MASTER_ADDED);
    // Same address and port as the first entry with every other detail changed, so it replaces
    // that entry's contents and its time.
    EXPECT_EQ(master_list_add(&list, host("10.0.0.1"), info("A2", 1000, "town", "tc", "", 5, 8), 2.0),
              MASTER_REFRESHED);
    // The size is asserted first because the checks below index both entries. Finding "A2" at
    // index 0 shows that the refresh did not move the entry to the end.
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_STREQ(list.entries[0].info.name, "A2");
    EXPECT_STREQ(list.entries[0].info.map, "town");
    EXPECT_EQ(list.entries[0].info.players_current, 5);
    EXPECT_EQ(list.entries[0].last_seen, 2.0);
    EXPECT_STREQ(list.entries[1].info.name, "B");
}

TEST(MasterList, EachAddressHoldsItsOwnPortsUpToItsCap) {
    MasterList list = small_list(2, 100, 75.0);
    uint32_t a = host("10.0.0.1"), b = host("10.0.0.2");
    EXPECT_EQ(master_list_add(&list, a, info("A", 1), 0.0), MASTER_ADDED);
    EXPECT_EQ(master_list_add(&list, a, info("A", 2), 0.0), MASTER_ADDED);
    // Asking for room adds nothing and gives the same answer as the add that follows it.
    EXPECT_EQ(master_list_room(&list, a, 3), MASTER_ADDRESS_FULL);
    EXPECT_EQ(master_list_add(&list, a, info("A", 3), 0.0), MASTER_ADDRESS_FULL);
    // A full address may still refresh what it holds, and another address is not held back.
    EXPECT_EQ(master_list_add(&list, a, info("A", 2), 1.0), MASTER_REFRESHED);
    EXPECT_EQ(master_list_add(&list, b, info("B", 3), 0.0), MASTER_ADDED);
    // Two entries from a and one from b: the refused port 3 and the refreshed port 2 added none.
    EXPECT_EQ(list.entries.size(), 3u);
    // A removal makes room again; only the address's own port is removed.
    EXPECT_FALSE(master_list_remove(&list, b, 1));
    // Takes a from two entries to one, so port 3, refused earlier, now fits under the cap of two.
    EXPECT_TRUE(master_list_remove(&list, a, 1));
    EXPECT_EQ(master_list_add(&list, a, info("A", 3), 2.0), MASTER_ADDED);
}

TEST(MasterList, TheTotalCapRefusesNewEntriesButNotRefreshes) {
    MasterList list = small_list(8, 2, 75.0);
    EXPECT_EQ(master_list_add(&list, host("10.0.0.1"), info("A", 1), 0.0), MASTER_ADDED);
    EXPECT_EQ(master_list_add(&list, host("10.0.0.2"), info("B", 1), 0.0), MASTER_ADDED);
    // This address has no entries yet, so its own cap of 8 is not what stops it; the total of 2
    // is.
    EXPECT_EQ(master_list_add(&list, host("10.0.0.3"), info("C", 1), 0.0), MASTER_LIST_FULL);
    // A refresh takes no new place, so it goes through while the list is full.
    EXPECT_EQ(master_list_add(&list, host("10.0.0.1"), info("A", 1), 1.0), MASTER_REFRESHED);
    EXPECT_EQ(list.entries.size(), 2u);
}

TEST(MasterList, EntriesExpireAfterTheirTimeUnlessRefreshed) {
    MasterList list = small_list(8, 100, 75.0);
    master_list_add(&list, host("10.0.0.1"), info("A", 1), 0.0);
    master_list_add(&list, host("10.0.0.1"), info("B", 2), 0.0);
    EXPECT_EQ(master_list_expire(&list, 75.0), 0);  // exactly the expiry: still listed
    // Moves B's last sign of life to 60, so it now stays listed up to and including 135.
    master_list_add(&list, host("10.0.0.1"), info("B", 2), 60.0);
    std::vector<MasterEntry> gone;
    // At 75.5 A has been silent for 75.5 seconds and goes, while B has been silent for only 15.5.
    // The vector receives the entries removed, and the return value is their number.
    EXPECT_EQ(master_list_expire(&list, 75.5, &gone), 1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_STREQ(gone[0].info.name, "A");
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_STREQ(list.entries[0].info.name, "B");
    EXPECT_EQ(master_list_expire(&list, 135.0), 0);
    // 135.5 - 60 = 75.5, just past the 75 seconds allowed; the call before it, at 135, was exactly
    // on the limit.
    EXPECT_EQ(master_list_expire(&list, 135.5), 1);
    EXPECT_TRUE(list.entries.empty());
}

TEST(MasterList, TheJsonIsWhatTheClientsParserReads) {
    MasterList list = small_list(8, 100, 75.0);
    // 31 bytes, the longest map an announcement may carry, to see what the client does with it.
    const std::string long_map(31, 'm');
    // The quotes in this name and the backslash in the next would break the JSON unless they were
    // escaped.
    master_list_add(&list, host("127.0.0.1"), info("Alpha \"one\"", 32887, "island", "ctf", "DE", 3, 32), 0.0);
    master_list_add(&list, host("192.168.1.5"), info("B\\", 40000, long_map.c_str(), "tc", "", 0, 12), 0.0);
    std::string text = master_list_json(&list);

    List parsed;
    list_create(&parsed, int(sizeof(ServerEntry)));
    // Both entries are read by index below, so a wrong count has to end the test here, with the
    // JSON printed.
    ASSERT_EQ(serverlist_parse(text.data(), text.size(), &parsed), 2) << text;
    const ServerEntry* a = list_at<ServerEntry>(&parsed, 0);
    EXPECT_STREQ(a->name, "Alpha \"one\"");
    EXPECT_STREQ(a->map, "island");
    EXPECT_STREQ(a->game_mode, "ctf");
    EXPECT_STREQ(a->country, "DE");
    EXPECT_EQ(a->players_current, 3);
    EXPECT_EQ(a->players_max, 32);
    EXPECT_STREQ(a->identifier, "vxp://127.0.0.1:32887");
    // Parsing measures no ping, and the entry shows -1 instead of a 0 that would look like a real
    // time.
    EXPECT_EQ(a->ping, -1);
    const ServerEntry* b = list_at<ServerEntry>(&parsed, 1);
    EXPECT_STREQ(b->name, "B\\");
    EXPECT_EQ(std::string(b->map), long_map.substr(0, sizeof b->map - 1));  // the client's field is shorter
    EXPECT_STREQ(b->country, "");
    EXPECT_EQ(b->players_max, 12);
    // The identifier is an address the client connects to.
    ServerAddress address;
    ASSERT_TRUE(address_parse(b->identifier, &address));
    EXPECT_STREQ(address.host, "192.168.1.5");
    EXPECT_EQ(address.port, 40000);
    // a and b are pointers obtained from this list, so it is freed only after their last use.
    list_free(&parsed);

    MasterList empty = small_list(8, 100, 75.0);
    // With no servers the text is still a complete JSON array, not an empty string.
    EXPECT_EQ(master_list_json(&empty), "[]");
}

}  // namespace
