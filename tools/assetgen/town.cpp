// town.cpp — the town map: streets, row houses, a river with bridges, a plaza with a tower.
#include "town.h"

#include <algorithm>
#include <cmath>

#include "noise.h"

namespace {

// [SECTION] layout
constexpr int kGround = 50;                 // top solid z of the streets
constexpr int kFirst = 88, kBlocks = 7;     // streets at x, y = 88 + 48 k
// A pitch is 6 cells of street and 42 of block: the first street covers 88 to 93, the first block
// 94 to 135.
constexpr int kPitch = 48, kRoad = 6;
// One more street than blocks closes the grid, so the town runs from 88 to 429 inclusive in x and
// y.
constexpr int kLast = kFirst + kBlocks * kPitch + kRoad - 1;
constexpr int kStorey = 5;                  // one floor cell and four of room
constexpr float kPi = 3.14159265f;

// The river's course follows the seed.
struct TownState {
    float phase = 0;
};
// Shared by every river test below. town_build sets the phase before any of them runs; changing it
// midway would put bridges and quays on a different course from the carved river.
TownState town;

// The two waves complete one and three periods over 512 cells, so the course meets itself where
// the map wraps. The centre stays within 35 cells of y = 258.
float river_centre(int x) {
    return 258.0f + 26.0f * std::sin(2 * kPi * x / 512.0f + town.phase) +
           9.0f * std::sin(6 * kPi * x / 512.0f + 1.0f + 2 * town.phase);
}

// Measured along y only, so it can exceed the true distance where the river runs slantwise. x is
// wrapped, y is not.
float river_distance(int x, int y) {
    return std::fabs(float(y) - river_centre(terrain_wrap(x)));
}

bool in_town(int x, int y) {
    return x >= kFirst && x <= kLast && y >= kFirst && y <= kLast;
}

bool on_road(int x, int y) {
    return in_town(x, y) && ((x - kFirst) % kPitch < kRoad || (y - kFirst) % kPitch < kRoad);
}

constexpr float kRiver = 7.0f, kQuay = 9.0f;

// [SECTION] ground

void build_ground(Terrain& t) {
    const uint32_t seed = t.seed;
    // The heights of the whole map are worked out first, because the second pass compares each
    // column with its four neighbours.
    std::vector<int> tops(size_t(TERRAIN_SIZE) * TERRAIN_SIZE);
    for (int y = 0; y < TERRAIN_SIZE; y++)
        for (int x = 0; x < TERRAIN_SIZE; x++) {
            float dx = std::fabs(x - 256.0f), dy = std::fabs(y - 256.0f);
            float square = std::pow(std::pow(dx, 4.0f) + std::pow(dy, 4.0f), 0.25f);
            float r = square / 236.0f + 0.07f * noise_fbm(float(x), float(y), 64, 3, seed + 1);
            // Land fades to sea as r goes from 0.8 to 1; at r = 0.9 the natural height is halved.
            float land = std::clamp((1.0f - r) * 5.0f, 0.0f, 1.0f);
            float natural = land * (3.0f + 15.0f * (0.5f + 0.5f * noise_fbm(float(x), float(y), 64, 4, seed + 2)));
            // The town sits on a level terrace that blends into the hills around it.
            float outside = std::max(0.0f, std::max(dx, dy) - (256.0f - kFirst));
            float level = std::clamp(1.0f - outside / 28.0f, 0.0f, 1.0f);
            // Heights count cells above the water layer. On the terrace level is 1 and h is 13,
            // which puts the top at z = 50.
            float h = level * float(TERRAIN_WATER - kGround) + (1.0f - level) * natural;
            float rd = river_distance(x, y);
            // Outside the town the banks rise from nothing at 7 cells to full height at 15. In
            // town only the channel itself is cut, which leaves an upright quay wall.
            if (!in_town(x, y) || rd < kRiver)
                h *= std::clamp((rd - kRiver) / 8.0f, 0.0f, 1.0f);
            tops[size_t(y) * TERRAIN_SIZE + x] = TERRAIN_WATER - int(std::floor(h));
        }
    for (int y = 0; y < TERRAIN_SIZE; y++)
        for (int x = 0; x < TERRAIN_SIZE; x++) {
            int top = tops[size_t(y) * TERRAIN_SIZE + x];
            if (top >= TERRAIN_WATER)
                continue;
            int steep = 0;
            for (int d = 0; d < 4; d++) {
                int nx = terrain_wrap(x + (d == 0) - (d == 1)), ny = terrain_wrap(y + (d == 2) - (d == 3));
                steep = std::max(steep, std::abs(top - tops[size_t(ny) * TERRAIN_SIZE + nx]));
            }
            bool quay = in_town(x, y) && river_distance(x, y) < kQuay;
            uint8_t surface = MAT_GRASS, under = MAT_DIRT;
            if (quay) {
                surface = MAT_STONE;
                under = MAT_STONE;  // the embankment wall shows stone down to the water
            } else if (on_road(x, y)) {
                // The order of tests matters: quay wins over street, and street over sand and
                // rock, so paving holds on a slope.
                surface = MAT_ROAD;
            } else if (top >= TERRAIN_WATER - 2) {
                surface = under = MAT_SAND;
            } else if (steep >= 3) {
                surface = MAT_ROCK;
            }
            // With a grass top at 50, dirt lies at 51 to 53 and rock at 54 to 62; the water layer
            // is left alone.
            for (int z = top; z < TERRAIN_WATER; z++) {
                int depth = z - top;
                terrain_set(t, x, y, z, depth == 0 ? surface : (depth <= 3 || quay) ? under : MAT_ROCK);
            }
        }
}

// [SECTION] buildings

enum Facing { FACE_NORTH, FACE_SOUTH, FACE_WEST, FACE_EAST };  // toward -y, +y, -x, +x

// Everything build_house needs to know about one building. storeys must be at least 1, since the
// roof takes the footprint of storey storeys - 1. wall also decides the timber framing, which only
// plaster gets.
struct House {
    int x0, y0, x1, y1;  // ground-floor footprint, inclusive
    Facing facing;       // the street side: door, jetties and balconies
    int storeys;
    uint8_t wall, roof;
    bool gable, jetty, balcony;
};

// Outward step of the street side.
void facing_step(Facing f, int* dx, int* dy) {
    *dx = f == FACE_WEST ? -1 : f == FACE_EAST ? 1 : 0;
    *dy = f == FACE_NORTH ? -1 : f == FACE_SOUTH ? 1 : 0;
}

// Footprint of one storey: upper storeys of a jettied house reach one cell over the street.
void storey_box(const House& h, int k, int* x0, int* y0, int* x1, int* y1) {
    *x0 = h.x0;
    *y0 = h.y0;
    *x1 = h.x1;
    *y1 = h.y1;
    if (!h.jetty || k == 0)
        return;
    switch (h.facing) {
    case FACE_NORTH: (*y0)--; break;
    case FACE_SOUTH: (*y1)++; break;
    case FACE_WEST: (*x0)--; break;
    case FACE_EAST: (*x1)++; break;
    }
}

bool is_window(int along, int length) {
    // Openings stay two cells clear of both corners and come in twos where the wall is long
    // enough: a wall of 12 opens at 2, 3, 6 and 7, one of 9 at 2, 3 and 6.
    return along >= 2 && along <= length - 3 && along % 4 >= 2;
}

// Works in steps where later ones cut into or cover earlier ones: storeys, then doors and balcony,
// then the roof. The doors must follow the walls or they would be filled again.
void build_house(Terrain& t, const House& h, uint32_t seed) {
    const bool framed = h.wall == MAT_PLASTER;
    for (int k = 0; k < h.storeys; k++) {
        int x0, y0, x1, y1;
        storey_box(h, k, &x0, &y0, &x1, &y1);
        // Floors rise by 5 cells, at z = 50, 45, 40. Each upper slab is also the ceiling of the
        // storey below.
        int floor = kGround - kStorey * k;
        terrain_box(t, x0, y0, floor, x1, y1, floor, k == 0 ? MAT_PLANK : MAT_PLANK);
        for (int z = floor - kStorey + 1; z <= floor - 1; z++) {
            int level = floor - z;  // 1 just above the floor .. 4 under the ceiling
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++) {
                    bool wx = x == x0 || x == x1, wy = y == y0 || y == y1;
                    if (!wx && !wy) {
                        // The room is cleared, not just skipped, so that anything standing inside
                        // the footprint goes.
                        terrain_set(t, x, y, z, MAT_AIR);
                        continue;
                    }
                    bool corner = wx && wy;
                    int along = wy ? x - x0 : y - y0, length = wy ? x1 - x0 + 1 : y1 - y0 + 1;
                    uint8_t m = h.wall;
                    if (framed && (corner || level == 4))
                        m = MAT_TIMBER;
                    if (!corner && (level == 2 || level == 3) && is_window(along, length))
                        m = MAT_AIR;
                    terrain_set(t, x, y, z, m);
                }
        }
    }
    // Door in the middle of the street side, with a lintel above it.
    int dx, dy;
    facing_step(h.facing, &dx, &dy);
    int mx = (h.x0 + h.x1) / 2, my = (h.y0 + h.y1) / 2;
    // The door sits in the ground-storey wall, under any jetty. It spans two cells along the
    // street and levels 1 to 3, so level 4 remains above it.
    int door_x = dx > 0 ? h.x1 : dx < 0 ? h.x0 : mx, door_y = dy > 0 ? h.y1 : dy < 0 ? h.y0 : my;
    for (int z = kGround - 3; z <= kGround - 1; z++)
        for (int w = 0; w < 2; w++)
            terrain_set(t, door_x + (dy ? w : 0), door_y + (dx ? w : 0), z, MAT_AIR);
    // Balcony on the first upper floor: a slab over the street held only by the house.
    if (h.balcony && h.storeys >= 2) {
        int floor = kGround - kStorey, x0, y0, x1, y1;
        storey_box(h, 1, &x0, &y0, &x1, &y1);
        // The slab is two cells deep and five long and starts just outside the wall, so with dx <
        // 0 it covers x0 - 2 and x0 - 1.
        int bx = dx > 0 ? x1 + 1 : dx < 0 ? x0 - 2 : mx - 2, by = dy > 0 ? y1 + 1 : dy < 0 ? y0 - 2 : my - 2;
        int ex = dx ? bx + 1 : bx + 4, ey = dy ? by + 1 : by + 4;
        terrain_box(t, bx, by, floor, ex, ey, floor, MAT_PLANK);
        for (int y = by; y <= ey; y++)
            for (int x = bx; x <= ex; x++) {
                bool edge = dx ? (x == (dx > 0 ? ex : bx)) || y == by || y == ey
                               : (y == (dy > 0 ? ey : by)) || x == bx || x == ex;
                if (edge)
                    terrain_set(t, x, y, floor - 1, MAT_TIMBER);
            }
        // A door out to it.
        int wx = dx > 0 ? x1 : dx < 0 ? x0 : mx, wy = dy > 0 ? y1 : dy < 0 ? y0 : my;
        for (int z = floor - 3; z <= floor - 1; z++)
            terrain_set(t, wx, wy, z, MAT_AIR);
    }
    // Roof over the top storey's footprint.
    int x0, y0, x1, y1;
    storey_box(h, h.storeys - 1, &x0, &y0, &x1, &y1);
    int top = kGround - kStorey * h.storeys;
    terrain_box(t, x0, y0, top, x1, y1, top, h.gable ? MAT_PLANK : h.roof);
    if (!h.gable) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (x == x0 || x == x1 || y == y0 || y == y1)
                    terrain_set(t, x, y, top - 1, h.wall == MAT_PLASTER ? MAT_STONE : h.wall);  // parapet
        if (noise_cell(h.x0, h.y0, 5, seed) < 0.5f)
            terrain_box(t, x0 + 2, y0 + 2, top - 3, x0 + 3, y0 + 3, top - 1, MAT_BRICK);  // chimney
        return;
    }
    // Gable roof: the ridge runs along the longer side, eaves stick out one cell.
    bool ridge_x = (x1 - x0) >= (y1 - y0);
    int lo = ridge_x ? y0 : x0, hi = ridge_x ? y1 : x1;
    int a_lo = ridge_x ? x0 : y0, a_hi = ridge_x ? x1 : y1;
    // Each layer is one cell narrower on both sides until one or two cells form the ridge. A house
    // 10 cells across starts with a 12-cell layer and ends after 6.
    for (int i = 1;; i++) {
        int a = lo + i - 2, b = hi - i + 2;  // layer 1 reaches out over the walls
        if (a > b)
            break;
        int z = top - i;
        for (int along = a_lo; along <= a_hi; along++)
            for (int across = a; across <= b; across++) {
                // Two cells of shell per side make neighbouring layers overlap; with one cell they
                // would touch only along edges.
                bool shell = across <= a + 1 || across >= b - 1;
                bool gable_end = along == a_lo || along == a_hi;
                uint8_t m = shell ? h.roof : gable_end ? h.wall : MAT_AIR;
                if (m == MAT_AIR)
                    continue;
                int x = ridge_x ? along : across, y = ridge_x ? across : along;
                terrain_set(t, x, y, z, m);
            }
        if (b - a <= 1)
            break;
    }
}

