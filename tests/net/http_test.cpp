// http_test.cpp — the HTTP/1.0 client: URLs and request texts, strict response parsing, and
// whole transfers against a loopback server thread.
#include <gtest/gtest.h>

#include <chrono>

#include <string>

#include "net/http.h"
#include "http_server.h"

namespace {

struct UrlCase {
    const char* url;
    bool ok;
    const char* request;  // the request text sent for it
};

const UrlCase kUrls[] = {
    {"http://example:8080/a", true, "GET /a HTTP/1.0\r\nHost: example:8080\r\n\r\n"},
    {"http://example/a", true, "GET /a HTTP/1.0\r\nHost: example\r\n\r\n"},
    {"http://example:80/a", true, "GET /a HTTP/1.0\r\nHost: example\r\n\r\n"},
    {"http://example", true, "GET / HTTP/1.0\r\nHost: example\r\n\r\n"},  // empty path as "/"
    {"http://127.0.0.1:81", true, "GET / HTTP/1.0\r\nHost: 127.0.0.1:81\r\n\r\n"},
    {"http://h/qz/news/?x=1", true, "GET /qz/news/?x=1 HTTP/1.0\r\nHost: h\r\n\r\n"},
    {"https://example/", false, nullptr},
    {"HTTP://example/", false, nullptr},
    {"http:/example/", false, nullptr},
    {"http:///a", false, nullptr},                          // no host
    {"http://example:/a", false, nullptr},                  // empty port
    {"http://example:1234567890123456/a", false, nullptr},  // 16-character port
    {"", false, nullptr},
};

TEST(HttpUrl, ParsesAndFormatsTheRequest) {
    for (const UrlCase& c : kUrls) {
        SCOPED_TRACE(c.url);
        HttpUrl url;
        ASSERT_EQ(http_parse_url(c.url, &url), c.ok);
        if (!c.ok)
            continue;
        char text[WEB_URL_MAX + 320];
        size_t n = http_format_request(url, text, sizeof text);
        EXPECT_EQ(std::string(text, n), c.request);
    }
}

TEST(HttpUrl, RefusesOverlongHostsAndUrls) {
    HttpUrl url;
    std::string host255(255, 'h'), host256(256, 'h');
    EXPECT_TRUE(http_parse_url(("http://" + host255 + "/").c_str(), &url));
    EXPECT_FALSE(http_parse_url(("http://" + host256 + "/").c_str(), &url));
    EXPECT_FALSE(http_parse_url(("http://h/" + std::string(WEB_URL_MAX, 'p')).c_str(), &url));
    EXPECT_FALSE(http_parse_url(nullptr, &url));
}

struct ResponseCase {
    const char* name;
    std::string raw;
    bool ok;
    int code;
    const char* reason;
    const char* content_type;
    const char* body;
};

const ResponseCase kResponses[] = {
    {"plain", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nv0.1.5", true, 200, "OK",
     "text/plain", "v0.1.5"},
    {"HTTP/1.1 answer, lower-case header, spaces around the value",
     "HTTP/1.1 200 Fine Thanks\r\ncontent-type:   application/json \r\n\r\n[]", true, 200,
     "Fine Thanks", "application/json", "[]"},
    {"empty reason", "HTTP/1.0 204 \r\n\r\n", true, 204, "", "", ""},
    {"error code parses", "HTTP/1.0 503 Busy\r\nServer: x\r\n\r\nlater", true, 503, "Busy", "",
     "later"},
    {"content length matches", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n[]", true, 200, "OK",
     "", "[]"},
    {"body holding a blank line",
     "HTTP/1.0 200 OK\r\n\r\nline\r\n\r\nmore", true, 200, "OK", "", "line\r\n\r\nmore"},
    {"no blank line", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", false, 0, "", "", ""},
    {"no second space", "HTTP/1.0 200\r\n\r\nbody", false, 0, "", "", ""},
    {"not HTTP", "ICY 200 OK\r\n\r\nbody", false, 0, "", "", ""},
    {"HTTP/2", "HTTP/2.0 200 OK\r\n\r\n", false, 0, "", "", ""},
    {"two-digit code", "HTTP/1.0 20 OK\r\n\r\n", false, 0, "", "", ""},
    {"four-digit code", "HTTP/1.0 2000 OK\r\n\r\n", false, 0, "", "", ""},
    {"code with a sign", "HTTP/1.0 +20 OK\r\n\r\n", false, 0, "", "", ""},
    {"code below 100", "HTTP/1.0 099 Odd\r\n\r\n", false, 0, "", "", ""},
    {"bare LF line ends", "HTTP/1.0 200 OK\nContent-Type: a\n\nbody", false, 0, "", "", ""},
    {"header without colon", "HTTP/1.0 200 OK\r\nBroken header\r\n\r\n", false, 0, "", "", ""},
    {"folded header line", "HTTP/1.0 200 OK\r\nX: a\r\n  b\r\n\r\n", false, 0, "", "", ""},
    {"empty header name", "HTTP/1.0 200 OK\r\n: v\r\n\r\n", false, 0, "", "", ""},
    {"control byte in a value", std::string("HTTP/1.0 200 OK\r\nX: a\0b\r\n\r\n", 27), false, 0,
     "", "", ""},
    {"control byte in the reason", "HTTP/1.0 200 O\x01K\r\n\r\n", false, 0, "", "", ""},
    {"truncated body", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n[1,2", false, 0, "", "", ""},
    {"body past its length", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n[]", false, 0, "", "",
     ""},
    {"length with letters", "HTTP/1.0 200 OK\r\nContent-Length: 2x\r\n\r\n[]", false, 0, "", "",
     ""},
    {"empty length", "HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", false, 0, "", "", ""},
    {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false,
     0, "", "", ""},
    {"two different lengths",
     "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n[]", false, 0, "", "",
     ""},
    {"chunked body refused",
     "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n", false, 0, "",
     "", ""},
    {"empty", "", false, 0, "", "", ""},
};

TEST(HttpResponse, ParsesStatusHeadersAndBody) {
    for (const ResponseCase& c : kResponses) {
        SCOPED_TRACE(c.name);
        HttpResponse r;
        ASSERT_EQ(http_parse_response(c.raw.data(), c.raw.size(), &r), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(r.status_code, c.code);
        EXPECT_STREQ(r.reason, c.reason);
        EXPECT_STREQ(r.content_type, c.content_type);
        EXPECT_EQ(std::string(c.raw.data() + r.body_offset, r.body_size), c.body);
    }
}

TEST(HttpResponse, CutsLongReasonAndContentType) {
    std::string raw = "HTTP/1.0 200 " + std::string(3000, 'r') +
                      "\r\nContent-Type: " + std::string(600, 't') + "\r\n\r\nx";
    HttpResponse r;
    ASSERT_TRUE(http_parse_response(raw.data(), raw.size(), &r));
    EXPECT_EQ(std::string(r.reason), std::string(1023, 'r'));
    EXPECT_EQ(std::string(r.content_type), std::string(255, 't'));
    EXPECT_EQ(r.body_size, 1u);
}

TEST(HttpResponse, RefusesAnEndlessHeader) {
    std::string raw = "HTTP/1.0 200 OK\r\n";
    while (raw.size() < WEB_HEADER_MAX + 10)
        raw += "X-Filler: aaaaaaaaaaaaaaaa\r\n";
    raw += "\r\n";
    HttpResponse r;
    EXPECT_FALSE(http_parse_response(raw.data(), raw.size(), &r));
}

TEST(WebTransfer, FetchesABodyLargerThanTheFirstBuffer) {
    LoopbackHttpServer server;
    std::string body(3 * WEB_RESPONSE_INITIAL + 17, 'b');
    body[0] = '[';
    server.serve("/serverlist.json", LoopbackHttpServer::ok(body));
    WebRequest* request = web_get(("http://" + server.host() + "/serverlist.json").c_str());
    ASSERT_TRUE(request);
    ASSERT_EQ(web_wait(request), WEB_COMPLETED);
    EXPECT_EQ(request->status_code, 200);
    EXPECT_STREQ(request->reason, "OK");
    EXPECT_STREQ(request->content_type, "application/json");
    ASSERT_EQ(request->body_size, body.size());
    EXPECT_EQ(std::string(request->body, request->body_size), body);
    EXPECT_EQ(request->body[request->body_size], '\0');
    web_release(request);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /serverlist.json HTTP/1.0\r\nHost: " + server.host() + "\r\n\r\n");
}

TEST(WebTransfer, FailsOnErrorStatusBrokenAnswerAndOversizeResponse) {
    LoopbackHttpServer server;
    server.serve("/broken", "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n[1,2,3");
    server.serve("/redirect", "HTTP/1.0 301 Moved\r\nLocation: /x\r\n\r\n");
    server.serve("/huge", LoopbackHttpServer::ok(std::string(WEB_RESPONSE_MAX + 1, 'x')));
    for (const char* path : {"/missing", "/broken", "/redirect", "/huge"}) {
        SCOPED_TRACE(path);
        WebRequest* request = web_get(("http://" + server.host() + path).c_str());
        ASSERT_TRUE(request);
        EXPECT_EQ(web_wait(request), WEB_FAILED);
        web_release(request);
    }
}

TEST(WebTransfer, RefusedConnectionFailsInsteadOfWaitingForever) {
    int port;
    {
        LoopbackHttpServer closed;  // a port that was just free and is closed again
        port = closed.port();
    }
    WebRequest* request = web_get(("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
    if (request) {  // the refusal may come with the connect call itself
        EXPECT_EQ(web_wait(request), WEB_FAILED);
        web_release(request);
    }
    EXPECT_EQ(web_get("ftp://127.0.0.1/"), nullptr);
}

TEST(WebTransfer, SilentServerTimesOut) {
    LoopbackHttpServer server;
    server.serve("/silent", LoopbackHttpServer::STALL);
    auto asked = std::chrono::steady_clock::now();
    WebRequest* request = web_get(("http://" + server.host() + "/silent").c_str());
    ASSERT_TRUE(request);
    EXPECT_FLOAT_EQ(request->timeout_seconds, WEB_TIMEOUT_SECONDS);
    request->timeout_seconds = 0.5f;
    for (int i = 0; i < 20; i++) {  // well inside the time-out: still waiting
        int status = web_process(request);
        if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(250)) {
            EXPECT_EQ(status, WEB_PENDING);
        }
        usleep(500);
    }
    EXPECT_EQ(web_wait(request), WEB_FAILED);
    web_release(request);
}

}  // namespace
