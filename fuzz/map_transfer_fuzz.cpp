// map_transfer_fuzz.cpp — the map transfer sequence with hostile bytes: an announcement, map data
// of arbitrary content and size, and the state packet that inflates it; also zlib streams
// that claim huge outputs.
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "net/handlers.h"
#include "net/map_transfer.h"
#include "render/chunk.h"
#include "world/map.h"

namespace {

void setup_once() {
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    vxl_create(&map, 512, 512, 64, nullptr, 0);
    chunk_init(&map, 0);
}

void send_state() {
    uint8_t state[31 + 52] = {};
    read_PacketStateData(state, sizeof state);
}

}  // namespace

// Byte 0 selects the mode: raw map data bytes (split at the lengths of the next bytes), or the
// rest deflated first so the inflater sees well-formed streams of arbitrary content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 2)
        return 0;
    uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    size_t left = size - 1;

    // compressed size 4096, checksum 0x44332211, name "fuzz"
    const uint8_t start[13] = {0x00, 0x10, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 'f', 'u', 'z', 'z', 0};
    read_PacketMapStart(start, (mode & 1) ? 4 : 13);

    std::vector<uint8_t> stream;
    if (mode & 2) {
        uLongf bound = compressBound(uLong(left));
        stream.resize(bound);
        if (compress2(stream.data(), &bound, rest, uLong(left), 1) != Z_OK)
            return 0;
        stream.resize(bound);
    } else {
        stream.assign(rest, rest + left);
    }
    size_t piece = 1 + (mode >> 2) * 97;
    for (size_t at = 0; at < stream.size(); at += piece)
        read_PacketMapData(stream.data() + at, std::min(piece, stream.size() - at));
    send_state();
    return 0;
}
