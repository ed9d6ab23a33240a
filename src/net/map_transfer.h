// map_transfer.h — receiving the server's map: the compressed stream, the cache, the swap.
#pragma once

#include <cstddef>
#include <cstdint>

struct MapTransfer {
    uint8_t* map_buffer;  // the concatenated map data payloads
    size_t capacity;
    int32_t map_received;
    int32_t map_total;
    bool map_loading;
    bool map_cached;
};
extern MapTransfer map_transfer;

// The largest VXL encoding of a 512 × 512 × 64 map: every cell with its colour and a span
// header of its own. Streams or maps beyond it are bad data.
constexpr size_t MAP_VXL_MAX_BYTES = size_t(512) * 512 * 64 * 8;

void read_PacketMapStart(const uint8_t* payload, size_t length);
void read_PacketMapData(const uint8_t* payload, size_t length);
// The map half of the state packet: inflate the stream (unless the cache served the map)
// and put the new map in place.
void map_transfer_finish();
// Drops a transfer under way and its buffer: a connection starts and ends with none. A map
// already put in place stays to be reported: the world did change.
void map_transfer_reset();
// "cache/%02X%02X%02X%02X.vxl", lowest byte of the checksum first.
void map_cache_path(uint32_t crc, char* out, size_t size);
