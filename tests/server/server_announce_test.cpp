// server_announce_test.cpp — the master's address, the announcement's JSON, and the announcing
// thread against a master of the test's own: the first and the repeated announcements, the
// loop's newest info, the removal at the end, and failures logged once until a success.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "common/loopback.h"
#include "common/wait.h"
#include "server_announce.h"

namespace {

using json = nlohmann::json;

TEST(ServerAnnounce, MasterAddressesReadOrAreRefused) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://127.0.0.1:32886", true, "127.0.0.1", 32886, ""},
        {"http://master.example.net", true, "master.example.net", 80, ""},
        {"http://master.example.net/", true, "master.example.net", 80, ""},
        {"http://127.0.0.1:8080/delvora/", true, "127.0.0.1", 8080, "/delvora"},
        {"127.0.0.1", true, "127.0.0.1", 32886, ""},
        {"127.0.0.1:9000", true, "127.0.0.1", 9000, ""},
        {"https://127.0.0.1", false, "", 0, ""},
        {"ftp://127.0.0.1", false, "", 0, ""},
        {"http://", false, "", 0, ""},
        {"http://127.0.0.1:", false, "", 0, ""},
        {"http://127.0.0.1:0", false, "", 0, ""},
        {"http://127.0.0.1:65536", false, "", 0, ""},
        {"http://127.0.0.1:80x", false, "", 0, ""},
        {"http://user@127.0.0.1", false, "", 0, ""},
        {"http://127.0.0.1/a b", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string host, path;
        int port = 0;
        // An assertion rather than an expectation, because the checks below read what the parser
        // wrote.
        ASSERT_EQ(server_announce_parse_url(c.url, &host, &port, &path), c.ok) << c.url;
        // Refused addresses are only checked for being refused; what the outputs then hold is left
        // open.
        if (!c.ok)
            continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

// The quotes in the name make the body's JSON escaping part of each test that parses it. Only the
// player count and the country vary, so a test can tell one announcement from another by its
// count.
ServerAnnounceInfo info(int players, const char* country = "DE") {
    ServerAnnounceInfo i{};
    std::snprintf(i.name, sizeof i.name, "Test \"server\"");
    std::snprintf(i.map, sizeof i.map, "island");
    std::snprintf(i.game_mode, sizeof i.game_mode, "ctf");
    std::snprintf(i.country, sizeof i.country, "%s", country);
    i.port = 32887;
    i.players_current = players;
    i.players_max = 32;
    return i;
}

TEST(ServerAnnounce, TheBodyCarriesTheServersFields) {
    json body = json::parse(server_announce_body(info(3)));
    // Comparing parsed values leaves key order and spacing free, yet a missing or an extra key
    // still fails.
    EXPECT_EQ(body, json::parse(R"({"name":"Test \"server\"","port":32887,"map":"island","game_mode":"ctf",)"
                                R"("players_current":3,"players_max":32,"country":"DE"})"));
    // No country: the key is left out; bytes that are no UTF-8 are dropped, not the body.
    ServerAnnounceInfo odd = info(0, "");
    // The literal is split because a hex escape takes in all hex digits that follow, and B is one
    // of them.
    std::snprintf(odd.name, sizeof odd.name, "A\xff" "B");
    body = json::parse(server_announce_body(odd));
    EXPECT_FALSE(body.contains("country"));
    EXPECT_EQ(body["name"], "AB");
}

// A master of the test's own on a loopback port: records every request, and answers 500 while
// failing is set.
struct FakeMaster {
    // The handlers run on the server's own threads while the test reads from its thread, hence the
    // lock around requests and the atomic flag.
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> requests;  // path, body
    std::atomic<bool> failing{false};

