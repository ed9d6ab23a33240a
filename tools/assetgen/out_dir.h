// out_dir.h — creating the folders the generated files go to.
#pragma once

#include <string>

// Creates path and any missing parents; false, after printing why, when it cannot.
bool out_dir_create(const std::string& path);
