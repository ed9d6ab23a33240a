// http.cpp — a small non-blocking HTTP/1.0 GET client, polled once per frame.
#include "net/http.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/log.h"
#include "core/text.h"

namespace {

constexpr size_t RECEIVE_STEP = 4096;
constexpr int HEADER_LINES_MAX = 128;

bool is_token_char(char c) {
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c >= '0' && c <= '9')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Visible characters, spaces and tabs, and the bytes of other encodings; no controls.
bool is_text_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

bool name_is(const char* name, size_t length, const char* want) {
    size_t n = std::strlen(want);
    if (length != n)
        return false;
    for (size_t i = 0; i < n; i++) {
        char a = name[i], b = want[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// Finds CR LF at or after from, within [from, end); the index of the CR or end.
size_t find_crlf(const char* data, size_t from, size_t end) {
    for (size_t i = from; i + 1 < end; i++)
        if (data[i] == '\r' && data[i + 1] == '\n')
            return i;
    return end;
}

bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

short ready(int fd, short events) {
    pollfd p = {fd, events, 0};
    if (poll(&p, 1, 0) <= 0)
        return 0;
    return p.revents;
}

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int fail(WebRequest* request) {
    request->status = WEB_FAILED;
    return request->status;
}

}  // namespace

bool http_parse_url(const char* url, HttpUrl* out) {
    std::memset(out, 0, sizeof *out);
    if (!url || std::strncmp(url, "http://", 7) != 0)
        return false;
    if (std::strlen(url) >= WEB_URL_MAX)
        return false;
    const char* host = url + 7;
    size_t host_length = std::strcspn(host, ":/");
    if (host_length == 0 || host_length >= sizeof out->host)
        return false;
    text_copy(out->host, sizeof out->host, host, host_length);
    const char* rest = host + host_length;
    if (*rest == ':') {
        rest++;
        size_t port_length = std::strcspn(rest, "/");
        if (port_length == 0 || port_length >= sizeof out->port)
            return false;
        text_copy(out->port, sizeof out->port, rest, port_length);
        rest += port_length;
    } else {
        std::strcpy(out->port, "80");
    }
    text_copy(out->path, sizeof out->path, rest, std::strlen(rest));
    return true;
}

size_t http_format_request(const HttpUrl& url, char* out, size_t capacity) {
    bool default_port = std::strcmp(url.port, "80") == 0;
    int n = std::snprintf(out, capacity, "GET %s HTTP/1.0\r\nHost: %s%s%s\r\n\r\n",
                          url.path[0] ? url.path : "/", url.host, default_port ? "" : ":",
                          default_port ? "" : url.port);
    if (n < 0 || size_t(n) >= capacity)
        return 0;
    return size_t(n);
}

bool http_parse_response(const char* data, size_t size, HttpResponse* out) {
    std::memset(out, 0, sizeof *out);
    size_t limit = size < WEB_HEADER_MAX ? size : WEB_HEADER_MAX;

    // Status line: "HTTP/1." digit SP three digits SP reason CR LF.
    size_t line_end = find_crlf(data, 0, limit);
    if (line_end == limit)
        return false;
    if (line_end < 13 || std::memcmp(data, "HTTP/1.", 7) != 0 || !is_digit(data[7]) ||
        data[8] != ' ' || !is_digit(data[9]) || !is_digit(data[10]) || !is_digit(data[11]) ||
        data[12] != ' ')
        return false;
    int code = (data[9] - '0') * 100 + (data[10] - '0') * 10 + (data[11] - '0');
    if (code < 100)
        return false;
    for (size_t i = 13; i < line_end; i++)
        if (!is_text_char(data[i]))
            return false;
    out->status_code = code;
    text_copy(out->reason, sizeof out->reason, data + 13, line_end - 13);

    // Header lines up to the blank line.
    bool have_length = false;
    size_t content_length = 0;
    size_t pos = line_end + 2;
    for (int lines = 0;; lines++) {
        if (lines > HEADER_LINES_MAX)
            return false;
        size_t end = find_crlf(data, pos, limit);
        if (end == limit)
            return false;
        if (end == pos) {
            pos += 2;
            break;
        }
        size_t colon = pos;
        while (colon < end && is_token_char(data[colon]))
            colon++;
        if (colon == pos || colon == end || data[colon] != ':')
            return false;
        size_t value = colon + 1;
        for (size_t i = value; i < end; i++)
            if (!is_text_char(data[i]))
                return false;
        while (value < end && (data[value] == ' ' || data[value] == '\t'))
            value++;
        size_t value_end = end;
        while (value_end > value && (data[value_end - 1] == ' ' || data[value_end - 1] == '\t'))
            value_end--;
        const char* name = data + pos;
        size_t name_length = colon - pos;
        if (name_is(name, name_length, "content-type")) {
            text_copy(out->content_type, sizeof out->content_type, data + value,
                     value_end - value);
        } else if (name_is(name, name_length, "content-length")) {
            if (value == value_end)
                return false;
            size_t n = 0;
            for (size_t i = value; i < value_end; i++) {
                if (!is_digit(data[i]))
                    return false;
                n = n * 10 + size_t(data[i] - '0');
                if (n > WEB_RESPONSE_MAX)
                    return false;
            }
            if (have_length && n != content_length)
                return false;
            have_length = true;
            content_length = n;
        } else if (name_is(name, name_length, "transfer-encoding")) {
            return false;
        }
        pos = end + 2;
    }

    out->body_offset = pos;
    out->body_size = size - pos;
    if (have_length && content_length != out->body_size)
        return false;
    return true;
}

WebRequest* web_get(const char* url) {
    HttpUrl parts;
    if (!http_parse_url(url, &parts)) {
        log_debug("refused URL '%s'", url ? url : "");
        return nullptr;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(parts.host, parts.port, &hints, &found) != 0 || !found) {
        log_debug("could not resolve %s", parts.host);
        return nullptr;
    }
    int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0) {
        freeaddrinfo(found);
        return nullptr;
    }
    if (!set_nonblocking(fd) ||
        (connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS)) {
        log_debug("could not connect to %s:%s", parts.host, parts.port);
        close(fd);
        freeaddrinfo(found);
        return nullptr;
    }
    freeaddrinfo(found);

    WebRequest* request = static_cast<WebRequest*>(std::calloc(1, sizeof(WebRequest)));
    if (!request)
        FATAL_ALLOC("web request");
    request->response = static_cast<char*>(std::malloc(WEB_RESPONSE_INITIAL));
    if (!request->response)
        FATAL_ALLOC("web response buffer");
    request->response_capacity = WEB_RESPONSE_INITIAL;
    request->status = WEB_PENDING;
    request->socket = fd;
    request->connecting = true;
    request->started = monotonic_seconds();
    request->timeout_seconds = WEB_TIMEOUT_SECONDS;
    request->request_size =
        http_format_request(parts, request->request_text, sizeof request->request_text);
    assert(request->request_size > 0 && "http: request text sized for the longest URL");
    return request;
}

int web_process(WebRequest* request) {
    if (request->status != WEB_PENDING)
        return request->status;
    if (monotonic_seconds() - request->started > double(request->timeout_seconds)) {
        log_debug("HTTP transfer timed out");
        return fail(request);
    }

    if (request->connecting) {
        short events = ready(request->socket, POLLOUT);
        if (!events)
            return request->status;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(request->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 ||
            (events & (POLLERR | POLLHUP))) {
            // A refused or broken connect stays broken; waiting on it would never end.
            log_debug("connect failed: %s", std::strerror(error));
            return fail(request);
        }
        request->connecting = false;
    }

    if (!request->request_sent) {
        while (request->request_offset < request->request_size) {
            ssize_t n = send(request->socket, request->request_text + request->request_offset,
                             request->request_size - request->request_offset, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return request->status;
                return fail(request);
            }
            request->request_offset += size_t(n);
        }
        request->request_sent = true;
        return request->status;
    }

    while (ready(request->socket, POLLIN) & (POLLIN | POLLHUP | POLLERR)) {
        if (request->response_capacity - request->response_size < RECEIVE_STEP + 1) {
            size_t needed = request->response_size + RECEIVE_STEP + 1;
            size_t grown = request->response_capacity * 2;
            if (grown < needed)
                grown = needed;
            if (grown > WEB_RESPONSE_MAX + RECEIVE_STEP + 1)
                grown = WEB_RESPONSE_MAX + RECEIVE_STEP + 1;
            char* bigger = static_cast<char*>(std::realloc(request->response, grown));
            if (!bigger)
                FATAL_ALLOC("web response buffer");
            request->response = bigger;
            request->response_capacity = grown;
        }
        ssize_t n = recv(request->socket, request->response + request->response_size,
                         RECEIVE_STEP, 0);
        if (n > 0) {
            request->response_size += size_t(n);
            if (request->response_size > WEB_RESPONSE_MAX) {
                log_warn("HTTP response larger than %zu bytes refused", WEB_RESPONSE_MAX);
                return fail(request);
            }
            continue;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return request->status;
            return fail(request);
        }
        // The server closed the connection: the response is whole.
        request->response[request->response_size] = '\0';
        HttpResponse parsed;
        if (!http_parse_response(request->response, request->response_size, &parsed)) {
            log_debug("malformed HTTP response refused");
            return fail(request);
        }
        request->status_code = parsed.status_code;
        std::memcpy(request->reason, parsed.reason, sizeof request->reason);
        std::memcpy(request->content_type, parsed.content_type, sizeof request->content_type);
        request->body = request->response + parsed.body_offset;
        request->body_size = parsed.body_size;
        request->status = parsed.status_code >= 200 && parsed.status_code <= 299 ? WEB_COMPLETED
                                                                                 : WEB_FAILED;
        return request->status;
    }
    return request->status;
}

void web_release(WebRequest* request) {
    if (!request)
        return;
    if (request->socket >= 0)
        close(request->socket);
    std::free(request->response);
    std::free(request);
}
