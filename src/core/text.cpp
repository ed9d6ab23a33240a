// text.cpp — the bounded text copy.
#include "core/text.h"

#include <cassert>
#include <cstring>

// Both overloads end here: the length is settled first, then memmove copies, so in and out may
// overlap.
size_t text_copy(char* out, size_t capacity, const char* in, size_t length) {
    assert(capacity > 0 && "text_copy: no room for the terminator");
    // With capacity 8 and length 10, n is 7, which leaves out[7] for the terminator.
    size_t n = length < capacity - 1 ? length : capacity - 1;
    if (n > 0) {
        const void* nul = std::memchr(in, 0, n);
        if (nul)
            n = size_t(static_cast<const char*>(nul) - in);
        std::memmove(out, in, n);
    }
    out[n] = '\0';
    return n;
}

size_t text_copy(char* out, size_t capacity, const char* in) {
    assert(capacity > 0 && "text_copy: no room for the terminator");
    return text_copy(out, capacity, in, strnlen(in, capacity - 1));
}
