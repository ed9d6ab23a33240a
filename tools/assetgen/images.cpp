// images.cpp — generated images of the run-time directory.
#include "assetgen.h"

bool assetgen_images(const std::string&) {
    return true;
}

