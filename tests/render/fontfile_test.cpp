// fontfile_test.cpp — the font file check: the shipped fonts pass, damaged copies are refused.
#include "render/fontfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/read_file.h"

namespace {

// An empty result is recorded as a failure but does not stop the test, so the caller must check
// the size before indexing.
std::vector<uint8_t> read_font(const char* path) {
    std::vector<uint8_t> bytes = test_read_file(path);
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

const char* const kFonts[] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};

// TrueType stores its numbers with the high byte first. Each shifted byte is widened to unsigned
// beforehand, so a top byte of 0x80 or more never lands in the sign bit of an int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// Offset of a table's directory record.
size_t record_of(const std::vector<uint8_t>& font, const char* tag) {
    // The directory starts with a 12-byte header holding the table count at bytes 4 and 5. Records
    // of 16 bytes follow: tag, checksum, offset at +8 and length at +12.
    size_t count = size_t(font[4]) << 8 | font[5];
    for (size_t i = 0; i < count; i++)
        if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0)
            return 12 + 16 * i;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

// Returns the value unsigned; signed fields such as the contour count need a cast to int16_t at
// the call.
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// File offset of the first simple glyph with at least two contours.
size_t two_contour_glyph(const std::vector<uint8_t>& font) {
    size_t head = be32(&font[record_of(font, "head") + 8]);
    size_t loca = be32(&font[record_of(font, "loca") + 8]);
    size_t glyf = be32(&font[record_of(font, "glyf") + 8]);
    // Format 1 stores 32-bit glyph offsets; otherwise they are 16-bit and halved, so a stored 100
    // means byte 200 of glyf.
    bool long_offsets = be16(&font[head + 50]) == 1;
    // The loop has no end condition: the font must contain a matching glyph.
    for (size_t g = 0;; g++) {
        size_t at = long_offsets ? be32(&font[loca + 4 * g]) : size_t(be16(&font[loca + 2 * g])) * 2;
        size_t next = long_offsets ? be32(&font[loca + 4 * g + 4]) : size_t(be16(&font[loca + 2 * g + 2])) * 2;
        // Equal neighbouring offsets mean a glyph without data, whose offset would lead to another
        // glyph's bytes. Composite glyphs have a negative contour count, which the signed
        // comparison rules out.
        if (next > at && int16_t(be16(&font[glyf + at])) >= 2)
            return glyf + at;
    }
}

TEST(FontFile, CheckAcceptsTheShippedFontsAndRefusesDamagedOnes) {
    for (const char* path : kFonts) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> font = read_font(path);
        // Stops the test here on a missing or tiny file, because the damage functions index into
        // the bytes unchecked.
        ASSERT_GT(font.size(), 1000u);
        EXPECT_TRUE(fontfile_check(font.data(), font.size()));

        struct Damage {
            const char* what;
            void (*apply)(std::vector<uint8_t>& f);
        };
        const Damage damages[] = {
            {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
            {"directory only half there", [](std::vector<uint8_t>& f) { f.resize(20); }},
            {"cut in half", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }},
            {"not TrueType", [](std::vector<uint8_t>& f) { std::memcpy(f.data(), "OTTO", 4); }},
            {"table past the end",
             [](std::vector<uint8_t>& f) {
                 size_t r = record_of(f, "glyf");
                 // The length becomes the whole file size, so with any offset above zero the table
                 // ends beyond the file.
                 put_be32(&f[r + 12], uint32_t(f.size()));
             }},
            {"table count past the directory",
             [](std::vector<uint8_t>& f) {
                 // 65535 records would need 12 + 65535 * 16 = 1048572 bytes.
                 f[4] = 0xFF;
                 f[5] = 0xFF;
             }},
            {"glyph offsets out of order",
             [](std::vector<uint8_t>& f) {
                 size_t loca = be32(&f[record_of(f, "loca") + 8]);
                 // A glyph offset beyond glyf, in whichever offset format the font uses.
                 std::memset(&f[loca + 4], 0xFF, 4);
             }},
            {"metrics beyond hmtx",
             [](std::vector<uint8_t>& f) {
                 size_t hhea = be32(&f[record_of(f, "hhea") + 8]);
                 // Bytes 34 and 35 count the full metrics in hmtx, 4 bytes each, so 65535 of them
                 // claim 262140 bytes.
                 f[hhea + 34] = 0xFF;
                 f[hhea + 35] = 0xFF;
             }},
            {"no cmap", [](std::vector<uint8_t>& f) { std::memcpy(&f[record_of(f, "cmap")], "xxxx", 4); }},
            {"glyph box inside out",
             [](std::vector<uint8_t>& f) {
                 size_t g = two_contour_glyph(f);
                 std::swap(f[g + 2], f[g + 6]);  // xMin and xMax (high bytes)
                 std::swap(f[g + 3], f[g + 7]);
             }},
            {"contour ends falling",
             [](std::vector<uint8_t>& f) {
                 size_t g = two_contour_glyph(f);
                 // Contour ends start at byte 10 of the glyph, two bytes each, so the second one
                 // is at 12.
                 f[g + 12] = 0;  // the second contour ends before the first
                 f[g + 13] = 0;
             }},
            {"outline data longer than the glyph",
             [](std::vector<uint8_t>& f) {
                 size_t g = two_contour_glyph(f);
                 f[g + 12] = 0xFF;  // the last contour end: thousands of points
             }},
            {"no height",
             [](std::vector<uint8_t>& f) {
                 size_t hhea = be32(&f[record_of(f, "hhea") + 8]);
                 std::memcpy(&f[hhea + 6], &f[hhea + 4], 2);  // descent = ascent
             }},
        };
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            // Each damage starts from an intact copy, so a refusal comes from that one change
            // alone.
            std::vector<uint8_t> copy = font;
            d.apply(copy);
            EXPECT_FALSE(fontfile_check(copy.data(), copy.size()));
        }
    }
}

}  // namespace
