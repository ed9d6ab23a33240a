// canvas.h — a float RGBA picture with anti-aliased shape filling, for the generated images.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    float r, g, b, a;
};

// 0xRRGGBB with full alpha, or with the given alpha.
inline Rgba rgb(uint32_t hex, float a = 1.0f) {
    return {float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f,
            float(hex & 255) / 255.0f, a};
}

inline Rgba rgba_mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

inline Rgba rgba_scale(Rgba c, float k) {
    return {std::min(c.r * k, 1.0f), std::min(c.g * k, 1.0f), std::min(c.b * k, 1.0f), c.a};
}

struct Vec2 {
    float x, y;
};

// Straight (not premultiplied) colours, rows from the top, pixel centres at +0.5.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

Canvas canvas_create(int width, int height, Rgba fill = {0, 0, 0, 0});
// Source-over blend of colour c at coverage k (0..1) into pixel (x, y); outside is ignored.
void canvas_blend(Canvas& canvas, int x, int y, Rgba c, float k);
// Box-filters a picture drawn at factor times the wanted size down to it (alpha-weighted).
Canvas canvas_downsample(const Canvas& canvas, int factor);
// Draws src over dst with its top-left corner at (x, y).
void canvas_paste(Canvas& dst, const Canvas& src, int x, int y);
// Writes an 8-bit RGBA PNG; false, after printing why, when it could not be written.
bool canvas_write_png(const Canvas& canvas, const std::string& path);

// Signed distances in pixels (negative inside).
inline float sdf_circle(Vec2 p, Vec2 c, float r) {
    return std::hypot(p.x - c.x, p.y - c.y) - r;
}

// Axis-aligned box from (x0, y0) to (x1, y1) with rounded corners of radius rad.
inline float sdf_box(Vec2 p, float x0, float y0, float x1, float y1, float rad = 0.0f) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float hx = (x1 - x0) * 0.5f - rad, hy = (y1 - y0) * 0.5f - rad;
    float dx = std::fabs(p.x - cx) - hx, dy = std::fabs(p.y - cy) - hy;
    float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
    return outside + std::min(std::max(dx, dy), 0.0f) - rad;
}

// A stroke of half-width hw around the segment a-b, with round ends.
inline float sdf_segment(Vec2 p, Vec2 a, Vec2 b, float hw) {
    float vx = b.x - a.x, vy = b.y - a.y;
    float len2 = vx * vx + vy * vy;
    float t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - a.x - vx * t, p.y - a.y - vy * t) - hw;
}

// A simple polygon (either winding).
float sdf_polygon(Vec2 p, const std::vector<Vec2>& pts);

// Fills every pixel of the box [x0, x1) × [y0, y1) (clipped to the canvas) with paint(p)
// at the coverage the signed distance sdf(p) gives at the pixel centre.
template <class Sdf, class Paint>
void canvas_fill_with(Canvas& canvas, float x0, float y0, float x1, float y1, Sdf sdf,
                      Paint paint) {
    int ix0 = std::max(0, int(std::floor(x0)) - 1);
    int iy0 = std::max(0, int(std::floor(y0)) - 1);
    int ix1 = std::min(canvas.width, int(std::ceil(x1)) + 1);
    int iy1 = std::min(canvas.height, int(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; y++) {
        for (int x = ix0; x < ix1; x++) {
            Vec2 p = {float(x) + 0.5f, float(y) + 0.5f};
            float k = std::clamp(0.5f - sdf(p), 0.0f, 1.0f);
            if (k > 0.0f)
                canvas_blend(canvas, x, y, paint(p), k);
        }
    }
}

template <class Sdf>
void canvas_fill(Canvas& canvas, Rgba c, Sdf sdf) {
    canvas_fill_with(canvas, 0, 0, float(canvas.width), float(canvas.height), sdf,
                     [c](Vec2) { return c; });
}

inline void canvas_rect(Canvas& canvas, Rgba c, float x0, float y0, float x1, float y1,
                        float rad = 0.0f) {
    canvas_fill_with(canvas, x0, y0, x1, y1,
                     [=](Vec2 p) { return sdf_box(p, x0, y0, x1, y1, rad); },
                     [c](Vec2) { return c; });
}

inline void canvas_circle(Canvas& canvas, Rgba c, Vec2 centre, float r) {
    canvas_fill_with(canvas, centre.x - r, centre.y - r, centre.x + r, centre.y + r,
                     [=](Vec2 p) { return sdf_circle(p, centre, r); },
                     [c](Vec2) { return c; });
}

inline void canvas_line(Canvas& canvas, Rgba c, Vec2 a, Vec2 b, float width) {
    float hw = width * 0.5f;
    canvas_fill_with(canvas, std::min(a.x, b.x) - hw, std::min(a.y, b.y) - hw,
                     std::max(a.x, b.x) + hw, std::max(a.y, b.y) + hw,
                     [=](Vec2 p) { return sdf_segment(p, a, b, hw); },
                     [c](Vec2) { return c; });
}

void canvas_polygon(Canvas& canvas, Rgba c, const std::vector<Vec2>& pts);
// A five-pointed star, one point up, of outer radius r.
void canvas_star(Canvas& canvas, Rgba c, Vec2 centre, float r, float turn = 0.0f);
// A ring of radius r and stroke width.
void canvas_ring(Canvas& canvas, Rgba c, Vec2 centre, float r, float width);

// Small deterministic generator (xorshift32) for pattern and noise choices.
struct Rng {
    uint32_t state;
};
inline uint32_t rng_next(Rng& rng) {
    uint32_t x = rng.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng.state = x;
    return x;
}
inline float rng_float(Rng& rng) {
    return float(rng_next(rng) >> 8) / float(1 << 24);
}
