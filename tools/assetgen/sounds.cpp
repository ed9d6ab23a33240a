// sounds.cpp — generated sounds of the run-time directory.
#include "assetgen.h"

bool assetgen_sounds(const std::string&) {
    return true;
}

