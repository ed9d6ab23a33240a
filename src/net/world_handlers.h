// world_handlers.h — the map edits of other players as the server confirms them.
#pragma once

#include <cstddef>
#include <cstdint>

// Build, destroy one block, a column of three, or the 3 × 3 × 3 cube of a grenade.
void read_PacketBlockAction(const uint8_t* payload, size_t length);
// A line of blocks in the builder's colour.
void read_PacketBlockLine(const uint8_t* payload, size_t length);
