// text.h — the one bounded copy of a text into a fixed buffer: always terminated, cut to fit.
#pragma once

#include <cstddef>

// Copies in[0 .. length) into out, stopping early at a NUL, cut to capacity − 1 bytes, and
// terminates it. Returns the bytes copied (the NUL not counted). capacity 0 is a caller bug.
size_t text_copy(char* out, size_t capacity, const char* in, size_t length);
// The same for a NUL-terminated text; it is never read past capacity − 1 bytes.
size_t text_copy(char* out, size_t capacity, const char* in);

template <size_t N>
size_t text_copy(char (&out)[N], const char* in) {
    return text_copy(out, N, in);
}
