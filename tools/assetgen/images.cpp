// images.cpp — draws the HUD icons, markers, scopes, crosshair, hit indicator and UI widgets.
#include <cstdio>

#include "assetgen.h"
#include "canvas.h"
#include "flags.h"
#include "out_dir.h"
#include "scenes.h"

namespace {

// Draws small pictures from signed distance functions, which are negative inside a shape and
// measured in pixels with y pointing down. Shapes are combined by arithmetic on those distances:
// min joins two, max intersects them, and subtracting a constant grows one. Each drawing function
// creates its canvas, paints from back to front, so later calls cover earlier ones, and returns it
// by value. A table ties output paths to drawing functions, and assetgen_images runs through it
// and writes the PNG files.
constexpr float kPi = 3.14159265f;

const Rgba kOutline = {0.05f, 0.05f, 0.06f, 0.85f};
const Rgba kWhite = {1, 1, 1, 1};
// White textures keep white under their transparent pixels, so tinting and linear
// filtering leave no dark fringe.
const Rgba kClearWhite = {1, 1, 1, 0};

// An arc of radius r from angle a0 to a1 (radians, clockwise from +x as y points down).
float sdf_arc(Vec2 p, Vec2 c, float r, float hw, float a0, float a1) {
    // atan2 gives an angle from -π to π, so it is raised by full turns until it reaches a0 and can
    // be compared with a1. With a0 = -0.4π and a1 = 1.15π, a point at -0.9π becomes 1.1π and lies
    // on the arc. The loop only adds turns, so a0 must not be below -π.
    float ang = std::atan2(p.y - c.y, p.x - c.x);
    while (ang < a0)
        ang += 2 * kPi;
    if (ang <= a1)
        return std::fabs(sdf_circle(p, c, r)) - hw;
    // Beyond the sweep the nearest part of the arc is one of its two end points; measuring to them
    // gives the stroke round caps of radius hw.
    Vec2 e0 = {c.x + std::cos(a0) * r, c.y + std::sin(a0) * r};
    Vec2 e1 = {c.x + std::cos(a1) * r, c.y + std::sin(a1) * r};
    return std::min(std::hypot(p.x - e0.x, p.y - e0.y), std::hypot(p.x - e1.x, p.y - e1.y)) - hw;
}

// width is the full stroke width, while sdf_arc takes half of it. The fill box is that of the full
// circle, whatever the sweep, widened by half the stroke.
void arc(Canvas& c, Rgba col, Vec2 centre, float r, float width, float a0, float a1) {
    float hw = width * 0.5f;
    canvas_fill_with(c, centre.x - r - hw, centre.y - r - hw, centre.x + r + hw, centre.y + r + hw,
                     [=](Vec2 p) { return sdf_arc(p, centre, r, hw, a0, a1); },
                     [col](Vec2) { return col; });
}

// Arrowhead at the end of a clockwise arc at angle a, pointing along the direction of travel.
void arc_arrowhead(Canvas& c, Rgba col, Vec2 centre, float r, float a, float size) {
    Vec2 tip = {centre.x + std::cos(a + 0.6f) * r, centre.y + std::sin(a + 0.6f) * r};
    Vec2 out = {centre.x + std::cos(a) * (r + size), centre.y + std::sin(a) * (r + size)};
    Vec2 in = {centre.x + std::cos(a) * (r - size), centre.y + std::sin(a) * (r - size)};
    canvas_polygon(c, col, {out, tip, in});
}

// A shape drawn twice: dilated in the outline colour, then itself.
template <class Sdf>
void outlined(Canvas& c, Rgba fill, float outline, Sdf sdf) {
    // Subtracting outline moves the zero contour outwards by that many pixels. The rim is even
    // only where sdf is a true distance. It must be painted first, or it would cover the fill.
    canvas_fill(c, kOutline, [&](Vec2 p) { return sdf(p) - outline; });
    canvas_fill(c, fill, sdf);
}

// Vertical gradient paint from top colour at y0 to bottom colour at y1.
auto vgradient(Rgba top, Rgba bottom, float y0, float y1) {
    // Captures by value, because the returned painter outlives this call's parameters. y0 and y1
    // must differ, as their difference is the divisor; the clamp holds the end colours beyond
    // them.
    return [=](Vec2 p) { return rgba_mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

Canvas health_icon() {
    Canvas c = canvas_create(32, 32, kClearWhite);
    // min joins an upright and a level bar into one shape, so the outline follows the outside of
    // the cross and does not cut through the middle.
    auto cross = [](Vec2 p) {
        return std::min(sdf_box(p, 11, 3, 21, 29, 1.5f), sdf_box(p, 3, 11, 29, 21, 1.5f));
    };
    canvas_fill(c, kOutline, [&](Vec2 p) { return cross(p) - 1.5f; });
    canvas_fill_with(c, 0, 0, 32, 32, cross, vgradient(rgb(0xFF5A4E), rgb(0xB3121B), 3, 29));
    canvas_rect(c, rgb(0xFFFFFF, 0.45f), 12.5f, 4.5f, 15, 19);
    return c;
}

// An isometric cube filling most of a size × size picture.
void iso_cube(Canvas& c, float size, Rgba top, Rgba left, Rgba right) {
    // For size = 32 this gives m = 16, q = 8, t = 1.92 and b = 30.08. The top face then has its
    // corners at (16, 1.92), (30.08, 8.96), (16, 16) and (1.92, 8.96), and the side faces drop
    // from its two lower edges to y = 30.08 in the middle and 21.12 at the sides.
    float m = size / 2, q = size * 0.25f, t = size * 0.06f, b = size - t;
    std::vector<Vec2> top_face = {{m, t}, {b, q + t * 0.5f}, {m, m}, {t, q + t * 0.5f}};
    std::vector<Vec2> left_face = {{t, q + t * 0.5f}, {m, m}, {m, b}, {t, b - q + t * 0.5f - t}};
    std::vector<Vec2> right_face = {{m, m}, {b, q + t * 0.5f}, {b, b - q - t * 0.5f}, {m, b}};
    std::vector<Vec2> hull = {{m, t}, {b, q + t * 0.5f}, {b, b - q - t * 0.5f}, {m, b},
                              {t, b - q - t * 0.5f}, {t, q + t * 0.5f}};
    // The outline is taken from the hull of the three faces, so the dark rim runs round the
    // silhouette only; it is size / 24, or 1.33 px at 32.
    canvas_fill(c, kOutline, [&](Vec2 p) { return sdf_polygon(p, hull) - size / 24; });
    // Each face is grown by 0.3 px so that neighbours overlap along their shared edges and the
    // dark hull does not show through as a seam.
    canvas_fill(c, top, [&](Vec2 p) { return sdf_polygon(p, top_face) - 0.3f; });
    canvas_fill(c, left, [&](Vec2 p) { return sdf_polygon(p, left_face) - 0.3f; });
    canvas_fill(c, right, [&](Vec2 p) { return sdf_polygon(p, right_face) - 0.3f; });
}

Canvas block_icon() {
    Canvas c = canvas_create(32, 32, kClearWhite);
    iso_cube(c, 32, rgb(0xE8E8E8), rgb(0xA8A8A8), rgb(0x787878));
    return c;
}

Canvas grenade_icon() {
    Canvas c = canvas_create(32, 32, kClearWhite);
    // An ellipse with half-axes 9.5 and 11, scaled back to pixels by the smaller one. The distance
    // is exact along x but too small along y, so the 1.3 px outline comes out about 1.5 px thick
    // at the top and bottom.
    auto body = [](Vec2 p) {
        return (std::hypot((p.x - 15) / 9.5f, (p.y - 19.5f) / 11.0f) - 1.0f) * 9.5f;
    };
    outlined(c, rgb(0x4C6B2F), 1.3f, body);
    // Segment grooves of the body.
    for (float x : {11.0f, 15.0f, 19.0f})
        canvas_fill(c, rgb(0x2C401B), [&](Vec2 p) {
            // max keeps the part of a 1.2 px strip that lies at least 1.5 inside the body by its
            // own measure, so the grooves stop short of the edge.
            return std::max(std::fabs(p.x - x) - 0.6f, body(p) + 1.5f);
        });
    for (float y : {16.0f, 22.0f})
        canvas_fill(c, rgb(0x2C401B), [&](Vec2 p) {
            return std::max(std::fabs(p.y - y) - 0.6f, body(p) + 1.5f);
        });
    canvas_fill(c, rgb(0xFFFFFF, 0.35f), [](Vec2 p) { return sdf_circle(p, {11.5f, 14.5f}, 2.2f); });
    // Fuse head, lever and pin ring.
    canvas_rect(c, kOutline, 10.5f, 4.5f, 19.5f, 10.5f, 1);
    canvas_rect(c, rgb(0x9A9A9A), 11.5f, 5.5f, 18.5f, 9.5f, 0.5f);
    // Lever and ring are each stroked twice, dark and wide first, then coloured and narrower,
    // which leaves a dark border on both sides.
    canvas_line(c, kOutline, {18, 6}, {26, 13}, 3.6f);
    canvas_line(c, rgb(0xB5B5B5), {18, 6}, {26, 13}, 1.8f);
    canvas_ring(c, kOutline, {8, 6}, 3.2f, 2.8f);
    canvas_ring(c, rgb(0xE0C040), {8, 6}, 3.2f, 1.4f);
    return c;
}

// One cartridge standing upright, centred on x, from y0 (tip) to y1 (base).
void cartridge(Canvas& c, float x, float y0, float y1, float half_width, float bullet_len) {
    // The bullet takes up the first bullet_len pixels below y0 and the case the rest, so y1 - y0
    // must exceed bullet_len, which itself must not be zero.
    float y_case = y0 + bullet_len;
    auto bullet = [=](Vec2 p) {
        float t = std::clamp((p.y - y0) / bullet_len, 0.0f, 1.0f);
        // The square root rounds the nose. With half_width 3.6, a quarter of the way down gives
        // 3.6 × 0.85 × 0.5 = 1.53 px and the bottom 3.06 px, still narrower than the case. The
        // clamp on t keeps the root's argument from going negative above the tip.
        float hw = half_width * 0.85f * std::sqrt(t);
        return std::max(std::fabs(p.x - x) - hw, std::max(y0 - p.y, p.y - y_case - 0.5f));
    };
    auto casing = [=](Vec2 p) { return sdf_box(p, x - half_width, y_case, x + half_width, y1, 0.6f); };
    canvas_fill(c, kOutline, [&](Vec2 p) { return std::min(bullet(p), casing(p)) - 1.1f; });
    // The bullet reaches 0.5 px into the case and the fill box 1 px; the case painted next covers
    // that overlap, so no gap opens at the joint.
    canvas_fill_with(c, x - half_width, y0, x + half_width, y_case + 1, bullet,
                     [=](Vec2 p) { return rgba_mix(rgb(0xE39A6A), rgb(0xA5552C), (p.x - x + half_width) / (2 * half_width)); });
    canvas_fill_with(c, x - half_width, y_case, x + half_width, y1, casing,
                     [=](Vec2 p) { return rgba_mix(rgb(0xFFE39A), rgb(0xB58A2A), (p.x - x + half_width) / (2 * half_width)); });
    canvas_rect(c, rgb(0x8A6516), x - half_width, y1 - 2.2f, x + half_width, y1 - 1.4f);
}

Canvas semiammo_icon() {
    Canvas c = canvas_create(32, 32, kClearWhite);
    cartridge(c, 11, 2.5f, 29.5f, 3.6f, 9);
    cartridge(c, 21, 2.5f, 29.5f, 3.6f, 9);
    return c;
}

Canvas smgammo_icon() {
    Canvas c = canvas_create(32, 32, kClearWhite);
    // Centres fall at x = 7, 16 and 25. Each round is 6.8 px wide plus 1.1 px of outline on either
    // side, exactly the 9 px spacing, so a wider round would run into its neighbour's outline.
    for (int i = 0; i < 3; i++)
        cartridge(c, 7 + float(i) * 9, 9.5f, 28.5f, 3.4f, 7);
    return c;
}

Canvas shotgunammo_icon() {
    Canvas c = canvas_create(32, 32, kClearWhite);
    for (int i = 0; i < 2; i++) {
        // The shells span 6.5 to 15 and 17.5 to 26. With the 1.2 px rims the first ends at 16.2
        // and the second starts at 16.3.
        float x0 = 6.5f + float(i) * 11, x1 = x0 + 8.5f;
        canvas_rect(c, kOutline, x0 - 1.2f, 2.8f, x1 + 1.2f, 29.7f, 1.8f);
        canvas_fill_with(c, x0, 4, x1, 22, [=](Vec2 p) { return sdf_box(p, x0, 4, x1, 22, 1.2f); },
                         [=](Vec2 p) { return rgba_mix(rgb(0xE8433A), rgb(0x8E1510), (p.x - x0) / (x1 - x0)); });
        // The brass starts at y = 20 while the hull runs to 22, so it hides the hull's rounded
        // lower corners. The ridge lines stop at 20 for the same joint.
        canvas_fill_with(c, x0, 20, x1, 28.5f, [=](Vec2 p) { return sdf_box(p, x0, 20, x1, 28.5f, 0.6f); },
                         [=](Vec2 p) { return rgba_mix(rgb(0xFFE39A), rgb(0xB58A2A), (p.x - x0) / (x1 - x0)); });
        canvas_rect(c, rgb(0x8A6516), x0, 22.5f, x1, 23.4f);
        canvas_line(c, rgb(0x6E0E0A), {x0 + 2, 4}, {x0 + 2, 20}, 0.8f);
        canvas_line(c, rgb(0x6E0E0A), {x1 - 2, 4}, {x1 - 2, 20}, 0.8f);
    }
    return c;
}

// The crosshair: a white cross with a gap and a thin dark rim, drawn 1:1 on screen.
Canvas target_image() {
    Canvas c = canvas_create(16, 16, kClearWhite);
    // Each bar is x0, y0, x1, y1: 2 px thick, 6 px long and ending 2 px from the centre at (8, 8).
    // The rims drawn from these reach -1 and 17, beyond the canvas, so the fill has to clip.
    const float bars[][4] = {{7, 0, 9, 6}, {7, 10, 9, 16}, {0, 7, 6, 9}, {10, 7, 16, 9}};
    for (const auto& b : bars)
        canvas_rect(c, {0, 0, 0, 0.55f}, b[0] - 1, b[1] - 1, b[2] + 1, b[3] + 1);
    for (const auto& b : bars)
        canvas_rect(c, kWhite, b[0], b[1], b[2], b[3]);
    canvas_rect(c, {0, 0, 0, 0.55f}, 6.5f, 6.5f, 9.5f, 9.5f);
    canvas_rect(c, kWhite, 7.5f, 7.5f, 8.5f, 8.5f);
    return c;
}

// The damage-direction wedge: a red arc at the top that the HUD turns towards the shooter.
Canvas indicator_image() {
    Canvas c = canvas_create(200, 200, {0.9f, 0.1f, 0.1f, 0});
    Vec2 centre = {100, 100};
    // -π/2 points up, so the wedge covers 0.6 radians to each side of the top. With radius 86 and
    // half width 8 it fills the band from 78 to 94 px around the centre.
    float a0 = -kPi / 2 - 0.6f, a1 = -kPi / 2 + 0.6f;
    canvas_fill_with(c, 0, 0, 200, 100,
                     [=](Vec2 p) { return sdf_arc(p, centre, 86, 8, a0, a1); },
                     [=](Vec2 p) {
                         // The angle is measured from straight up. The fill is limited to the
                         // upper half, where atan2 does not wrap, so the difference stays within a
                         // quarter turn.
                         float ang = std::atan2(p.y - centre.y, p.x - centre.x) + kPi / 2;
                         float fade = std::clamp(1.0f - std::fabs(ang) / 0.6f, 0.0f, 1.0f);
                         float rim = std::clamp((std::hypot(p.x - 100, p.y - 100) - 78) / 16, 0.0f, 1.0f);
                         // Opacity falls from 0.95 in the middle to 0.35 at the ends; halfway, at
                         // 0.3 radians, it is 0.35 + 0.6 × √0.5 ≈ 0.77. Green drops from 0.12 at
                         // the inner edge to 0.04 at the outer one.
                         return Rgba{0.95f, 0.12f - rim * 0.08f, 0.08f, 0.35f + 0.6f * std::sqrt(fade)};
                     });
    canvas_polygon(c, {1.0f, 0.25f, 0.2f, 0.9f}, {{100, 3}, {110, 14}, {90, 14}});
    return c;
}

// A scope view: black all round (the HUD stretches the edge columns), clear lens, reticle.
Canvas scope_image(int kind) {
    const int size = 512;
    // The lens must stay smaller than the picture: a radius of 240 leaves 16 px of black at the
    // nearest edge, so the edge columns are opaque over their full height and can be stretched.
    const float cx = 256, cy = 256, r = 240;
    Canvas c = canvas_create(size, size, {0, 0, 0, 1});
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            Rgba& p = c.pixels[size_t(y) * size + size_t(x)];
            // The lens darkens towards its rim.
            float vignette = std::clamp((d - r * 0.78f) / (r * 0.22f), 0.0f, 1.0f);
            // A one-pixel ramp from clear at d = 239.5 to opaque at 240.5 smooths the lens edge.
            // The vignette starts at 187.2 and grows with the square: at d = 213.6 it is 0.5,
            // giving an alpha of 0.175, and it reaches 0.7 at the rim.
            float edge = std::clamp(d - r + 0.5f, 0.0f, 1.0f);
            p = {0, 0, 0, std::max(edge, vignette * vignette * 0.7f)};
        }
    }
    const Rgba ink = {0.02f, 0.02f, 0.02f, 0.95f};
    if (kind == 0) {
        // Rifle: thin cross, heavy posts towards the rim, mil dots.
        canvas_rect(c, ink, cx - 0.8f, 20, cx + 0.8f, 492);
        canvas_rect(c, ink, 20, cy - 0.8f, 492, cy + 0.8f);
        // Posts stand below, left and right, leaving the upper arm thin. They begin 90 px from the
        // centre, just beyond the last dot at 80, and run past the lens edge into the black.
        canvas_rect(c, ink, cx - 4, cy + 90, cx + 4, 500);
        canvas_rect(c, ink, 12, cy - 4, cx - 90, cy + 4);
        canvas_rect(c, ink, cx + 90, cy - 4, 500, cy + 4);
        for (int i = 1; i <= 4; i++) {
            float o = float(i) * 20;
            canvas_circle(c, ink, {cx + o, cy}, 2.2f);
            canvas_circle(c, ink, {cx - o, cy}, 2.2f);
            canvas_circle(c, ink, {cx, cy + o}, 2.2f);
            canvas_circle(c, ink, {cx, cy - o}, 2.2f);
        }
    } else if (kind == 1) {
        // SMG: red dot in a ring.
        canvas_ring(c, {0.9f, 0.1f, 0.05f, 0.85f}, {cx, cy}, 36, 3);
        canvas_circle(c, {1.0f, 0.15f, 0.08f, 0.95f}, {cx, cy}, 4);
        // Four short bars at right angles, from radius 200 out to the lens edge at 240.
        for (int i = 0; i < 4; i++) {
            float a = float(i) * kPi / 2;
            canvas_line(c, ink, {cx + std::cos(a) * 200, cy + std::sin(a) * 200},
                        {cx + std::cos(a) * 240, cy + std::sin(a) * 240}, 6);
        }
    } else {
        // Shotgun: the spread circle with ticks and a centre bead.
        canvas_ring(c, ink, {cx, cy}, 70, 2.5f);
        // Eight ticks, 45° apart, cross the ring at 70 from radius 62 to 80.
        for (int i = 0; i < 8; i++) {
            float a = float(i) * kPi / 4;
            canvas_line(c, ink, {cx + std::cos(a) * 62, cy + std::sin(a) * 62},
                        {cx + std::cos(a) * 80, cy + std::sin(a) * 80}, 3);
        }
        canvas_circle(c, ink, {cx, cy}, 3);
        canvas_rect(c, ink, cx - 3, cy + 140, cx + 3, 500);
    }
    return c;
}

// Map marker of a player: an arrow pointing up, tinted by team.
Canvas player_marker() {
    Canvas c = canvas_create(16, 16, kClearWhite);
    // The third point, at y = 10.5, lies above the two tail corners at 14 and notches the base.
    std::vector<Vec2> arrow = {{8, 1.5f}, {14, 14}, {8, 10.5f}, {2, 14}};
    outlined(c, kWhite, 1.2f, [&](Vec2 p) { return sdf_polygon(p, arrow); });
    return c;
}

Canvas medical_marker() {
    Canvas c = canvas_create(16, 16, kClearWhite);
    outlined(c, kWhite, 1.1f, [](Vec2 p) {
        return std::min(sdf_box(p, 5.5f, 2, 10.5f, 14), sdf_box(p, 2, 5.5f, 14, 10.5f));
    });
    return c;
}

// The intel: a briefcase, tinted by team.
Canvas intel_marker() {
    Canvas c = canvas_create(16, 16, kClearWhite);
    // The handle is a full ring centred on the case's top edge at y = 5.5; the case must come
    // after it to hide the lower half.
    canvas_ring(c, kOutline, {8, 5.5f}, 3, 3.2f);
    canvas_ring(c, rgb(0xD0D0D0), {8, 5.5f}, 3, 1.4f);
    outlined(c, kWhite, 1.1f, [](Vec2 p) { return sdf_box(p, 1.5f, 5.5f, 14.5f, 14, 1.2f); });
    canvas_rect(c, rgb(0x9A9A9A), 1.5f, 8.8f, 14.5f, 9.8f);
    canvas_rect(c, rgb(0x6A6A6A), 6.5f, 8, 9.5f, 10.8f);
    return c;
}

// The command post: a flag on a pole, tinted by owner.
Canvas command_marker() {
    Canvas c = canvas_create(16, 16, kClearWhite);
    std::vector<Vec2> cloth = {{5, 1.5f}, {14.5f, 4.5f}, {5, 8.5f}};
    // Cloth and pole share one outline but have different fills, so outlined does not fit here:
    // the joined shape is dilated first and the parts are painted over it.
    canvas_fill(c, kOutline, [&](Vec2 p) {
        return std::min(sdf_polygon(p, cloth), sdf_box(p, 3, 1, 5.5f, 15)) - 1.1f;
    });
    canvas_rect(c, rgb(0xC8C8C8), 3.2f, 1.2f, 5.2f, 14.8f);
    canvas_polygon(c, kWhite, cloth);
    canvas_rect(c, kWhite, 1.5f, 13, 9, 15, 0.5f);
    return c;
}

// A tracer streak pointing up, hot at the head.
Canvas tracer_marker() {
    Canvas c = canvas_create(16, 16, {1, 0.9f, 0.4f, 0});
    // The streak's size parameter shrinks from 2.28 at the head (y = 3) to 1.4 at y = 14, while
    // the paint turns from pale yellow to orange and its alpha falls from 1 to 0.2. The
    // transparent background is yellow too, so filtering does not blend in another hue.
    canvas_fill_with(c, 4, 0, 12, 16,
                     [](Vec2 p) { return sdf_segment(p, {8, 3}, {8, 14}, 1.4f + (14 - p.y) * 0.08f); },
                     [](Vec2 p) {
                         float t = std::clamp((p.y - 2) / 13, 0.0f, 1.0f);
                         return Rgba{1.0f, 0.95f - 0.45f * t, 0.6f - 0.5f * t, 1.0f - 0.8f * t};
                     });
    canvas_circle(c, {1, 1, 0.85f, 1}, {8, 3.5f}, 1.8f);
    return c;
}

// Two chasing arrows (refresh / waiting).
Canvas wait_icon() {
    Canvas c = canvas_create(64, 64, kClearWhite);
    for (int i = 0; i < 2; i++) {
        // The arcs run from -45° to about 67° and from 135° to about 247°. Each arrowhead adds
        // some 34°, so the first tip ends near 101° and leaves a gap before the second arc. A
        // longer sweep would close it.
        float a0 = float(i) * kPi - 0.25f * kPi;
        float a1 = a0 + 0.62f * kPi;
        arc(c, kWhite, {32, 32}, 21, 7, a0, a1);
        arc_arrowhead(c, kWhite, {32, 32}, 21, a1, 8);
    }
    return c;
}

Canvas reload_icon() {
    Canvas c = canvas_create(64, 64, kClearWhite);
    // A single sweep from -72° to 207°. The arrowhead carries it to about 241°, short of the start
    // at 288°, which keeps the loop visibly open.
    arc(c, kWhite, {32, 32}, 21, 7, -0.4f * kPi, 1.15f * kPi);
    arc_arrowhead(c, kWhite, {32, 32}, 21, 1.15f * kPi, 8);
    return c;
}

// Join: an arrow into a doorway.
Canvas join_icon() {
    Canvas c = canvas_create(64, 64, kClearWhite);
    canvas_fill(c, kWhite, [](Vec2 p) {
        float frame = sdf_box(p, 34, 8, 56, 56, 3);
        float hole = sdf_box(p, 40, 14, 50, 50);
        // max with the negated hole subtracts it from the frame, leaving a wall 6 px thick.
        return std::max(frame, -hole);
    });
    canvas_rect(c, kWhite, 8, 27, 30, 37);
    canvas_polygon(c, kWhite, {{26, 16}, {44, 32}, {26, 48}});
    return c;
}

Canvas input_image() {
    Canvas c = canvas_create(64, 16, {0, 0, 0, 0});
    canvas_rect(c, rgb(0xB0B0B0), 0, 0, 64, 16, 3);
    // The inner box is inset by 1 px and its corner radius is 1 less, 2 against 3, so the grey
    // border keeps its width round the corners.
    canvas_fill_with(c, 1, 1, 63, 15, [](Vec2 p) { return sdf_box(p, 1, 1, 63, 15, 2); },
                     vgradient(rgb(0x1A1A1E), rgb(0x2E2E34), 1, 15));
    return c;
}

Canvas box_image(bool checked) {
    Canvas c = canvas_create(32, 32, kClearWhite);
    canvas_fill(c, kWhite, [](Vec2 p) {
        // The absolute value turns the filled box into a stroke 3 px wide, centred on the box's
        // edge. Both states share this frame, so switching between them moves nothing but the
        // tick.
        return std::fabs(sdf_box(p, 3, 3, 29, 29, 4)) - 1.5f;
    });
    if (checked) {
        // The two strokes of the tick share the point (14, 22.5), so they join without a break.
        canvas_line(c, kWhite, {8.5f, 16.5f}, {14, 22.5f}, 4.5f);
        canvas_line(c, kWhite, {14, 22.5f}, {24, 9.5f}, 4.5f);
    }
    return c;
}

Canvas tree_node_image(bool expanded) {
    Canvas c = canvas_create(32, 32, kClearWhite);
    // Expanded points down and collapsed points right, both with a 20 px base and a height of 14
    // px.
    if (expanded)
        canvas_polygon(c, kWhite, {{6, 10}, {26, 10}, {16, 24}});
    else
        canvas_polygon(c, kWhite, {{10, 6}, {24, 16}, {10, 26}});
    return c;
}

Canvas alert_icon() {
    Canvas c = canvas_create(64, 64, {1, 0.8f, 0.1f, 0});
    std::vector<Vec2> tri = {{32, 5}, {61, 57}, {3, 57}};
    canvas_fill(c, kOutline, [&](Vec2 p) { return sdf_polygon(p, tri) - 2.5f; });
    // Adding 1 shrinks the yellow triangle while the outline below it is grown by 2.5, so the dark
    // border is 3.5 px wide along the sides.
    canvas_fill_with(c, 0, 0, 64, 64, [&](Vec2 p) { return sdf_polygon(p, tri) + 1.0f; },
                     vgradient(rgb(0xFFE060), rgb(0xF0A010), 5, 57));
    canvas_polygon(c, rgb(0x1A1A1A), {{29, 20}, {35, 20}, {33.5f, 41}, {30.5f, 41}});
    canvas_circle(c, rgb(0x1A1A1A), {32, 48.5f}, 3.2f);
    return c;
}

// draw is a plain function pointer: functions with a parameter enter the table through lambdas
// without captures, which convert to it.
struct ImageFile {
    const char* path;
    Canvas (*draw)();
};

// Paths are relative to the output directory. Only png/ui is created for them, so an entry in
// another directory needs its own out_dir_create call.
const ImageFile kImages[] = {
    {"png/splash.png", scenes_splash},
    {"png/health.png", health_icon},
    {"png/block.png", block_icon},
    {"png/grenade.png", grenade_icon},
    {"png/semiammo.png", semiammo_icon},
    {"png/smgammo.png", smgammo_icon},
    {"png/shotgunammo.png", shotgunammo_icon},
    {"png/semi.png", [] { return scope_image(0); }},
    {"png/smg.png", [] { return scope_image(1); }},
    {"png/shotgun.png", [] { return scope_image(2); }},
    {"png/white.png", [] { return canvas_create(4, 4, kWhite); }},
    {"png/target.png", target_image},
    {"png/indicator.png", indicator_image},
    {"png/player.png", player_marker},
    {"png/medical.png", medical_marker},
    {"png/intel.png", intel_marker},
    {"png/command.png", command_marker},
    {"png/tracer.png", tracer_marker},
    {"png/ui/wait.png", wait_icon},
    {"png/ui/join.png", join_icon},
    {"png/ui/reload.png", reload_icon},
    {"png/ui/bg.png", scenes_menu_background},
    {"png/ui/input.png", input_image},
    {"png/ui/box_empty.png", [] { return box_image(false); }},
    {"png/ui/box_check.png", [] { return box_image(true); }},
    {"png/ui/collapsed.png", [] { return tree_node_image(false); }},
    {"png/ui/expanded.png", [] { return tree_node_image(true); }},
    {"png/ui/flags.png", flags_atlas},
    {"png/ui/alert.png", alert_icon},
};

}  // namespace

bool assetgen_images(const std::string& out_dir) {
    if (!out_dir_create(out_dir + "/png/ui"))
        return false;
    bool ok = true;
    // The write stands to the left of && ok, so it still runs after an earlier failure; with the
    // operands swapped, the first failure would skip the remaining images.
    for (const ImageFile& image : kImages)
        ok = canvas_write_png(image.draw(), out_dir + "/" + image.path) && ok;
    return ok;
}
