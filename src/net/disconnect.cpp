// disconnect.cpp — the texts of the disconnect codes.
#include "net/disconnect.h"

namespace {

// Turns a disconnect code into a text by searching a small table; the result is a string literal,
// so the caller never frees it.
struct ReasonText {
    DisconnectReason code;
    const char* text;
};

// The codes have gaps (5, then 10, then 20), so the table is searched, not indexed.
constexpr ReasonText kReasons[] = {
    {DISCONNECT_BANNED, "Banned"},
    {DISCONNECT_CONNECTION_LIMIT, "Connection limit"},
    {DISCONNECT_WRONG_PROTOCOL, "Wrong protocol"},
    {DISCONNECT_SERVER_FULL, "Server full"},
    {DISCONNECT_SERVER_SHUTDOWN, "Server shutdown"},
    {DISCONNECT_KICKED, "Kicked"},
    {DISCONNECT_INVALID_NAME, "Invalid name"},
};

}  // namespace

const char* disconnect_reason_text(uint32_t code) {
    for (const ReasonText& r : kReasons)
        if (r.code == code)
            return r.text;
    return "Unknown";
}
