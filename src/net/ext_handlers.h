// ext_handlers.h — the negotiations newer servers start after the connection (handshake,
// client version, extension lists) and the player-properties packet.
#pragma once

#include <cstddef>
#include <cstdint>

// One ASCII letter naming this client, and the source revision sent with the version.
constexpr char EXT_CLIENT_ID = 'D';
constexpr const char* EXT_SOURCE_REVISION = "5e3a9c1";

// Echoes the payload in PacketHandshakeReturn.
void read_PacketHandshakeInit(const uint8_t* payload, size_t length);
// Answers with PacketVersionResponse; the request's payload is not read.
void read_PacketVersionRequest(const uint8_t* payload, size_t length);
// Logs the server's extensions and answers with the client's fixed list.
void read_PacketExtInfo(const uint8_t* payload, size_t length);
// A player's ammunition and score; for the local player also the inventory counters.
void read_PacketPlayerProperties(const uint8_t* payload, size_t length);
