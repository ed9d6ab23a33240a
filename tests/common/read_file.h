// read_file.h — for tests: a whole file's bytes (a font, a map, a recording).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Every byte of the file at path; empty when it cannot be opened.
inline std::vector<uint8_t> test_read_file(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}
