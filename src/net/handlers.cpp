// handlers.cpp — the packet handler table of the client.
#include "net/handlers.h"

#include "net/map_transfer.h"
#include "net/packet_read.h"

void read_PacketStateData(const uint8_t* payload, size_t length) {
    PacketStateData state;
    if (!packet_read_state_data(payload, length, &state))
        return;
    map_transfer_finish();
}

void handlers_install(PacketHandler table[256]) {
    for (int i = 0; i < 256; i++)
        table[i] = nullptr;
    table[15] = read_PacketStateData;
    table[18] = read_PacketMapStart;
    table[19] = read_PacketMapChunk;
}
