// http.cpp — HTTP and HTTPS GET through libcurl's multi interface, polled once per frame.
#include "net/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/text.h"

namespace {

// The body buffer starts big enough for a typical server list.
constexpr size_t BODY_INITIAL = 65536;

// Shared by all requests. The static object starts zeroed, so multi is null until the first
// request. Nothing here is locked, and a curl multi handle must not be used by two threads at
// once.
struct WebState {
    CURLM* multi;  // one for the process, made by the first request
    bool init_failed;
    long timeout_ms = WEB_TIMEOUT_MS_DEFAULT;
    char ca_file[512];  // empty: the system's certificate store
};
WebState web;

// Makes the shared handle on first use. A failure is remembered in init_failed, so later requests
// get null at once and curl is not started again.
CURLM* web_multi() {
    if (web.multi || web.init_failed)
        return web.multi;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        log_error("curl could not be started");
        web.init_failed = true;
        return nullptr;
    }
    web.multi = curl_multi_init();
    if (!web.multi) {
        log_error("no curl multi handle");
        web.init_failed = true;
    }
    return web.multi;
}

bool has_prefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// curl's write callback: appends to the body, or stops the transfer at the cap (returning
// less than given makes curl fail it with a write error).
size_t take_body(char* data, size_t size, size_t count, void* user) {
    WebRequest* r = static_cast<WebRequest*>(user);
    size_t n = size * count;
    // Written as a subtraction because body_size never exceeds cap, so it cannot wrap, while a sum
    // could. With a cap of 100 and 90 bytes held, 10 more pass and 11 stop the transfer.
    if (n > r->cap - r->body_size) {
        log_debug("answer past its cap of %zu bytes", r->cap);
        return 0;
    }
    size_t needed = r->body_size + n + 1;
    if (needed > r->body_capacity) {
        // Doubles the buffer, raises that to what this piece needs and limits it to cap + 1, which
        // is never below needed after the check above. With a cap of 100000, a capacity of 65537
        // doubles to 131074 and is cut to 100001.
        size_t grown = r->body_capacity * 2;
        if (grown < needed)
            grown = needed;
        if (grown > r->cap + 1)
            grown = r->cap + 1;
        char* body = static_cast<char*>(std::realloc(r->body, grown));
        if (!body)
            FATAL_ALLOC("http body");
        r->body = body;
        r->body_capacity = grown;
    }
    std::memcpy(r->body + r->body_size, data, n);
    r->body_size += n;
    r->body[r->body_size] = '\0';
    return n;
}

// Success takes both a clean transfer and a 2xx status. Redirects are not followed, so a 301 ends
// as failed, with its status code still recorded.
void finish(WebRequest* r, CURLcode result) {
    long code = 0;
    curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
    r->status_code = int(code);
    char* type = nullptr;
    // The string belongs to the easy handle, so it is copied before that handle is cleaned up.
    if (curl_easy_getinfo(r->easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        text_copy(r->content_type, type);
    r->timed_out = result == CURLE_OPERATION_TIMEDOUT;
    if (result == CURLE_OK && code >= 200 && code <= 299) {
        r->status = WEB_COMPLETED;
        return;
    }
    r->status = WEB_FAILED;
    if (result != CURLE_OK)
        log_debug("transfer failed: %s", curl_easy_strerror(result));
    else
        log_debug("answer with status %ld", code);
}

}  // namespace

// Only sets the request up; the transfer moves when web_process is called, and the caller holds
// the result until web_release. Null means a refused URL or a curl failure, so it must be checked.
WebRequest* web_get(const char* url, size_t cap) {
    if (!url || !(has_prefix(url, "http://") || has_prefix(url, "https://")) ||
        std::strlen(url) > WEB_URL_MAX)
        return nullptr;
    CURLM* multi = web_multi();
    if (!multi)
        return nullptr;
    // Taken before the request is allocated, so a failure here leaves nothing to free.
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    WebRequest* r = static_cast<WebRequest*>(std::calloc(1, sizeof(WebRequest)));
    if (!r)
        FATAL_ALLOC("http request");
    r->status = WEB_PENDING;
    r->cap = cap;
    // The extra byte is for the terminator. A small cap gets its final size at once: 1000 gives
    // 1001.
    r->body_capacity = (cap < BODY_INITIAL ? cap : BODY_INITIAL) + 1;
    r->body = static_cast<char*>(std::malloc(r->body_capacity));
    if (!r->body)
        FATAL_ALLOC("http body");
    r->body[0] = '\0';
    r->easy = easy;

    // The chain stops at the first option curl refuses, and then no request is made, so none runs
    // without its certificate checks or limits. MAXFILESIZE works on the announced size, while
    // take_body counts the bytes that really arrive. PRIVATE lets web_process get from a handle
    // back to its request.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, web.timeout_ms) == CURLE_OK &&
              // No signals: a resolver time-out must not interrupt the game's threads.
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(cap)) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_USERAGENT, "Delvora") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, take_body) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, r) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PRIVATE, r) == CURLE_OK &&
              (!web.ca_file[0] || curl_easy_setopt(easy, CURLOPT_CAINFO, web.ca_file) == CURLE_OK);
    if (!ok || curl_multi_add_handle(multi, easy) != CURLM_OK) {
        log_warn("could not start a request of %s", url);
        curl_easy_cleanup(easy);
        std::free(r->body);
        std::free(r);
        return nullptr;
    }
    return r;
}

int web_process(WebRequest* request) {
    if (request->status != WEB_PENDING)
        return request->status;
    int running = 0;
    // Moves every transfer of the shared handle, not just this one, and does not wait for the
    // network.
    CURLMcode result = curl_multi_perform(web.multi, &running);
    if (result != CURLM_OK)
        log_warn("%s", curl_multi_strerror(result));
    int left = 0;
    // curl hands out each message once, so a finished transfer is recorded on its own request even
    // when another one is being polled; that request then returns its status at the top.
    while (CURLMsg* message = curl_multi_info_read(web.multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        char* user = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
        WebRequest* done = reinterpret_cast<WebRequest*>(user);
        if (done && done->status == WEB_PENDING)
            finish(done, message->data.result);
    }
    return request->status;
}

void web_release(WebRequest* request) {
    if (!request)
        return;
    // The order matters: the easy handle leaves the multi handle before its cleanup, and the
    // request goes last because curl holds pointers to it until then. Releasing a pending request
    // abandons its transfer.
    curl_multi_remove_handle(web.multi, request->easy);
    curl_easy_cleanup(request->easy);
    std::free(request->body);
    std::free(request);
}

void web_set_timeout_ms(long milliseconds) {
    // Read when web_get sets a request up, so transfers already started keep their old limit.
    web.timeout_ms = milliseconds;
}

void web_set_ca_file(const char* path) {
    // Null clears the path, and later requests then use the system's certificates again.
    text_copy(web.ca_file, path ? path : "");
}
