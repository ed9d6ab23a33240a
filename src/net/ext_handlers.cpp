// ext_handlers.cpp — answers to the handshake, version and extension negotiations, and the
// player-properties packet.
#include "net/ext_handlers.h"

#include <cstdio>

#include "core/log.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/packet.h"
#include "net/packet_read.h"
#include "net/packet_write.h"

namespace {

// Ids from here on bring no packet of their own.
constexpr uint8_t FIRST_PACKETLESS = 0xC0;

// Pairs of id and version, sent in answer to the server's list. The output buffer in
// read_PacketExtInfo has room for these four, so a fifth needs a larger one there.
constexpr PacketExtension kClientExtensions[] = {{0x00, 1}, {0xC0, 1}, {0xC1, 1}, {0xC2, 1}};

// What network_send can carry in one packet; a longer handshake cannot be echoed whole.
constexpr size_t MAX_ECHO = 512;

}  // namespace

void read_PacketHandshakeInit(const uint8_t* payload, size_t length) {
    // Tested before anything is written, since out holds 512 bytes. Exactly 512 still passes; a
    // longer handshake gets no answer instead of a shortened one.
    if (length > MAX_ECHO) {
        log_warn("handshake of %zu bytes is too long to echo, dropped", length);
        return;
    }
    PacketHandshakeReturn rec{payload, length};
    uint8_t out[MAX_ECHO];
    network_send(PACKET_HANDSHAKE_RETURN, out, packet_write_handshake_return(&rec, out, sizeof out));
}

// The platform this client was built for, as the version text names it.
constexpr const char* kPlatform =
#if defined(_WIN32)
    "Windows";
#elif defined(__APPLE__)
    "macOS";
#elif defined(__linux__)
    "Linux";
#else
    "Unknown";
#endif

void read_PacketVersionRequest(const uint8_t*, size_t) {
    PacketVersionResponse rec{};
    rec.client_id = EXT_CLIENT_ID;
    rec.major = 0;
    rec.minor = 1;
    rec.revision = 5;
    // snprintf cuts the text to the field if need be and still ends it with a null.
    std::snprintf(rec.text, sizeof rec.text, "Delvora (%s) %s", kPlatform, EXT_SOURCE_REVISION);
    // Four bytes for the client id and the three version numbers, then the text at its full size.
    uint8_t out[4 + PACKET_VERSION_TEXT_SIZE];
    network_send(PACKET_VERSION_RESPONSE, out, packet_write_version_response(&rec, out, sizeof out));
}

// The answer does not depend on what the server listed: an empty list still gets the client's own.
// Only a packet that the reader rejects goes unanswered.
void read_PacketExtInfo(const uint8_t* payload, size_t length) {
    PacketExtInfo rec;
    if (!packet_read_ext_info(payload, length, &rec))
        return;
    if (rec.count == 0) {
        log_info("Server does not support extensions");
    } else {
        log_info("Server supports the following extensions:");
        for (int i = 0; i < rec.count; i++) {
            const PacketExtension& e = rec.extensions[i];
            log_info("Extension 0x%02X of version %i%s", e.id, e.version,
                     e.id >= FIRST_PACKETLESS ? " (which is packetless)" : "");
        }
    }
    PacketExtInfo own{};
    own.count = uint8_t(sizeof kClientExtensions / sizeof kClientExtensions[0]);
    for (int i = 0; i < own.count; i++)
        own.extensions[i] = kClientExtensions[i];
    // One byte for the count, then an id and a version byte for each of the four entries, 9 in
    // all.
    uint8_t out[1 + 2 * 4];
    network_send(PACKET_EXT_INFO, out, packet_write_ext_info(&own, out, sizeof out));
}

// Ammunition and score are stored for whichever player the packet names; health, blocks and
// grenades have a place only in the local inventory, so for other players they are ignored.
void read_PacketPlayerProperties(const uint8_t* payload, size_t length) {
    PacketPlayerProperties rec;
    if (!packet_read_player_properties(payload, length, &rec))
        return;
    Player& p = players[rec.player_id];
    p.ammo = rec.ammo;
    p.ammo_reserve = rec.reserve;
    p.score = rec.score;
    // The local ammunition lives in the player record and in the inventory; both are written so
    // that they agree.
    if (rec.player_id == local_player_id) {
        local_inventory.health = rec.health;
        local_inventory.blocks = rec.blocks;
        local_inventory.grenades = rec.grenades;
        local_inventory.ammo = rec.ammo;
        local_inventory.ammo_reserve = rec.reserve;
    }
}
