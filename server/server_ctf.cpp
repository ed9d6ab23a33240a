// server_ctf.cpp — the capture-the-flag rules: pickup, drop, return, capture, win and restock.
#include "server_ctf.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "net/packet_write.h"
#include "server_game.h"

namespace {

struct CtfState {
    const ServerMap* map;
    ServerObjectiveSink sink;
    PacketCtfState live;     // as the clients know it
    float home[2][3];        // where each intel starts
    int carrier[2];          // slot carrying team t's intel, −1 when it lies somewhere
    double restock_at[SERVER_MAX_SLOTS];  // the earliest next restock of a slot
    bool on_base[SERVER_MAX_SLOTS];       // touching its base at the last tick
    bool restock_due[SERVER_MAX_SLOTS];   // came onto its base and was not restocked yet
};

CtfState ctf;

void send_all(uint8_t id, const uint8_t* payload, size_t length) {
    uint8_t packet[64];
    assert(length + 1 <= sizeof packet && "server_ctf: packet past its buffer");
    packet[0] = id;
    std::memcpy(packet + 1, payload, length);
    ctf.sink.send(ctf.sink.context, -1, packet, length + 1);
}

bool at_home(int team) {
    return ctf.carrier[team] < 0 && std::memcmp(ctf.live.intel_pos[team], ctf.home[team], sizeof ctf.home[team]) == 0;
}

// Intel of a team to a position on the ground, announced as its object (0 or 1).
void place_intel(int team, const float pos[3]) {
    ctf.carrier[team] = -1;
    ctf.live.intel_flags &= uint8_t(~(1 << team));
    std::memcpy(ctf.live.intel_pos[team], pos, sizeof ctf.live.intel_pos[team]);
    PacketMoveObject move = {uint8_t(team), uint8_t(team), {pos[0], pos[1], pos[2]}};
    uint8_t payload[16];
    send_all(PACKET_MOVE_OBJECT, payload, packet_write_move_object(&move, payload, sizeof payload));
}

void pick_up(int slot, int team) {
    ctf.carrier[team] = slot;
    ctf.live.intel_flags |= uint8_t(1 << team);
    ctf.live.intel_carrier[team] = uint8_t(slot);
    PacketIntelPickup pickup = {uint8_t(slot)};
    uint8_t payload[4];
    send_all(PACKET_INTEL_PICKUP, payload, packet_write_intel_pickup(&pickup, payload, sizeof payload));
    log_info("player %d has the intel of team %d", slot, team);
}

// Carrier of `team`'s intel scores; the round is won at the limit.
void capture(int slot, uint8_t own, int enemy) {
    ctf.carrier[enemy] = -1;
    ctf.live.intel_flags &= uint8_t(~(1 << enemy));
    std::memcpy(ctf.live.intel_pos[enemy], ctf.home[enemy], sizeof ctf.home[enemy]);
    ctf.live.team_score[own]++;
    bool winning = ctf.live.team_score[own] >= ctf.live.capture_limit;
    PacketIntelCapture cap = {uint8_t(slot), uint8_t(winning)};
    uint8_t payload[16];
    send_all(PACKET_INTEL_CAPTURE, payload, packet_write_intel_capture(&cap, payload, sizeof payload));
    ctf.sink.score(ctf.sink.context, slot, 10);
    log_info("player %d captures for team %d: %d to %d", slot, own, ctf.live.team_score[0], ctf.live.team_score[1]);
    // The client shows the enemy intel back home only through its object.
    PacketMoveObject move = {uint8_t(enemy), uint8_t(enemy),
                             {ctf.home[enemy][0], ctf.home[enemy][1], ctf.home[enemy][2]}};
    send_all(PACKET_MOVE_OBJECT, payload, packet_write_move_object(&move, payload, sizeof payload));
    if (winning) {
        // The clients reset both scores with the winning capture.
        ctf.live.team_score[0] = ctf.live.team_score[1] = 0;
        log_info("team %d wins the round", own);
        ctf.sink.round_won(ctf.sink.context, own);
    }
}

// z of the first solid cell from the feet down: under a roof or in a tunnel that is the floor,
// not the column's top. Water-only columns give the bottom, 63.
int ground_under(const float pos[3]) {
    int x = std::clamp(int(std::floor(pos[0])), 0, SERVER_MAP_SIZE - 1);
    int y = std::clamp(int(std::floor(pos[1])), 0, SERVER_MAP_SIZE - 1);
    float feet = pos[2] + SERVER_EYE_HEIGHT;
    int z = std::isfinite(feet) ? std::clamp(int(std::floor(feet)), 0, SERVER_MAP_DEPTH - 1) : 0;
    while (z < SERVER_MAP_DEPTH - 1 && !vxl_is_solid(&ctf.map->world, x, y, z))
        z++;
    return z;
}

void drop(int slot, const float pos[3]) {
    for (int team = 0; team < 2; team++) {
        if (ctf.carrier[team] != slot)
            continue;
        float ground[3] = {pos[0], pos[1], float(ground_under(pos))};
        ctf.carrier[team] = -1;
        ctf.live.intel_flags &= uint8_t(~(1 << team));
        std::memcpy(ctf.live.intel_pos[team], ground, sizeof ground);
        PacketIntelDrop d = {uint8_t(slot), {ground[0], ground[1], ground[2]}};
        uint8_t payload[16];
        send_all(PACKET_INTEL_DROP, payload, packet_write_intel_drop(&d, payload, sizeof payload));
        log_info("player %d drops the intel of team %d", slot, team);
    }
}

}  // namespace

