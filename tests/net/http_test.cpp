// http_test.cpp — the web client's contract against a loopback server thread: the request seen
// by the server, which answers complete and which fail, the caps, the time-out, refused
// connections and refused URLs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "net/http.h"
#include "http_server.h"
#include "tls_server.h"

namespace {

// With no CRLF in the request, find gives npos and the whole text comes back.
std::string first_line(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

// The line is searched for with a CRLF on both sides, so only a whole header line matches, never
// part of a longer one or the request line. The last header matches too, since its own CRLF comes
// before the blank line. The comparison is case-sensitive.
bool has_header_line(const std::string& request, const std::string& line) {
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(WebTransfer, CompletesWithTheBodyAndSendsThePathAndHost) {
    LoopbackHttpServer server;
    // Larger than the first buffer, so it grows while the body comes in.
    std::string body(3 * 65536 + 17, 'b');
    // A first byte unlike the rest makes the comparison notice a body that lost its start or was
    // put together out of order.
    body[0] = '[';
    server.serve("/serverlist.json", LoopbackHttpServer::ok(body));
    WebRequest* request = web_get(("http://" + server.host() + "/serverlist.json").c_str(), WEB_CAP_LIST);
    ASSERT_TRUE(request);
    // No web_process call has been made yet, so a new request must read as pending whatever the
    // server has done.
    EXPECT_EQ(request->status, WEB_PENDING);
    ASSERT_EQ(web_wait(request), WEB_COMPLETED);
    EXPECT_EQ(request->status_code, 200);
    EXPECT_FALSE(request->timed_out);
    EXPECT_STREQ(request->content_type, "application/json");
    ASSERT_EQ(request->body_size, body.size());
    EXPECT_EQ(std::string(request->body, request->body_size), body);
    // The byte just past body_size must be a terminator, which the size itself does not count.
    EXPECT_EQ(request->body[request->body_size], '\0');
    web_release(request);

    // The server records a request before it sends the answer, so after completion the count needs
    // no further waiting.
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string seen = server.requests()[0];
    EXPECT_EQ(first_line(seen), "GET /serverlist.json HTTP/1.1");
    EXPECT_TRUE(has_header_line(seen, "Host: " + server.host())) << seen;
}

// A name goes through curl's resolver (a thread of its own, so no frame waits for it).
TEST(WebTransfer, AHostNameIsResolved) {
    LoopbackHttpServer server;
    server.serve("/v", LoopbackHttpServer::ok("v0.1.5", "text/plain"));
    std::string host = "localhost:" + std::to_string(server.port());
    WebRequest* request = web_get(("http://" + host + "/v").c_str(), WEB_CAP_VERSION);
    ASSERT_TRUE(request);
    ASSERT_EQ(web_wait(request), WEB_COMPLETED);
    EXPECT_EQ(std::string(request->body, request->body_size), "v0.1.5");
    web_release(request);
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host header must keep the name and port as written in the URL, not the address the name
    // resolved to.
    EXPECT_TRUE(has_header_line(server.requests()[0], "Host: " + host));
}

struct AnswerCase {
    const char* label;
    const char* path;
    // An empty string registers no route, so the server's built-in 404 answers that path.
    std::string raw;  // what the server sends
    size_t cap;
    int status;
    // Checked for failed rows too: 200 where a good status line came before a bad body, 0 where no
    // HTTP status was read at all.
    int status_code;
    const char* body;  // of a completed answer
};

// The cap is inclusive: 1024 bytes complete at a cap of 1024 and 1025 fail. The 5000-byte body
// declares no length, so it can only be caught while it comes in. The short one declares 50 bytes
// and sends 6 before the server closes. The first redirect points at /v, which is served here, so
// following it would show up as a completed 200.
const AnswerCase kAnswers[] = {
    {"200 completes", "/v", LoopbackHttpServer::ok("v0.1.5", "text/plain"), WEB_CAP_VERSION,
     WEB_COMPLETED, 200, "v0.1.5"},
    {"204 completes empty", "/e", "HTTP/1.0 204 No Content\r\n\r\n", WEB_CAP_VERSION, WEB_COMPLETED,
     204, ""},
    {"body up to the close, no length", "/c", "HTTP/1.0 200 OK\r\n\r\n[1,2]", WEB_CAP_VERSION,
     WEB_COMPLETED, 200, "[1,2]"},
    {"body exactly at the cap", "/a", LoopbackHttpServer::ok(std::string(1024, 'a')), 1024,
     WEB_COMPLETED, 200, nullptr},
    {"404 fails", "/missing", "", WEB_CAP_LIST, WEB_FAILED, 404, nullptr},
    {"500 fails", "/500", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops",
     WEB_CAP_LIST, WEB_FAILED, 500, nullptr},
    {"a redirect is not followed", "/moved",
     "HTTP/1.0 301 Moved\r\nLocation: /v\r\nContent-Length: 0\r\n\r\n", WEB_CAP_LIST, WEB_FAILED,
     301, nullptr},
    {"a redirect to another scheme is not followed", "/file",
     "HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
     WEB_CAP_LIST, WEB_FAILED, 302, nullptr},
    {"declared length past the cap", "/big", LoopbackHttpServer::ok(std::string(1025, 'x')), 1024,
     WEB_FAILED, 200, nullptr},
    {"body past the cap without a length", "/flood",
     "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'), 1024, WEB_FAILED, 200, nullptr},
    {"body shorter than its length", "/short", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n[1,2,3",
     WEB_CAP_LIST, WEB_FAILED, 200, nullptr},
    {"no HTTP answer", "/icy", "ICY 200 OK\r\n\r\nbody", WEB_CAP_LIST, WEB_FAILED, 0, nullptr},
};

TEST(WebTransfer, StatusCapsAndBrokenAnswers) {
    LoopbackHttpServer server;
    for (const AnswerCase& c : kAnswers)
        if (!c.raw.empty())
            server.serve(c.path, c.raw);
    for (const AnswerCase& c : kAnswers) {
        SCOPED_TRACE(c.label);
        // The server's record grows over all the cases, so each one is measured from the count
        // before it.
        size_t asked = server.requests().size();
        WebRequest* request = web_get(("http://" + server.host() + c.path).c_str(), c.cap);
        ASSERT_TRUE(request);
        EXPECT_EQ(web_wait(request), c.status);
        EXPECT_EQ(request->status_code, c.status_code);
        if (c.status == WEB_COMPLETED) {
            // A completed row without a body stands for the cap's worth of 'a', which is 1024
            // bytes in the row at the cap.
            std::string want = c.body ? c.body : std::string(c.cap, 'a');
            EXPECT_EQ(std::string(request->body, request->body_size), want);
        }
        web_release(request);
        // One request each: nothing followed a redirect.
        EXPECT_EQ(server.requests().size(), asked + 1);
    }
}

TEST(WebTransfer, SilentServerFailsAfterTheTimeOut) {
    LoopbackHttpServer server;
    server.serve("/silent", LoopbackHttpServer::STALL);
    // The short limit is in force only during web_get and the default is back before the wait, so
    // this also needs the request to keep the limit it was started with. Restoring it before the
    // assertion keeps a failure here from leaving 200 ms to later tests.
    web_set_timeout_ms(200);
    WebRequest* request = web_get(("http://" + server.host() + "/silent").c_str(), WEB_CAP_LIST);
    web_set_timeout_ms(WEB_TIMEOUT_MS_DEFAULT);
    ASSERT_TRUE(request);
    EXPECT_EQ(web_wait(request), WEB_FAILED);
    EXPECT_TRUE(request->timed_out);
    web_release(request);
    // The request went out: it was the silence that ended it, not a refusal.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(WebTransfer, RefusedConnectionFails) {
    int port;
    {
        // The end of this scope joins the server thread and closes the listener, so nothing
        // accepts on the port when the requests below go out.
        LoopbackHttpServer closed;  // a port that was just free and is closed again
        port = closed.port();
    }
    for (const char* scheme : {"http://", "https://"}) {
        SCOPED_TRACE(scheme);
        WebRequest* request =
            web_get((scheme + std::string("127.0.0.1:") + std::to_string(port) + "/").c_str(), WEB_CAP_LIST);
        ASSERT_TRUE(request);
        EXPECT_EQ(web_wait(request), WEB_FAILED);
        // A refusal must be reported as a plain failure, distinct from the silence that sets
        // timed_out.
        EXPECT_FALSE(request->timed_out);
        web_release(request);
    }
}

TEST(WebTransfer, HttpsToAPlainServerFails) {
    LoopbackHttpServer server;
    server.serve("/v", LoopbackHttpServer::ok("v0.1.5", "text/plain"));
    // The plain server takes the TLS hello for an unfinished request: without a blank line,
    // answer() gives up after 2000 ms of quiet and closes without sending anything.
    WebRequest* request = web_get(("https://" + server.host() + "/v").c_str(), WEB_CAP_VERSION);
    ASSERT_TRUE(request);
    EXPECT_EQ(web_wait(request), WEB_FAILED);
    EXPECT_EQ(request->body_size, 0u);
    web_release(request);
}

// The server's certificate is checked: it must chain to a trusted one and name the host.
TEST(WebTransfer, HttpsChecksTheCertificateAndTheHost) {
    struct {
        const char* label;
        const char* san;  // what the certificate names
        bool trusted;     // the test's certificate is given as the authority
        int status;
    } cases[] = {
        {"trusted, names the address", "IP:127.0.0.1", true, WEB_COMPLETED},
        {"not trusted", "IP:127.0.0.1", false, WEB_FAILED},
        {"trusted, names another host", "DNS:other.example", true, WEB_FAILED},
    };
    // The process id keeps test processes running at the same time out of each other's directory.
    std::string dir = ::testing::TempDir() + "delvora_tls_" + std::to_string(getpid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::create_directories(dir);
        {
            // The server lives in an inner scope so that it is gone before its directory is
            // removed.
            LoopbackTlsServer server(dir, c.san);
            ASSERT_TRUE(server.ok()) << "openssl could not serve";
            // The authority is set just around web_get and cleared before any assertion can leave
            // the test, so it never leaks into another case. The request has to hold on to the one
            // it started with.
            web_set_ca_file(c.trusted ? server.certificate().c_str() : nullptr);
            WebRequest* request =
                web_get(("https://127.0.0.1:" + std::to_string(server.port()) + "/").c_str(), WEB_CAP_NEWS);
            web_set_ca_file(nullptr);
            ASSERT_TRUE(request);
            EXPECT_EQ(web_wait(request), c.status);
            if (c.status == WEB_COMPLETED) {
                EXPECT_EQ(request->status_code, 200);
                EXPECT_GT(request->body_size, 0u);
            }
            web_release(request);
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(WebTransfer, OnlyHttpAndHttpsUrlsAreTaken) {
    // The prefix adds 17 characters to WEB_URL_MAX, so the URL is past the limit though its scheme
    // is accepted.
    const std::string overlong = "http://127.0.0.1/" + std::string(WEB_URL_MAX, 'p');
    // The upper-case scheme is refused as well, so the match is case-sensitive. The cast gives the
    // null entry the same type as the others, which the braced list needs.
    for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "gopher://127.0.0.1/",
                            "HTTP://127.0.0.1/", "javascript:alert(1)", "127.0.0.1/", "", overlong.c_str(),
                            static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(url ? url : "(none)");
        // A refused URL gives no request at all, unlike a failed transfer, so there is nothing to
        // wait for or release.
        EXPECT_EQ(web_get(url, WEB_CAP_LIST), nullptr);
    }
}

TEST(WebTransfer, ReleasingAPendingRequestEndsIt) {
    LoopbackHttpServer server;
    server.serve("/silent", LoopbackHttpServer::STALL);
    server.serve("/v", LoopbackHttpServer::ok("v0.1.5", "text/plain"));
    WebRequest* stalled = web_get(("http://" + server.host() + "/silent").c_str(), WEB_CAP_LIST);
    ASSERT_TRUE(stalled);
    // Calling web_process drives the transfer until the server has recorded the request. The
    // release then hits a transfer that was sent and still has no answer.
    ASSERT_TRUE(test_wait_until([&] { return !server.requests().empty(); },
                                [&] { web_process(stalled); }));
    web_release(stalled);
    // Releasing null must be harmless.
    web_release(nullptr);
    // The process's transfers go on after one was dropped midway.
    LoopbackHttpServer other;
    // A second server is needed because the first one's only thread stays in the stall loop until
    // that server is destroyed, and accepts no other connection meanwhile.
    other.serve("/v", LoopbackHttpServer::ok("v0.1.5", "text/plain"));
    WebRequest* next = web_get(("http://" + other.host() + "/v").c_str(), WEB_CAP_VERSION);
    ASSERT_TRUE(next);
    EXPECT_EQ(web_wait(next), WEB_COMPLETED);
    web_release(next);
}

}  // namespace
