// packet_fuzz.cpp — every packet reader of both directions over arbitrary bytes; what a reader
// accepts is written back and must read again into the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "net/packet.h"

namespace {

bool is_view(const PacketLayout& row) {
    return std::strcmp(row.name, "PacketMapData") == 0 || std::strcmp(row.name, "PacketHandshakeInit") == 0 ||
           std::strcmp(row.name, "PacketHandshakeReturn") == 0;
}

void check_row(const PacketLayout& row, const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the length is caught.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(payload.get(), data, size);
    std::vector<uint8_t> first(row.record_size + 1), second(row.record_size + 1);
    if (!row.read(payload.get(), size, first.data()))
        return;
    std::vector<uint8_t> out(PACKET_MAX_RECORD_PAYLOAD + size + 1);
    size_t n = row.write(first.data(), out.data(), out.size());
    if (n > out.size())
        abort();
    std::unique_ptr<uint8_t[]> again(new uint8_t[n ? n : 1]);
    if (n)
        std::memcpy(again.get(), out.data(), n);
    if (!row.read(again.get(), n, second.data()))
        abort();  // a writer produced what its own reader refuses
    if (row.record_size == 0)
        return;
    if (is_view(row)) {
        // { data, length }: the bytes must match, the pointers differ.
        const uint8_t* a;
        const uint8_t* b;
        size_t la, lb;
        std::memcpy(&a, first.data(), sizeof a);
        std::memcpy(&b, second.data(), sizeof b);
        std::memcpy(&la, first.data() + sizeof a, sizeof la);
        std::memcpy(&lb, second.data() + sizeof b, sizeof lb);
        if (la != lb || (la && std::memcmp(a, b, la) != 0))
            abort();
        return;
    }
    if (std::memcmp(first.data(), second.data(), row.record_size) != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t count = 0;
    const PacketLayout* rows = packet_layouts(&count);
    for (size_t i = 0; i < count; i++)
        check_row(rows[i], data, size);
    return 0;
}
