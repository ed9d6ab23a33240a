// server_checks.cpp — checks and cleaning of client data.
#include "server_checks.h"

#include <cmath>
#include <cstdio>

#include "server_map.h"

namespace {

// A NaN or an infinity in any one component is enough to fail the vector.
bool finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

bool server_position_ok(const float v[3]) {
    // Both ends count as inside, so x may equal SERVER_MAP_SIZE itself. Depth grows downwards, so
    // a negative v[2] is above the map.
    return finite3(v) && v[0] >= 0 && v[0] <= SERVER_MAP_SIZE && v[1] >= 0 && v[1] <= SERVER_MAP_SIZE &&
           v[2] >= -SERVER_MAP_DEPTH && v[2] <= SERVER_MAP_DEPTH;
}

bool server_direction_ok(const float v[3], float longest) {
    // Squares are compared, which needs no root. A zero vector passes, so a caller that divides by
    // the length must test for that itself.
    return finite3(v) && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= longest * longest;
}

bool server_team_ok(uint8_t team) { return team == 0 || team == 1 || team == PACKET_TEAM_SPECTATOR; }

bool server_grenade_ok(const PacketGrenade* in) {
    // The longest velocity let through is 10: (6, 8, 0) gives 36 + 64 = 100 and just passes.
    return std::isfinite(in->fuse) && in->fuse >= 0 && in->fuse <= 5 && server_position_ok(in->pos) &&
           server_direction_ok(in->velocity, 10.0f);
}

// out is a finished string only when this returns true; on a control character it is left without
// its terminator.
bool server_name_clean(int slot, const char* in, char out[16]) {
    while (*in == ' ')
        in++;
    size_t n = 0;
    for (const char* c = in; *c && n < 15; c++) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F)
            return false;
        out[n++] = char(u);
    }
    // Trimmed after the cut to 15, because the cut itself may leave a space at the end.
    while (n > 0 && out[n - 1] == ' ')
        n--;
    out[n] = 0;
    if (n == 0)
        std::snprintf(out, 16, "Player%d", slot);
    return true;
}

size_t server_chat_clean(const char* in, char out[SERVER_CHAT_TEXT_MAX + 1]) {
    size_t n = 0;
    // The limit is on the characters kept, not on those read, so dropped ones use up no room.
    for (const char* c = in; *c && n < SERVER_CHAT_TEXT_MAX; c++)
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F)
            out[n++] = *c;
    out[n] = 0;
    return n;
}
