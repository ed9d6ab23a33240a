// server_datagram.h — answers to the raw datagrams that arrive on the game port beside ENet:
// "HELLO" (ping) gets "HI", "HELLOLAN" (LAN discovery) gets the JSON announcement.
#pragma once

#include <cstddef>
#include <cstdint>

struct ServerAnnouncement {
    const char* name;
    const char* game_mode;  // "ctf" or "tc"
    const char* map;
    int players_current;
    int players_max;
};

// The answer to a datagram into out (at most cap bytes), or 0 when the datagram is none of
// these two, which then belongs to ENet. Only the exact 5 and 8 bytes are ours.
size_t server_datagram_answer(const uint8_t* data, size_t length, const ServerAnnouncement* info,
                              uint8_t* out, size_t cap);
