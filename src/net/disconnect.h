// disconnect.h — the codes a server ends a connection with, and their texts; client and server share them.
#pragma once

#include <cstdint>

// The value travels as the ENet disconnect's data.
enum DisconnectReason : uint32_t {
    DISCONNECT_BANNED = 1,
    DISCONNECT_CONNECTION_LIMIT = 2,
    DISCONNECT_WRONG_PROTOCOL = 3,
    DISCONNECT_SERVER_FULL = 4,
    DISCONNECT_SERVER_SHUTDOWN = 5,
    DISCONNECT_KICKED = 10,
    DISCONNECT_INVALID_NAME = 20,
};

// "Banned", "Server full", …; "Unknown" for a code not above (any value may come from a server).
const char* disconnect_reason_text(uint32_t code);
