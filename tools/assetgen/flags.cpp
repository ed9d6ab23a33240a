// flags.cpp — draws the country flag atlas: real flags for the countries servers are usually
// in, distinct generated patterns for the rest, and the LAN and unknown-country flags.
#include "flags.h"

#include <cstring>
#include <functional>

#include "ui/flags.h"

namespace {

// Flags are drawn at four times the cell size and filtered down.
constexpr int kScale = 4;
// Size of the enlarged picture. Many drawings below use plain numbers that assume 72 by 48, with
// {36, 24} as the centre, so a change of cell size or scale does not carry over to them. Edges on
// multiples of 4 fall between cell pixels and stay sharp after filtering; others blend.
constexpr float W = kFlagCellWidth * kScale;
constexpr float H = kFlagCellHeight * kScale;

// Used by the drawn flags and also by the palette in generated_flag, so changing a value here
// alters generated patterns too.
constexpr uint32_t RED = 0xD52B1E, WHITE = 0xFFFFFF, NAVY = 0x012169, BLUE = 0x0055A4,
                   GREEN = 0x009246, YELLOW = 0xFFCD00, BLACK = 0x101010, SKY = 0x75AADB,
                   ORANGE = 0xFF8C1A, MAROON = 0x8D1B3D, DGREEN = 0x006A44;

// One stripe. Its weight counts only relative to the sum of the weights in the same list.
struct Band {
    uint32_t colour;
    float weight;
};

// Stacks stripes from the top, each taking its share of H. Weights 2, 1, 2 over 48 pixels give
// 19.2, 9.6 and 19.2. The weights must add up to more than zero.
void hbands(Canvas& c, std::initializer_list<Band> bands) {
    float total = 0;
    for (const Band& b : bands)
        total += b.weight;
    float y = 0;
    for (const Band& b : bands) {
        float y1 = y + H * b.weight / total;
        // The half pixel of overrun puts this stripe's colour under the soft starting edge of the
        // next one. Without it more of the background would show through as a faint line where a
        // boundary falls inside a pixel.
        canvas_rect(c, rgb(b.colour), 0, y, W, y1 + 0.5f);
        // Continues from the exact boundary, not from the overrun, so the extra half pixels do not
        // add up.
        y = y1;
    }
}

// The same as hbands but from left to right over W: weights 1, 2, 1 give 18, 36 and 18 pixels. The
// half pixel of overrun has the same purpose.
void vbands(Canvas& c, std::initializer_list<Band> bands) {
    float total = 0;
    for (const Band& b : bands)
        total += b.weight;
    float x = 0;
    for (const Band& b : bands) {
        float x1 = x + W * b.weight / total;
        canvas_rect(c, rgb(b.colour), x, 0, x1 + 0.5f, H);
        x = x1;
    }
}

// Three equal stripes of 16 pixels, which is four whole cell rows each, so their borders stay
// sharp.
void h3(Canvas& c, uint32_t a, uint32_t b, uint32_t d) {
    hbands(c, {{a, 1}, {b, 1}, {d, 1}});
}
// Three equal columns of 24 pixels, six whole cell columns each.
void v3(Canvas& c, uint32_t a, uint32_t b, uint32_t d) {
    vbands(c, {{a, 1}, {b, 1}, {d, 1}});
}

// Scandinavian cross: the upright sits towards the hoist.
void nordic(Canvas& c, uint32_t field, uint32_t cross, uint32_t inner = 0xFFFFFFFFu) {
    // The field goes down first, then both bars of the cross, 12 pixels thick. The upright is
    // centred on x = 26, the level bar on the middle row, y = 24.
    canvas_rect(c, rgb(field), 0, 0, W, H);
    canvas_rect(c, rgb(cross), 20, 0, 32, H);
    canvas_rect(c, rgb(cross), 0, 18, W, 30);
    // The default of inner has bits above the 24 of a colour, so it can mean "no inner cross"
    // while white, 0xFFFFFF, remains usable. The inner bars are 6 pixels thick and leave 3 pixels
    // of the outer cross on either side.
    if (inner != 0xFFFFFFFFu) {
        canvas_rect(c, rgb(inner), 23, 0, 29, H);
        canvas_rect(c, rgb(inner), 0, 21, W, 27);
    }
}

// The base covers the whole left edge and the tip lies at half height, depth pixels in. Stripes
// have to be drawn before it.
void hoist_triangle(Canvas& c, uint32_t colour, float depth) {
    canvas_polygon(c, rgb(colour), {{0, 0}, {depth, H / 2}, {0, H}});
}

// Paints a disc, then covers part of it with a smaller disc moved to the right. That second disc
// is painted, not cut out, so field has to be the colour already lying under the shape. For r = 12
// the cover has radius 9.6 and is shifted by 3.6, leaving 6 pixels at the thickest point on the
// left, with the opening to the right.
void crescent(Canvas& c, uint32_t colour, uint32_t field, Vec2 centre, float r) {
    canvas_circle(c, rgb(colour), centre, r);
    canvas_circle(c, rgb(field), {centre.x + r * 0.3f, centre.y}, r * 0.8f);
}

// Union flag in a w × h picture (also the canton of several flags).
Canvas union_jack(int w, int h) {
    Canvas j = canvas_create(w, h, rgb(NAVY));
    // All widths derive from the height, so the full flag and the small canton share their
    // proportions: t is 8 at height 48 and 4 at height 24.
    float fw = float(w), fh = float(h), t = fh / 6.0f;
    // The order matters from here on: white diagonals, thin red ones inside them, then the white
    // upright cross, which covers the middle of the diagonals, and the red cross last.
    canvas_line(j, rgb(WHITE), {0, 0}, {fw, fh}, t);
    canvas_line(j, rgb(WHITE), {fw, 0}, {0, fh}, t);
    canvas_line(j, rgb(RED), {0, 0}, {fw, fh}, t / 3);
    canvas_line(j, rgb(RED), {fw, 0}, {0, fh}, t / 3);
    canvas_rect(j, rgb(WHITE), fw / 2 - t, 0, fw / 2 + t, fh);
    canvas_rect(j, rgb(WHITE), 0, fh / 2 - t, fw, fh / 2 + t);
    canvas_rect(j, rgb(RED), fw / 2 - t * 0.6f, 0, fw / 2 + t * 0.6f, fh);
    canvas_rect(j, rgb(RED), 0, fh / 2 - t * 0.6f, fw, fh / 2 + t * 0.6f);
    return j;
}

// The canton of 36 by 24 fills the top left quarter. The large star below it is white whatever is
// passed; stars colours just the four small ones on the right.
void ensign(Canvas& c, uint32_t field, uint32_t stars) {
    canvas_rect(c, rgb(field), 0, 0, W, H);
    canvas_paste(c, union_jack(36, 24), 0, 0);
    canvas_star(c, rgb(WHITE), {18, 36}, 5.5f);
    canvas_star(c, rgb(stars), {54, 10}, 3.5f);
    canvas_star(c, rgb(stars), {46, 24}, 3.5f);
    canvas_star(c, rgb(stars), {60, 22}, 3.5f);
    canvas_star(c, rgb(stars), {54, 38}, 3.5f);
}

void maple_leaf(Canvas& c, Vec2 o, float s) {
    // The right half of the outline, from the top tip down to the stem, in units of s around o
    // with y pointing down.
    const float half[][2] = {{0, -1.0f},    {0.17f, -0.66f}, {0.38f, -0.78f}, {0.32f, -0.28f},
                             {0.72f, -0.5f}, {0.64f, -0.3f},  {0.92f, -0.12f}, {0.5f, 0.22f},
                             {0.56f, 0.4f},  {0.07f, 0.36f},  {0.08f, 0.85f}};
    std::vector<Vec2> pts;
    for (const auto& p : half)
        pts.push_back({o.x + p[0] * s, o.y + p[1] * s});
    // Walks back up the same points with x mirrored to close the left half. It stops at 1 because
    // point 0 lies on the axis and would be added twice; 11 points become 21.
    for (int i = int(sizeof(half) / sizeof(half[0])) - 1; i >= 1; i--)
        pts.push_back({o.x - half[i][0] * s, o.y + half[i][1] * s});
    canvas_polygon(c, rgb(RED), pts);
}

// Twelve rays, 30 degrees apart, start at the centre and reach 1.6 r. The disc is drawn last to
// hide where they meet. For r = 5 the rays are 8 long and 1.75 wide.
void sun(Canvas& c, uint32_t colour, Vec2 o, float r) {
    for (int i = 0; i < 12; i++) {
        float a = float(i) * 3.14159265f / 6.0f;
        canvas_line(c, rgb(colour), o, {o.x + std::cos(a) * r * 1.6f, o.y + std::sin(a) * r * 1.6f},
                    r * 0.35f);
    }
    canvas_circle(c, rgb(colour), o, r);
}

// Couples a code with its drawing. The plain function pointer accepts lambdas without captures, so
// each drawing works from constants and the canvas it is given. flags_atlas passes a W by H canvas
// already filled with opaque white.
struct FlagDraw {
    const char* code;
    void (*draw)(Canvas&);
};

// The order here does not decide where a flag lands in the atlas; that follows from the index in
// the client's table. find_flag takes the first match, so a second entry with the same code would
// not be reached.
const FlagDraw kFlags[] = {
    {"US",
     [](Canvas& c) {
         // Stripes and stars on whole cell pixels: thirteen stripes would blur into pink.
         for (int i = 0; i < 12; i++)
             canvas_rect(c, rgb(i % 2 ? WHITE : 0xB22234), 0, float(i * kScale), W,
                         float((i + 1) * kScale));
         // The canton is 8 by 7 cell pixels and covers the left part of the first seven stripes.
         canvas_rect(c, rgb(0x3C3B6E), 0, 0, 8 * kScale, 7 * kScale);
         // Three rows of four stars, one cell pixel each, on rows 1, 3 and 5. The middle row is
         // shifted by one, so its last star fills column 7, the canton's final column.
         for (int y = 0; y < 3; y++)
             for (int x = 0; x < 4; x++)
                 canvas_rect(c, rgb(WHITE), float((2 * x + y % 2) * kScale), float((2 * y + 1) * kScale),
                             float((2 * x + y % 2 + 1) * kScale), float((2 * y + 2) * kScale));
     }},
    {"CA",
     [](Canvas& c) {
         // The middle column is half the width, 36 pixels, and leaves room for the leaf, which is
         // at most 27.6 wide at scale 15.
         vbands(c, {{RED, 1}, {WHITE, 2}, {RED, 1}});
         maple_leaf(c, {36, 23}, 15);
     }},
    {"GB", [](Canvas& c) { canvas_paste(c, union_jack(int(W), int(H)), 0, 0); }},
    {"DE", [](Canvas& c) { h3(c, BLACK, 0xDD0000, 0xFFCE00); }},
    {"FR", [](Canvas& c) { v3(c, 0x002395, WHITE, 0xED2939); }},
    {"FX",
     [](Canvas& c) {
         v3(c, 0x002395, WHITE, 0xED2939);
         // The stripes equal those of FR; the dot is what tells the two cells apart.
         canvas_circle(c, rgb(YELLOW), {36, 24}, 5);
     }},
    {"NL", [](Canvas& c) { h3(c, 0xAE1C28, WHITE, 0x21468B); }},
    {"PL", [](Canvas& c) { hbands(c, {{WHITE, 1}, {0xDC143C, 1}}); }},
    {"RU", [](Canvas& c) { h3(c, WHITE, 0x0039A6, 0xD52B1E); }},
    {"UA", [](Canvas& c) { hbands(c, {{0x0057B7, 1}, {0xFFD700, 1}}); }},
    {"BY",
     [](Canvas& c) {
         hbands(c, {{0xC8313E, 2}, {0x4AA657, 1}});
         canvas_rect(c, rgb(WHITE), 0, 0, 9, H);
         // Six marks, 4 high and 8 apart, from y = 2 to y = 46, leave the same margin of 2 above
         // and below.
         for (int i = 0; i < 6; i++)
             canvas_rect(c, rgb(0xC8313E), 3, 2 + float(i) * 8, 6, 6 + float(i) * 8);
     }},
    {"BR",
     [](Canvas& c) {
         canvas_rect(c, rgb(0x009C3B), 0, 0, W, H);
         // Layers from back to front: the rhombus keeps 4 pixels from each side, the disc lies on
         // it and the band crosses the disc.
         canvas_polygon(c, rgb(0xFFDF00), {{36, 4}, {68, 24}, {36, 44}, {4, 24}});
         canvas_circle(c, rgb(0x002776), {36, 24}, 11);
         canvas_line(c, rgb(WHITE), {26, 21}, {46, 26}, 2.5f);
     }},
    {"AU", [](Canvas& c) { ensign(c, NAVY, WHITE); }},
    {"NZ", [](Canvas& c) { ensign(c, NAVY, 0xCC142B); }},
    {"SE", [](Canvas& c) { nordic(c, 0x006AA7, 0xFECC00); }},
    {"FI", [](Canvas& c) { nordic(c, WHITE, 0x003580); }},
    {"NO", [](Canvas& c) { nordic(c, 0xBA0C2F, WHITE, 0x00205B); }},
    {"DK", [](Canvas& c) { nordic(c, 0xC8102E, WHITE); }},
    {"IS", [](Canvas& c) { nordic(c, 0x02529C, WHITE, 0xDC1E35); }},
    {"AX", [](Canvas& c) { nordic(c, 0x0064AD, 0xFFD300, 0xDA0E15); }},
    {"FO", [](Canvas& c) { nordic(c, WHITE, 0x0065BD, 0xEF303E); }},
    {"ES",
     [](Canvas& c) {
         hbands(c, {{0xAA151B, 1}, {0xF1BF00, 2}, {0xAA151B, 1}});
         canvas_rect(c, rgb(0xAA151B), 14, 18, 22, 30, 2);
     }},
    {"IT", [](Canvas& c) { v3(c, 0x009246, WHITE, 0xCE2B37); }},
    {"PT",
     [](Canvas& c) {
         vbands(c, {{0x046A38, 2}, {0xDA291C, 3}});
         // Centred on the colour boundary: 2 of 5 parts of 72 is 28.8.
         canvas_circle(c, rgb(0xFFE900), {28.8f, 24}, 9);
         canvas_rect(c, rgb(0xDA291C), 25, 19, 33, 29, 2);
         canvas_rect(c, rgb(WHITE), 27, 21, 31, 27);
     }},
    {"BE", [](Canvas& c) { v3(c, BLACK, 0xFDDA24, 0xEF3340); }},
    {"AT", [](Canvas& c) { h3(c, 0xC8102E, WHITE, 0xC8102E); }},
    {"CH",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xDA291C), 0, 0, W, H);
         // Two bars of 28 by 10, both centred on {36, 24}, make arms of equal length.
         canvas_rect(c, rgb(WHITE), 31, 10, 41, 38);
         canvas_rect(c, rgb(WHITE), 22, 19, 50, 29);
     }},
    {"CZ",
     [](Canvas& c) {
         hbands(c, {{WHITE, 1}, {0xD7141A, 1}});
         // The tip reaches the middle of the flag, on the line where the two stripes meet.
         hoist_triangle(c, 0x11457E, 36);
     }},
    {"SK",
     [](Canvas& c) {
         h3(c, WHITE, 0x0B4EA2, 0xEE1C25);
         // The larger white shield shows as a rim around the red one drawn over it.
         canvas_polygon(c, rgb(WHITE), {{12, 9}, {32, 9}, {32, 30}, {22, 40}, {12, 30}});
         canvas_polygon(c, rgb(0xEE1C25), {{14, 11}, {30, 11}, {30, 29}, {22, 37}, {14, 29}});
         canvas_rect(c, rgb(WHITE), 20.5f, 13, 23.5f, 32);
         canvas_rect(c, rgb(WHITE), 16, 18, 28, 21);
     }},
    {"HU", [](Canvas& c) { h3(c, 0xCD2A3E, WHITE, 0x436F4D); }},
    {"RO", [](Canvas& c) { v3(c, 0x002B7F, 0xFCD116, 0xCE1126); }},
    {"BG", [](Canvas& c) { h3(c, WHITE, 0x00966E, 0xD62612); }},
    {"MD",
     [](Canvas& c) {
         v3(c, 0x0046AE, 0xFFD200, 0xCC092F);
         canvas_rect(c, rgb(0x8A5A2B), 31, 17, 41, 31, 3);
     }},
    {"RS",
     [](Canvas& c) {
         h3(c, 0xC6363C, 0x0C4076, WHITE);
         // Nested boxes: the white one lies 2.5 pixels inside the red one, which remains as a
         // frame.
         canvas_rect(c, rgb(0xC6363C), 16, 10, 28, 32, 4);
         canvas_rect(c, rgb(WHITE), 18.5f, 12.5f, 25.5f, 29.5f, 2);
     }},
    {"CS", [](Canvas& c) { h3(c, 0x0C4076, WHITE, 0xC6363C); }},
    {"YU",
     [](Canvas& c) {
         h3(c, 0x0C4076, WHITE, 0xC6363C);
         // The stripes match CS. The larger red star is drawn first and stays visible as a rim
         // around the yellow one.
         canvas_star(c, rgb(0xC6363C), {36, 24}, 10);
         canvas_star(c, rgb(YELLOW), {36, 24}, 7);
     }},
    {"HR",
     [](Canvas& c) {
         h3(c, 0xFF0000, WHITE, 0x171796);
         canvas_rect(c, rgb(WHITE), 27, 13, 45, 33, 2);
         // A board of 5 by 5 squares, each 3.2 by 3.6, fills x 28 to 44 and y 14 to 32, one pixel
         // inside the white plate. Squares with an even x + y are red, 13 in all, corners
         // included.
         for (int y = 0; y < 5; y++)
             for (int x = 0; x < 5; x++)
                 if ((x + y) % 2 == 0)
                     canvas_rect(c, rgb(0xFF0000), 28 + float(x) * 3.2f, 14 + float(y) * 3.6f,
                                 31.2f + float(x) * 3.2f, 17.6f + float(y) * 3.6f);
     }},
    {"SI",
     [](Canvas& c) {
         h3(c, WHITE, 0x005DA4, 0xED1C24);
         canvas_polygon(c, rgb(0x005DA4), {{14, 8}, {28, 8}, {28, 22}, {21, 28}, {14, 22}});
         canvas_polygon(c, rgb(WHITE), {{16, 19}, {21, 13}, {26, 19}, {26, 21}, {16, 21}});
     }},
    {"EE", [](Canvas& c) { h3(c, 0x0072CE, BLACK, WHITE); }},
    {"LV", [](Canvas& c) { hbands(c, {{0x9E3039, 2}, {WHITE, 1}, {0x9E3039, 2}}); }},
    {"LT", [](Canvas& c) { h3(c, 0xFDB913, 0x006A44, 0xC1272D); }},
    {"IE", [](Canvas& c) { v3(c, 0x169B62, WHITE, 0xFF883E); }},
    {"LU", [](Canvas& c) { h3(c, 0xEA141D, WHITE, 0x51ADDA); }},
    {"TR",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xE30A17), 0, 0, W, H);
         crescent(c, WHITE, 0xE30A17, {26, 24}, 12);
         // Drawn after the crescent, whose covering disc reaches x = 39.2 and would otherwise hide
         // the left part of this star. The negative turn tilts it anticlockwise.
         canvas_star(c, rgb(WHITE), {41, 24}, 6, -0.3f);
     }},
    {"GR",
     [](Canvas& c) {
         // Nine stripes of 5.33 pixels, blue first and last, with the same half pixel of overrun
         // as in hbands.
         for (int i = 0; i < 9; i++)
             canvas_rect(c, rgb(i % 2 ? WHITE : 0x0D5EAF), 0, H * float(i) / 9, W,
                         H * float(i + 1) / 9 + 0.5f);
         // 26.7 is the height of five stripes, so the canton ends on a stripe border. The arms of
         // its cross, 10.7 to 16, line up with the third stripe.
         canvas_rect(c, rgb(0x0D5EAF), 0, 0, 26.7f, 26.7f);
         canvas_rect(c, rgb(WHITE), 10.7f, 0, 16, 26.7f);
         canvas_rect(c, rgb(WHITE), 0, 10.7f, 26.7f, 16);
     }},
    {"IL",
     [](Canvas& c) {
         canvas_rect(c, rgb(WHITE), 0, 0, W, H);
         canvas_rect(c, rgb(0x0038B8), 0, 5, W, 10);
         canvas_rect(c, rgb(0x0038B8), 0, 38, W, 43);
         // The star is built on its own transparent layer and then pasted. Both blue triangles
         // have to come before the white ones, which hollow out the middle and leave blue only
         // outside them.
         Canvas star = canvas_create(int(W), int(H));
         canvas_polygon(star, rgb(0x0038B8), {{36, 13}, {45, 29}, {27, 29}});
         canvas_polygon(star, rgb(0x0038B8), {{36, 35}, {45, 19}, {27, 19}});
         canvas_polygon(star, rgb(WHITE), {{36, 17}, {42, 27}, {30, 27}});
         canvas_polygon(star, rgb(WHITE), {{36, 31}, {42, 21}, {30, 21}});
         canvas_paste(c, star, 0, 0);
     }},
    {"JP",
     [](Canvas& c) {
         canvas_rect(c, rgb(WHITE), 0, 0, W, H);
         canvas_circle(c, rgb(0xBC002D), {36, 24}, 14);
     }},
    {"KR",
     [](Canvas& c) {
         canvas_rect(c, rgb(WHITE), 0, 0, W, H);
         canvas_circle(c, rgb(0x0047A0), {36, 24}, 12);
         // Taking the larger of two distances gives the overlap of both shapes: the disc and the
         // half plane above y = 24. Only the upper half of the blue disc turns red.
         canvas_fill_with(c, 24, 12, 48, 24,
                          [](Vec2 p) { return std::max(sdf_circle(p, {36, 24}, 12), p.y - 24); },
                          [](Vec2) { return rgb(0xCD2E3A); });
         // Two discs of half the radius, side by side on the dividing line, bend it into an S: red
         // dips down on the left, blue rises on the right.
         canvas_circle(c, rgb(0xCD2E3A), {30, 24}, 6);
         canvas_circle(c, rgb(0x0047A0), {42, 24}, 6);
         const Vec2 bars[] = {{12, 10}, {60, 10}, {12, 38}, {60, 38}};
         for (int i = 0; i < 4; i++) {
             // The groups at top left and bottom right slant up to the right, the other two the
             // opposite way. The offset of k moves each of the three strokes aside from its
             // neighbours.
             float dir = (i == 0 || i == 3) ? 1.0f : -1.0f;
             for (int k = -1; k <= 1; k++) {
                 Vec2 o = {bars[i].x + float(k) * 3 * dir * 0.6f, bars[i].y + float(k) * 3};
                 canvas_line(c, rgb(BLACK), {o.x - 4, o.y + 4 * dir}, {o.x + 4, o.y - 4 * dir}, 2);
             }
         }
     }},
    {"KP",
     [](Canvas& c) {
         hbands(c, {{0x024FA2, 6}, {WHITE, 1}, {0xED1C27, 22}, {WHITE, 1}, {0x024FA2, 6}});
         canvas_circle(c, rgb(WHITE), {24, 24}, 9);
         canvas_star(c, rgb(0xED1C27), {24, 24}, 8.5f);
     }},
    {"CN",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xEE1C25), 0, 0, W, H);
         canvas_star(c, rgb(0xFFFF00), {12, 12}, 7.5f);
         // Four small stars form an arc to the right of the large one. Some are turned, by 0.3 or
         // 0.6 radians, so they do not all point straight up.
         canvas_star(c, rgb(0xFFFF00), {24, 4.5f}, 2.5f, 0.6f);
         canvas_star(c, rgb(0xFFFF00), {28, 9.5f}, 2.5f, 0.3f);
         canvas_star(c, rgb(0xFFFF00), {28, 16}, 2.5f);
         canvas_star(c, rgb(0xFFFF00), {24, 21}, 2.5f, 0.6f);
     }},
    {"TW",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xFE0000), 0, 0, W, H);
         canvas_rect(c, rgb(0x000095), 0, 0, 36, 24);
         // {18, 12} is the middle of the 36 by 24 canton, and the rays, 8 pixels long, stay inside
         // it.
         sun(c, WHITE, {18, 12}, 5);
     }},
    {"HK",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xDE2910), 0, 0, W, H);
         // Five discs, 72 degrees apart and 8 pixels from the centre, the first straight up. They
         // come no nearer than 2.5 pixels to the centre, so the disc after the loop closes the
         // gap.
         for (int i = 0; i < 5; i++) {
             float a = float(i) * 2 * 3.14159265f / 5;
             canvas_circle(c, rgb(WHITE), {36 + std::sin(a) * 8, 24 - std::cos(a) * 8}, 5.5f);
         }
         canvas_circle(c, rgb(WHITE), {36, 24}, 4);
     }},
    {"IN",
     [](Canvas& c) {
         h3(c, 0xFF9933, WHITE, 0x138808);
         // The ring covers radii 5.2 to 6.8 and so fits within the middle stripe, y 16 to 32.
         canvas_ring(c, rgb(0x000080), {36, 24}, 6, 1.6f);
         canvas_circle(c, rgb(0x000080), {36, 24}, 1.6f);
     }},
    {"SG",
     [](Canvas& c) {
         hbands(c, {{0xEF3340, 1}, {WHITE, 1}});
         // The crescent lies wholly in the upper stripe, whose red is passed as the field colour
         // that hides part of the disc.
         crescent(c, WHITE, 0xEF3340, {14, 12}, 8);
         for (int i = 0; i < 5; i++) {
             float a = float(i) * 2 * 3.14159265f / 5;
             canvas_star(c, rgb(WHITE), {22 + std::sin(a) * 4.5f, 12 - std::cos(a) * 4.5f}, 1.8f);
         }
     }},
    // Indonesia and Monaco differ only in their reds.
    {"ID", [](Canvas& c) { hbands(c, {{0xFF0000, 1}, {WHITE, 1}}); }},
    {"MC", [](Canvas& c) { hbands(c, {{0xCE1126, 1}, {WHITE, 1}}); }},
    {"PH",
     [](Canvas& c) {
         hbands(c, {{0x0038A8, 1}, {0xCE1126, 1}});
         // A depth of 41 is close to the height of an equilateral triangle on the 48 pixel side,
         // about 41.6.
         canvas_polygon(c, rgb(WHITE), {{0, 0}, {41, 24}, {0, 48}});
         sun(c, 0xFCD116, {13, 24}, 4);
     }},
    {"TH",
     [](Canvas& c) {
         // Six parts of 8 pixels, two cell rows each, keep all the borders sharp.
         hbands(c, {{0xA51931, 1}, {WHITE, 1}, {0x2D2A4A, 2}, {WHITE, 1}, {0xA51931, 1}});
     }},
    {"VN",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xDA251D), 0, 0, W, H);
         // The lower points of a star reach down only 0.81 of its radius, so it is placed one
         // pixel below the middle: it spans about 11 to 36.3 and looks centred.
         canvas_star(c, rgb(0xFFFF00), {36, 25}, 14);
     }},
    {"MY",
     [](Canvas& c) {
         // Fourteen stripes of 3.43 pixels. The canton height of 27.5 is close to eight of them,
         // 27.43.
         for (int i = 0; i < 14; i++)
             canvas_rect(c, rgb(i % 2 ? WHITE : 0xCC0001), 0, H * float(i) / 14, W,
                         H * float(i + 1) / 14 + 0.5f);
         canvas_rect(c, rgb(0x010066), 0, 0, 36, 27.5f);
         crescent(c, 0xFFCC00, 0x010066, {14, 13.7f}, 9);
         canvas_star(c, rgb(0xFFCC00), {26, 13.7f}, 6);
     }},
    {"KZ",
     [](Canvas& c) {
         canvas_rect(c, rgb(0x00AFCA), 0, 0, W, H);
         sun(c, 0xFEC50C, {36, 21}, 7);
     }},
    {"AE",
     [](Canvas& c) {
         h3(c, 0x00732F, WHITE, BLACK);
         canvas_rect(c, rgb(0xFF0000), 0, 0, 18, H);
     }},
    {"SA",
     [](Canvas& c) {
         canvas_rect(c, rgb(0x006C35), 0, 0, W, H);
         canvas_rect(c, rgb(WHITE), 16, 14, 56, 22, 2);
         canvas_line(c, rgb(WHITE), {18, 32}, {54, 32}, 2.5f);
     }},
    {"EG",
     [](Canvas& c) {
         h3(c, 0xCE1126, WHITE, BLACK);
         canvas_polygon(c, rgb(0xC09300), {{36, 17}, {42, 21}, {40, 30}, {32, 30}, {30, 21}});
     }},
    {"ZA",
     [](Canvas& c) {
         hbands(c, {{0xE03C31, 1}, {0x001489, 1}});
         // The points at -6 and 54 lie outside the picture and are clipped. This white shape sits
         // under the green one, which is 3 pixels narrower on either side of the level bar and so
         // leaves white edges.
         canvas_polygon(c, rgb(WHITE), {{0, -6}, {30, 16}, {W, 16}, {W, 32}, {30, 32}, {0, 54}});
         canvas_polygon(c, rgb(0x007749), {{0, 0}, {26, 19}, {W, 19}, {W, 29}, {26, 29}, {0, 48}});
         // Yellow, then black, each triangle smaller than the one before, so a yellow border
         // remains around the black.
         canvas_polygon(c, rgb(0xFFB81C), {{0, 7}, {23, 24}, {0, 41}});
         canvas_polygon(c, rgb(BLACK), {{0, 11}, {17, 24}, {0, 37}});
     }},
    {"MX",
     [](Canvas& c) {
         v3(c, 0x006847, WHITE, 0xCE1126);
         canvas_circle(c, rgb(0x8C5A2B), {36, 24}, 6);
         canvas_ring(c, rgb(0x4A7A2A), {36, 25}, 7.5f, 1.5f);
     }},
    {"AR",
     [](Canvas& c) {
         h3(c, SKY, WHITE, SKY);
         sun(c, 0xF6B40E, {36, 24}, 4);
     }},
    {"UY",
     [](Canvas& c) {
         for (int i = 0; i < 9; i++)
             canvas_rect(c, rgb(i % 2 ? 0x0038A8 : WHITE), 0, H * float(i) / 9, W,
                         H * float(i + 1) / 9 + 0.5f);
         // Covers five of the nine stripes, as the canton of GR does, and makes a plain ground for
         // the sun at its middle.
         canvas_rect(c, rgb(WHITE), 0, 0, 26.7f, 26.7f);
         sun(c, 0xFCD116, {13.3f, 13.3f}, 5);
     }},
    {"CL",
     [](Canvas& c) {
         hbands(c, {{WHITE, 1}, {0xD52B1E, 1}});
         // A square as high as the upper stripe, 24 pixels.
         canvas_rect(c, rgb(0x0039A6), 0, 0, 24, 24);
         canvas_star(c, rgb(WHITE), {12, 12.5f}, 6);
     }},
    {"CO", [](Canvas& c) { hbands(c, {{0xFCD116, 2}, {0x003893, 1}, {0xCE1126, 1}}); }},
    {"PE", [](Canvas& c) { v3(c, 0xD91023, WHITE, 0xD91023); }},
    {"VE",
     [](Canvas& c) {
         h3(c, 0xFFCC00, 0x00247D, 0xCF142B);
         // Eight stars on an arc from -1.1 to 1.1 radians around {36, 30}; dividing by 7 puts the
         // last one exactly on the end. Their centres run from y = 24.6 at the ends to about 18 at
         // the top, inside the blue stripe.
         for (int i = 0; i < 8; i++) {
             float a = -1.1f + float(i) * 2.2f / 7;
             canvas_star(c, rgb(WHITE), {36 + std::sin(a) * 12, 30 - std::cos(a) * 12}, 2);
         }
     }},
    {"MA",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xC1272D), 0, 0, W, H);
         Canvas s = canvas_create(int(W), int(H));
         // The smaller star in the field colour hollows out the green one, leaving an outline. It
         // must use the same red as the field.
         canvas_star(s, rgb(0x006233), {36, 25}, 13);
         canvas_star(s, rgb(0xC1272D), {36, 25}, 9);
         canvas_paste(c, s, 0, 0);
     }},
    {"DZ",
     [](Canvas& c) {
         vbands(c, {{0x006233, 1}, {WHITE, 1}});
         crescent(c, 0xD21034, WHITE, {36, 24}, 11);
         canvas_star(c, rgb(0xD21034), {42, 24}, 5, -0.3f);
     }},
    {"PK",
     [](Canvas& c) {
         // The green part starts at x = 18, and the crescent spans 30 to 54, so the green passed
         // as its field matches what lies beneath.
         vbands(c, {{WHITE, 1}, {0x01411C, 3}});
         crescent(c, WHITE, 0x01411C, {42, 25}, 12);
         canvas_star(c, rgb(WHITE), {50, 18}, 5, 0.6f);
     }},
    {"IR", [](Canvas& c) { h3(c, 0x239F40, WHITE, 0xDA0000); canvas_circle(c, rgb(0xDA0000), {36, 24}, 5); }},
    {"IQ",
     [](Canvas& c) {
         h3(c, 0xCE1126, WHITE, BLACK);
         canvas_line(c, rgb(0x007A3D), {26, 24}, {46, 24}, 3);
     }},
    {"AM", [](Canvas& c) { h3(c, 0xD90012, 0x0033A0, 0xF2A800); }},
    {"GE",
     [](Canvas& c) {
         canvas_rect(c, rgb(WHITE), 0, 0, W, H);
         canvas_rect(c, rgb(0xFF0000), 31, 0, 41, H);
         canvas_rect(c, rgb(0xFF0000), 0, 19, W, 29);
         const Vec2 q[] = {{15, 9}, {57, 9}, {15, 39}, {57, 39}};
         // One small cross in each quarter left by the large one, made of two bars of 3 by 10.
         for (Vec2 p : q) {
             canvas_rect(c, rgb(0xFF0000), p.x - 1.5f, p.y - 5, p.x + 1.5f, p.y + 5);
             canvas_rect(c, rgb(0xFF0000), p.x - 5, p.y - 1.5f, p.x + 5, p.y + 1.5f);
         }
     }},
    {"AZ",
     [](Canvas& c) {
         h3(c, 0x00B5E2, 0xEF3340, 0x509E2F);
         // With a radius of 6 around y = 24 the crescent stays inside the middle stripe, whose red
         // is its field colour.
         crescent(c, WHITE, 0xEF3340, {33, 24}, 6);
         canvas_star(c, rgb(WHITE), {40, 24}, 3);
     }},
    {"BA",
     [](Canvas& c) {
         canvas_rect(c, rgb(0x002395), 0, 0, W, H);
         canvas_polygon(c, rgb(0xFECB00), {{20, 0}, {52, 0}, {52, 48}});
         // Seven stars step down by 7 and right by 5.2 pixels, following the slanted side of the
         // triangle.
         for (int i = 0; i < 7; i++)
             canvas_star(c, rgb(WHITE), {14 + float(i) * 5.2f, 2 + float(i) * 7.0f}, 2.4f);
     }},
    {"AL",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xE41E20), 0, 0, W, H);
         canvas_polygon(c, rgb(BLACK), {{36, 10}, {48, 16}, {42, 26}, {46, 36}, {36, 32},
                                        {26, 36}, {30, 26}, {24, 16}});
     }},
    {"MK",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xCE2028), 0, 0, W, H);
         // Eight rays, 45 degrees apart; the offset of 0.39 is about half a step, so none runs
         // exactly level or upright. At a length of 50 they pass the corners, 43.3 from the
         // centre, and are clipped.
         for (int i = 0; i < 8; i++) {
             float a = float(i) * 3.14159265f / 4 + 0.39f;
             canvas_line(c, rgb(0xF9D616), {36, 24}, {36 + std::cos(a) * 50, 24 + std::sin(a) * 50},
                         5);
         }
         // The red disc cuts the rays off from the centre, so a red ring stays between them and
         // the smaller yellow disc.
         canvas_circle(c, rgb(0xCE2028), {36, 24}, 7);
         canvas_circle(c, rgb(0xF9D616), {36, 24}, 5.5f);
     }},
    {"ME",
     [](Canvas& c) {
         canvas_rect(c, rgb(0xD3AE3B), 0, 0, W, H);
         // The inset of 3 pixels leaves the first colour visible as a border on all four sides.
         canvas_rect(c, rgb(0xC40308), 3, 3, W - 3, H - 3);
         canvas_polygon(c, rgb(0xD3AE3B), {{36, 14}, {46, 20}, {42, 34}, {30, 34}, {26, 20}});
     }},
    {"CY",
     [](Canvas& c) {
         canvas_rect(c, rgb(WHITE), 0, 0, W, H);
         canvas_polygon(c, rgb(0xD57800), {{20, 20}, {34, 14}, {52, 16}, {48, 26}, {30, 28}});
         canvas_line(c, rgb(0x4E5B31), {28, 36}, {44, 36}, 2.5f);
     }},
    {"MT",
     [](Canvas& c) {
         vbands(c, {{WHITE, 1}, {0xCF142B, 1}});
         canvas_rect(c, rgb(0x9A9A9A), 5, 5, 13, 13);
     }},
    {"AD", [](Canvas& c) { v3(c, 0x10069F, 0xFEDF00, 0xD50032); canvas_rect(c, rgb(0xC7A008), 31, 18, 41, 30, 2); }},
    {"LI", [](Canvas& c) { hbands(c, {{0x002B7F, 1}, {0xCE1126, 1}}); canvas_rect(c, rgb(0xFFD83D), 10, 6, 20, 16, 2); }},
    {"SM", [](Canvas& c) { hbands(c, {{WHITE, 1}, {0x5EB6E4, 1}}); canvas_rect(c, rgb(0xF1BF00), 31, 17, 41, 31, 3); }},
    {"VA", [](Canvas& c) { vbands(c, {{0xFFE000, 1}, {WHITE, 1}}); canvas_circle(c, rgb(0xC9A000), {54, 24}, 6); }},
    {"NG", [](Canvas& c) { v3(c, 0x008751, WHITE, 0x008751); }},
    {"KE",
     [](Canvas& c) {
         hbands(c, {{BLACK, 6}, {WHITE, 1}, {0xBB0000, 6}, {WHITE, 1}, {0x006600, 6}});
         // An ellipse with half axes 7 and 15. The scaled radius minus 1 is zero on its outline;
         // multiplying by 7 brings it near to pixels at the sides, while the top and bottom edges
         // come out softer.
         canvas_fill(c, rgb(0xBB0000), [](Vec2 p) {
             return (std::hypot((p.x - 36) / 7, (p.y - 24) / 15) - 1) * 7;
         });
         canvas_line(c, rgb(BLACK), {36, 12}, {36, 36}, 2);
     }},
    {"JM",
     [](Canvas& c) {
         canvas_rect(c, rgb(0x009B3A), 0, 0, W, H);
         canvas_polygon(c, rgb(BLACK), {{0, 0}, {36, 24}, {0, 48}});
         canvas_polygon(c, rgb(BLACK), {{W, 0}, {36, 24}, {W, 48}});
         // The diagonals come last and cover the slanted edges of both black triangles.
         canvas_line(c, rgb(0xFED100), {0, 0}, {W, H}, 6);
         canvas_line(c, rgb(0xFED100), {W, 0}, {0, H}, 6);
     }},
    {"CU",
     [](Canvas& c) {
         // Five stripes of 9.6 pixels, blue outermost. PR uses the same layout with red stripes
         // and a blue triangle.
         for (int i = 0; i < 5; i++)
             canvas_rect(c, rgb(i % 2 ? WHITE : 0x002A8F), 0, H * float(i) / 5, W,
                         H * float(i + 1) / 5 + 0.5f);
         hoist_triangle(c, 0xCF142B, 34);
         canvas_star(c, rgb(WHITE), {11, 24}, 6);
     }},
    {"PR",
     [](Canvas& c) {
         for (int i = 0; i < 5; i++)
             canvas_rect(c, rgb(i % 2 ? WHITE : 0xED0000), 0, H * float(i) / 5, W,
                         H * float(i + 1) / 5 + 0.5f);
         hoist_triangle(c, 0x0050F0, 34);
         canvas_star(c, rgb(WHITE), {11, 24}, 6);
     }},
    {"LAN",
     [](Canvas&) {
         // Drawn in cell pixels below, so that its letters stay sharp.
     }},
};

