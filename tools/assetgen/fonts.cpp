// fonts.cpp — generated fonts of the run-time directory.
#include "assetgen.h"

bool assetgen_fonts(const std::string&) {
    return true;
}

