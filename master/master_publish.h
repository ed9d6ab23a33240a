// master_publish.h — the list written out as a file for any web server to serve, replaced
// whole so that a reader never sees half of it.
#pragma once

#include <cstddef>

// Writes text as dir/name through a temporary file in dir that is synced and renamed over it,
// then syncs dir. False (logged, the old file left) on any failure.
bool master_publish_write(const char* dir, const char* name, const char* text, size_t size);
