// packet_cursor.h — bounded cursors over a packet payload: a reader and a writer with the same
// field calls, so that one field list (packet_fields.h) serves both directions.
//
// A cursor holds its buffer, its position and an ok flag. A field that would run past the end
// turns ok false and leaves the position where it was: a reader then yields zeros (texts come
// out empty), a writer writes nothing. Nothing is ever read or written outside the buffer.
// Numbers are little-endian; floats are IEEE-754 singles; colours travel as blue, green, red.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/color.h"

struct PacketReader {
    const uint8_t* data;
    size_t length;
    size_t pos;
    bool ok;
};

struct PacketWriter {
    uint8_t* data;
    size_t cap;
    size_t pos;
    bool ok;
};

inline PacketReader packet_reader(const uint8_t* data, size_t length) { return {data, length, 0, true}; }
inline PacketWriter packet_writer(uint8_t* data, size_t cap) { return {data, cap, 0, true}; }

// Bytes left after the position.
inline size_t cursor_left(const PacketReader* r) { return r->length - r->pos; }
inline size_t cursor_left(const PacketWriter* w) { return w->cap - w->pos; }

// The next n bytes, or null (and ok false) when fewer are left.
inline const uint8_t* cursor_take(PacketReader* r, size_t n) {
    if (n > cursor_left(r)) {
        r->ok = false;
        return nullptr;
    }
    const uint8_t* p = r->data + r->pos;
    r->pos += n;
    return p;
}
inline uint8_t* cursor_take(PacketWriter* w, size_t n) {
    if (n > cursor_left(w)) {
        w->ok = false;
        return nullptr;
    }
    uint8_t* p = w->data + w->pos;
    w->pos += n;
    return p;
}

// ---- the field calls: a reader fills the value, a writer puts it ------------------------

inline void cursor_u8(PacketReader* r, uint8_t* v) {
    const uint8_t* p = cursor_take(r, 1);
    *v = p ? p[0] : 0;
}
inline void cursor_u8(PacketWriter* w, const uint8_t* v) {
    if (uint8_t* p = cursor_take(w, 1))
        p[0] = *v;
}

// A count held to a bound: a reader cuts what it reads, a writer what it writes.
inline void cursor_u8_at_most(PacketReader* r, uint8_t* v, uint8_t most) {
    cursor_u8(r, v);
    *v = *v < most ? *v : most;
}
inline void cursor_u8_at_most(PacketWriter* w, const uint8_t* v, uint8_t most) {
    uint8_t cut = *v < most ? *v : most;
    cursor_u8(w, &cut);
}

inline void cursor_i8(PacketReader* r, int8_t* v) {
    const uint8_t* p = cursor_take(r, 1);
    *v = p ? int8_t(p[0]) : 0;
}
inline void cursor_i8(PacketWriter* w, const int8_t* v) {
    if (uint8_t* p = cursor_take(w, 1))
        p[0] = uint8_t(*v);
}

inline void cursor_char(PacketReader* r, char* v) {
    const uint8_t* p = cursor_take(r, 1);
    *v = p ? char(p[0]) : 0;
}
inline void cursor_char(PacketWriter* w, const char* v) {
    if (uint8_t* p = cursor_take(w, 1))
        p[0] = uint8_t(*v);
}

inline uint32_t cursor_load_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void cursor_store_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void cursor_u32(PacketReader* r, uint32_t* v) {
    const uint8_t* p = cursor_take(r, 4);
    *v = p ? cursor_load_u32(p) : 0;
}
inline void cursor_u32(PacketWriter* w, const uint32_t* v) {
    if (uint8_t* p = cursor_take(w, 4))
        cursor_store_u32(p, *v);
}

inline void cursor_i32(PacketReader* r, int32_t* v) {
    const uint8_t* p = cursor_take(r, 4);
    *v = p ? int32_t(cursor_load_u32(p)) : 0;
}
inline void cursor_i32(PacketWriter* w, const int32_t* v) {
    if (uint8_t* p = cursor_take(w, 4))
        cursor_store_u32(p, uint32_t(*v));
}

inline void cursor_f32(PacketReader* r, float* v) {
    const uint8_t* p = cursor_take(r, 4);
    *v = p ? std::bit_cast<float>(cursor_load_u32(p)) : 0.0f;
}
inline void cursor_f32(PacketWriter* w, const float* v) {
    if (uint8_t* p = cursor_take(w, 4))
        cursor_store_u32(p, std::bit_cast<uint32_t>(*v));
}

// Three floats (positions, directions), taken as one 12-byte field.
inline void cursor_vec3(PacketReader* r, float v[3]) {
    const uint8_t* p = cursor_take(r, 12);
    for (int i = 0; i < 3; i++)
        v[i] = p ? std::bit_cast<float>(cursor_load_u32(p + 4 * i)) : 0.0f;
}
inline void cursor_vec3(PacketWriter* w, const float v[3]) {
    if (uint8_t* p = cursor_take(w, 12))
        for (int i = 0; i < 3; i++)
            cursor_store_u32(p + 4 * i, std::bit_cast<uint32_t>(v[i]));
}

