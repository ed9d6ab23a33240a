// server_checks.h — what client data must be before the game takes it: positions, directions,
// teams, grenades, player names and chat text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet.h"

// Chat text the server passes on, at most.
constexpr size_t SERVER_CHAT_TEXT_MAX = 90;

// A wire position a player may hold: over the map, up to a map height above it.
bool server_position_ok(const float v[3]);
// Finite and no longer than `longest`.
bool server_direction_ok(const float v[3], float longest);
bool server_team_ok(uint8_t team);
// A fuse of up to 5 s, a position a player may hold and a speed a throw can give.
bool server_grenade_ok(const PacketGrenade* in);
// Player names: printable, trimmed of spaces, at most 15 characters; an empty one becomes
// "Player<slot>". False for control characters.
bool server_name_clean(int slot, const char* in, char out[16]);
// The printable characters of a chat text, at most SERVER_CHAT_TEXT_MAX; returns their count.
size_t server_chat_clean(const char* in, char out[SERVER_CHAT_TEXT_MAX + 1]);
