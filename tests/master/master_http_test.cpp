// master_http_test.cpp — the master's routes served in this process on a loopback port:
// listing after the HELLO check, refusals that leave the list as it was, the budget per
// address, removal, the published file and the content files.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "common/log_capture.h"
#include "common/read_file.h"
#include "fake_game_port.h"
#include "master_http.h"
#include "master_options.h"

namespace {

using json = nlohmann::json;

// The directory is created on disk with a unique name. mkdtemp writes that name over the six X's,
// so the template must be a writable array rather than a literal. EXPECT is used because ASSERT
// cannot return from a function that yields a value.
std::string temp_dir() {
    char tmpl[] = "/tmp/master_http_XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    return tmpl;
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Goes through bytes, so comparisons with what the server sends are exact, down to whitespace.
std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = test_read_file(path.c_str());
    return std::string(bytes.begin(), bytes.end());
}

// Each test gets a new fixture and with it two new folders, so no list or content carries over. A
// test calls start() before any request, since client() asks the running server for its port.
class MasterHttp : public ::testing::Test {
protected:
    std::string content = temp_dir();
    std::string publish = temp_dir();
    MasterOptions options{};

    // The defaults leave room for tests that are not about limits. A test that is about them
    // passes smaller numbers.
    void start(int burst = 16, int per_address = 8) {
        // Port 0 lets the system pick a free one, so parallel runs do not collide.
        options.port = 0;
        std::snprintf(options.bind, sizeof options.bind, "127.0.0.1");
        std::snprintf(options.content, sizeof options.content, "%s", content.c_str());
        std::snprintf(options.publish, sizeof options.publish, "%s", publish.c_str());
        options.expiry = 75.0;
        // The fake game ports answer at once; only a loaded machine makes the check wait.
        options.hello_timeout = 30.0;
        options.rate = 1.0;  // a minute: nothing comes back during a test
        options.burst = burst;
        options.per_address = per_address;
        options.max_servers = 100;
        ASSERT_TRUE(master_http_start(&options));
    }
    // The server stops before its folders go. rmdir takes only an empty folder, so the files are
    // removed first; removing one that a test never wrote fails harmlessly.
    void TearDown() override {
        master_http_stop();
        std::remove((content + "/version").c_str());
        std::remove((content + "/news.json").c_str());
        std::remove((publish + "/serverlist.json").c_str());
        rmdir(content.c_str());
        rmdir(publish.c_str());
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", master_http_port());
        c.set_read_timeout(60, 0);  // past the HELLO check's longest wait
        return c;
    }
    // Gives the HTTP status, or -1 when no response came at all, so a lost connection shows up as
    // a plain mismatch in the caller's comparison.
    int post(const char* route, const std::string& body) {
        httplib::Client c = client();
        httplib::Result r = c.Post(route, body, "application/json");
        return r ? r->status : -1;
    }
    std::string list() {
        httplib::Client c = client();
        httplib::Result r = c.Get("/serverlist.json");
        EXPECT_TRUE(r && r->status == 200);
        return r ? r->body : "";
    }
    // The country is lower case on purpose: the list is expected to show it in capitals.
    static std::string announcement(int port, const char* name = "Alpha", int players = 2) {
        return json{{"name", name}, {"port", port}, {"map", "island"}, {"game_mode", "ctf"},
                    {"players_current", players}, {"players_max", 16}, {"country", "fr"}}
            .dump();
    }
};

TEST_F(MasterHttp, AnAnsweringServerIsListedAndPublished) {
    start();
    EXPECT_EQ(read_text(publish + "/serverlist.json"), "[]");  // published from the start
    FakeGamePort game("HI");
    ASSERT_EQ(post("/announce", announcement(game.port())), 200);
    json got = json::parse(list());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["name"], "Alpha");
    EXPECT_EQ(got[0]["identifier"], "vxp://127.0.0.1:" + std::to_string(game.port()));
    EXPECT_EQ(got[0]["country"], "FR");
    EXPECT_EQ(got[0]["players_current"], 2);
    EXPECT_EQ(read_text(publish + "/serverlist.json"), list());

    // A new announcement refreshes the fields.
    ASSERT_EQ(post("/announce", announcement(game.port(), "Alpha", 5)), 200);
    got = json::parse(list());
    // Same address and port, so the entry is replaced and the count stays at one.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["players_current"], 5);
    EXPECT_EQ(read_text(publish + "/serverlist.json"), list());