// Three signed 32-bit integers (block cells).
inline void cursor_ivec3(PacketReader* r, int32_t v[3]) {
    const uint8_t* p = cursor_take(r, 12);
    for (int i = 0; i < 3; i++)
        v[i] = p ? int32_t(cursor_load_u32(p + 4 * i)) : 0;
}
inline void cursor_ivec3(PacketWriter* w, const int32_t v[3]) {
    if (uint8_t* p = cursor_take(w, 12))
        for (int i = 0; i < 3; i++)
            cursor_store_u32(p + 4 * i, uint32_t(v[i]));
}

// A colour: blue, green, red on the wire, 0x00BBGGRR in memory (the top byte is not carried).
inline void cursor_color(PacketReader* r, uint32_t* v) {
    const uint8_t* p = cursor_take(r, 3);
    *v = p ? color_from_bgr(p) : 0;
}
inline void cursor_color(PacketWriter* w, const uint32_t* v) {
    if (uint8_t* p = cursor_take(w, 3))
        color_to_bgr(*v, p);
}

// n bytes nobody reads: skipped by a reader, written as zeros.
inline void cursor_pad(PacketReader* r, size_t n) { cursor_take(r, n); }
inline void cursor_pad(PacketWriter* w, size_t n) {
    if (uint8_t* p = cursor_take(w, n))
        std::memset(p, 0, n);
}

// A text in a field of n bytes, NUL-padded and not always terminated (team names): a reader
// stops at the first NUL and terminates; a writer cuts to n and pads with zeros.
template <size_t N>
void cursor_fixed_text(PacketReader* r, char (&out)[N], size_t n) {
    static_assert(N > 0);
    const uint8_t* p = cursor_take(r, n);
    size_t len = 0;
    if (p) {
        const void* nul = std::memchr(p, 0, n);
        len = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : n;
        len = len < N - 1 ? len : N - 1;
        std::memcpy(out, p, len);
    }
    std::memset(out + len, 0, N - len);
}
template <size_t N>
void cursor_fixed_text(PacketWriter* w, const char (&in)[N], size_t n) {
    uint8_t* p = cursor_take(w, n);
    if (!p)
        return;
    size_t len = strnlen(in, n < N ? n : N);
    std::memcpy(p, in, len);
    std::memset(p + len, 0, n - len);
}

enum CursorTextEnd : uint8_t {
    CURSOR_TEXT_NUL,   // a writer ends the text with a NUL
    CURSOR_TEXT_BARE,  // the packet's end ends it
};

// The text that ends a packet: a reader takes the rest, up to a NUL if one is there, cut to
// the record's capacity; a writer cuts it so that it (and its NUL) fit into the buffer.
template <size_t N>
void cursor_rest_text(PacketReader* r, char (&out)[N], CursorTextEnd) {
    static_assert(N > 0);
    size_t avail = cursor_left(r);
    const uint8_t* p = cursor_take(r, avail);
    size_t len = 0;
    if (avail > 0) {
        const void* nul = std::memchr(p, 0, avail);
        len = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : avail;
        len = len < N - 1 ? len : N - 1;
        std::memcpy(out, p, len);
    }
    out[len] = 0;
}
template <size_t N>
void cursor_rest_text(PacketWriter* w, const char (&in)[N], CursorTextEnd end) {
    size_t nul = end == CURSOR_TEXT_NUL ? 1 : 0;
    if (cursor_left(w) < nul) {
        w->ok = false;
        return;
    }
    size_t room = cursor_left(w) - nul;
    size_t len = strnlen(in, N);
    len = len < room ? len : room;
    uint8_t* p = cursor_take(w, len + nul);
    std::memcpy(p, in, len);
    if (nul)
        p[len] = 0;
}

// The rest of the packet as a view (map data, handshakes): a reader points into its buffer, a
// writer copies the bytes.
inline void cursor_rest_bytes(PacketReader* r, const uint8_t** data, size_t* length) {
    *length = cursor_left(r);
    *data = cursor_take(r, *length);
}
inline void cursor_rest_bytes(PacketWriter* w, const uint8_t* const* data, const size_t* length) {
    uint8_t* p = cursor_take(w, *length);
    if (p && *length)
        std::memcpy(p, *data, *length);
}

// A value a reader sets that the layout does not carry (the empty side of an either-or field);
// a writer leaves it alone.
template <typename T>
void cursor_clear(PacketReader*, T* v) {
    std::memset(static_cast<void*>(v), 0, sizeof(T));
}
template <typename T>
void cursor_clear(PacketWriter*, const T*) {}
