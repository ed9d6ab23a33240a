// serverlist_fetch_test.cpp — the server list JSON into entries, the version check, and the
// whole fetch of list, version and news from a loopback HTTP server.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "common/log_capture.h"
#include "common/loopback.h"
#include "common/wait.h"
#include "net/news.h"
#include "net/ping.h"
#include "net/serverlist.h"
#include "http_server.h"

namespace {

struct Want {
    int players_current, players_max;
    const char* name;
    const char* map;
    const char* game_mode;
    const char* identifier;
    const char* country;
};

struct ListCase {
    const char* label;
    std::string json;
    int result;  // serverlist_parse's return
    std::vector<Want> want;
};

const std::string kLongName(40, 'n');

const ListCase kLists[] = {
    {"full element",
     R"([{"players_current":10,"players_max":32,"name":"Alpha","map":"hallway","game_mode":"ctf",)"
     R"("identifier":"vxp://16777343:32887","country":"DE"}])",
     1, {{10, 32, "Alpha", "hallway", "ctf", "vxp://16777343:32887", "DE"}}},
    {"missing fields stay empty", R"([{}])", 1, {{0, 0, "", "", "", "", ""}}},
    {"wrong types stay empty or 0",
     R"([{"players_current":"10","players_max":[3],"name":7,"map":null,"game_mode":{},)"
     R"("identifier":true,"country":1.5}])",
     1, {{0, 0, "", "", "", "", ""}}},
    {"non-object elements give empty entries", R"([1,"x",null,[],{"name":"B"}])", 5,
     {{0, 0, "", "", "", "", ""},
      {0, 0, "", "", "", "", ""},
      {0, 0, "", "", "", "", ""},
      {0, 0, "", "", "", "", ""},
      {0, 0, "B", "", "", "", ""}}},
    {"fractions truncate toward zero", R"([{"players_current":3.9,"players_max":-2.7}])", 1,
     {{3, -2, "", "", "", "", ""}}},
    {"huge numbers are held to the field",
     R"([{"players_current":1e300,"players_max":-18446744073709551617}])", 1,
     {{INT32_MAX, INT32_MIN, "", "", "", "", ""}}},
    {"unsigned 64-bit number", R"([{"players_current":18446744073709551615}])", 1,
     {{INT32_MAX, 0, "", "", "", "", ""}}},
    {"strings cut to their fields",
     "[{\"name\":\"" + kLongName + "\",\"map\":\"abcdefghijklmnopqrstuvwxyz\",\"game_mode\":"
     "\"territory\",\"identifier\":\"vxp://" + kLongName + "\",\"country\":\"ABCD\"}]",
     1,
     {{0, 0, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "abcdefghijklmnopqrst", "territo",
       "vxp://nnnnnnnnnnnnnnnnnnnnnnnnn", "ABC"}}},
    {"byte-order mark skipped", "\xEF\xBB\xBF[{\"name\":\"M\"}]", 1, {{0, 0, "M", "", "", "", ""}}},
    {"empty array", "[]", 0, {}},
    {"object root is no list", R"({"name":"x"})", -1, {}},
    {"not JSON", "<html>busy</html>", -1, {}},
    {"truncated JSON", R"([{"name":"A"},{"name":)", -1, {}},
    {"empty body", "", -1, {}},
};

TEST(ServerlistParse, ElementsIntoEntries) {
    List out;
    list_create(&out, int(sizeof(ServerEntry)));
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.label);
        // Left over from the case before: parsing must replace it.
        ServerEntry stale{};
        std::strcpy(stale.name, "stale");
        list_add(&out, &stale);
        EXPECT_EQ(serverlist_parse(c.json.data(), c.json.size(), &out), c.result);
        ASSERT_EQ(size_t(out.count), c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) {
            const ServerEntry* e = list_at<ServerEntry>(&out, int(i));
            const Want& w = c.want[i];
            EXPECT_EQ(e->players_current, w.players_current);
            EXPECT_EQ(e->players_max, w.players_max);
            EXPECT_STREQ(e->name, w.name);
            EXPECT_STREQ(e->map, w.map);
            EXPECT_STREQ(e->game_mode, w.game_mode);
            EXPECT_STREQ(e->identifier, w.identifier);
            EXPECT_STREQ(e->country, w.country);
            EXPECT_EQ(e->ping, -1);
        }
    }
    list_free(&out);
}

