// out_dir.cpp — creating the folders the generated files go to.
#include "out_dir.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool out_dir_create(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        std::fprintf(stderr, "assetgen: could not create %s: %s\n", path.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}
