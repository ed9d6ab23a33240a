// http.h — HTTP and HTTPS GET through libcurl's multi interface, polled once per frame.
#pragma once

#include <cstddef>

#include "net/net_limits.h"

enum WebStatus : int {
    WEB_PENDING = 0,
    WEB_COMPLETED = 1,
    WEB_FAILED = 2,
};

// Each request names the most body bytes it takes (WEB_CAP_* in net/net_limits.h).
constexpr size_t WEB_URL_MAX = 2048;

// A transfer that has not finished after this long fails, so a server that accepts and then
// stays silent cannot hold a request (and the browser's fetching state) forever.
constexpr long WEB_TIMEOUT_MS_DEFAULT = 10000;

struct WebRequest {
    int status;       // WebStatus
    int status_code;  // of the answer; 0 when none came
    bool timed_out;   // failed because the time-out ran out
    char content_type[256];
    char* body;  // NUL-terminated; the bytes received so far, all of them once completed
    size_t body_size;
    size_t body_capacity;
    size_t cap;
    void* easy;  // the transfer's curl handle, member of the process's multi handle
};

// Starts a GET of an "http://" or "https://" URL (certificates and host names checked, no
// redirects, no other protocol). None when the URL has another scheme or is too long, or curl
// cannot start the transfer. cap is the most body bytes taken (WEB_CAP_*).
WebRequest* web_get(const char* url, size_t cap);
// Advances every transfer without waiting and takes in the finished ones; returns this
// request's status. A completed request had a 2xx answer within its cap.
int web_process(WebRequest* request);
// Ends the transfer and frees the request; none is fine.
void web_release(WebRequest* request);
// The time-out of the requests started from now on (tests shorten it).
void web_set_timeout_ms(long milliseconds);
// The certificates HTTPS servers are checked against from now on: a PEM file, or none for the
// system's store (tests trust a certificate of their own).
void web_set_ca_file(const char* path);
