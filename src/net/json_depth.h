// json_depth.h — how deep a JSON text nests, found by a scan that builds nothing.
#pragma once

#include <cstddef>

// True when no array or object of the text lies more than limit levels deep (the root's own
// brackets are level 1; brackets inside strings do not count). The scan stops at the first
// bracket past the limit, so a refused text costs only that far.
bool json_depth_within(const char* text, size_t size, int limit);
