// scenes.cpp — paints the splash picture (an isometric voxel island under the title) and the
// seamless top-down terrain the menus tile behind their windows.
#include "scenes.h"

#include <cassert>

namespace {

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    return h;
}

float hash01(uint32_t x, uint32_t y, uint32_t seed) {
    // The top 24 bits fit a float exactly, so the result runs from 0 to just under 1.
    return float(hash3(x, y, seed) >> 8) / float(1 << 24);
}

// Value noise on a lattice that repeats every `period` cells, so it tiles.
float periodic_noise(float x, float y, int period, uint32_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - float(ix), fy = y - float(iy);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // The double % brings negative cells into range: with period 4, cell -1 reads cell 3.
    auto at = [&](int cx, int cy) {
        return hash01(uint32_t(((cx % period) + period) % period),
                      uint32_t(((cy % period) + period) % period), seed);
    };
    float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    // Bilinear blend multiplied out; at fx = fy = 1 it adds up to d.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Sum of octaves over a square of `size` cells that wraps at its edges.
float periodic_fbm(float x, float y, int size, int first_period, uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    // Periods double while they fit in size: size 32 from 4 gives 4, 8, 16 and 32 with weights 1,
    // 0.5, 0.25 and 0.125, so norm is 1.875. first_period must not exceed size, or norm stays 0.
    for (int period = first_period; period <= size; period *= 2) {
        // Maps size cells onto one full period, so each octave repeats exactly at the edges.
        float k = float(period) / float(size);
        sum += amp * periodic_noise(x * k, y * k, period, seed + uint32_t(period));
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Slightly varies a colour per block, like the maps do.
Rgba jitter(Rgba c, uint32_t x, uint32_t y, uint32_t seed, float amount) {
    float k = 1.0f + (hash01(x, y, seed) - 0.5f) * 2 * amount;
    return rgba_scale(c, k);
}

void fill_polygon_dilated(Canvas& c, Rgba col, const std::vector<Vec2>& pts) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vec2& v : pts) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
    // Grown by a fraction of a pixel so that neighbouring faces leave no seam.
    canvas_fill_with(c, x0, y0, x1, y1, [&pts](Vec2 p) { return sdf_polygon(p, pts) - 0.35f; },
                     [col](Vec2) { return col; });
}

// Isometric voxel scene, painted back to front.
struct IsoScene {
    int n = 0, depth = 0;
    std::vector<Rgba> voxels;  // alpha 0 = empty
    float origin_x = 0, origin_y = 0, half = 0;
};

Rgba& iso_at(IsoScene& s, int x, int y, int z) {
    // An assert vanishes when NDEBUG is defined, so callers have to keep the coordinates in range;
    // iso_solid does it by testing first.
    assert(x >= 0 && y >= 0 && z >= 0 && x < s.n && y < s.n && z < s.depth && "scenes: voxel out of range");
    return s.voxels[(size_t(z) * size_t(s.n) + size_t(y)) * size_t(s.n) + size_t(x)];
}

bool iso_solid(IsoScene& s, int x, int y, int z) {
    // Outside counts as empty, so iso_draw can ask for neighbours past the border and still paints
    // the faces there.
    if (x < 0 || y < 0 || z < 0 || x >= s.n || y >= s.n || z >= s.depth)
        return false;
    return iso_at(s, x, y, z).a > 0;
}

void iso_draw(IsoScene& s, Canvas& c) {
    const float a = s.half, hz = s.half;
    // Blocks with a larger x + y + z lie nearer the viewer, so taking the sums in rising order
    // lets near blocks paint over far ones. In a 24 x 24 x 12 scene the last sum is 57.
    for (int sum = 0; sum <= 2 * (s.n - 1) + s.depth - 1; sum++) {
        for (int z = 0; z < s.depth; z++) {
            for (int x = 0; x < s.n; x++) {
                int y = sum - z - x;
                if (y < 0 || y >= s.n || !iso_solid(s, x, y, z))
                    continue;
                Rgba col = iso_at(s, x, y, z);
                // (sx, sy) is the back corner of the top face. With half 10 and origin (256, 128),
                // voxel (0, 0, 0) gets (256, 118).
                float sx = s.origin_x + float(x - y) * a;
                float sy = s.origin_y + float(x + y) * a * 0.5f - float(z + 1) * hz;
                // Faces against a solid neighbour are hidden and skipped. The three that can be
                // drawn are the top, the left side and the right side, each darker than the one
                // before.
                if (!iso_solid(s, x, y, z + 1))
                    fill_polygon_dilated(c, col, {{sx, sy}, {sx + a, sy + a / 2}, {sx, sy + a}, {sx - a, sy + a / 2}});
                if (!iso_solid(s, x, y + 1, z))
                    fill_polygon_dilated(c, rgba_scale(col, 0.74f),
                                         {{sx - a, sy + a / 2}, {sx, sy + a}, {sx, sy + a + hz}, {sx - a, sy + a / 2 + hz}});
                if (!iso_solid(s, x + 1, y, z))
                    fill_polygon_dilated(c, rgba_scale(col, 0.56f),
                                         {{sx, sy + a}, {sx + a, sy + a / 2}, {sx + a, sy + a / 2 + hz}, {sx, sy + a + hz}});
            }
        }
    }
}

IsoScene island_scene() {
    IsoScene s;
    s.n = 24;
    s.depth = 12;
    s.voxels.assign(size_t(s.n * s.n * s.depth), Rgba{0, 0, 0, 0});
    s.half = 10;
    s.origin_x = 256;
    s.origin_y = 128;
    const uint32_t seed = 7;
    const float centre = float(s.n - 1) / 2;
    std::vector<int> height(size_t(s.n * s.n), 0);
    for (int y = 0; y < s.n; y++) {
        for (int x = 0; x < s.n; x++) {
            float d = std::hypot(float(x) - centre, float(y) - centre) / 10.5f;
            float n = periodic_fbm(float(x), float(y), 32, 4, seed);
            // The slope falls from 7.5 at the centre to 0 at d = 1, and noise shifts it by up to 3
            // either way. Cell (11, 11) has d = 0.067, so noise of 0.5 gives int(6.99) = 6.
            // Negative heights are clamped to 0.
            int h = int((1.0f - d) * 7.5f + (n - 0.5f) * 6.0f);
            height[size_t(y * s.n + x)] = std::clamp(h, 0, 7);
        }
    }
    const Rgba sand = rgb(0xDCC58E), grass = rgb(0x62A53C), dirt = rgb(0x8B5E3C),
               rock = rgb(0x8C8A86), water = rgb(0x3D8FC4, 0.85f), trunk = rgb(0x6B4423),
               leaves = rgb(0x2F7D32);
    for (int y = 0; y < s.n; y++) {
        for (int x = 0; x < s.n; x++) {
            int h = height[size_t(y * s.n + x)];
            uint32_t ux = uint32_t(x), uy = uint32_t(y);
            // Height 0 becomes one layer of water within 12 cells of the centre and stays empty
            // beyond, which gives the scene a round edge.
            if (h == 0) {
                float d = std::hypot(float(x) - centre, float(y) - centre);
                if (d < 12.0f)
                    iso_at(s, x, y, 0) = jitter(water, ux, uy, 3, 0.05f);
                continue;
            }
            for (int z = 0; z < h; z++) {
                Rgba col;
                // The order of the tests decides: a column of height 5 is rock at z 0 and 1, dirt
                // at 2 and 3, grass at 4. At height 7 the top is rock as well.
                if (h <= 2)
                    col = sand;
                else if (z == h - 1)
                    col = h >= 7 ? rock : grass;
                else
                    col = z < h - 3 ? rock : dirt;
                iso_at(s, x, y, z) = jitter(col, ux + uint32_t(z) * 31, uy, 11, 0.06f);
            }
            // The two-cell margin keeps the crown, one cell wider on each side, inside the grid.
            // With h at most 5 its top is z = 8, below depth 12.
            if (h >= 3 && h <= 5 && hash01(ux, uy, 19) < 0.07f && x > 1 && y > 1 && x < s.n - 2 &&
                y < s.n - 2) {
                iso_at(s, x, y, h) = trunk;
                iso_at(s, x, y, h + 1) = trunk;
                // Voxels set earlier stay, so leaves do not eat into ground already built; columns
                // visited later can still overwrite them.
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        if (!iso_solid(s, x + dx, y + dy, h + 2))
                            iso_at(s, x + dx, y + dy, h + 2) =
                                jitter(leaves, uint32_t(x + dx), uint32_t(y + dy), 23, 0.1f);
                iso_at(s, x, y, h + 3) = jitter(leaves, ux, uy, 29, 0.1f);
            }
        }
    }
    return s;
}

// Seven rows of five cells for each letter, in drawing order; draw_title relies on these sizes and
// on there being seven letters.
const char* const kTitleGlyphs[][7] = {
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
};

// The title in block letters, each lit cell a bevelled block with depth towards the lower right.
void draw_title(Canvas& c, float x0, float y0, float cell) {
    const float depth = cell * 0.4f;
    // Shadows, then sides, then faces, each for the whole title, so that no side or shadow covers
    // the face of a neighbouring cell.
    for (int pass = 0; pass < 3; pass++) {
        for (int g = 0; g < 7; g++) {
            for (int row = 0; row < 7; row++) {
                for (int col = 0; col < 5; col++) {
                    if (kTitleGlyphs[g][row][col] != '#')
                        continue;
                    // Each letter takes five cells and a gap, so the title is 7 * 6 - 1 = 41 cells
                    // wide; scenes_splash centres it with that number.
                    float x = x0 + (float(g) * 6 + float(col)) * cell, y = y0 + float(row) * cell;
                    if (pass == 0) {
                        canvas_rect(c, {0, 0, 0, 0.35f}, x + depth + 3, y + depth + 4,
                                    x + cell + depth + 3, y + cell + depth + 4);
                    } else if (pass == 1) {
                        canvas_polygon(c, rgb(0x7A3A10), {{x + cell, y}, {x + cell + depth, y + depth},
                                                         {x + cell + depth, y + cell + depth}, {x + cell, y + cell}});
                        canvas_polygon(c, rgb(0x5C2A0A), {{x, y + cell}, {x + cell, y + cell},
                                                         {x + cell + depth, y + cell + depth}, {x + depth, y + cell + depth}});
                    } else {
                        float t = float(row) / 6.0f;
                        Rgba face = rgba_mix(rgb(0xFFE07A), rgb(0xE8861E), t);
                        canvas_rect(c, face, x, y, x + cell + 0.4f, y + cell + 0.4f);
                        canvas_rect(c, rgba_scale(face, 1.12f), x, y, x + cell, y + 1.5f);
                    }
                }
            }
        }
    }
}

}  // namespace

