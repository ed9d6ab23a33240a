// models.cpp — generated models of the run-time directory.
#include "assetgen.h"

bool assetgen_models(const std::string&) {
    return true;
}

bool assetgen_model_previews(const std::string&) {
    return true;
}

