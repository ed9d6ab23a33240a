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
    // The announced checksum of the decoded map (has_crc: one was announced); only a map whose
    // own CRC-32 equals it is cached.
    bool has_crc;
    uint32_t crc;
    // The most stream bytes taken: the announced size and MAP_STREAM_SLACK_BYTES, at most
    // MAP_VXL_MAX_BYTES.
    size_t stream_limit;
};
extern MapTransfer map_transfer;

// The largest VXL encoding of a 512 × 512 × 64 map: every cell with its colour and a span
// header of its own. Streams or maps beyond it are bad data.
constexpr size_t MAP_VXL_MAX_BYTES = size_t(512) * 512 * 64 * 8;
// How far a stream may run past its announced size before the connection is ended: servers
// announce the size of the stream they send, so this only forgives a rounding of it.
constexpr size_t MAP_STREAM_SLACK_BYTES = 64 * 1024;

void read_PacketMapStart(const uint8_t* payload, size_t length);
// Appends the stream's next part. A stream past its limit ends the connection (network_refuse).
void read_PacketMapData(const uint8_t* payload, size_t length);
// The map half of the state packet: inflate the stream (unless the cache served the map)
// and put the new map in place; a map with an announced checksum goes to the cache writer.
void map_transfer_finish();
// Drops a transfer under way and its buffer: a connection starts and ends with none. A map
// already put in place stays to be reported: the world did change.
void map_transfer_reset();
// "%02X%02X%02X%02X.vxl", lowest byte of the checksum first: the map's name in the cache.
void map_cache_file_name(uint32_t crc, char* out, size_t size);
// The same in the cache folder: "cache/%02X%02X%02X%02X.vxl".
void map_cache_path(uint32_t crc, char* out, size_t size);
