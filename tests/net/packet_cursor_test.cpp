// packet_cursor_test.cpp — the bounded cursors field by field, and the field lists against the
// layout table's length rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "net/packet.h"
#include "net/packet_cursor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One field call of each kind, read from `wire` and written back.
struct FieldCase {
    const char* name;
    Bytes wire;  // exactly the field's bytes
    // Reads the field, returning what it read as bytes written by the writer.
    Bytes (*round_trip)(PacketReader* r, size_t cap, bool* write_ok);
};

template <typename T, void (*Read)(PacketReader*, T*), void (*Write)(PacketWriter*, const T*)>
Bytes scalar(PacketReader* r, size_t cap, bool* write_ok) {
    T v;
    Read(r, &v);
    std::vector<uint8_t> out(cap + 1, 0xEE);  // one guard byte behind the capacity
    PacketWriter w = packet_writer(out.data(), cap);
    Write(&w, &v);
    *write_ok = w.ok;
    EXPECT_EQ(out[cap], 0xEE) << "wrote past the capacity";
    return Bytes(out.begin(), out.begin() + long(w.pos));
}

Bytes vec3(PacketReader* r, size_t cap, bool* write_ok) {
    float v[3];
    cursor_vec3(r, v);
    std::vector<uint8_t> out(cap + 1, 0xEE);
    PacketWriter w = packet_writer(out.data(), cap);
    cursor_vec3(&w, v);
    *write_ok = w.ok;
    EXPECT_EQ(out[cap], 0xEE) << "wrote past the capacity";
    return Bytes(out.begin(), out.begin() + long(w.pos));
}

Bytes ivec3(PacketReader* r, size_t cap, bool* write_ok) {
    int32_t v[3];
    cursor_ivec3(r, v);
    std::vector<uint8_t> out(cap + 1, 0xEE);
    PacketWriter w = packet_writer(out.data(), cap);
    cursor_ivec3(&w, v);
    *write_ok = w.ok;
    EXPECT_EQ(out[cap], 0xEE) << "wrote past the capacity";
    return Bytes(out.begin(), out.begin() + long(w.pos));
}

const FieldCase kFields[] = {
    {"u8", {0xAB}, scalar<uint8_t, cursor_u8, cursor_u8>},
    {"i8", {0xFD}, scalar<int8_t, cursor_i8, cursor_i8>},
    {"u32", {0x78, 0x56, 0x34, 0x12}, scalar<uint32_t, cursor_u32, cursor_u32>},
    {"i32", {0xFE, 0xFF, 0xFF, 0xFF}, scalar<int32_t, cursor_i32, cursor_i32>},
    {"f32", {0x00, 0x00, 0x80, 0x3F}, scalar<float, cursor_f32, cursor_f32>},
    {"colour", {0x32, 0x64, 0xC8}, scalar<uint32_t, cursor_color, cursor_color>},
    {"vec3", {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}, vec3},
    {"ivec3", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0}, ivec3},
};

// Every field reads and writes back its exact bytes; one byte short on either side turns the
// cursor's flag false and moves nothing (ASan watches the exact-size input).
TEST(PacketCursor, FieldsRoundTripAndRefuseOneByteShort) {
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.name);
        const size_t n = c.wire.size();
        std::unique_ptr<uint8_t[]> in(new uint8_t[n]);
        std::memcpy(in.get(), c.wire.data(), n);

        PacketReader r = packet_reader(in.get(), n);
        bool write_ok = false;
        EXPECT_EQ(c.round_trip(&r, n, &write_ok), c.wire);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(write_ok);
        EXPECT_EQ(r.pos, n);

        PacketReader short_read = packet_reader(in.get(), n - 1);
        Bytes zeros = c.round_trip(&short_read, n, &write_ok);
        EXPECT_FALSE(short_read.ok);
        EXPECT_EQ(short_read.pos, 0u);
        EXPECT_EQ(zeros, Bytes(n, 0)) << "a short read yields zeros";

        PacketReader again = packet_reader(in.get(), n);
        EXPECT_TRUE(c.round_trip(&again, n - 1, &write_ok).empty()) << "a short write writes nothing";
        EXPECT_FALSE(write_ok);
    }
}

TEST(PacketCursor, ColourIsBlueGreenRedOnTheWire) {
    const uint8_t wire[3] = {0x32, 0x64, 0xC8};
    PacketReader r = packet_reader(wire, sizeof wire);
    uint32_t c = 0;
    cursor_color(&r, &c);
    EXPECT_EQ(c, color_rgb(0xC8, 0x64, 0x32));
    EXPECT_EQ(color_red(c), 0xC8);
}

TEST(PacketCursor, OverrunSticksAndLaterFieldsFailToo) {
    const uint8_t wire[5] = {1, 2, 3, 4, 5};
    PacketReader r = packet_reader(wire, sizeof wire);
    uint32_t a = 0, b = 0;
    uint8_t tail = 0;
    cursor_u32(&r, &a);
    cursor_u32(&r, &b);  // one byte left: refused
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(r.pos, 4u);
    cursor_u8(&r, &tail);  // still fits, but the flag stays false
    EXPECT_EQ(tail, 5);
    EXPECT_FALSE(r.ok);
}

struct TextCase {
    Bytes wire;
    const char* want;  // read into a record of 8 bytes
    const char* why;
};

