// kv6_writer.h — encodes voxel grids as KV6 files: surface voxels, face bits, normals, counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vox.h"

// The 256 unit normals of the format, in the file's axes (z down): golden-angle spiral for
// 0..254, rounded to 5 decimals, and (0, 0, 1) at 255.
void kv6_writer_normals(float out[256][3]);

// Face bits as the format defines them: 1 -x, 2 +x, 4 -y, 8 +y, 16 -z (top), 32 +z (bottom).
uint8_t kv6_writer_faces(const VoxModel& m, int x, int y, int h);
// The table entry closest to the direction in which the cell's neighbourhood is open.
uint8_t kv6_writer_normal_index(const VoxModel& m, int x, int y, int h);

// Only cells with a visible face are written; the rest of the solid is implied.
std::vector<uint8_t> kv6_writer_encode(const VoxModel& m);
// Writes the encoding to path; false (with a message on stderr) when the file cannot be written.
bool kv6_writer_save(const VoxModel& m, const std::string& path);
