// maps.cpp — generated maps of the run-time directory.
#include "assetgen.h"

bool assetgen_maps(const std::string&, unsigned) {
    return true;
}