Canvas scenes_splash() {
    const int w = 512, h = 384, horizon = 236;
    Canvas c = canvas_create(w, h);
    const Rgba sky_top = rgb(0x101C3C), sky_mid = rgb(0x3A6AA6), sky_low = rgb(0xF3BD86);
    const Rgba sea_far = rgb(0x5A93BA), sea_near = rgb(0x143E62);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            Rgba col;
            if (y < horizon) {
                float t = float(y) / float(horizon);
                col = t < 0.55f ? rgba_mix(sky_top, sky_mid, t / 0.55f)
                                : rgba_mix(sky_mid, sky_low, (t - 0.55f) / 0.45f);
            } else {
                float t = float(y - horizon) / float(h - horizon);
                // The root makes the colour change fastest at the horizon: a quarter of the way
                // down it is already half mixed.
                col = rgba_mix(sea_far, sea_near, std::sqrt(t));
                // Glints on the water below the sun.
                float glint = periodic_noise(float(x) / 9, float(y) / 1.5f, 4096, 5);
                // Half-width of the lit path minus the distance from the sun's x: the path reaches
                // 50 pixels at the horizon and nearly 90 at the bottom.
                float spread = 50 + t * 40 - std::fabs(float(x) - 462);
                if (glint > 0.72f && spread > 0)
                    col = rgba_mix(col, rgb(0xFFE2B0), std::min((glint - 0.72f) * 3, 0.7f) *
                                                           std::min(spread / 30, 1.0f));
            }
            c.pixels[size_t(y) * size_t(w) + size_t(x)] = col;
        }
    }
    // Sun low over the sea, with a glow.
    canvas_fill_with(c, 352, 120, 512, 236, [](Vec2 p) { return sdf_circle(p, {462, 214}, 60) - 0.5f; },
                     [](Vec2 p) {
                         float d = std::hypot(p.x - 462, p.y - 214) / 60;
                         return Rgba{1.0f, 0.85f, 0.6f, 0.35f * (1 - d) * (1 - d)};
                     });
    canvas_fill_with(c, 432, 186, 492, 236,
                     [](Vec2 p) { return std::max(sdf_circle(p, {462, 214}, 20), p.y - 236.0f); },
                     [](Vec2) { return rgb(0xFFE9B8); });
    // Blocky clouds.
    const float clouds[][3] = {{70, 110, 1.0f}, {330, 80, 0.8f}, {200, 150, 0.6f}, {470, 125, 0.7f}};
    for (const auto& cl : clouds) {
        float k = cl[2];
        Rgba col = {1, 1, 1, 0.55f};
        // The three bars touch but do not overlap; at alpha 0.55 an overlap would show as a
        // brighter band.
        canvas_rect(c, col, cl[0] - 40 * k, cl[1], cl[0] + 40 * k, cl[1] + 10 * k);
        canvas_rect(c, col, cl[0] - 24 * k, cl[1] - 10 * k, cl[0] + 20 * k, cl[1]);
        canvas_rect(c, col, cl[0] - 8 * k, cl[1] - 18 * k, cl[0] + 8 * k, cl[1] - 10 * k);
    }
    IsoScene island = island_scene();
    iso_draw(island, c);
    draw_title(c, 256 - 41 * 9 / 2.0f, 26, 9);
    return c;
}