// 3 × 5 pixel letters for the LAN and unknown cells.
const char* const kTinyGlyphs[][5] = {
    {"#..", "#..", "#..", "#..", "###"},  // L
    {".#.", "#.#", "###", "#.#", "#.#"},  // A
    {"#.#", "###", "###", "#.#", "#.#"},  // N
    {"##.", "..#", ".#.", "...", ".#."},  // ?
};

// Works on a canvas of cell size, not on the enlarged one. glyph is a row of kTinyGlyphs: 0 to 2
// spell LAN and 3 is the question mark. Dots leave the background as it is.
void tiny_glyph(Canvas& cell, int glyph, int x, int y, Rgba c) {
    for (int row = 0; row < 5; row++)
        for (int col = 0; col < 3; col++)
            if (kTinyGlyphs[glyph][row][col] == '#')
                canvas_blend(cell, x + col, y + row, c, 1.0f);
}

// Built at cell size, so it must not pass through canvas_downsample. The letters start at x = 3, 7
// and 11, three wide with a gap of one, above a green strip on rows 10 and 11.
Canvas lan_flag() {
    Canvas cell = canvas_create(kFlagCellWidth, kFlagCellHeight, rgb(0x1E3A5F));
    canvas_rect(cell, rgb(0x2E9E4F), 0, 10, 18, 12);
    for (int i = 0; i < 3; i++)
        tiny_glyph(cell, i, 3 + i * 4, 3, rgb(0xFFFFFF));
    return cell;
}