TEST(ServerlistParse, KeepsAtMostTheLimit) {
    std::string json = "[";
    for (int i = 0; i < SERVERLIST_MAX + 5; i++)
        json += i ? ",{}" : "{}";
    json += "]";
    List out;
    list_create(&out, int(sizeof(ServerEntry)));
    EXPECT_EQ(serverlist_parse(json.data(), json.size(), &out), SERVERLIST_MAX);
    list_free(&out);
}

TEST(ServerlistParse, AListNestedPastTheLimitIsRefused) {
    // One server whose name field holds brackets nested one level too deep, and one at the limit.
    struct Case {
        int depth;
        int parsed;
    };
    const Case cases[] = {{NET_JSON_DEPTH_MAX, 1}, {NET_JSON_DEPTH_MAX + 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const int inner = c.depth - 2;  // the list's own array and the server's object
        std::string json = R"([{"name":)" + std::string(size_t(inner), '[') + std::string(size_t(inner), ']') + "}]";
        List out;
        list_create(&out, int(sizeof(ServerEntry)));
        EXPECT_EQ(serverlist_parse(json.data(), json.size(), &out), c.parsed);
        list_free(&out);
    }
}

TEST(ServerlistPingResult, LanAnswersStopAtTheListLimit) {
    ServerEntry filler{};
    {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        list_clear(&serverlist.entries);
        for (int i = 0; i < SERVERLIST_MAX + SERVERLIST_LAN_MAX - 1; i++)
            list_add(&serverlist.entries, &filler);
    }
    ServerEntry lan{};
    std::strcpy(lan.name, "lan");
    std::strcpy(lan.country, "LAN");
    for (int i = 0; i < 3; i++)
        serverlist_ping_result(&lan, 0.1f, nullptr);
    {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        EXPECT_EQ(serverlist.entries.count, SERVERLIST_MAX + SERVERLIST_LAN_MAX);
        EXPECT_STREQ(list_at<ServerEntry>(&serverlist.entries, 0)->name, "lan");
    }
    serverlist_forget();
}

// The client is v0.1.5; only a newer published version raises the alert.
TEST(ServerlistVersion, OnlyANewerVersionIsNewer) {
    struct {
        std::string body;
        bool newer;
    } cases[] = {
        {"v0.1.5", false},
        {"v0.1.5\n", false},      // a text file's line end
        {" \tv0.1.5 \r\n", false},
        {"v0.1.4", false},        // older
        {"v0.0.99", false},
        {"v0.1", false},          // v0.1.0
        {"v0.1.6", true},
        {"v0.1.6\n", true},
        {"v0.1.10", true},        // numbers, not text: 10 > 5
        {"v0.2", true},           // v0.2.0
        {"v1.0.0", true},
        {"0.1.6", true},          // without the "v"
        {"", false},              // no version at all raises nothing
        {"<html>busy</html>", false},
        {"v0.1.6-beta", false},
        {"v0.1.6.1", false},
        {"v0..6", false},
        {std::string("v0.1.6\0", 7), false},
        {"v9999999999.0.0", false},  // past nine digits
        {"v999999999.0.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(serverlist_version_is_newer(c.body.data(), c.body.size()), c.newer);
    }
}

TEST(ServerlistUrl, HostsGoOverHttpBaseAddressesKeepTheirScheme) {
    struct {
        const char* setting;
        const char* url;  // none: refused
    } cases[] = {
        {"master.example.net", "http://master.example.net/serverlist.json"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/serverlist.json"},
        {"https://master.example.net", "https://master.example.net/serverlist.json"},
        {"https://master.example.net:8443/", "https://master.example.net:8443/serverlist.json"},
        {"http://127.0.0.1:81", "http://127.0.0.1:81/serverlist.json"},
        {"https://", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        char url[256];
        ASSERT_EQ(serverlist_url(c.setting, "/serverlist.json", url, sizeof url), c.url != nullptr);
        if (c.url) {
            EXPECT_STREQ(url, c.url);
        }
    }
    char small[24];
    EXPECT_FALSE(serverlist_url("master.example.net", "/serverlist.json", small, sizeof small));
}

// Polls at the clock `now` until the list has come in and the news are loaded; with_version,
// also until the version answer has been read (it logs the versions).
void poll_until_fetched(bool with_version = false, float now = 0.0f) {
    LogCapture log(LOG_INFO);
    EXPECT_TRUE(test_wait_until([&] {
        serverlist_poll_transfers(now);
        return !serverlist_fetching() && serverlist_news_loaded() &&
               (!with_version || log.text().find("current game version: ") != std::string::npos);
    })) << "the fetch never finished";
}

struct Row {
    std::string name;
    int players;
};

std::vector<Row> listed() {
    std::lock_guard<std::mutex> lock(serverlist.lock);
    std::vector<Row> rows;
    for (int i = 0; i < serverlist.entries.count; i++) {
        const ServerEntry* e = list_at<ServerEntry>(&serverlist.entries, i);
        rows.push_back({e->name, e->players_current});
    }
    return rows;
}

TEST(ServerlistFetch, ListVersionAndNewsFromTheSettingsHosts) {
    LoopbackHttpServer master, service;
    std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "%s",
                  master.host().c_str());
    std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "%s",
                  service.host().c_str());
    master.serve("/serverlist.json",
                 LoopbackHttpServer::ok("\xEF\xBB\xBF"
                                        R"([{"name":"Quiet","players_current":2},)"
                                        R"({"name":"Busy","players_current":10,"identifier":"vxp://16777343:1"},)"
                                        R"({"name":"Also busy","players_current":10},)"
                                        R"({"name":"Home","country":"LAN"}])"));
    service.serve("/qz/version/", LoopbackHttpServer::ok("v0.1.6", "text/plain"));
    service.serve("/qz/news/", LoopbackHttpServer::ok(R"([{"caption":"Hello","url":"http://127.0.0.1/"},7])"));

    serverlist_fetch(0.0f);
    EXPECT_TRUE(serverlist_fetching());
    poll_until_fetched(true);

    EXPECT_FALSE(serverlist_fetching());
    std::vector<Row> rows = listed();
    ASSERT_EQ(rows.size(), 4u);
    // LAN first, then more players, then (pings all unknown) names in byte order.
    EXPECT_EQ(rows[0].name, "Home");
    EXPECT_EQ(rows[1].name, "Also busy");
    EXPECT_EQ(rows[2].name, "Busy");
    EXPECT_EQ(rows[3].name, "Quiet");
    EXPECT_EQ(serverlist_players_total(), 22);
    EXPECT_TRUE(serverlist_new_version());
    ASSERT_TRUE(serverlist_news_loaded());
    ASSERT_TRUE(news.tiles);
    EXPECT_STREQ(news.tiles->caption, "Hello");
    EXPECT_STREQ(news.tiles->url, "http://127.0.0.1/");
    ASSERT_TRUE(news.tiles->next);
    EXPECT_STREQ(news.tiles->next->caption, "");
    EXPECT_EQ(news.tiles->next->next, nullptr);

    ASSERT_EQ(master.requests().size(), 1u);
    EXPECT_EQ(master.requests()[0].rfind("GET /serverlist.json HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(master.requests()[0].find("\r\nHost: " + master.host() + "\r\n"), std::string::npos);
    ASSERT_EQ(service.requests().size(), 2u);

    // A second visit: the version is now current, the news are not fetched again, and a list
    // that is no array empties the browser.
    service.serve("/qz/version/", LoopbackHttpServer::ok("v0.1.5", "text/plain"));
    master.serve("/serverlist.json", LoopbackHttpServer::ok(R"({"servers":[]})"));
    serverlist_fetch(0.0f);
    poll_until_fetched(true);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(serverlist_players_total(), 0);
    EXPECT_FALSE(serverlist_new_version());
    EXPECT_EQ(service.requests().size(), 3u);
}

TEST(ServerlistFetch, LanServersFoundSurviveEveryRebuild) {
    LoopbackHttpServer master, service;
    std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "%s",
                  master.host().c_str());
    std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "%s",
                  service.host().c_str());
    master.serve("/serverlist.json", LoopbackHttpServer::ok(R"([{"name":"Listed","players_current":3}])"));
    service.serve("/qz/news/", LoopbackHttpServer::ok("[]"));
    // Discovery answers at start-up, before the first list has come in.
    ServerEntry lan{};
    std::strcpy(lan.name, "Basement");
    std::strcpy(lan.country, "LAN");
    serverlist_ping_result(&lan, 0.004f, nullptr);

    struct Visit {
        const char* list;
        std::vector<std::string> want;
    };
    const Visit visits[] = {
        {R"([{"name":"Listed","players_current":3}])", {"Basement", "Listed"}},
        {R"({"not":"a list"})", {"Basement"}},
    };
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.list);
        master.serve("/serverlist.json", LoopbackHttpServer::ok(v.list));
        serverlist_fetch(0.0f);
        EXPECT_EQ(listed().size(), 1u) << "only the LAN server while the list is fetched";
        poll_until_fetched();
        std::vector<std::string> names;
        for (const Row& r : listed())
            names.push_back(r.name);
        EXPECT_EQ(names, v.want);
    }
    serverlist_forget();
    EXPECT_TRUE(listed().empty());
}

// A server both listed by the master and found on the LAN shows once, as it was first seen,
// whatever form each identifier takes.
TEST(ServerlistFetch, AServerListedAndFoundOnTheLanShowsOnce) {
    LoopbackHttpServer master, service;
    std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "%s",
                  master.host().c_str());
    std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "%s",
                  service.host().c_str());
    service.serve("/qz/news/", LoopbackHttpServer::ok("[]"));
    master.serve("/serverlist.json", LoopbackHttpServer::ok(
        R"([{"name":"Local","identifier":"vxp://127.0.0.1:32887"},{"name":"Other","identifier":"vxp://127.0.0.1:32900"}])"));
    ServerEntry lan{};
    std::strcpy(lan.name, "Local on the LAN");
    std::strcpy(lan.country, "LAN");
    std::strcpy(lan.identifier, "vxp://16777343:32887");  // 127.0.0.1 as the LAN answer's number

    for (bool lan_first : {true, false}) {
        SCOPED_TRACE(lan_first ? "the LAN answer first" : "the list first");
        serverlist_forget();
        if (lan_first)
            serverlist_ping_result(&lan, 0.004f, nullptr);
        serverlist_fetch(0.0f);
        poll_until_fetched();
        if (!lan_first)
            serverlist_ping_result(&lan, 0.004f, nullptr);
        std::vector<std::string> names;
        for (const Row& r : listed())
            names.push_back(r.name);
        EXPECT_EQ(names, (std::vector<std::string>{lan_first ? "Local on the LAN" : "Local", "Other"}));
    }
    serverlist_forget();
}

// The pause before each retry of a failing master server doubles, up to the longest; a list
// that comes in makes the next failure wait the first pause again.
TEST(ServerlistFetch, FailedListIsFetchedAgainAfterPausesThatDouble) {
    LoopbackHttpServer master, service;
    std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "%s",
                  ("http://" + master.host()).c_str());
    std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "%s",
                  service.host().c_str());
    const std::string down = "HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
    const std::string up = LoopbackHttpServer::ok(R"([{"name":"Back"}])");
    master.serve("/serverlist.json", down);
    service.serve("/qz/news/", LoopbackHttpServer::ok("[]"));
    const float first = SERVERLIST_RETRY_FIRST_SECONDS;
    // Each step: the answer the master gives from now on, and the pause after the request
    // before it that must pass before this one goes out (the test's clock is set by hand).
    struct Step {
        const std::string* answer;
        float pause;
    };
    const Step steps[] = {
        {&down, first},     {&down, 2 * first}, {&down, 4 * first},  {&down, 8 * first},
        {&down, SERVERLIST_RETRY_MAX_SECONDS},  {&down, SERVERLIST_RETRY_MAX_SECONDS},
        {&up, SERVERLIST_RETRY_MAX_SECONDS},    {&down, 0.0f},       // fetched again on entering
        {&down, first},
    };
    float now = 100.0f;
    serverlist_fetch(now);
    ASSERT_TRUE(test_wait_until([] { return serverlist_waiting_to_retry(); },
                                [&] { serverlist_poll_transfers(now); }));
    size_t asked = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "pause " << step.pause << " s after request " << asked);
        master.serve("/serverlist.json", *step.answer);
        if (step.pause == 0.0f) {
            serverlist_fetch(now);
        } else {
            // Just before the pause is over nothing is asked; at its end the list is.
            for (int i = 0; i < 20; i++)
                serverlist_poll_transfers(now + step.pause - 0.01f);
            ASSERT_EQ(master.requests().size(), asked);
            now += step.pause;
            serverlist_poll_transfers(now);  // starts it
        }
        if (step.answer == &up) {
            poll_until_fetched(false, now);
            ASSERT_EQ(listed().size(), 1u);
            EXPECT_EQ(listed()[0].name, "Back");
        } else {
            ASSERT_TRUE(test_wait_until([] { return serverlist_waiting_to_retry(); },
                                        [&] { serverlist_poll_transfers(now); }));
            EXPECT_TRUE(serverlist_fetching());
        }
        ASSERT_EQ(master.requests().size(), ++asked);
    }
}