TEST(PacketCursor, TextsAtTheEndOfAPacket) {
    const TextCase cases[] = {
        {{'h', 'i', 0}, "hi", "ends at its NUL"},
        {{'o', 'k'}, "ok", "ends at the packet's end"},
        {{'a', 0, 'b'}, "a", "a NUL inside ends it"},
        {{}, "", "nothing left"},
        {{'l', 'o', 'n', 'g', 'e', 'r', '-', 't', 'e', 'x', 't'}, "longer-", "cut to the capacity"},
    };
    for (const TextCase& c : cases) {
        std::unique_ptr<uint8_t[]> in(new uint8_t[c.wire.size() + 1]);
        if (!c.wire.empty())
            std::memcpy(in.get(), c.wire.data(), c.wire.size());
        PacketReader r = packet_reader(in.get(), c.wire.size());
        char text[8];
        std::memset(text, '#', sizeof text);
        cursor_rest_text(&r, text, CURSOR_TEXT_NUL);
        EXPECT_STREQ(text, c.want) << c.why;
        EXPECT_TRUE(r.ok) << c.why;
        EXPECT_EQ(r.pos, c.wire.size()) << c.why << ": the text takes the rest";
    }

    // Writers cut the text to the buffer, keeping room for the NUL when it has one.
    const char text[16] = "abcdef";
    struct { size_t cap; CursorTextEnd end; Bytes want; bool ok; } writes[] = {
        {16, CURSOR_TEXT_NUL, {'a', 'b', 'c', 'd', 'e', 'f', 0}, true},
        {4, CURSOR_TEXT_NUL, {'a', 'b', 'c', 0}, true},
        {4, CURSOR_TEXT_BARE, {'a', 'b', 'c', 'd'}, true},
        {0, CURSOR_TEXT_BARE, {}, true},
        {0, CURSOR_TEXT_NUL, {}, false},  // no room for the NUL: a caller's buffer bug
    };
    for (const auto& c : writes) {
        std::vector<uint8_t> out(c.cap + 1, 0xEE);
        PacketWriter w = packet_writer(out.data(), c.cap);
        cursor_rest_text(&w, text, c.end);
        EXPECT_EQ(w.ok, c.ok) << c.cap;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(w.pos)), c.want) << c.cap;
        EXPECT_EQ(out[c.cap], 0xEE) << c.cap;
    }
}

TEST(PacketCursor, FixedTextsArePaddedAndNotAlwaysTerminated) {
    const uint8_t wire[10] = {'G', 'r', 'e', 'e', 'n', 'T', 'e', 'a', 'm', '1'};
    PacketReader r = packet_reader(wire, sizeof wire);
    char name[11];
    cursor_fixed_text(&r, name, 10);
    EXPECT_STREQ(name, "GreenTeam1");
    EXPECT_EQ(r.pos, 10u);

    uint8_t out[12];
    std::memset(out, 0xEE, sizeof out);
    PacketWriter w = packet_writer(out, 10);
    const char blue[11] = "Blue";
    cursor_fixed_text(&w, blue, 10);
    EXPECT_EQ(Bytes(out, out + 11), (Bytes{'B', 'l', 'u', 'e', 0, 0, 0, 0, 0, 0, 0xEE}));

    char small[4];
    PacketReader again = packet_reader(wire, sizeof wire);
    cursor_fixed_text(&again, small, 10);
    EXPECT_STREQ(small, "Gre") << "cut to the record";
    EXPECT_EQ(again.pos, 10u) << "the field's bytes are all taken";
}

TEST(PacketCursor, PaddingAndViews) {
    const uint8_t wire[4] = {9, 8, 7, 6};
    PacketReader r = packet_reader(wire, sizeof wire);
    cursor_pad(&r, 1);
    const uint8_t* data = nullptr;
    size_t length = 0;
    cursor_rest_bytes(&r, &data, &length);
    EXPECT_EQ(data, wire + 1);
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(r.ok);

    uint8_t out[5];
    std::memset(out, 0xEE, sizeof out);
    PacketWriter w = packet_writer(out, 4);
    cursor_pad(&w, 1);
    cursor_rest_bytes(&w, &data, &length);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 8, 7, 6, 0xEE}));
}

// The field lists and the layout table describe each packet twice over (its fields, its length
// rule): a cleared record must write exactly what the row asks for, and read back from it.
TEST(PacketCursor, FieldListsMatchTheTableLengths) {
    struct Written { const char* name; size_t length; };
    // Rows whose cleared record writes other than the row's minimum, and why.
    const Written others[] = {
        {"PacketWorldUpdate", 0},        // no entries
        {"PacketStateData", 31 + 52},    // mode 0 is capture the flag and brings its data
        {"PacketRestock", 1},            // read from any length, written with its id
        {"PacketExistingPlayer", 12},    // the empty name's NUL
        {"PacketCreatePlayer", 16},      // likewise
        {"PacketChatMessage", 3},        // likewise
    };
    size_t count = 0;
    const PacketLayout* rows = packet_layouts(&count);
    for (size_t i = 0; i < count; i++) {
        const PacketLayout& row = rows[i];
        if (row.record_size == 0)
            continue;
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> record(row.record_size, 0);
        uint8_t out[PACKET_MAX_RECORD_PAYLOAD];
        size_t n = row.write(record.data(), out, sizeof out);
        size_t want = row.min_length;
        for (const Written& w : others)
            if (std::string(w.name) == row.name)
                want = w.length;
        EXPECT_EQ(n, want);
        if (row.rule == PACKET_LENGTH_WORLD_UPDATE)
            continue;  // an empty update is no packet
        std::vector<uint8_t> back(row.record_size + 1);
        EXPECT_TRUE(row.read(out, n, back.data()));
        if (row.rule == PACKET_LENGTH_MIN && n > 0) {
            EXPECT_FALSE(row.read(out, n - 1, back.data())) << "one byte short";
        }
    }
}

}  // namespace
