// server_datagram.cpp — the ping and LAN discovery answers, with the announcement as JSON.
#include "server_datagram.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends a JSON string literal; control characters become \u escapes, bytes of 0x80 and up
// are passed on (names are 8-bit text).
bool put_string(char* out, size_t cap, size_t* at, const char* text) {
    auto put = [&](char c) {
        // One byte is kept back: with cap 8 at most 7 are written. The loop in announcement's raw
        // keeps the same margin, so both kinds of piece stop at the same limit.
        if (*at + 1 >= cap)
            return false;
        out[(*at)++] = c;
        return true;
    };
    if (!put('"'))
        return false;
    for (const char* p = text; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            if (!put('\\') || !put(char(c)))
                return false;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            for (char* e = esc; *e; e++)
                if (!put(*e))
                    return false;
        } else if (!put(char(c))) {
            return false;
        }
    }
    return put('"');
}

// Gives the length of the JSON text, without a terminating zero in out, or 0 when a piece does not
// fit.
size_t announcement(const ServerAnnouncement* info, char* out, size_t cap) {
    size_t at = 0;
    auto raw = [&](const char* text) {
        size_t n = std::strlen(text);
        if (at + n >= cap)
            return false;
        std::memcpy(out + at, text, n);
        at += n;
        return true;
    };
    char numbers[96];
    // Two ints of 11 characters at the longest make 57 characters here, so numbers is not cut
    // short.
    std::snprintf(numbers, sizeof numbers, ",\"players_current\":%d,\"players_max\":%d}",
                  info->players_current, info->players_max);
    // The pieces go out in key order and && stops at the first that does not fit; what out holds
    // by then is void, as the length returned is 0.
    bool ok = raw("{\"name\":") && put_string(out, cap, &at, info->name) && raw(",\"game_mode\":") &&
              put_string(out, cap, &at, info->game_mode) && raw(",\"map\":") &&
              put_string(out, cap, &at, info->map) && raw(numbers);
    return ok ? at : 0;
}

}  // namespace

size_t server_datagram_answer(const uint8_t* data, size_t length, const ServerAnnouncement* info,
                              uint8_t* out, size_t cap) {
    // The length is compared first, so memcmp never reads past data and the 8 bytes of HELLOLAN
    // are not taken for a HELLO.
    if (length == 5 && std::memcmp(data, "HELLO", 5) == 0) {
        if (cap < 2)
            return 0;
        std::memcpy(out, "HI", 2);
        return 2;
    }
    if (length == 8 && std::memcmp(data, "HELLOLAN", 8) == 0)
        return announcement(info, reinterpret_cast<char*>(out), cap);
    return 0;
}
