// server_edit.h — map edits: a client's block action or block line checked against its reach,
// the map's bounds and the builder's block count, then applied to the live map; and the same
// edits applied unchecked for the operator.
#pragma once

#include <cstdint>

#include "net/packet.h"
#include "server_map.h"

// Blocks a player holds at spawn and at most.
constexpr int SERVER_BLOCKS_MAX = 50;
// The farthest apart the two ends of a block line lie: the client drags a line between two
// cells within its block reach (5) of its camera.
constexpr float SERVER_LINE_SPAN = 10.0f;

// What the checks need of the player asking.
struct ServerBuilder {
    float eye[3];    // wire position the server last heard
    uint8_t tool;    // held tool: a spade strike that destroys a block gains one
    uint32_t color;  // 0x00BBGGRR (core/color.h), the colour builds take
    int blocks;      // spent by builds, refilled at spawn
};

// False: refused (out of reach, off the map, no blocks, nothing to change, a line's ends
// farther apart than SERVER_LINE_SPAN); the map and the builder are unchanged. True: applied, to be broadcast as it came.
bool server_edit_action(ServerMap* map, ServerBuilder* builder, const PacketBlockAction* in);
bool server_edit_line(ServerMap* map, ServerBuilder* builder, const PacketBlockLine* in);
// Applies an action of 0-3 inside the map's bounds with the rules the clients apply it with
// (world/edit.h), structures left floating dropped (world/floating.h). color is 0x00BBGGRR.
// False when the position is off the map or the action unknown.
bool server_edit_apply(ServerMap* map, uint8_t action, const int32_t pos[3], uint32_t color);