uint8_t pick_wall(float r) {
    return r < 0.45f ? MAT_BRICK : r < 0.85f ? MAT_PLASTER : MAT_STONE;
}

// Houses of random widths side by side along one edge of a block.
void row_of_houses(Terrain& t, int from, int to, int edge, int depth, Facing f, uint32_t seed) {
    int pos = from;
    while (to - pos + 1 >= 7) {
        int width = 7 + int(noise_cell(pos, edge, 1, seed) * 6);
        // A rest too small for another house goes to this one, so the row ends without a gap: with
        // 15 cells left and a width of 9, the house takes all 15.
        if (to - pos + 1 - width < 7)
            width = to - pos + 1;
        House h{};
        bool along_x = f == FACE_NORTH || f == FACE_SOUTH;
        // edge is the line on the street; the house reaches depth cells back from it, toward
        // larger coordinates for north and west.
        int inner = (f == FACE_NORTH || f == FACE_WEST) ? edge + depth - 1 : edge - depth + 1;
        if (along_x) {
            h.x0 = pos;
            h.x1 = pos + width - 1;
            h.y0 = std::min(edge, inner);
            h.y1 = std::max(edge, inner);
        } else {
            h.y0 = pos;
            h.y1 = pos + width - 1;
            h.x0 = std::min(edge, inner);
            h.x1 = std::max(edge, inner);
        }
        h.facing = f;
        // Each trait draws its own noise value by passing a different third argument for the same
        // house corner; reusing a number would tie two traits together.
        float r = noise_cell(h.x0, h.y0, 2, seed);
        h.storeys = 2 + int(noise_cell(h.x0, h.y0, 3, seed) * 3);
        h.wall = pick_wall(r);
        h.roof = noise_cell(h.x0, h.y0, 4, seed) < 0.7f ? MAT_ROOF : MAT_SLATE;
        h.gable = noise_cell(h.x0, h.y0, 6, seed) < 0.75f;
        h.jetty = h.wall == MAT_PLASTER && noise_cell(h.x0, h.y0, 7, seed) < 0.7f;
        h.balcony = !h.jetty && noise_cell(h.x0, h.y0, 8, seed) < 0.45f;
        bool wet = false;  // nothing is built on the river or its quays
        // The margin of two cells takes in what reaches past the footprint: eaves, jetty and
        // balcony.
        for (int y = h.y0 - 2; y <= h.y1 + 2 && !wet; y++)
            for (int x = h.x0 - 2; x <= h.x1 + 2 && !wet; x++)
                wet = river_distance(x, y) < kQuay + 1;
        if (!wet)
            build_house(t, h, seed);
        // Advancing past a wet plot too leaves a gap there and keeps the following houses in
        // place.
        pos += width;
    }
}

