// font_fuzz.cpp — the font file check over arbitrary bytes, and over a real TrueType file with
// the input written into it at an offset the input chooses, so the deeper checks are reached.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "render/font.h"
#include "render/fontfile.h"

namespace {
// A free monospaced font from the Debian fonts the generated ones are made from; without it
// only the raw bytes are checked.
std::vector<uint8_t> base;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_level = LOG_FATAL;
    if (FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            base.insert(base.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fontfile_check(data, size);
    if (base.empty() || size < 4)
        return 0;
    // First input bytes pick the spot: mostly the directory and table heads at the start.
    uint32_t pick = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    size_t offset = (pick & 0x80000000u) ? pick % 4096 : pick % base.size();
    std::vector<uint8_t> font = base;
    size_t n = std::min(size - 4, font.size() - offset);
    std::memcpy(font.data() + offset, data + 4, n);
    // A cut at the input's end when its last byte says so.
    if (size > 4 && (data[size - 1] & 1))
        font.resize(offset + n);
    fontfile_check(font.data(), font.size());
    return 0;
}
