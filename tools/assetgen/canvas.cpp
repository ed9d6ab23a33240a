// canvas.cpp — blending, resampling, shape distances and PNG output of the drawing canvas.
#include "canvas.h"

#include <lodepng.h>

#include <cassert>
#include <cstdio>

// Pixels are stored row after row from the top, so pixel (x, y) sits at y * width + x, the index
// the other functions here use. Both sizes must be above zero. They are cast before multiplying so
// that the product is formed in size_t and not in int.
Canvas canvas_create(int width, int height, Rgba fill) {
    assert(width > 0 && height > 0 && "canvas: empty size");
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.pixels.assign(size_t(width) * size_t(height), fill);
    return canvas;
}

// Fills and pastes both end here. The bounds test lets a caller such as canvas_paste hand over
// coordinates that hang off any side.
void canvas_blend(Canvas& canvas, int x, int y, Rgba c, float k) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height)
        return;
    Rgba& d = canvas.pixels[size_t(y) * size_t(canvas.width) + size_t(x)];
    // Coverage scales the alpha, and what is left of the old pixel shows through. Opaque white at
    // k = 0.5 over opaque red gives sa 0.5, da 0.5, oa 1: an even mix.
    float sa = std::clamp(c.a * k, 0.0f, 1.0f);
    float da = d.a * (1.0f - sa);
    float oa = sa + da;
    if (oa <= 0.0f) {
        // Keep the colour under fully transparent pixels so that linear filtering
        // does not bleed black into the edges.
        d = {c.r, c.g, c.b, 0.0f};
        return;
    }
    // Dividing by oa turns the weighted sum back into a straight colour: white at k = 0.5 over an
    // empty pixel stays pure white with alpha 0.5 instead of turning grey.
    d.r = (c.r * sa + d.r * da) / oa;
    d.g = (c.g * sa + d.g * da) / oa;
    d.b = (c.b * sa + d.b * da) / oa;
    d.a = oa;
}

Canvas canvas_downsample(const Canvas& canvas, int factor) {
    assert(factor > 0 && canvas.width % factor == 0 && canvas.height % factor == 0 &&
           "canvas: size is not a multiple of the factor");
    Canvas out = canvas_create(canvas.width / factor, canvas.height / factor);
    float n = float(factor * factor);
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            // Two sets of sums: r, g, b are weighted by alpha, while pr, pg, pb are plain and
            // serve only blocks that are wholly transparent, where the weighted mean would divide
            // by zero.
            float r = 0, g = 0, b = 0, a = 0, pr = 0, pg = 0, pb = 0;
            for (int sy = 0; sy < factor; sy++) {
                for (int sx = 0; sx < factor; sx++) {
                    const Rgba& p = canvas.pixels[size_t(y * factor + sy) * size_t(canvas.width) +
                                                  size_t(x * factor + sx)];
                    // The weighting keeps clear pixels from tinting the result. With factor 2, one
                    // opaque red pixel and three clear black ones give full red at alpha 0.25.
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                    pr += p.r;
                    pg += p.g;
                    pb += p.b;
                }
            }
            Rgba& o = out.pixels[size_t(y) * size_t(out.width) + size_t(x)];
            if (a > 0)
                o = {r / a, g / a, b / a, a / n};
            else
                o = {pr / n, pg / n, pb / n, 0.0f};
        }
    }
    return out;
}

// Blends each source pixel by its own alpha, so clear parts of src leave an opaque dst as it was.
void canvas_paste(Canvas& dst, const Canvas& src, int x, int y) {
    for (int sy = 0; sy < src.height; sy++)
        for (int sx = 0; sx < src.width; sx++)
            canvas_blend(dst, x + sx, y + sy, src.pixels[size_t(sy) * size_t(src.width) + size_t(sx)],
                         1.0f);
}