void build_row_block(Terrain& t, int x0, int y0, int x1, int y1, uint32_t seed) {
    int depth = 10 + int(noise_cell(x0, y0, 9, seed) * 3);
    row_of_houses(t, x0, x1, y0, depth, FACE_NORTH, seed);
    row_of_houses(t, x0, x1, y1, depth, FACE_SOUTH, seed + 1);
    // The north and south rows own the corners; these two fill the space between, 22 cells when
    // depth is 10, so the footprints do not overlap.
    row_of_houses(t, y0 + depth, y1 - depth, x0, depth, FACE_WEST, seed + 2);
    row_of_houses(t, y0 + depth, y1 - depth, x1, depth, FACE_EAST, seed + 3);
    // A tree or two in the yard.
    int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Grass with air on it rules out house floors, quay stone and water.
    if (terrain_get(t, cx, cy, kGround) == MAT_GRASS && terrain_get(t, cx, cy, kGround - 1) == MAT_AIR)
        terrain_tree(t, cx, cy, kGround, false, seed + uint32_t(cx));
}

void build_park(Terrain& t, int x0, int y0, int x1, int y1, uint32_t seed) {
    // Gravel paths across, trees in the four quarters.
    int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    terrain_box(t, cx - 1, y0, kGround, cx + 1, y1, kGround, MAT_GRAVEL);
    terrain_box(t, x0, cy - 1, kGround, x1, cy + 1, kGround, MAT_GRAVEL);
    for (int gy = y0 + 3; gy <= y1 - 3; gy += 8)
        for (int gx = x0 + 3; gx <= x1 - 3; gx += 8) {
            int x = gx + int(noise_cell(gx, gy, 1, seed) * 3), y = gy + int(noise_cell(gx, gy, 2, seed) * 3);
            if (std::abs(x - cx) < 4 || std::abs(y - cy) < 4 || terrain_get(t, x, y, kGround) != MAT_GRASS)
                continue;
            if (river_distance(x, y) < kQuay + 4)
                continue;
            terrain_tree(t, x, y, kGround, noise_cell(x, y, 3, seed) < 0.3f, seed + uint32_t(x * 7 + y));
        }
}