    FakeMaster() {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> guard(lock);
                requests.emplace_back(req.path, req.body);
            }
            res.status = failing ? 500 : 200;
            // The log is expected to show this text without its line break, as in "status 500:
            // down".
            res.set_content(failing ? "down\n" : "listed\n", "text/plain");
        };
        server.Post("/announce", record);
        server.Post("/remove", record);
        // Binding comes before the thread starts, so the port is known by the time the constructor
        // returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits for the accept loop, so that stop() in the destructor finds a running server to
        // end.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeMaster() {
        // stop() makes listen_after_bind() return; only then can the join finish, and a thread
        // still joinable at its destruction would end the program.
        server.stop();
        thread.join();
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return requests.size();
    }
    // Returns a copy, since a request arriving later may move the vector's elements.
    std::pair<std::string, std::string> at(size_t i) {
        std::lock_guard<std::mutex> guard(lock);
        return requests.at(i);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(ServerAnnounce, AnnouncesAtOnceThenEachIntervalAndIsRemovedAtTheEnd) {
    FakeMaster master;
    ASSERT_TRUE(server_announce_start(master.url().c_str(), 0.05, info(1)));
    // The second request shows that announcements repeat at the 0.05 s interval, not just at the
    // start.
    ASSERT_TRUE(test_wait_until([&] { return master.count() >= 2; }));
    EXPECT_EQ(master.at(0).first, "/announce");
    EXPECT_EQ(json::parse(master.at(0).second)["players_current"], 1);

    // The loop's newest info goes out with a following announcement.
    server_announce_update(info(7));
    // An announcement with the old count may still go out after the update, so this polls the
    // newest request until it carries 7.
    ASSERT_TRUE(test_wait_until([&] {
        size_t n = master.count();
        return n > 0 && json::parse(master.at(n - 1).second)["players_current"] == 7;
    }));

    server_announce_stop();
    // Read straight after the stop, which works only because the removal has been sent by the time
    // server_announce_stop() returns.
    size_t n = master.count();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(master.at(n - 1).first, "/remove");
    // The removal names the server by its port alone.
    EXPECT_EQ(json::parse(master.at(n - 1).second), json::parse(R"({"port":32887})"));
    // Written as i + 1 < n to leave out the last request, the removal checked above.
    for (size_t i = 0; i + 1 < n; i++)
        EXPECT_EQ(master.at(i).first, "/announce") << i;
    server_announce_stop();  // a second stop does nothing
    EXPECT_EQ(master.count(), n);
}

TEST(ServerAnnounce, FailuresAreLoggedOnceUntilASuccess) {
    FakeMaster master;
    // Set before the start, so that the very first announcement already fails.
    master.failing = true;
    LogCapture log;
    ASSERT_TRUE(server_announce_start(master.url().c_str(), 0.02, info(1)));
    // Four requests mean at least three failures were answered in full, enough for a repeated log
    // line to show.
    ASSERT_TRUE(test_wait_until([&] { return master.count() >= 4; }));
    master.failing = false;
    ASSERT_TRUE(test_wait_until([&] { return occurrences(log.text(), "announced to") >= 1; }));
    size_t after_success = master.count();
    // Three more requests after the first logged success give a repeated success line the chance
    // to appear.
    ASSERT_TRUE(test_wait_until([&] { return master.count() >= after_success + 3; }));
    // Several failures, one line; successes in a row, one line.
    EXPECT_EQ(occurrences(log.text(), "failed (status 500: down)"), 1u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "announced to"), 1u) << log.text();
    // A new failure after the success is told again, and so is the success after it.
    master.failing = true;
    // The captured log keeps growing, so the second round waits for a total of two lines, one from
    // each round.
    ASSERT_TRUE(test_wait_until([&] { return occurrences(log.text(), "failed (status 500") >= 2; }));
    master.failing = false;
    ASSERT_TRUE(test_wait_until([&] { return occurrences(log.text(), "announced to") >= 2; }));
    // Stops the announcing thread while the log capture and the master, both locals of this test,
    // still exist.
    server_announce_stop();
}

TEST(ServerAnnounce, AMasterThatIsNotThereDoesNotHoldUpTheStop) {
    // A port nothing listens on: the connection is refused at once, again and again.
    int s = loopback_socket(SOCK_STREAM);
    int port = socket_port(s);
    close(s);
    LogCapture log;
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(server_announce_start(url.c_str(), 0.02, info(1)));
    ASSERT_TRUE(test_wait_until([&] { return occurrences(log.text(), "announcing to") >= 1; }));
    server_announce_stop();
    // At a 0.02 s interval the failure may repeat many times, but it is logged once.
    EXPECT_EQ(occurrences(log.text(), "announcing to"), 1u) << log.text();
    // The removal at the stop fails as well and gets a line of its own; the stop still returns.
    EXPECT_NE(log.text().find("removing this server"), std::string::npos) << log.text();
}

}  // namespace
