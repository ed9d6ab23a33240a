// country_flag.h — where a server's country code finds its flag in the browser's flag atlas.
#pragma once

// The flags are cells of "png/ui/flags.png" in the order of the codes the atlas was made for.
constexpr int COUNTRY_FLAG_COUNT = 251;
constexpr int COUNTRY_FLAG_UNKNOWN = -1;
constexpr int COUNTRY_FLAG_COLUMNS = 14;

// The part of the atlas a flag covers, in texture coordinates (0..1, v from the top).
struct FlagCell {
    float u, v, width, height;
};

// The index of a country code ("DE", "LAN") in the atlas, by exact byte-wise comparison; a
// code that has no flag (none, empty, "ZZ", lower case) is COUNTRY_FLAG_UNKNOWN.
int country_flag_index(const char* country);
// The cell of a flag index; COUNTRY_FLAG_UNKNOWN (or any index outside the atlas) gives the
// cell of the unknown country's flag.
FlagCell country_flag_cell(int index);