// A game server's ping port on loopback that answers every "HELLO" with "HI".
class HelloServer {
public:
    HelloServer() {
        fd_ = loopback_socket(SOCK_DGRAM);
        port_ = socket_port(fd_);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p = {fd_, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0)
                    continue;
                char buffer[64];
                sockaddr_in from = {};
                socklen_t from_length = sizeof from;
                ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
                if (n == 5 && std::memcmp(buffer, "HELLO", 5) == 0)
                    sendto(fd_, "HI", 2, 0, reinterpret_cast<sockaddr*>(&from), from_length);
            }
        });
    }
    ~HelloServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ServerlistFetch, ListedServersArePingedAndReordered) {
    ASSERT_EQ(enet_initialize(), 0);
    std::snprintf(network_settings.lan_broadcast, sizeof network_settings.lan_broadcast, "127.0.0.1");
    // A loopback "HI" can beat its request into the ping thread's table and be dropped as
    // unknown; the thread's own resend is timed then, soon with a short resend time.
    ASSERT_TRUE(ping_init({0.3f, PING_TIMINGS_DEFAULT.resends, PING_TIMINGS_DEFAULT.lan_window}));
    HelloServer game;
    LoopbackHttpServer master, service;
    std::snprintf(network_settings.master_server, sizeof network_settings.master_server, "%s",
                  master.host().c_str());
    std::snprintf(network_settings.service_host, sizeof network_settings.service_host, "%s",
                  service.host().c_str());
    // 16777343 is 127.0.0.1 in the list's form. "Aaa" has no address and keeps ping -1,
    // "Far" names a host, which is not looked up.
    std::string answering = "vxp://16777343:" + std::to_string(game.port());
    master.serve("/serverlist.json",
                 LoopbackHttpServer::ok(R"([{"name":"Aaa","players_current":4},)"
                                        R"({"name":"Far","players_current":4,"identifier":"vxp://example.com:32887"},)"
                                        R"({"name":"Zed","players_current":4,"identifier":")" +
                                        answering + R"("}])"));
    service.serve("/qz/news/", LoopbackHttpServer::ok("[]"));
    serverlist_fetch(0.0f);
    poll_until_fetched();

    int ping = -1;
    std::vector<Row> rows;
    test_wait_until([&] {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        for (int j = 0; j < serverlist.entries.count; j++) {
            const ServerEntry* e = list_at<ServerEntry>(&serverlist.entries, j);
            if (std::strcmp(e->name, "Zed") == 0)
                ping = e->ping;
        }
        return ping >= 0;
    });
    // Equal players: the measured ping sorts before the unknown ones, which keep name order.
    EXPECT_GE(ping, 0);
    // Servers of tests running alongside may answer the LAN discovery on the loopback ports;
    // only the fetched rows are looked at.
    for (const Row& r : listed())
        if (r.name == "Zed" || r.name == "Aaa" || r.name == "Far")
            rows.push_back(r);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Zed");
    EXPECT_EQ(rows[1].name, "Aaa");
    EXPECT_EQ(rows[2].name, "Far");
    ping_close();
}

}  // namespace
