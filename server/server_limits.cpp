// server_limits.cpp — connections per address, the loading deadline, and the edit paces.
#include "server_limits.h"

#include <algorithm>
#include <cassert>

#include "game/tool_use.h"
#include "server_game.h"

namespace {

// A clock compare that is not thrown by the rounding of sums of paces, nor by the tools'
// delays being floats.
constexpr double kClockEpsilon = 1e-6;

// Each kind's next turn: the time the edit after the last one taken is due.
struct EditClocks {
    double due[SERVER_EDIT_KIND_COUNT];
};

struct LimitsState {
    EditClocks slots[SERVER_MAX_SLOTS];
    double load_due[SERVER_MAX_SLOTS];  // the end of the deadline of the slot's transfer
    int once[SERVER_MAX_SLOTS][SERVER_ONCE_COUNT];
    double load_deadline = SERVER_LOAD_DEADLINE;  // the process's setting, kept over resets
};

LimitsState limits;

int checked(int slot) {
    assert(slot >= 0 && slot < SERVER_MAX_SLOTS && "server_limits: slot out of range");
    return slot;
}

EditClocks& clocks_of(int slot) { return limits.slots[checked(slot)]; }

}  // namespace

bool server_limits_address_admits(int held, int per_address) { return held < per_address; }

void server_limits_set_load_deadline(double seconds) {
    assert(seconds > 0 && "server_limits: a loading deadline of no time");
    limits.load_deadline = seconds;
}

void server_limits_loading(int slot, double now, double transfer_seconds) {
    limits.load_due[checked(slot)] = now + transfer_seconds + limits.load_deadline;
}

void server_limits_loaded(int slot, double now) {
    double& due = limits.load_due[checked(slot)];
    due = std::max(due, now + SERVER_CHOOSE_FACTOR * limits.load_deadline);
}

bool server_limits_load_overdue(int slot, double now) { return now > limits.load_due[checked(slot)]; }

double server_limits_edit_delay(ServerEditKind kind) {
    switch (kind) {
    case SERVER_EDIT_BUILD:
        return BLOCK_TOOL_DELAY;
    case SERVER_EDIT_SPADE_STRIKE:
        return SPADE_STRIKE_DELAY;
    case SERVER_EDIT_SPADE_DIG:
        return SPADE_DIG_DELAY;
    case SERVER_EDIT_KIND_COUNT:
        break;
    }
    assert(false && "server_limits: no such edit kind");
    return 0.0;
}

void server_limits_reset() {
    double deadline = limits.load_deadline;
    limits = LimitsState{};
    limits.load_deadline = deadline;
}

void server_limits_join(int slot) {
    EditClocks& c = clocks_of(slot);
    std::fill(std::begin(c.due), std::end(c.due), -1e9);
    std::fill(std::begin(limits.once[slot]), std::end(limits.once[slot]), 0);
}

int server_limits_once(int slot, ServerOnce kind) {
    assert(kind < SERVER_ONCE_COUNT && "server_limits: no such packet kind");
    int& n = limits.once[checked(slot)][kind];
    n = std::min(n + 1, SERVER_REPEATS_MAX + 1);
    return n;
}

bool server_limits_edit(int slot, ServerEditKind kind, double now) {
    assert(kind < SERVER_EDIT_KIND_COUNT && "server_limits: no such edit kind");
    double& due = clocks_of(slot).due[kind];
    if (now + kClockEpsilon < due - SERVER_EDIT_JITTER)
        return false;
    // Taken early, the next turn still counts from this one's; taken late, from now.
    due = std::max(due, now) + server_limits_edit_delay(kind);
    return true;
}
