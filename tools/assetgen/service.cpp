// service.cpp — the service folder a local master serves: the client's version and the news
// document, whose three tiles carry their pictures (drawn here) as Base64 PNG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assetgen.h"
#include "canvas.h"
#include "net/serverlist.h"
#include "out_dir.h"

namespace {

constexpr float kPi = 3.14159265f;
// The browser shows a tile a little under a third of the window high (126 px at 800 × 600,
// 270 at 1920 × 1080): 256 stays sharp at both.
constexpr int kTile = 256;
// Drawn this much larger and box-filtered down: smooth edges.
constexpr int kScale = 3;

auto vgradient(Rgba top, Rgba bottom, float y0, float y1) {
    return [=](Vec2 p) { return rgba_mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

void sky(Canvas& c, uint32_t top, uint32_t bottom) {
    const float h = float(c.height);
    canvas_fill_with(c, 0, 0, float(c.width), h, [](Vec2) { return -1.0f; }, vgradient(rgb(top), rgb(bottom), 0, h));
}

// One cube seen from above at a corner: top face lit, left face as it is, right face in shade.
// (x, y) is the top face's far corner, s half the face's width.
void iso_block(Canvas& c, float x, float y, float s, Rgba colour) {
    const std::vector<Vec2> top = {{x, y}, {x + s, y + s / 2}, {x, y + s}, {x - s, y + s / 2}};
    const std::vector<Vec2> left = {{x - s, y + s / 2}, {x, y + s}, {x, y + 2 * s}, {x - s, y + 1.5f * s}};
    const std::vector<Vec2> right = {{x, y + s}, {x + s, y + s / 2}, {x + s, y + 1.5f * s}, {x, y + 2 * s}};
    canvas_polygon(c, rgba_scale(colour, 1.25f), top);
    canvas_polygon(c, colour, left);
    canvas_polygon(c, rgba_scale(colour, 0.62f), right);
    const Rgba edge = {0, 0, 0, 0.25f};
    canvas_line(c, edge, {x - s, y + s / 2}, {x, y + s}, s * 0.05f);
    canvas_line(c, edge, {x, y + s}, {x + s, y + s / 2}, s * 0.05f);
    canvas_line(c, edge, {x, y + s}, {x, y + 2 * s}, s * 0.05f);
}

// A view of the game's world: a grass island of cubes with a red tower, a blue wall and a few
// coloured blocks, under a blue sky.
Canvas cubes_tile() {
    const int side = kTile * kScale;
    Canvas c = canvas_create(side, side);
    sky(c, 0x5C93CF, 0xCFE3F2);
    const float s = float(side) / 11.0f;
    const float ox = float(side) / 2, oy = float(side) * 0.30f;
    struct Cell {
        int i, j, k;
        uint32_t colour;
    };
    std::vector<Cell> cells;
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            cells.push_back({i, j, 0, (i + j) % 2 ? 0x4E9A3Au : 0x5AAE44u});
    for (int k = 1; k <= 3; k++)
        cells.push_back({0, 0, k, 0xC8402F});  // the tower
    for (int j = 2; j < 5; j++)
        cells.push_back({4, j, 1, 0x3C64C8});  // the wall
    cells.push_back({4, 3, 2, 0x3C64C8});
    cells.push_back({2, 2, 1, 0xE8C23A});
    cells.push_back({1, 3, 1, 0xE07A2A});
    cells.push_back({3, 0, 1, 0x8A8F98});
    // Back to front, bottom to top: nearer faces cover farther ones.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.i + a.j != b.i + b.j ? a.i + a.j < b.i + b.j : a.k < b.k;
    });
    for (const Cell& cell : cells)
        iso_block(c, ox + float(cell.i - cell.j) * s, oy + float(cell.i + cell.j) * s / 2 - float(cell.k) * s, s,
                  rgb(cell.colour));
    return canvas_downsample(c, kScale);
}

// A team's flag waving on its pole over a hill at dusk.
Canvas flag_tile() {
    const int side = kTile * kScale;
    const float w = float(side);
    Canvas c = canvas_create(side, side);
    sky(c, 0x2B3A67, 0xF0A060);
    canvas_circle(c, rgb(0xFFF2C0, 0.9f), {w * 0.80f, w * 0.70f}, w * 0.07f);  // the low sun
    canvas_circle(c, rgb(0x2E5A2A), {w * 0.45f, w * 1.55f}, w * 0.80f);       // the hill
    canvas_rect(c, rgb(0x3A3A40), w * 0.27f, w * 0.12f, w * 0.30f, w * 0.82f, w * 0.01f);  // the pole
    canvas_circle(c, rgb(0xD8C070), {w * 0.285f, w * 0.12f}, w * 0.022f);
    const float x0 = w * 0.30f, x1 = w * 0.84f, y0 = w * 0.15f, height = w * 0.30f;
    // The cloth: a band whose edges follow one wave, growing from the pole outward.
    auto wave = [=](float x) {
        const float t = (x - x0) / (x1 - x0);
        return w * 0.035f * t * std::sin(t * 2.2f * kPi);
    };
    auto cloth = [=](Vec2 p) {
        const float off = wave(p.x);
        return std::max({y0 + off - p.y, p.y - (y0 + height + off), x0 - p.x, p.x - x1});
    };
    auto shade = [=](Vec2 p) {
        const float t = (p.x - x0) / (x1 - x0);
        const float light = 0.85f + 0.25f * std::cos(t * 2.2f * kPi);  // the wave's slope
        const float off = wave(p.x);
        const bool stripe = std::fabs(p.y - (y0 + height / 2 + off)) < height * 0.12f;
        return rgba_scale(stripe ? rgb(0xF4F4F4) : rgb(0x2F5FD0), light);
    };
    canvas_fill_with(c, x0, y0 - w * 0.05f, x1, y0 + height + w * 0.05f, cloth, shade);
    return canvas_downsample(c, kScale);
}

// A rifle's silhouette with a scope, lit along its top, on a warm ground.
Canvas rifle_tile() {
    const int side = kTile * kScale;
    const float w = float(side);
    Canvas c = canvas_create(side, side);
    sky(c, 0xE9B25A, 0x9A4E2A);
    canvas_circle(c, rgb(0xFFFFFF, 0.10f), {w * 0.5f, w * 0.5f}, w * 0.42f);
    const Rgba body = rgb(0x1C1A1E);
    const float cy = w * 0.52f;
    // Stock, receiver, barrel, magazine, grip, scope and its mounts.
    canvas_polygon(c, body, {{w * 0.06f, cy - w * 0.03f}, {w * 0.30f, cy - w * 0.05f}, {w * 0.30f, cy + w * 0.05f},
                             {w * 0.08f, cy + w * 0.11f}, {w * 0.05f, cy + w * 0.10f}});
    canvas_rect(c, body, w * 0.28f, cy - w * 0.05f, w * 0.62f, cy + w * 0.03f, w * 0.008f);
    canvas_rect(c, body, w * 0.60f, cy - w * 0.035f, w * 0.95f, cy - w * 0.005f, w * 0.006f);
    canvas_rect(c, body, w * 0.62f, cy - w * 0.05f, w * 0.80f, cy + w * 0.015f, w * 0.01f);  // the hand guard
    canvas_polygon(c, body, {{w * 0.48f, cy + w * 0.02f}, {w * 0.55f, cy + w * 0.02f}, {w * 0.58f, cy + w * 0.17f},
                             {w * 0.51f, cy + w * 0.18f}});
    canvas_polygon(c, body, {{w * 0.33f, cy + w * 0.02f}, {w * 0.38f, cy + w * 0.02f}, {w * 0.36f, cy + w * 0.13f},
                             {w * 0.31f, cy + w * 0.12f}});
    canvas_ring(c, body, {w * 0.42f, cy + w * 0.045f}, w * 0.035f, w * 0.012f);  // the trigger guard
    canvas_rect(c, body, w * 0.36f, cy - w * 0.12f, w * 0.58f, cy - w * 0.075f, w * 0.02f);
    canvas_rect(c, body, w * 0.33f, cy - w * 0.13f, w * 0.37f, cy - w * 0.065f, w * 0.01f);
    canvas_rect(c, body, w * 0.57f, cy - w * 0.13f, w * 0.61f, cy - w * 0.065f, w * 0.01f);
    canvas_rect(c, body, w * 0.40f, cy - w * 0.08f, w * 0.43f, cy - w * 0.05f);
    canvas_rect(c, body, w * 0.51f, cy - w * 0.08f, w * 0.54f, cy - w * 0.05f);
    const Rgba rim = rgb(0xFFE0A0, 0.55f);
    canvas_line(c, rim, {w * 0.37f, cy - w * 0.118f}, {w * 0.57f, cy - w * 0.118f}, w * 0.006f);
    canvas_line(c, rim, {w * 0.62f, cy - w * 0.033f}, {w * 0.94f, cy - w * 0.033f}, w * 0.005f);
    canvas_line(c, rim, {w * 0.07f, cy - w * 0.028f}, {w * 0.29f, cy - w * 0.047f}, w * 0.005f);
    return canvas_downsample(c, kScale);
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2)
            group |= bytes[i + 2];
        for (size_t k = 0; k < 4; k++)
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(in), {});
    return bool(in) || in.eof();
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