// Also at cell size. A darker line marks the first and last rows, and the single glyph covers
// columns 7 to 9.
Canvas unknown_flag() {
    Canvas cell = canvas_create(kFlagCellWidth, kFlagCellHeight, rgb(0x7A7A7A));
    canvas_rect(cell, rgb(0x5A5A5A), 0, 0, 18, 1);
    canvas_rect(cell, rgb(0x5A5A5A), 0, 11, 18, 12);
    tiny_glyph(cell, 3, 7, 3, rgb(0xFFFFFF));
    return cell;
}

// A simple flag for a country without a drawn one, picked by seed.
void generated_flag(Canvas& c, uint32_t seed) {
    static const uint32_t kColours[] = {RED,   WHITE, NAVY,  BLUE,   GREEN, YELLOW,
                                        BLACK, SKY,   ORANGE, MAROON, DGREEN};
    const int n = int(sizeof(kColours) / sizeof(kColours[0]));
    // Unsigned arithmetic wraps, which spreads neighbouring seeds far apart. The added constant
    // keeps seed 0 from giving a state of 0, from which xorshift cannot leave. The first four
    // outputs are dropped to mix the bits further.
    Rng rng = {seed * 2654435761u + 12345u};
    for (int i = 0; i < 4; i++)
        rng_next(rng);
    // All four colours are picked before the pattern, whether or not it uses them.
    uint32_t col[4];
    col[0] = kColours[rng_next(rng) % n];
    for (int i = 1; i < 4; i++) {
        // Repeats until the colour differs from the one just before it. Only neighbours are
        // compared, so red, white, red can occur.
        do {
            col[i] = kColours[rng_next(rng) % n];
        } while (col[i] == col[i - 1]);
    }
    switch (rng_next(rng) % 8) {
    case 0:
        h3(c, col[0], col[1], col[2]);
        break;
    case 1:
        v3(c, col[0], col[1], col[2]);
        break;
    case 2:
        hbands(c, {{col[0], 1}, {col[1], 1}});
        hoist_triangle(c, col[2], 30);
        break;
    case 3:
        canvas_rect(c, rgb(col[0]), 0, 0, W, H);
        // Fills the half below the rising diagonal; the line that follows covers the border
        // between the two halves.
        canvas_polygon(c, rgb(col[1]), {{0, H}, {W, 0}, {W, H}});
        canvas_line(c, rgb(col[2]), {0, H}, {W, 0}, 8);
        break;
    case 4:
        canvas_rect(c, rgb(col[0]), 0, 0, W, H);
        canvas_star(c, rgb(col[1]), {36, 24}, 14);
        break;
    case 5:
        hbands(c, {{col[0], 1}, {col[1], 1}});
        canvas_circle(c, rgb(col[2]), {36, 24}, 10);
        break;
    case 6:
        canvas_rect(c, rgb(col[0]), 0, 0, W, H);
        canvas_rect(c, rgb(col[1]), 0, 0, 30, 22);
        canvas_star(c, rgb(col[2] == col[1] ? col[3] : col[2]), {15, 11}, 6);
        break;
    // Reached for the value 7: three stripes of 19.2, 9.6 and 19.2 pixels with a column at the
    // left, 16 wide, over them.
    default:
        hbands(c, {{col[0], 2}, {col[1], 1}, {col[2], 2}});
        canvas_rect(c, rgb(col[3]), 0, 0, 16, H);
        break;
    }
}

