// flags.h — the browser's country flags: a country code's cell in the flag atlas
// (png/ui/flags.png) and the atlas region of a flag icon.
#pragma once

#include <cstddef>

// Icon ids of the flags: the unknown country, and 64 + i for entry i of the code table.
constexpr int FLAG_ICON_UNKNOWN = 63;
constexpr int FLAG_ICON_FIRST = 64;
constexpr int FLAG_COUNT = 251;

// The position of a code in the sorted table of 251 country codes ("LAN" included), found by
// bisection with exact, byte-wise comparison; -1 for a code not in it. The code is read up to
// its NUL or n bytes, whichever comes first.
int flag_index(const char* code, size_t n);
// The icon of a country: FLAG_ICON_FIRST + its index, or FLAG_ICON_UNKNOWN.
int flag_icon(const char* code, size_t n);
// The code at index i (0 to FLAG_COUNT - 1).
const char* flag_code(int i);

// An icon's region of the 256 × 256 atlas in texture coordinates (v down the image): 18 × 12
// texels, 14 cells a row; the unknown flag at (0, 0.9375).
struct FlagCell {
    float u, v, w, h;
};
FlagCell flag_cell(int icon);
