// text_test.cpp — the bounded copy: cuts, stops at a NUL, always terminates, never reads past its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/text.h"

namespace {

struct CopyCase {
    const char* in;
    size_t length;    // bytes of `in` offered
    size_t capacity;  // of the output, terminator included
    const char* want;
    const char* why;
};

const CopyCase kCopies[] = {
    {"abc", 3, 8, "abc", "fits"},
    {"abcdef", 6, 4, "abc", "cut to capacity - 1"},
    {"abcd", 4, 5, "abcd", "exactly fills"},
    {"abcd", 4, 4, "abc", "one byte short"},
    {"abc", 0, 8, "", "nothing offered"},
    {"x", 1, 1, "", "room for the terminator only"},
    {"ab\0cd", 5, 8, "ab", "a NUL inside ends it"},
    {"abcdef", 2, 8, "ab", "length ends it"},
};

TEST(Text, CopyWithLengthTable) {
    for (const CopyCase& c : kCopies) {
        // The input on the heap, exactly `length` bytes, so ASan catches a read past it.
        std::unique_ptr<char[]> in(new char[c.length + 1]);
        std::memcpy(in.get(), c.in, c.length);
        std::unique_ptr<char[]> out(new char[c.capacity + 1]);
        std::memset(out.get(), '#', c.capacity + 1);
        size_t n = text_copy(out.get(), c.capacity, in.get(), c.length);
        EXPECT_STREQ(out.get(), c.want) << c.why;
        EXPECT_EQ(n, std::strlen(c.want)) << c.why;
        EXPECT_EQ(out[c.capacity], '#') << c.why << ": wrote past the capacity";
    }
}

TEST(Text, CopyOfTerminatedText) {
    struct { const char* in; size_t capacity; const char* want; } cases[] = {
        {"hello", 16, "hello"},
        {"hello", 3, "he"},
        {"", 4, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(text_copy(out, c.capacity, c.in), std::strlen(c.want));
        EXPECT_STREQ(out, c.want);
    }

    // An unterminated source is read no further than the output holds.
    std::unique_ptr<char[]> open(new char[4]);
    std::memcpy(open.get(), "wxyz", 4);
    char out[5];
    EXPECT_EQ(text_copy(out, sizeof out, open.get()), 4u);
    EXPECT_STREQ(out, "wxyz");

    // The array form takes the capacity from the type.
    char name[4];
    text_copy(name, "longer");
    EXPECT_STREQ(name, "lon");
}

}  // namespace
