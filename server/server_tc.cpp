// server_tc.cpp — the territory-control rules: placement, head counts, progress, captures,
// the win, the bars each player is shown and restocks at owned territories.
#include "server_tc.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "net/packet_write.h"
#include "server_game.h"

namespace {

constexpr uint8_t kNeutral = 2;

struct Territory {
    uint8_t first_owner;
    uint8_t capturer;  // the team whose progress it is (meaningful while progress > 0)
    int8_t rate;       // heads: positive raises the capturer's progress, negative lowers it
    float progress;
    uint32_t version;  // counts changes of capturer, rate or owner: bars are resent on a change
};

struct Shown {
    int territory;  // the bar a player was last sent, −1 for none
    uint32_t version;
};

struct TcState {
    ServerObjectiveSink sink;
    PacketTcState live;
    Territory t[PACKET_MAX_TERRITORIES];
    Shown shown[SERVER_MAX_SLOTS];
    double last_tick;
    bool ticked;
    bool on_spot[SERVER_MAX_SLOTS];
    bool restock_due[SERVER_MAX_SLOTS];
    double restock_at[SERVER_MAX_SLOTS];
};

TcState tc;

void send(int slot, uint8_t id, const uint8_t* payload, size_t length) {
    uint8_t packet[32];
    assert(length + 1 <= sizeof packet && "server_tc: packet past its buffer");
    packet[0] = id;
    std::memcpy(packet + 1, payload, length);
    tc.sink.send(tc.sink.context, slot, packet, length + 1);
}

float distance2(const float pos[3], const float at[3]) {
    float dx = pos[0] - at[0], dy = pos[1] - at[1], dz = pos[2] + SERVER_EYE_HEIGHT - at[2];
    return dx * dx + dy * dy + dz * dz;
}

void send_bar(int slot, int i) {
    const Territory* t = &tc.t[i];
    PacketProgressBar bar = {uint8_t(i), t->capturer, t->rate, t->progress};
    uint8_t payload[16];
    send(slot, PACKET_PROGRESS_BAR, payload, packet_write_progress_bar(&bar, payload, sizeof payload));
    tc.shown[slot] = {i, t->version};
}

bool owns_all(uint8_t team) {
    for (int i = 0; i < tc.live.territory_count; i++)
        if (tc.live.territories[i].team != team)
            return false;
    return true;
}

// The rate and capturer that the head counts near a territory call for.
void steer(Territory* t, uint8_t owner, const int heads[2]) {
    int8_t rate = 0;
    uint8_t capturer = t->capturer;
    if ((heads[0] > 0) != (heads[1] > 0)) {
        uint8_t team = heads[0] > 0 ? 0 : 1;
        int8_t n = int8_t(std::min(heads[team], SERVER_TC_MAX_RATE));
        if (t->progress > 0 && t->capturer != team)
            rate = int8_t(-n);  // undoing the other team's progress first
        else if (team != owner) {
            capturer = team;
            rate = n;
        }
    }
    // Contested or empty: the bar stands where it is.
    if (rate != t->rate || capturer != t->capturer) {
        t->rate = rate;
        t->capturer = capturer;
        t->version++;
    }
}

// True when the capture won the round (the game has started the next one).
bool capture(int i) {
    Territory* t = &tc.t[i];
    uint8_t team = t->capturer;
    tc.live.territories[i].team = team;
    t->progress = 0;
    t->rate = 0;
    t->version++;
    bool winning = owns_all(team);
    PacketTerritoryCapture cap = {uint8_t(i), uint8_t(winning), team};
    uint8_t payload[8];
    send(-1, PACKET_TERRITORY_CAPTURE, payload, packet_write_territory_capture(&cap, payload, sizeof payload));
    log_info("team %d captures territory %d", team, i);
    if (winning) {
        log_info("team %d holds every territory and wins the round", team);
        tc.sink.round_won(tc.sink.context, team);
    }
    return winning;
}

void restock(const ServerObjectivePlayer* p, double now) {
    bool on = false;
    for (int i = 0; i < tc.live.territory_count; i++)
        on = on || (tc.live.territories[i].team == p->team &&
                    server_objective_touches(p->pos, tc.live.territories[i].pos));
    // Once a visit, as at a base.
    if (on && !tc.on_spot[p->slot])
        tc.restock_due[p->slot] = true;
    if (!on)
        tc.restock_due[p->slot] = false;
    if (tc.restock_due[p->slot] && now >= tc.restock_at[p->slot]) {
        tc.restock_due[p->slot] = false;
        tc.restock_at[p->slot] = now + SERVER_RESTOCK_INTERVAL;
        server_inventory_restock(p->slot);
    }
    tc.on_spot[p->slot] = on;
}

}  // namespace