    // The removal is of the sender's own port.
    EXPECT_EQ(post("/remove", json{{"port", game.port() == 1 ? 2 : 1}}.dump()), 404);
    // The 404 for the other port left the entry in place, so this removal still finds it.
    EXPECT_EQ(post("/remove", json{{"port", game.port()}}.dump()), 200);
    EXPECT_EQ(list(), "[]");
    EXPECT_EQ(read_text(publish + "/serverlist.json"), "[]");
}

TEST_F(MasterHttp, RefusalsLeaveTheListAsItWas) {
    start();
    FakeGamePort game("HI");
    // A port with nothing on it refuses the HELLO at once (silence is the probe's own test).
    int closed = loopback_socket(SOCK_DGRAM);
    // The number has to be read while the socket is still open.
    int closed_port = socket_port(closed);
    ::close(closed);
    ASSERT_EQ(post("/announce", announcement(game.port())), 200);
    // The reference for every case: one listed server, compared as text so that even a changed
    // field would show.
    const std::string before = list();
    LogCapture log;
    struct Case {
        const char* label;
        std::string body;
        int status;
        const char* line;  // the log line's words
    };
    // Each body fails for one reason. 70000 is past the highest port, 65535; the 4096 leading
    // spaces are legal JSON whitespace, so only the size can refuse that one.
    const Case cases[] = {
        {"malformed JSON", "{\"name\":\"A\",", 400, "no JSON object"},
        {"a field out of range", json{{"name", "A"}, {"port", 70000}}.dump(), 400, "out of range"},
        {"a body over the limit", std::string(4096, ' ') + announcement(game.port() + 1), 413, "over 2048 bytes"},
        {"no answer to HELLO", announcement(closed_port, "Nobody"), 403, "does not answer HELLO"},
    };
    // With the first announcement this makes five posts against a burst of 16, so no case is
    // turned away with 429 instead of its own status.
    for (const Case& c : cases) {
        EXPECT_EQ(post("/announce", c.body), c.status) << c.label;
        EXPECT_EQ(list(), before) << c.label;
        EXPECT_EQ(read_text(publish + "/serverlist.json"), before) << c.label;
        EXPECT_NE(log.text().find(c.line), std::string::npos) << c.label << "\n" << log.text();
    }
}

TEST_F(MasterHttp, OneAddressIsHeldToItsBudgetAndItsPorts) {
    // A burst of four requests and two ports per address. All three game ports answer, so the
    // refusal of C can only come from the port limit.
    start(4, 2);
    FakeGamePort a("HI"), b("HI"), c("HI");
    EXPECT_EQ(post("/announce", announcement(a.port(), "A")), 200);
    EXPECT_EQ(post("/announce", announcement(b.port(), "B")), 200);
    EXPECT_EQ(post("/announce", announcement(c.port(), "C")), 403);  // two ports an address
    EXPECT_EQ(post("/announce", announcement(a.port(), "A")), 200);  // the fourth of the burst
    EXPECT_EQ(post("/announce", announcement(a.port(), "A")), 429);
    // Removal draws on the same budget as announcing: the port is listed, yet the answer is 429
    // and the entry stays.
    EXPECT_EQ(post("/remove", json{{"port", a.port()}}.dump()), 429);
    // Reading the list still works once the budget is spent, and it holds A and B.
    EXPECT_EQ(json::parse(list()).size(), 2u);
}

TEST_F(MasterHttp, VersionAndNewsComeFromTheContentFolder) {
    start();
    httplib::Client c = client();
    httplib::Result r = c.Get("/qz/version/");
    ASSERT_TRUE(r);
    // The folder is still empty, and a missing file is a 404.
    EXPECT_EQ(r->status, 404);
    // Written while the server runs: the next requests must find the files without a restart.
    write_file(content + "/version", "v0.1.6");
    write_file(content + "/news.json", R"([{"caption":"Hello"}])");
    r = c.Get("/qz/version/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "v0.1.6");
    r = c.Get("/qz/news/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"([{"caption":"Hello"}])");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    r = c.Get("/qz/other/");
    ASSERT_TRUE(r);
    // A name other than the two content files is not found, even with the folder filled.
    EXPECT_EQ(r->status, 404);
}

}  // namespace