// A hall with tall windows and a bell tower at one end.
void build_hall(Terrain& t, int x0, int y0, int x1, int y1, uint32_t seed) {
    House h{x0 + 4, y0 + 8, x1 - 4, y1 - 8, FACE_NORTH, 3, MAT_STONE, MAT_SLATE, true, false, false};
    for (int y = h.y0 - 2; y <= h.y1 + 2; y++)
        for (int x = h.x0 - 2; x <= h.x1 + 2; x++)
            if (river_distance(x, y) < kQuay + 1)
                return;
    // The hall goes first because the tower shares its front wall line and the arch is then cut
    // through that wall.
    build_house(t, h, seed);
    // The tower stands on four legs over the entrance, so the arch can be dug out from under it.
    int tx0 = (h.x0 + h.x1) / 2 - 3, ty0 = h.y0 - 6, tx1 = tx0 + 6, ty1 = h.y0;
    int top = kGround - 38;  // well over the ridge of the hall
    for (int z = top; z <= kGround - 1; z++)
        for (int y = ty0; y <= ty1; y++)
            for (int x = tx0; x <= tx1; x++) {
                bool wall = x == tx0 || x == tx1 || y == ty0 || y == ty1;
                // Two cells each way from a corner. Since a cell must also be wall to stay, each
                // leg is an L of three cells.
                bool leg = (x <= tx0 + 1 || x >= tx1 - 1) && (y <= ty0 + 1 || y >= ty1 - 1);
                bool arch = z >= kGround - 5 && !leg;
                bool belfry = z >= top + 2 && z <= top + 4 && (x - tx0) % 6 != 0 && (y - ty0) % 6 != 0;
                if (!wall || arch || belfry) {
                    if (z < kGround - 5 && !wall)
                        continue;  // hollow shaft above the arch
                    terrain_set(t, x, y, z, MAT_AIR);
                    continue;
                }
                terrain_set(t, x, y, z, MAT_STONE);
            }
    terrain_box(t, tx0, ty0, kGround - 6, tx1, ty1, kGround - 6, MAT_PLANK);  // floor over the arch
    for (int i = 0; i <= 3; i++)
        terrain_box(t, tx0 + i, ty0 + i, top - 1 - 2 * i, tx1 - i, ty1 - i, top - 2 - 2 * i, MAT_SLATE);
}