void server_tc_place(const ServerMap* map, PacketTcState* out) {
    *out = PacketTcState{};
    out->territory_count = SERVER_TC_TERRITORIES;
    // The land on a grid of 8 cells, west to east: each territory takes an equal share of it and
    // stands in the middle (north to south) of its share. Columns above the water count.
    constexpr int kStep = 8;
    struct Cell {
        int x, y;
    };
    // Land: a solid cell above depth 62, the water's, read from the column's bits at once.
    constexpr uint64_t kAboveWater = (uint64_t(1) << 62) - 1;
    std::vector<Cell> land;
    land.reserve(size_t(SERVER_MAP_SIZE / kStep) * (SERVER_MAP_SIZE / kStep));
    for (int x = kStep / 2; x < SERVER_MAP_SIZE; x += kStep)
        for (int y = kStep / 2; y < SERVER_MAP_SIZE; y += kStep)
            if (vxl_column(&map->world, x, y) & kAboveWater)
                land.push_back({x, y});
    size_t n = land.size();
    int middle = SERVER_TC_TERRITORIES / 2;
    for (int i = 0; i < SERVER_TC_TERRITORIES; i++) {
        // Without land enough (a map of water), a row across the middle.
        Cell at = {40 + i * (432 / (SERVER_TC_TERRITORIES - 1)), 256};
        if (n >= size_t(SERVER_TC_TERRITORIES)) {
            auto first = land.begin() + std::ptrdiff_t(n * size_t(i) / SERVER_TC_TERRITORIES);
            auto last = land.begin() + std::ptrdiff_t(n * size_t(i + 1) / SERVER_TC_TERRITORIES);
            auto mid = first + (last - first) / 2;
            std::nth_element(first, mid, last, [](Cell a, Cell b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
            at = *mid;
        }
        PacketTerritory* t = &out->territories[i];
        t->pos[0] = float(at.x) + 0.5f;
        t->pos[1] = float(at.y) + 0.5f;
        t->pos[2] = float(server_map_top(map, at.x, at.y));
        t->team = i < middle ? 0 : i > middle ? 1 : kNeutral;
    }
}

void server_tc_start(const PacketTcState* placed, const ServerObjectiveSink* sink) {
    assert(placed->territory_count <= PACKET_MAX_TERRITORIES && "server_tc: too many territories");
    tc = TcState{};
    tc.sink = *sink;
    tc.live = *placed;
    for (int i = 0; i < PACKET_MAX_TERRITORIES; i++)
        tc.t[i].first_owner = placed->territories[i].team;
    for (Shown& s : tc.shown)
        s.territory = -1;
}

void server_tc_reset() {
    for (int i = 0; i < tc.live.territory_count; i++) {
        PacketTerritory* live = &tc.live.territories[i];
        Territory* t = &tc.t[i];
        live->team = t->first_owner;
        t->progress = 0;
        t->rate = 0;
        t->capturer = t->first_owner;
        t->version++;
        PacketMoveObject move = {uint8_t(i), live->team, {live->pos[0], live->pos[1], live->pos[2]}};
        uint8_t payload[16];
        send(-1, PACKET_MOVE_OBJECT, payload, packet_write_move_object(&move, payload, sizeof payload));
    }
}

void server_tc_state(PacketTcState* out) { *out = tc.live; }

void server_tc_tick(const ServerObjectivePlayer* players, int count, double now) {
    float dt = tc.ticked ? float(std::clamp(now - tc.last_tick, 0.0, 1.0)) : 0.0f;
    tc.last_tick = now;
    tc.ticked = true;
    constexpr float kRadius2 = SERVER_TC_RADIUS * SERVER_TC_RADIUS;
    for (int i = 0; i < tc.live.territory_count; i++) {
        Territory* t = &tc.t[i];
        // Progress made at the rate that held since the last tick, then the rate for the next.
        t->progress = std::clamp(t->progress + SERVER_TC_PROGRESS_PER_HEAD * float(t->rate) * dt, 0.0f, 1.0f);
        if (t->progress >= 1.0f && t->rate > 0 && capture(i))
            return;  // the next round starts from the reset
        if (t->progress <= 0.0f && t->rate < 0) {
            t->rate = 0;
            t->version++;
        }
        int heads[2] = {0, 0};
        for (int k = 0; k < count; k++)
            if (distance2(players[k].pos, tc.live.territories[i].pos) < kRadius2)
                heads[players[k].team]++;
        steer(t, tc.live.territories[i].team, heads);
    }
    for (int k = 0; k < count; k++) {
        const ServerObjectivePlayer* p = &players[k];
        int nearest = -1;
        float best = kRadius2;
        for (int i = 0; i < tc.live.territory_count; i++) {
            float d = distance2(p->pos, tc.live.territories[i].pos);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        if (nearest < 0)
            tc.shown[p->slot].territory = -1;
        else if (tc.shown[p->slot].territory != nearest || tc.shown[p->slot].version != tc.t[nearest].version)
            send_bar(p->slot, nearest);
        restock(p, now);
    }
}

void server_tc_on_leave(int slot) {
    tc.shown[slot].territory = -1;
    tc.on_spot[slot] = tc.restock_due[slot] = false;
}

float server_tc_progress(int territory, uint8_t* capturer) {
    assert(territory >= 0 && territory < PACKET_MAX_TERRITORIES && "server_tc: no such territory");
    if (capturer)
        *capturer = tc.t[territory].capturer;
    return tc.t[territory].progress;
}
