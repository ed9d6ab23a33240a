// file.h — whole-file loading.
#pragma once

#include <cstddef>

// Reads the whole file and appends a zero byte; the caller frees the buffer with free().
// A file that cannot be opened is fatal ("ERROR: failed to open '%s', exiting"), so the
// caller never sees a missing file. size, when given, receives the length without the zero.
char* file_load(const char* path, size_t* size = nullptr);

// The same, for files whose absence is not fatal (caches, local maps): null when unreadable.
char* file_try_load(const char* path, size_t* size = nullptr);
