// lan_fuzz.cpp — LAN announcements and ping answers over arbitrary datagram bytes.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/ping.h"

namespace {

void check_text(const char* text, size_t size) { assert(memchr(text, 0, size) && "field not terminated"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy lets ASan see any read past the end of the datagram.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(copy, data, size);
    ping_answer_is_hi(copy, size);
    uint32_t host = size >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                    uint32_t(data[3]) << 24
                              : 0x0100007Fu;
    ServerEntry entry;
    if (ping_parse_lan_answer(copy, size, host, 32887, &entry)) {
        check_text(entry.name, sizeof entry.name);
        check_text(entry.map, sizeof entry.map);
        check_text(entry.game_mode, sizeof entry.game_mode);
        check_text(entry.identifier, sizeof entry.identifier);
        assert(std::strcmp(entry.country, "LAN") == 0 && "LAN entry without its country");
    }
    std::free(copy);
    return 0;
}
