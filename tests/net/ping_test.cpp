// ping_test.cpp — the ping thread against the project's server on a LAN port and against
// datagram sockets of the test that stay silent, answer wrongly or answer late; the LAN
// answer parser and the server list's ordering.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback.h"
#include "common/wait.h"
#include "core/config.h"
#include "net/address.h"
#include "net/ping.h"
#include "net/serverlist.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A loopback datagram socket whose reads give up after 50 ms.
int udp_socket(int port) {
    int s = loopback_socket(SOCK_DGRAM, port);
    if (s < 0)
        return -1;
    timeval tv{0, 50000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

// What a socket of the test receives from the client, and how it answers each "HELLO".
class Responder {
public:
    // Each "HELLO" is answered with the datagrams of answers in order, after delay.
    Responder(std::vector<std::string> answers, std::chrono::milliseconds delay)
        : answers_(std::move(answers)), delay_(delay) {
        socket_ = udp_socket(0);
        port = socket_port(socket_);
        thread_ = std::thread([this] { run(); });
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
        close(socket_);
    }
    int port = 0;
    std::atomic<int> hellos{0};

private:
    void run() {
        char data[600];
        while (!stop_) {
            sockaddr_in from{};
            socklen_t n = sizeof from;
            ssize_t got = recvfrom(socket_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got != 5 || std::memcmp(data, "HELLO", 5) != 0)
                continue;
            hellos++;
            if (answers_.empty())
                continue;
            std::this_thread::sleep_for(delay_);
            for (const std::string& a : answers_)
                sendto(socket_, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
        }
    }
    std::vector<std::string> answers_;
    std::chrono::milliseconds delay_;
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The project's server on the first free LAN port, up before the thread broadcasts.
struct LanServer {
    pid_t pid = -1;
    int port = 0;
};
LanServer lan_server;

bool answers_hello(int port) {
    int s = udp_socket(0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, "HELLO", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char data[16];
    bool ok = recv(s, data, sizeof data, 0) == 2;
    close(s);
    return ok;
}

// Test processes running alongside (one per test of this suite) each start a server on a LAN
// port; a lock file per port, held until the process ends, gives each port to one of them, so
// a "HI" on the port comes from this process's server and not from one about to be stopped.
bool claim_lan_port(int port) {
    std::string path = "/tmp/delvora-test-lan-" + std::to_string(port) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    return true;  // fd stays open: the lock lasts as long as the process
}

bool start_lan_server() {
    for (int i = 0; i < LAN_PORT_COUNT; i++) {
        int port = LAN_PORT_FIRST + i;
        if (!claim_lan_port(port))
            continue;  // another test process's
        int probe = udp_socket(port);
        if (probe < 0)
            continue;  // another program's
        close(probe);
        std::string server = std::string(DELVORA_BUILD_DIR) + "/delvora-server";
        std::string port_text = std::to_string(port);
        std::string log = "/tmp/delvora-test-lan-" + port_text + "-" + std::to_string(getpid()) + ".log";
        const char* argv[] = {server.c_str(), "--port", port_text.c_str(), "--bind", "127.0.0.1",
                              "--name", "Ping Room", "--max-players", "12", nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid;
        int failed = posix_spawn(&pid, server.c_str(), &files, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        if (failed)
            return false;
        // Its own "listening" line says this server has the port (a "HI" alone could come from
        // another program's server that took the port first); an end says it lost the port.
        bool exited = false;
        auto listening = [&] {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("listening on") != std::string::npos;
        };
        bool up = test_wait_until([&] {
            if (listening())
                return true;
            exited = waitpid(pid, nullptr, WNOHANG) == pid;
            return exited;
        }) && !exited && test_wait_until([&] { return answers_hello(port); });
        std::remove(log.c_str());
        if (up) {
            lan_server = {pid, port};
            return true;
        }
        if (!exited) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    return false;
}

class PingTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool ready = false;
        if (ready)
            return;
        ready = true;
        ASSERT_EQ(enet_initialize(), 0);
        std::snprintf(network_settings.lan_broadcast, sizeof network_settings.lan_broadcast, "127.0.0.1");
        ASSERT_TRUE(start_lan_server());
        ASSERT_TRUE(ping_init({0.5f, 3, 8.0f}));
    }
    static void TearDownTestSuite() {
        if (lan_server.pid > 0) {
            kill(lan_server.pid, SIGTERM);
            waitpid(lan_server.pid, nullptr, 0);
            lan_server.pid = -1;
        }
    }

    // A listed server with an unknown ping.
    static void list(const std::string& identifier, const char* name = "listed") {
        ServerEntry e{};
        std::snprintf(e.identifier, sizeof e.identifier, "%s", identifier.c_str());
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.ping = -1;
        std::lock_guard<std::mutex> lock(serverlist.lock);
        list_add(&serverlist.entries, &e);
    }
    // The entry of that identifier as it is now; false when none is listed.
    static bool find(const std::string& identifier, ServerEntry* out) {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        for (int i = 0; i < serverlist.entries.count; i++) {
            ServerEntry* e = list_at<ServerEntry>(&serverlist.entries, i);
            if (identifier == e->identifier) {
                *out = *e;
                return true;
            }
        }
        return false;
    }
    static bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }
};

TEST_F(PingTest, LanServerIsFoundAndItsAnnouncementListed) {
    // 127.0.0.1 in network byte order read as a little-endian number
    std::string identifier = "vxp://16777343:" + std::to_string(lan_server.port);
    ServerEntry e{};
    ASSERT_TRUE(wait_for([&] { return find(identifier, &e); }, 7000ms)) << identifier;  // inside the LAN window
    EXPECT_STREQ(e.country, "LAN");
    EXPECT_STREQ(e.name, "Ping Room");
    EXPECT_STREQ(e.game_mode, "ctf");
    EXPECT_GT(std::strlen(e.map), 0u);
    EXPECT_EQ(e.players_current, 0);
    EXPECT_EQ(e.players_max, 12);
    EXPECT_GE(e.ping, 0);
    ServerAddress back;
    ASSERT_TRUE(address_parse(e.identifier, &back));
    EXPECT_STREQ(back.host, "127.0.0.1");
    EXPECT_EQ(back.port, lan_server.port);
}

TEST_F(PingTest, PingedServerGetsItsRoundTripTime) {
    std::string identifier = "vxp://127.0.0.1:" + std::to_string(lan_server.port);
    list(identifier, "real server");
    ASSERT_TRUE(ping_server(identifier.c_str(), "127.0.0.1", lan_server.port));
    ServerEntry e{};
    EXPECT_TRUE(wait_for([&] { return find(identifier, &e) && e.ping >= 0; }, 5000ms));
    EXPECT_LT(e.ping, 1000);
}

TEST_F(PingTest, SilentWrongAndLateAnswersAreTimedOrDropped) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;  // to each "HELLO"; none: silent
        std::chrono::milliseconds delay;
        int queued;          // requests for the same address
        int hellos;          // "HELLO" datagrams the server sees
        int ping_min, ping_max;  // -1, -1: stays unknown
    };
    const Case cases[] = {
        {"silent", {}, 0ms, 1, 4, -1, -1},  // first one and three resends
        {"same address twice", {}, 0ms, 2, 5, -1, -1},  // one pending entry
        {"HIX", {"HIX"}, 0ms, 1, 2, -1, -1},  // each wrong answer counts as a retry
        {"late HI with more", {std::string("HI\0more", 7)}, 150ms, 1, 1, 150, 480},
        // a datagram too long to read is an error that neither stops the reading nor the entry
        {"oversized, then HI", {std::string(PING_DATAGRAM_MAX + 100, 'x'), "HI"}, 0ms, 1, 1, 0, 480},
    };
    std::vector<std::unique_ptr<Responder>> servers;
    auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        servers.push_back(std::make_unique<Responder>(c.answers, c.delay));
        std::string identifier = "vxp://127.0.0.1:" + std::to_string(servers.back()->port);
        list(identifier, c.what);
        for (int i = 0; i < c.queued; i++)
            ASSERT_TRUE(ping_server(identifier.c_str(), "127.0.0.1", servers.back()->port));
    }
    // Every "HELLO" expected is in and every answer timed, then the silent ones' time is out: four
    // sends 0.5 s apart and the last wait, gone after 2 s.
    EXPECT_TRUE(wait_for(
        [&] {
            for (size_t i = 0; i < servers.size(); i++) {
                ServerEntry e{};
                if (servers[i]->hellos < cases[i].hellos)
                    return false;
                if (cases[i].ping_min >= 0 &&
                    !(find("vxp://127.0.0.1:" + std::to_string(servers[i]->port), &e) && e.ping >= 0))
                    return false;
            }
            return true;
        },
        60000ms));
    std::this_thread::sleep_until(start + 2600ms);
    for (size_t i = 0; i < servers.size(); i++) {
        const Case& c = cases[i];
        ServerEntry e{};
        ASSERT_TRUE(find("vxp://127.0.0.1:" + std::to_string(servers[i]->port), &e)) << c.what;
        EXPECT_EQ(servers[i]->hellos, c.hellos) << c.what;
        if (c.ping_min < 0) {
            EXPECT_EQ(e.ping, -1) << c.what;
        } else {
            EXPECT_GE(e.ping, c.ping_min) << c.what;
            EXPECT_LE(e.ping, c.ping_max) << c.what;
        }
    }
}

// Last of the suite: the sockets are gone for the rest of the process. The thread ends with
// them, so nothing of it runs while the process tears down the window system.
TEST_F(PingTest, ClosedSocketsEndPingingAndTheThread) {
    Responder server({"HI"}, 0ms);
    std::string identifier = "vxp://127.0.0.1:" + std::to_string(server.port);
    list(identifier, "after exit");
    ASSERT_TRUE(ping_thread_running());
    ASSERT_TRUE(ping_sockets_open());
    ping_close();
    EXPECT_FALSE(ping_thread_running());
    EXPECT_FALSE(ping_sockets_open());
    EXPECT_FALSE(ping_server(identifier.c_str(), "127.0.0.1", server.port));
    ServerEntry e{};
    ASSERT_TRUE(find(identifier, &e));
    EXPECT_EQ(e.ping, -1);
    EXPECT_EQ(server.hellos, 0);
    ping_close();  // a second close (the exit routine after a test's) does nothing more
    EXPECT_FALSE(ping_thread_running());
}

TEST(PingAnswer, OnlyHiAloneOrFollowedByANulCounts) {
    struct Case {
        std::string bytes;
        bool hi;
    };
    const Case cases[] = {
        {"HI", true},     {std::string("HI\0", 3), true}, {std::string("HI\0xyz", 6), true},
        {"HIX", false},   {"H", false},                   {"", false},
        {"hi", false},    {"HELLO", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ping_answer_is_hi(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.hi)
            << '"' << c.bytes << '"';
}

// 192.168.1.5 in network byte order, as ENet holds it.
const uint32_t kHost = 192u | 168u << 8 | 1u << 16 | 5u << 24;

bool parse(const std::string& text, ServerEntry* out) {
    return ping_parse_lan_answer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kHost, 32887, out);
}

TEST(LanAnswer, AnnouncementBecomesALanEntry) {
    const std::string json =
        R"({"name":"Night Shift","game_mode":"tc","map":"hallway","players_current":3,"players_max":16})";
    for (const std::string& text : {json, "\xEF\xBB\xBF" + json}) {
        ServerEntry e;
        std::memset(&e, 0x55, sizeof e);
        ASSERT_TRUE(parse(text, &e)) << text;
        EXPECT_STREQ(e.name, "Night Shift");
        EXPECT_STREQ(e.game_mode, "tc");
        EXPECT_STREQ(e.map, "hallway");
        EXPECT_EQ(e.players_current, 3);
        EXPECT_EQ(e.players_max, 16);
        EXPECT_STREQ(e.identifier, "vxp://83994816:32887");
        EXPECT_STREQ(e.country, "LAN");
        ServerAddress back;
        ASSERT_TRUE(address_parse(e.identifier, &back));
        EXPECT_STREQ(back.host, "192.168.1.5");
        EXPECT_EQ(back.port, 32887);
    }
}

TEST(LanAnswer, FieldsAreTypeCheckedAndCut) {
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        const char* game_mode;
        const char* map;
        int32_t current, max;
    };
    const Case cases[] = {
        {"wrong types", R"({"name":5,"game_mode":null,"map":["x"],"players_current":"3","players_max":true})", "", "",
         "", 0, 0},
        {"missing keys", "{}", "", "", "", 0, 0},
        {"long strings", R"({"name":"0123456789012345678901234567890123456789","game_mode":"capture the flag",)"
                         R"("map":"abcdefghijklmnopqrstuvwxyz"})",
         "0123456789012345678901234567890", "capture", "abcdefghijklmnopqrst", 0, 0},
        {"fractions toward zero", R"({"players_current":7.9,"players_max":-3.7})", "", "", "", 7, -3},
        {"huge numbers held", R"({"players_current":1e300,"players_max":-99999999999999999999})", "", "", "", INT32_MAX,
         INT32_MIN},
        {"large integers held", R"({"players_current":18446744073709551615,"players_max":-9000000000})", "", "", "",
         INT32_MAX, INT32_MIN},
        {"NUL inside a string", R"({"name":"ab\u0000cd"})", "ab", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        ServerEntry e;
        ASSERT_TRUE(parse(c.text, &e)) << c.what;
        EXPECT_STREQ(e.name, c.name) << c.what;
        EXPECT_STREQ(e.game_mode, c.game_mode) << c.what;
        EXPECT_STREQ(e.map, c.map) << c.what;
        EXPECT_EQ(e.players_current, c.current) << c.what;
        EXPECT_EQ(e.players_max, c.max) << c.what;
        EXPECT_STREQ(e.country, "LAN") << c.what;
    }
}

TEST(LanAnswer, AnythingButAnObjectIsRefused) {
    const std::string refused[] = {
        "", "not json", "[1,2]", "null", "\"name\"", R"({"name":"cut)", "\xEF\xBB\xBF", "\xEF\xBB", "{} {}",
        "{\"name\":\"x\"}" + std::string(PING_DATAGRAM_MAX, ' '),  // longer than a datagram is read
    };
    for (const std::string& text : refused) {
        ServerEntry e;
        EXPECT_FALSE(parse(text, &e)) << text.substr(0, 40);
    }
}

TEST(ServerList, PingResultsAndLanServersKeepTheBrowserOrder) {
    auto entry = [](const char* name, int players, int ping, const char* id, const char* country = "") {
        ServerEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        std::snprintf(e.identifier, sizeof e.identifier, "%s", id);
        std::snprintf(e.country, sizeof e.country, "%s", country);
        e.players_current = players;
        e.ping = ping;
        return e;
    };
    {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        list_clear(&serverlist.entries);
        for (const ServerEntry& e : {entry("b", 10, 80, "vxp://2"), entry("c", 10, -1, "vxp://3"),
                                     entry("a", 10, 80, "vxp://1"), entry("empty", 0, 5, "vxp://4")})
            list_add(&serverlist.entries, &e);
    }
    serverlist_ping_result(nullptr, 0.0501f, "vxp://3");  // 50.1 ms shows as 51
    serverlist_ping_result(nullptr, 0.5f, "vxp://unknown");
    ServerEntry lan = entry("lan", 0, 300, "vxp://9", "LAN");
    serverlist_ping_result(&lan, 0.3f, nullptr);

    std::vector<std::string> order;
    std::lock_guard<std::mutex> lock(serverlist.lock);
    for (int i = 0; i < serverlist.entries.count; i++)
        order.push_back(list_at<ServerEntry>(&serverlist.entries, i)->name);
    EXPECT_EQ(order, (std::vector<std::string>{"lan", "c", "a", "b", "empty"}));
    EXPECT_EQ(list_at<ServerEntry>(&serverlist.entries, 1)->ping, 51);
}

}  // namespace