bool canvas_write_png(const Canvas& canvas, const std::string& path) {
    std::vector<unsigned char> bytes(canvas.pixels.size() * 4);
    for (size_t i = 0; i < canvas.pixels.size(); i++) {
        const Rgba& p = canvas.pixels[i];
        const float ch[4] = {p.r, p.g, p.b, p.a};
        // Clamping comes first because a value outside 0..1 would not fit a byte. 0.5 becomes
        // 127.5 and is rounded to 128.
        for (int c = 0; c < 4; c++)
            bytes[i * 4 + size_t(c)] =
                (unsigned char)std::lround(std::clamp(ch[c], 0.0f, 1.0f) * 255.0f);
    }
    unsigned error = lodepng_encode32_file(path.c_str(), bytes.data(), unsigned(canvas.width),
                                           unsigned(canvas.height));
    // lodepng returns 0 on success.
    if (error) {
        std::fprintf(stderr, "assetgen: could not write %s: %s\n", path.c_str(),
                     lodepng_error_text(error));
        return false;
    }
    return true;
}

// Takes the distance to the nearest edge and gives it a sign by counting edge crossings, which is
// why the winding does not matter.
float sdf_polygon(Vec2 p, const std::vector<Vec2>& pts) {
    assert(pts.size() >= 3 && "canvas: polygon needs three points");
    // Distances stay squared in the loop, so one square root at the end is enough.
    float d2 = 1e30f;
    // Flipped at each edge the ray crosses. A horizontal edge has both ends on the same side of
    // the ray, so the test stops before it divides by an ey of zero.
    bool inside = false;
    size_t n = pts.size();
    // j trails i by one and starts at the last point, which brings in the closing edge.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        Vec2 a = pts[j], b = pts[i];
        float ex = b.x - a.x, ey = b.y - a.y;
        float wx = p.x - a.x, wy = p.y - a.y;
        float len2 = ex * ex + ey * ey;
        // t is the nearest place along the edge, held to its ends. Two equal points in a row give
        // a zero length, and t = 0 then measures to that point.
        float t = len2 > 0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0.0f;
        float qx = wx - ex * t, qy = wy - ey * t;
        d2 = std::min(d2, qx * qx + qy * qy);
        // Even-odd crossing of the horizontal ray through p.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ex / ey)
            inside = !inside;
    }
    float d = std::sqrt(d2);
    return inside ? -d : d;
}

// The bounding box limits how many pixels run the per-edge distance loop. Its corners start
// inverted so that the first point replaces them.
void canvas_polygon(Canvas& canvas, Rgba c, const std::vector<Vec2>& pts) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vec2& v : pts) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
    canvas_fill_with(canvas, x0, y0, x1, y1, [&pts](Vec2 p) { return sdf_polygon(p, pts); },
                     [c](Vec2) { return c; });
}

void canvas_star(Canvas& canvas, Rgba c, Vec2 centre, float r, float turn) {
    std::vector<Vec2> pts;
    // 0.382: the inner radius of a regular five-pointed star.
    for (int i = 0; i < 10; i++) {
        float rad = (i % 2) ? r * 0.382f : r;
        // Ten corners, 36 degrees apart, alternate between the outer and inner radius.
        float a = turn + float(i) * 3.14159265f / 5.0f;
        // Rows grow downwards, so subtracting the cosine puts corner 0 straight up at turn 0; a
        // positive turn goes clockwise.
        pts.push_back({centre.x + rad * std::sin(a), centre.y - rad * std::cos(a)});
    }
    canvas_polygon(canvas, c, pts);
}

// r is the middle of the stroke: r = 6 with width 1.6 covers radii 5.2 to 6.8.
void canvas_ring(Canvas& canvas, Rgba c, Vec2 centre, float r, float width) {
    float hw = width * 0.5f;
    canvas_fill_with(canvas, centre.x - r - hw, centre.y - r - hw, centre.x + r + hw,
                     centre.y + r + hw,
                     [=](Vec2 p) { return std::fabs(sdf_circle(p, centre, r)) - hw; },
                     [c](Vec2) { return c; });
}
