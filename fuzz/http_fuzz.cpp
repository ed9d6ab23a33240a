// http_fuzz.cpp — the HTTP response parser and the URL reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy without a terminator lets ASan see any read past the end.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);
    HttpResponse response;
    if (http_parse_response(text, size, &response)) {
        if (response.body_offset + response.body_size != size)
            std::abort();
        if (std::strlen(response.reason) >= sizeof response.reason)
            std::abort();
    }
    std::free(text);

    // The same bytes as a URL.
    char* url = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(url, data, size);
    url[size] = '\0';
    HttpUrl parts;
    if (http_parse_url(url, &parts)) {
        char request[WEB_URL_MAX + 320];
        if (http_format_request(parts, request, sizeof request) == 0)
            std::abort();
    }
    std::free(url);
    return 0;
}
