// file.h — whole-file loading, and the pieces of writing a file whole.
#pragma once

#include <cstddef>

// Reads the whole file and appends a zero byte; the caller frees the buffer with free().
// A file that cannot be opened is fatal ("ERROR: failed to open '%s', exiting"), so the
// caller never sees a missing file. size, when given, receives the length without the zero.
char* file_load(const char* path, size_t* size = nullptr);

// The same, for files whose absence is not fatal (caches, local maps): null when unreadable.
char* file_try_load(const char* path, size_t* size = nullptr);

// Every byte to the open file, through short writes and interruptions; false on an error.
bool file_write_all(int fd, const void* data, size_t size);
// Puts the folder's entry list on the disk (a rename into it survives a crash only then); a
// folder that cannot be opened or synced is left as it is.
void file_sync_folder(const char* folder);
