// address.cpp — parsing of "vxp://" server addresses.
#include "net/address.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.h"

// Finds the scheme, splits what follows at its first colon and writes host and port; out stays
// untouched when the scheme is absent.
bool address_parse(const char* text, ServerAddress* out) {
    const char* scheme = std::strstr(text, "vxp://");
    if (!scheme)
        return false;
    const char* rest = scheme + 6;
    const char* colon = std::strchr(rest, ':');
    size_t host_len = colon ? size_t(colon - rest) : std::strlen(rest);
    // Only the low 16 bits are kept, so 65537 becomes 1.
    out->port = colon ? int(std::strtoul(colon + 1, nullptr, 10) & 0xFFFF) : DEFAULT_SERVER_PORT;

    char host[64];
    if (host_len >= sizeof host)
        host_len = sizeof host - 1;
    std::memcpy(host, rest, host_len);
    host[host_len] = 0;

    if (std::strchr(host, '.')) {
        text_copy(out->host, host);
    } else {
        unsigned long n = std::strtoul(host, nullptr, 10) & 0xFFFFFFFFul;
        // The lowest byte comes first: 16777343 is 0x0100007F and prints as 127.0.0.1.
        std::snprintf(out->host, sizeof out->host, "%i.%i.%i.%i", int(n & 255), int((n >> 8) & 255),
                      int((n >> 16) & 255), int(n >> 24));
    }
    return true;
}
