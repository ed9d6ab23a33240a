// screenshot.h — saving what the player sees: the frame as PNG (encoded on a writer thread), the world as VXL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "core/limits.h"  // SCREENSHOT_MAX_PENDING

// The press of the screenshot binding: the frame being drawn is read when it is complete.
void screenshot_save();
// The press of the save_map binding: the map in memory is written at the next poll.
void screenshot_save_map();

// After the frame is drawn and before the swap: when a shot was requested, reads the
// width x height back buffer and hands it to the writer, which writes "screenshots/<wall>.png"
// (wall: calendar seconds since 1970). Main thread, GL context current.
void screenshot_capture(int width, int height, std::time_t wall);
// Once a frame, main thread: writes a requested map export to "vxl/<wall>.vxl" under the read
// side of map_lock, and turns the writer's finished shots into red chat lines at now.
void screenshot_poll(float now, std::time_t wall);
// Lets the writer finish the shots handed to it, then ends it (a later shot starts it again).
// Shots finished but not polled are only logged.
void screenshot_shutdown();

// Hands a bottom-up RGBA image read from GL (from the allocator below; the writer frees it) to
// the writer; false (and the image freed) when SCREENSHOT_MAX_PENDING shots are pending or
// the writer cannot start.
bool screenshot_submit(uint8_t* rgba, int width, int height, std::time_t wall);
// Shots handed over whose result the poll has not taken yet.
int screenshot_pending();
// The allocator of the read-back image (null: malloc); a test puts a failing one in place.
void screenshot_set_allocator(void* (*allocate)(size_t));

// Turns a bottom-up RGBA image (as glReadPixels delivers it) in place into a top-down one with
// every alpha byte 255.
void screenshot_flip_opaque(uint8_t* rgba, int width, int height);
// A file is written under a temporary name of its folder and then given its name whole, so no
// name ever holds a part of a file, and an existing file is never replaced:
// Creates a new temporary file "folder/.<pid>-<n>.<extension>.tmp" (the folder is made when
// missing). Returns the descriptor, open for writing, with its path in name; -1 when none could be
// created.
int screenshot_create_temporary(const char* folder, const char* extension, char* name, size_t size);
// Gives the written temporary file the name "folder/<wall>.<extension>", or "folder/<wall>-1.<extension>",
// "-2", ... when taken (a name taken in the meantime is never replaced: rename without replacing, or a
// hard link where the folder's file system has no such rename). The name given goes into name; false
// (the temporary file left for the caller to remove) when none could be given.
bool screenshot_place_file(const char* temporary, const char* folder, std::time_t wall, const char* extension,
                           char* name, size_t size);
// Encodes the top-down RGBA image as PNG into a new file of screenshots/ named for wall, its
// path into name; false (no file left) when encoding or writing failed. The writer's work.
bool screenshot_write_png(const uint8_t* rgba, int width, int height, std::time_t wall, char* name, size_t size);
