// server_ext.h — the protocol extensions between the server and a client: the handshake the
// client must echo byte for byte, the version request and its logged answer, and the exchange
// of extension lists; the server uses an extension with a client only when that client
// announced it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet.h"
#include "server_game.h"

// Extensions by id; those from 0xC0 on bring no packet of their own.
enum ServerExtension : uint8_t {
    SERVER_EXT_PLAYER_PROPERTIES = 0x00,  // PacketPlayerProperties (64)
    SERVER_EXT_NOTICES = 0xC1,            // chat types 3-6: centre messages
    SERVER_EXT_KICK_REASON = 0xC2,        // a type-2 chat line from player 255 before a kick
};

// The packets the extensions send go through this; `send` takes the id byte and the payload.
struct ServerExtOut {
    void* context;
    void (*send)(void* context, int slot, const uint8_t* packet, size_t length);
};

// Forgets every client; the seed starts the handshakes' challenges.
void server_ext_init(const ServerExtOut* out, uint32_t seed);
// A new client: PacketHandshakeInit with a fresh challenge, PacketVersionRequest, and the
// server's PacketExtInfo.
void server_ext_join(int slot);
void server_ext_leave(int slot);
// The client's echo: OK when it is the challenge, DROPPED when none is outstanding (a second
// echo), GARBAGE for a wrong one (the caller kicks).
ServerVerdict server_ext_on_handshake(int slot, const uint8_t* payload, size_t length);
void server_ext_on_version(int slot, const PacketVersionResponse* in);
// The client's list replaces what it announced before.
void server_ext_on_ext_info(int slot, const PacketExtInfo* in);
// Whether the client in the slot announced the extension.
bool server_ext_has(int slot, uint8_t extension);
// Whether the client has echoed its handshake.
bool server_ext_verified(int slot);
