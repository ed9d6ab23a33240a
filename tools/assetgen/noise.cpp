// noise.cpp — tileable value noise for the map generators (the map wraps every 512 cells).
#include "noise.h"

#include <cmath>

#include "vox.h"

namespace {

constexpr int kWorld = 512;

float lattice(int ix, int iy, int period, uint32_t seed) {
    // C++ keeps the sign of the dividend in %, so the period is added before the second %: with
    // period 8, ix = -1 becomes 7, the last point of the tile.
    ix = ((ix % period) + period) % period;
    iy = ((iy % period) + period) % period;
    return float(vox_hash(uint32_t(ix), uint32_t(iy), seed, 0x51u) & 0xFFFFFF) / float(0xFFFFFF) * 2.0f - 1.0f;
}

float smooth(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

}  // namespace

float noise_value(float x, float y, int spacing, uint32_t seed) {
    // Spacing must lie in 1..512: 64 gives a period of 8 points, while more than 512 gives 0,
    // which lattice would divide by.
    int period = kWorld / spacing;
    float fx = x / float(spacing), fy = y / float(spacing);
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = smooth(fx - float(ix)), ty = smooth(fy - float(iy));
    float a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    float c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float noise_fbm(float x, float y, int spacing, int octaves, uint32_t seed) {
    float sum = 0, weight = 1, total = 0;
    // Halving stops at spacing 1, so a start of 4 yields at most three octaves (4, 2, 1). At least
    // one must run, because total is the divisor below.
    for (int o = 0; o < octaves && spacing >= 1; o++) {
        sum += weight * noise_value(x, y, spacing, seed + uint32_t(o) * 7919u);
        total += weight;
        weight *= 0.5f;
        spacing /= 2;
    }
    return sum / total * 1.6f;  // octave sums of value noise rarely reach their bound
}

float noise_cell(int x, int y, int z, uint32_t seed) {
    return float(vox_hash(uint32_t(x), uint32_t(y), uint32_t(z), seed) & 0xFFFFFF) / float(0xFFFFFF);
}