// The market square: paving, a fountain and a column.
void build_plaza(Terrain& t, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            terrain_set(t, x, y, kGround, ((x / 3) + (y / 3)) % 2 ? MAT_STONE : MAT_GRAVEL);
    int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    for (int y = cy - 6; y <= cy + 6; y++)
        for (int x = cx - 6; x <= cx + 6; x++) {
            // Squared distances avoid a root: up to 20 is pool, above 20 to 36 is rim. The water
            // replaces paving at street level and the rim stands one cell higher.
            int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 <= 36 && d2 > 20)
                terrain_box(t, x, y, kGround - 1, x, y, kGround - 1, MAT_STONE);  // basin rim
            else if (d2 <= 20)
                terrain_set(t, x, y, kGround, MAT_WATER);
        }
    terrain_box(t, cx, cy, kGround - 7, cx, cy, kGround - 1, MAT_STONE);
    terrain_box(t, cx - 1, cy - 1, kGround - 8, cx + 1, cy + 1, kGround - 8, MAT_STONE);
}

// [SECTION] bridges

void build_bridges(Terrain& t) {
    // Every north-south street crosses the river on a stone bridge held only by its banks.
    for (int k = 0; k <= kBlocks; k++) {
        int x0 = kFirst + k * kPitch, x1 = x0 + kRoad - 1;
        for (int x = x0; x <= x1; x++)
            for (int y = kFirst; y <= kLast; y++) {
                // Cells out to one cell beyond the quay can get a parapet, but only those over
                // water get a new deck; the banks keep their ground.
                if (river_distance(x, y) >= kQuay + 1)
                    continue;
                bool over_water = river_distance(x, y) < kRiver;
                if (over_water) {
                    // Deck and stone make two layers in the middle; within three cells of the bank
                    // a third is added below.
                    terrain_set(t, x, y, kGround, MAT_ROAD);
                    terrain_set(t, x, y, kGround + 1, MAT_STONE);
                    // A shallow arch under the middle.
                    if (river_distance(x, y) > kRiver - 3)
                        terrain_set(t, x, y, kGround + 2, MAT_STONE);
                }
                if (x == x0 || x == x1)
                    terrain_set(t, x, y, kGround - 1, y % 3 ? MAT_STONE : MAT_BRICK);  // parapet
            }
    }
    // A wooden footbridge in the middle of every other block.
    for (int k = 0; k < kBlocks; k += 2) {
        int x = kFirst + k * kPitch + kPitch / 2;
        for (int y = kFirst; y <= kLast; y++) {
            float rd = river_distance(x, y);
            if (rd >= kQuay)
                continue;
            // Planks also cover the quays, from distance 7 to 9, so both ends rest on land.
            terrain_box(t, x - 1, y, kGround, x + 1, y, kGround, MAT_PLANK);
            terrain_set(t, x - 2, y, kGround - 1, MAT_TIMBER);
            terrain_set(t, x + 2, y, kGround - 1, MAT_TIMBER);
        }
    }
}

}  // namespace