Canvas scenes_menu_background() {
    const int size = 512, cell = 8, cells = size / cell;
    const uint32_t seed = 41;
    std::vector<int> level(size_t(cells * cells));
    // The noise wraps after the same number of cells as the picture holds, so the terrain meets
    // itself at the edges. Levels run from 0 to 15.
    for (int y = 0; y < cells; y++)
        for (int x = 0; x < cells; x++)
            level[size_t(y * cells + x)] =
                int(periodic_fbm(float(x), float(y), cells, 4, seed) * 16.0f);
    // Adding cells handles the -1 asked for at the left and top edges: it reads column or row 63,
    // as in the neighbouring tile.
    auto at = [&](int x, int y) {
        return level[size_t(((y + cells) % cells) * cells + ((x + cells) % cells))];
    };
    Canvas c = canvas_create(size, size);
    const int water_level = 6;
    for (int cy = 0; cy < cells; cy++) {
        for (int cx = 0; cx < cells; cx++) {
            int l = at(cx, cy);
            Rgba col;
            if (l < water_level - 1)
                col = rgb(0x1B3D6B);
            else if (l < water_level)
                col = rgb(0x2E6A9C);
            else if (l < water_level + 1)
                col = rgb(0xC8B47A);
            else if (l < water_level + 3)
                col = rgb(0x4E8F32);
            else if (l < water_level + 5)
                col = rgb(0x356B26);
            else if (l < water_level + 7)
                col = rgb(0x7D7468);
            else
                col = rgb(0xE4E4E4);
            col = jitter(col, uint32_t(cx), uint32_t(cy), seed, 0.05f);
            // Raises water to level 5, so its surface is flat and gets no steps from the bed
            // below.
            int top = std::max(l, water_level - 1);
            // Light from the upper left: a step up towards the light is bright, a step down dark.
            int step = top - std::max(at(cx - 1, cy - 1), water_level - 1);
            // A rise of 2 levels gives 1.18; from 3 levels either way the limits 1.25 and 0.75
            // apply.
            float shade = std::clamp(1.0f + 0.09f * float(step), 0.75f, 1.25f);
            col = rgba_scale(col, shade);
            for (int py = 0; py < cell; py++) {
                for (int px = 0; px < cell; px++) {
                    Rgba p = col;
                    // Tested first, so the dark right and bottom lines win at the corners they
                    // share with the bright ones.
                    if (px == cell - 1 || py == cell - 1)
                        p = rgba_scale(col, 0.82f);
                    else if (px == 0 || py == 0)
                        p = rgba_scale(col, 1.08f);
                    c.pixels[size_t(cy * cell + py) * size_t(size) + size_t(cx * cell + px)] = p;
                }
            }
        }
    }
    return c;
}