struct Tile {
    const char* picture;  // the PNG beside the document
    Canvas (*draw)();
    const char* caption;
    const char* url;   // a server joins it, a web address opens it, empty: no target
    uint32_t colour;   // of the caption, 0x00BBGGRR
};

const Tile kTiles[] = {
    {"local_server.png", cubes_tile, "Local server", "vxp://127.0.0.1:32887", 0xFFFFFF},
    {"capture.png", flag_tile, "Take the intel", "", 0x60E0FF},
    {"weapons.png", rifle_tile, "Pick your gun", "", 0xFFD8A0},
};

}  // namespace

bool assetgen_service(const std::string& out_dir) {
    const std::string dir = out_dir + "/service";
    if (!out_dir_create(dir))
        return false;
    bool ok = write_text(dir + "/version", CLIENT_VERSION);
    std::string news = "[\n";
    for (const Tile& t : kTiles) {
        const std::string path = dir + "/" + t.picture;
        std::vector<uint8_t> png;
        if (!canvas_write_png(t.draw(), path) || !read_bytes(path, &png)) {
            ok = false;
            continue;
        }
        char head[256];
        // Captions and targets are plain ASCII without quotes: nothing to escape.
        std::snprintf(head, sizeof head, "  {\"caption\": \"%s\", \"url\": \"%s\", \"tilesize\": 1, \"color\": %u, ",
                      t.caption, t.url, unsigned(t.colour));
        news += head;
        news += "\"image\": \"" + base64(png) + "\"}";
        news += &t == &kTiles[std::size(kTiles) - 1] ? "\n" : ",\n";
    }
    news += "]\n";
    return write_text(dir + "/news.json", news) && ok;
}