void town_build(Terrain& t) {
    const uint32_t seed = t.seed;
    // 628 hundredths is about one full turn, so the phase covers the circle: seed 700 gives 0.72.
    town.phase = float(seed % 628) / 100.0f;
    // Ground first: the later steps test for the grass and the heights it lays.
    build_ground(t);
    for (int by = 0; by < kBlocks; by++)
        for (int bx = 0; bx < kBlocks; bx++) {
            int x0 = kFirst + bx * kPitch + kRoad, y0 = kFirst + by * kPitch + kRoad;
            int x1 = x0 + kPitch - kRoad - 1, y1 = y0 + kPitch - kRoad - 1;
            // Blocks get seeds 131 apart, which keeps the seed + 1 to seed + 3 of one block's rows
            // clear of the next block's.
            uint32_t s = seed + uint32_t(by * kBlocks + bx) * 131u;
            float kind = noise_cell(bx, by, 0, seed);
            // The plaza has a fixed place, checked before the noise value, so each town has
            // exactly one.
            if (bx == kBlocks / 2 && by == 1)
                build_plaza(t, x0, y0, x1, y1);
            else if (kind < 0.14f)
                build_park(t, x0, y0, x1, y1, s);
            else if (kind < 0.24f)
                build_hall(t, x0, y0, x1, y1, s);
            else
                build_row_block(t, x0, y0, x1, y1, s);
        }
    build_bridges(t);
    // Woods on the hills around the town.
    for (int gy = 0; gy < TERRAIN_SIZE; gy += 8)
        for (int gx = 0; gx < TERRAIN_SIZE; gx += 8) {
            int x = gx + int(noise_cell(gx, gy, 21, seed) * 7), y = gy + int(noise_cell(gx, gy, 22, seed) * 7);
            if (in_town(x - 4, y - 4) || in_town(x + 4, y + 4) || noise_cell(gx, gy, 23, seed) > 0.45f)
                continue;
            int ground = terrain_top(t, x, y);
            // The grass test rejects columns topped by an earlier crown. Ground higher than z = 14
            // is refused to leave headroom: a fir with a trunk of 7 reaches 12 cells up.
            if (ground < 14 || ground >= TERRAIN_WATER - 2 || terrain_get(t, x, y, ground) != MAT_GRASS)
                continue;
            terrain_tree(t, x, y, ground, noise_cell(x, y, 24, seed) < 0.4f, seed + uint32_t(x * 512 + y));
        }
}
