// fontfile.h — the check a TrueType file passes before the rasterizer reads it.
#pragma once

#include <cstddef>
#include <cstdint>

// Checks the table directory, the code map the rasterizer uses for the baked codes, the glyph
// outlines and the metrics against the file's size; false for anything that is not a usable
// TrueType file (outlines in other formats included).
bool fontfile_check(const uint8_t* data, size_t size);
