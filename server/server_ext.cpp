// server_ext.cpp — handshake challenges, version answers and extension lists per client.
#include "server_ext.h"

#include <bitset>
#include <cassert>
#include <cstring>

#include "core/log.h"
#include "net/packet_write.h"

namespace {

constexpr size_t kChallengeSize = 4;

// All zero is a slot with no client: nothing outstanding, nothing verified, nothing announced. The
// bitset has a bit for each value of a uint8_t id, so server_ext_has cannot test past its end.
struct ExtClient {
    uint8_t challenge[kChallengeSize];
    bool outstanding;  // sent and not yet echoed
    bool verified;
    std::bitset<256> announced;
};

struct ExtState {
    ServerExtOut out;
    uint32_t rng;
    ExtClient clients[SERVER_MAX_SLOTS];
};

ExtState ext;

// The server's own list: what it does differently for a client that announces the same.
const PacketExtension kServerExtensions[] = {{SERVER_EXT_NOTICES, 1}, {SERVER_EXT_KICK_REASON, 1}};

uint32_t next_random() {
    // xorshift32: the challenge only has to differ between clients and joins.
    uint32_t x = ext.rng;
    // Each of the three steps can be undone, so a state other than 0 never turns into 0, while 0
    // would stay 0 for good.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    ext.rng = x;
    return x;
}

void send(int slot, uint8_t id, const uint8_t* payload, size_t length) {
    uint8_t packet[600];
    assert(length + 1 <= sizeof packet && "server_ext: packet past its buffer");
    packet[0] = id;
    // A packet without a payload passes a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (length)
        std::memcpy(packet + 1, payload, length);
    // The packet lives on this stack frame, so the callback must be done with the bytes or have
    // copied them when it returns.
    ext.out.send(ext.out.context, slot, packet, length + 1);
}

ExtClient* client(int slot) {
    assert(slot >= 0 && slot < SERVER_MAX_SLOTS && "server_ext: slot out of range");
    return &ext.clients[slot];
}

}  // namespace

void server_ext_init(const ServerExtOut* out, uint32_t seed) {
    ext = ExtState{};
    ext.out = *out;
    // A seed of 0 would make every challenge 0, so a fixed value takes its place.
    ext.rng = seed ? seed : 0x9E3779B9u;
}

void server_ext_join(int slot) {
    ExtClient* c = client(slot);
    *c = ExtClient{};
    uint32_t r = next_random();
    // Lowest byte first: 0x11223344 gives the bytes 44 33 22 11.
    for (size_t i = 0; i < kChallengeSize; i++)
        c->challenge[i] = uint8_t(r >> (8 * i));
    c->outstanding = true;
    uint8_t payload[600];
    PacketHandshakeInit init = {c->challenge, kChallengeSize};
    send(slot, PACKET_HANDSHAKE_INIT, payload, packet_write_handshake_init(&init, payload, sizeof payload));
    send(slot, PACKET_VERSION_REQUEST, nullptr, 0);
    PacketExtInfo info{};
    // The count and the copy both follow the array, so a new entry in kServerExtensions needs no
    // change here as long as info.extensions has room for it.
    info.count = uint8_t(std::size(kServerExtensions));
    std::memcpy(info.extensions, kServerExtensions, sizeof kServerExtensions);
    send(slot, PACKET_EXT_INFO, payload, packet_write_ext_info(&info, payload, sizeof payload));
}

// Clearing the slot keeps the next client from inheriting the verified mark or the announced
// extensions, and an echo arriving now is dropped because none is outstanding.
void server_ext_leave(int slot) { *client(slot) = ExtClient{}; }

ServerVerdict server_ext_on_handshake(int slot, const uint8_t* payload, size_t length) {
    ExtClient* c = client(slot);
    if (!c->outstanding)
        return SERVER_PACKET_DROPPED;
    // The length goes first, so memcmp reads 4 bytes only when the payload has them. A wrong echo
    // leaves the challenge outstanding.
    if (length != kChallengeSize || std::memcmp(payload, c->challenge, kChallengeSize) != 0)
        return SERVER_PACKET_GARBAGE;
    c->outstanding = false;
    c->verified = true;
    log_info("client %d answered the handshake", slot);
    return SERVER_PACKET_OK;
}

void server_ext_on_version(int slot, const PacketVersionResponse* v) {
    // The text is the client's; only its printable characters reach the log.
    char text[PACKET_VERSION_TEXT_SIZE];
    size_t n = 0;
    // Room is kept for the terminator. Skipped characters take none of it, so printable ones after
    // them still get in.
    for (const char* s = v->text; *s && n + 1 < sizeof text; s++)
        if (*s >= ' ' && *s <= '~')
            text[n++] = *s;
    text[n] = 0;
    char id = v->client_id >= ' ' && v->client_id <= '~' ? v->client_id : '?';
    log_info("client %d runs '%c' %d.%d.%d \"%s\"", slot, id, v->major, v->minor, v->revision, text);
}

void server_ext_on_ext_info(int slot, const PacketExtInfo* in) {
    ExtClient* c = client(slot);
    c->announced.reset();
    // The count must lie within the list; server_game_receive passes a record its packet reader
    // accepted. An id listed twice sets the same bit, though the logged number counts both.
    for (int i = 0; i < in->count; i++)
        c->announced.set(in->extensions[i].id);
    log_info("client %d announces %d extensions", slot, int(in->count));
}

// False as well for a slot that sent no list, such as a bot's, which never goes through
// server_ext_join.
bool server_ext_has(int slot, uint8_t extension) { return client(slot)->announced.test(extension); }

bool server_ext_verified(int slot) { return client(slot)->verified; }