// Returns null for a code without a drawing, which sends flags_atlas to a generated pattern.
const FlagDraw* find_flag(const char* code) {
    for (const FlagDraw& f : kFlags)
        if (!std::strcmp(f.code, code))
            return &f;
    return nullptr;
}

// Compares colours rounded to the 8 bits that canvas_write_png stores, so cells that differ by
// less than that count as equal. Alpha is left out, and both cells must have the same size.
bool same_cell(const Canvas& a, const Canvas& b) {
    for (size_t i = 0; i < a.pixels.size(); i++) {
        const Rgba &p = a.pixels[i], &q = b.pixels[i];
        if (std::lround(p.r * 255) != std::lround(q.r * 255) ||
            std::lround(p.g * 255) != std::lround(q.g * 255) ||
            std::lround(p.b * 255) != std::lround(q.b * 255))
            return false;
    }
    return true;
}

}  // namespace

Canvas flags_atlas() {
    // Starts fully transparent; slots that receive no flag stay that way.
    Canvas atlas = canvas_create(kFlagAtlasSize, kFlagAtlasSize);
    // Index 0 holds the unknown flag and table entry i goes to i + 1. Besides giving the last
    // paste its picture, the list is what generated patterns are checked against.
    std::vector<Canvas> cells;
    cells.push_back(unknown_flag());
    // One cell per code of the table the client looks its flags up in.
    for (int i = 0; i < FLAG_COUNT; i++) {
        const char* code = flag_code(i);
        Canvas cell;
        // Tested before find_flag because kFlags also has a LAN entry; that one draws nothing and
        // would leave a plain white cell.
        if (!std::strcmp(code, "LAN")) {
            cell = lan_flag();
        } else if (const FlagDraw* f = find_flag(code)) {
            // An opaque white start means a drawing need not cover the whole picture, and the
            // filtered cell remains opaque.
            Canvas big = canvas_create(int(W), int(H), rgb(WHITE));
            f->draw(big);
            cell = canvas_downsample(big, kScale);
        } else {
            // Reseed until the pattern differs from every cell so far.
            for (uint32_t seed = uint32_t(i);; seed += 1000) {
                // Country i tries seeds i, i + 1000, i + 2000 and so on. No clock or outside state
                // is involved, so the same table gives the same atlas, but moving a code within
                // the table changes its pattern.
                Canvas big = canvas_create(int(W), int(H), rgb(WHITE));
                generated_flag(big, seed);
                cell = canvas_downsample(big, kScale);
                bool unique = true;
                for (const Canvas& other : cells)
                    unique = unique && !same_cell(cell, other);
                if (unique)
                    break;
            }
        }
        // Kept for drawn and generated cells alike, so later patterns avoid both.
        cells.push_back(cell);
        // Column is the remainder and row the quotient of i by kFlagsPerRow, so flag 0 is at the
        // top left.
        canvas_paste(atlas, cell, (i % kFlagsPerRow) * kFlagCellWidth,
                     (i / kFlagsPerRow) * kFlagCellHeight);
    }
    // The unknown flag has no index in the table and gets its own place at kFlagUnknownY.
    canvas_paste(atlas, cells[0], 0, kFlagUnknownY);
    return atlas;
}
