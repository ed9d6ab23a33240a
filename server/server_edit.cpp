// server_edit.cpp — checks on the block edits clients ask for, and the edits themselves.
#include "server_edit.h"

#include <algorithm>

#include "world/edit.h"
#include "world/floating.h"

namespace {

// The client reaches 5 blocks with the block tool and 4 with the spade from its eye, and
// sends its position at most once a second: a second's sprint on top.
constexpr float kToolReach = 12.0f;
// The gun breaks blocks up to 128 blocks away.
constexpr float kGunReach = 128.0f + kToolReach;
// Layers 62 and 63 are the ground the clients never build on or dig out.
constexpr int kGroundZ = FLOATING_GROUND_DEPTH;

bool on_map(const int32_t p[3]) {
    return p[0] >= 0 && p[0] < SERVER_MAP_SIZE && p[1] >= 0 && p[1] < SERVER_MAP_SIZE && p[2] >= 0 &&
           p[2] < SERVER_MAP_DEPTH;
}

bool within(const ServerBuilder* b, const int32_t p[3], float reach) {
    float dx = float(p[0]) + 0.5f - b->eye[0], dy = float(p[1]) + 0.5f - b->eye[1], dz = float(p[2]) + 0.5f - b->eye[2];
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

bool span_ok(const int32_t a[3], const int32_t b[3]) {
    float dx = float(a[0] - b[0]), dy = float(a[1] - b[1]), dz = float(a[2] - b[2]);
    return dx * dx + dy * dy + dz * dz <= SERVER_LINE_SPAN * SERVER_LINE_SPAN;
}

bool solid(const ServerMap* map, int x, int y, int z) {
    if (x < 0 || x >= SERVER_MAP_SIZE || y < 0 || y >= SERVER_MAP_SIZE)
        return false;
    return vxl_is_solid(&map->world, x, y, z);
}

// A build needs a face to stand on: a solid neighbour.
bool attached(const ServerMap* map, const int32_t p[3]) {
    return solid(map, p[0] + 1, p[1], p[2]) || solid(map, p[0] - 1, p[1], p[2]) || solid(map, p[0], p[1] + 1, p[2]) ||
           solid(map, p[0], p[1] - 1, p[2]) || solid(map, p[0], p[1], p[2] + 1) ||
           (p[2] > 0 && solid(map, p[0], p[1], p[2] - 1));
}

// The search's workspace, made at the first edit that needs it.
struct EditState {
    FloatingSearch search;
    bool ready;
};
EditState edits;

FloatingSearch* floating_workspace() {
    if (!edits.ready) {
        floating_create(&edits.search);
        edits.ready = true;
    }
    return &edits.search;
}

// What an edit took away left floating: those structures go with it, as on every client.
void drop_floating(ServerMap* map, const EditResult& r) {
    if (r.check_count > 0 && floating_drop(floating_workspace(), &map->world, r.checks, r.check_count) > 0)
        map->edited = true;
}

}  // namespace

bool server_edit_apply(ServerMap* map, uint8_t action, const int32_t p[3], uint32_t color) {
    if (!on_map(p) || action > EDIT_CUBE)
        return false;
    EditResult r;
    edit_action(&map->world, action, VxlCell{p[0], p[1], p[2]}, color, &r);
    if (r.changed_count > 0)
        map->edited = true;
    drop_floating(map, r);
    return true;
}

bool server_edit_action(ServerMap* map, ServerBuilder* b, const PacketBlockAction* in) {
    const int32_t* p = in->pos;
    // Action 3, the grenade's cube, is the server's own to send.
    if (in->action > 2 || !on_map(p) || p[2] >= kGroundZ)
        return false;
    bool here = solid(map, p[0], p[1], p[2]);
    switch (in->action) {
    case 0:
        if (b->blocks <= 0 || here || !attached(map, p) || !within(b, p, kToolReach))
            return false;
        b->blocks--;
        break;
    case 1:
        if (!here || !within(b, p, kGunReach))
            return false;
        if (b->tool == 0 && within(b, p, kToolReach))
            b->blocks = std::min(SERVER_BLOCKS_MAX, b->blocks + 1);
        break;
    case 2:
        if (!here || !within(b, p, kToolReach))
            return false;
        break;
    }
    return server_edit_apply(map, in->action, p, b->color);
}

bool server_edit_line(ServerMap* map, ServerBuilder* b, const PacketBlockLine* in) {
    if (!on_map(in->start) || !on_map(in->end) || in->start[2] >= kGroundZ || in->end[2] >= kGroundZ ||
        !within(b, in->start, kToolReach) || !within(b, in->end, kToolReach) || !span_ok(in->start, in->end))
        return false;
    const VxlCell from{in->start[0], in->start[1], in->start[2]}, to{in->end[0], in->end[1], in->end[2]};
    // The client pays for every cell of the line, solid or not.
    int n = edit_block_line(from, to, nullptr);
    if (n > b->blocks)
        return false;
    b->blocks -= n;
    EditResult r;
    edit_line(&map->world, from, to, b->color, &r);
    if (r.changed_count > 0)
        map->edited = true;
    return true;
}