bool server_objective_touches(const float pos[3], const float at[3]) {
    float dx = pos[0] - at[0], dy = pos[1] - at[1];
    float feet = pos[2] + SERVER_EYE_HEIGHT;
    return dx * dx + dy * dy <= SERVER_TOUCH_RADIUS * SERVER_TOUCH_RADIUS &&
           std::fabs(feet - at[2]) <= SERVER_TOUCH_HEIGHT;
}

void server_ctf_start(const ServerMap* map, const PacketCtfState* placed, int capture_limit,
                      const ServerObjectiveSink* sink) {
    assert(capture_limit >= 1 && capture_limit <= 255 && "server_ctf: capture limit out of range");
    ctf = CtfState{};
    ctf.map = map;
    ctf.sink = *sink;
    ctf.live = *placed;
    ctf.live.team_score[0] = ctf.live.team_score[1] = 0;
    ctf.live.intel_flags = 0;
    ctf.live.capture_limit = uint8_t(capture_limit);
    std::memcpy(ctf.home, placed->intel_pos, sizeof ctf.home);
    ctf.carrier[0] = ctf.carrier[1] = -1;
}

void server_ctf_reset() {
    ctf.live.team_score[0] = ctf.live.team_score[1] = 0;
    for (int team = 0; team < 2; team++)
        place_intel(team, ctf.home[team]);
}

void server_ctf_state(PacketCtfState* out) { *out = ctf.live; }

void server_ctf_set_capture_limit(int limit) {
    assert(limit >= 1 && limit <= 255 && "server_ctf: capture limit out of range");
    ctf.live.capture_limit = uint8_t(limit);
}

int server_ctf_capture_limit() { return ctf.live.capture_limit; }

void server_ctf_tick(const ServerObjectivePlayer* players, int count, double now) {
    for (int i = 0; i < count; i++) {
        const ServerObjectivePlayer* p = &players[i];
        assert(p->team < 2 && p->slot >= 0 && p->slot < SERVER_MAX_SLOTS && "server_ctf: player off the teams");
        int own = p->team, enemy = 1 - own;
        if (ctf.carrier[enemy] < 0 && server_objective_touches(p->pos, ctf.live.intel_pos[enemy]))
            pick_up(p->slot, enemy);
        if (ctf.carrier[own] < 0 && !at_home(own) && server_objective_touches(p->pos, ctf.live.intel_pos[own])) {
            log_info("player %d brings the intel of team %d home", p->slot, own);
            place_intel(own, ctf.home[own]);
        }
        bool on_base = server_objective_touches(p->pos, ctf.live.base[own]);
        if (on_base && ctf.carrier[enemy] == p->slot && at_home(own))
            capture(p->slot, p->team, enemy);
        // Once for each visit: standing on the base does not refill again and again.
        if (on_base && !ctf.on_base[p->slot])
            ctf.restock_due[p->slot] = true;
        if (!on_base)
            ctf.restock_due[p->slot] = false;
        if (ctf.restock_due[p->slot] && now >= ctf.restock_at[p->slot]) {
            ctf.restock_due[p->slot] = false;
            ctf.restock_at[p->slot] = now + SERVER_RESTOCK_INTERVAL;
            server_inventory_restock(p->slot);
        }
        ctf.on_base[p->slot] = on_base;
    }
}

void server_ctf_on_death(int slot, const float pos[3]) {
    drop(slot, pos);
    ctf.on_base[slot] = ctf.restock_due[slot] = false;
}

void server_ctf_on_leave(int slot, const float pos[3]) {
    drop(slot, pos);
    ctf.on_base[slot] = ctf.restock_due[slot] = false;
    ctf.restock_at[slot] = 0;
}

int server_ctf_carrier(uint8_t team) { return team < 2 ? ctf.carrier[team] : -1; }
