// http.h — a small non-blocking HTTP/1.0 GET client, polled once per frame.
#pragma once

#include <cstddef>

enum WebStatus : int {
    WEB_PENDING = 0,
    WEB_COMPLETED = 1,
    WEB_FAILED = 2,
};

// The buffer starts big enough for a typical server list; a response past the maximum is
// refused, so a hostile server cannot make the client grow without end.
constexpr size_t WEB_RESPONSE_INITIAL = 65536;
constexpr size_t WEB_RESPONSE_MAX = size_t(8) << 20;
// The header section is small in every answer we ask for.
constexpr size_t WEB_HEADER_MAX = 65536;
constexpr size_t WEB_URL_MAX = 2048;

// A transfer that has not finished after this many seconds fails, so a server that accepts
// and then stays silent cannot hold a request (and the browser's fetching state) forever.
constexpr float WEB_TIMEOUT_SECONDS = 30.0f;

struct WebRequest {
    int status;  // WebStatus
    int status_code;
    char reason[1024];
    char content_type[256];
    char* body;  // points into response, NUL-terminated; none until completed
    size_t body_size;
    int socket;
    bool connecting;
    bool request_sent;
    char request_text[WEB_URL_MAX + 320];
    size_t request_size;
    size_t request_offset;  // bytes of request_text already sent
    char* response;
    size_t response_size;
    size_t response_capacity;
    double started;         // monotonic seconds at web_get
    float timeout_seconds;  // WEB_TIMEOUT_SECONDS from web_get; a caller may shorten it
};

// What the response parser reads out of a whole response (status line and headers).
struct HttpResponse {
    int status_code;
    char reason[1024];
    char content_type[256];
    size_t body_offset;
    size_t body_size;
};

// The parts of an "http://host[:port][/path]" URL.
struct HttpUrl {
    char host[256];
    char port[16];
    char path[WEB_URL_MAX];
};

// False for anything not beginning with exactly "http://", a host of 256 characters or more,
// an empty host, a port text past 15 characters or a URL past WEB_URL_MAX.
bool http_parse_url(const char* url, HttpUrl* out);
// "GET path HTTP/1.0\r\nHost: host[:port]\r\n\r\n"; the port is left out when it is "80",
// an empty path is sent as "/". Returns the length written (0 when it does not fit).
size_t http_format_request(const HttpUrl& url, char* out, size_t capacity);
// Parses a complete response (the server has closed the connection). Strict: a status line
// "HTTP/1.x ddd reason" ending in CR LF, header lines "name: value" ending in CR LF, a blank
// line; a "Content-Length" must match the body; a "Transfer-Encoding" is refused, since an
// HTTP/1.0 request asks for none. False for anything else.
bool http_parse_response(const char* data, size_t size, HttpResponse* out);

// Resolves the host, starts a non-blocking connect and prepares the request. None on any
// failure (bad URL, unknown host, a connect error other than "in progress").
WebRequest* web_get(const char* url);
// Advances the transfer without ever waiting; returns the status.
int web_process(WebRequest* request);
// Closes the socket and frees the request; none is fine.
void web_release(WebRequest* request);
