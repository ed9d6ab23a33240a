// noise.h — tileable value noise for the map generators (the map wraps every 512 cells).
#pragma once

#include <cstdint>

// Smooth noise in -1..1 on a lattice of the given spacing (map cells); repeats every 512
// cells as long as the spacing divides 512.
float noise_value(float x, float y, int spacing, uint32_t seed);
// Octaves of noise_value, each at half the spacing and half the weight; about -1..1.
float noise_fbm(float x, float y, int spacing, int octaves, uint32_t seed);
// 0..1 from a hash of the cell, for per-block variation and random choices.
float noise_cell(int x, int y, int z, uint32_t seed);
