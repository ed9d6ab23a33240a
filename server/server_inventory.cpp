// server_inventory.cpp — magazines, reserves, reloads, blocks and grenades per slot.
#include "server_inventory.h"

#include <algorithm>
#include <cassert>

#include "game/weapon.h"
#include "server_edit.h"
#include "server_game.h"
#include "server_grenades.h"

namespace {

// The client's reload times (game/tool_use): a magazine at once after 2.5 s, shells one
// every 0.5 s.
constexpr double kMagazineReload = 2.5;
constexpr double kShellReload = 0.5;
constexpr double kCadenceSlack = 1.0 / 120.0;

struct Carried {
    uint8_t weapon;
    int ammo;
    int reserve;
    int blocks;
    int grenades;
    bool trigger;
    double last_round;  // when the last round was fired; very long ago at a spawn
    int pellets_left;   // hits the rounds of the window may still claim
    bool reloading;
    double reload_at;  // when the reload, or the next shell, is done
};

Carried carried[SERVER_MAX_SLOTS];

Carried& of(int slot) {
    assert(slot >= 0 && slot < SERVER_MAX_SLOTS && "server_inventory: slot out of range");
    return carried[slot];
}

const WeaponStats& stats(const Carried& c) {
    const WeaponStats* w = weapon_stats(c.weapon);
    assert(w && "server_inventory: no such weapon");
    return *w;
}

void fire(Carried& c, double at) {
    c.ammo--;
    // A new round's pellets replace what an older one left unclaimed past the window.
    if (at - c.last_round > SERVER_ROUND_HIT_WINDOW)
        c.pellets_left = 0;
    c.pellets_left += stats(c).pellets;
    c.last_round = at;
}

}  // namespace

void server_inventory_reset() {
    for (Carried& c : carried)
        c = Carried{};
}

void server_inventory_spawn(int slot, uint8_t weapon) {
    Carried& c = of(slot);
    c = Carried{};
    c.weapon = weapon <= 2 ? weapon : 0;
    c.ammo = weapon_magazine(c.weapon);
    c.reserve = weapon_reserve(c.weapon);
    c.blocks = SERVER_BLOCKS_MAX;
    c.grenades = SERVER_GRENADES_MAX;
    c.last_round = -1e9;
}

void server_inventory_refill(int slot) {
    Carried& c = of(slot);
    c.reserve = weapon_reserve(c.weapon);
    c.blocks = SERVER_BLOCKS_MAX;
    c.grenades = SERVER_GRENADES_MAX;
    c.reloading = false;
}

void server_inventory_trigger(int slot, bool held, double now) {
    Carried& c = of(slot);
    bool pressed = held && !c.trigger;
    c.trigger = held;
    if (!pressed)
        return;
    if (c.reloading && stats(c).reload_by_shell)
        c.reloading = false;
    server_inventory_step(slot, now);
}

void server_inventory_step(int slot, double now) {
    Carried& c = of(slot);
    // The client fires on its frames, so its rounds come at least a delay apart, often a frame
    // more: the server's trigger waits half a frame longer and never runs ahead of an honest
    // client's count (a hit ahead of it fires its round early, see claim_hit).
    if (c.trigger && c.ammo > 0 && now - c.last_round >= stats(c).delay + kCadenceSlack)
        fire(c, now);
}

bool server_inventory_claim_hit(int slot, double now) {
    Carried& c = of(slot);
    server_inventory_step(slot, now);
    if (now - c.last_round > SERVER_ROUND_HIT_WINDOW)
        c.pellets_left = 0;
    if (c.pellets_left == 0 && c.ammo > 0 &&
        now - c.last_round >= stats(c).delay * (1.0 - SERVER_ROUND_EARLY))
        fire(c, now);
    if (c.pellets_left == 0)
        return false;
    c.pellets_left--;
    return true;
}

bool server_inventory_reload(int slot, double now) {
    Carried& c = of(slot);
    const WeaponStats& w = stats(c);
    if (c.reloading || c.reserve <= 0 || c.ammo >= w.magazine)
        return false;
    c.reloading = true;
    c.reload_at = now + (w.reload_by_shell ? kShellReload : kMagazineReload);
    return true;
}

bool server_inventory_reload_done(int slot, double now) {
    Carried& c = of(slot);
    const WeaponStats& w = stats(c);
    while (c.reloading && now >= c.reload_at) {
        if (!w.reload_by_shell) {
            int n = std::max(0, std::min({int(w.magazine), c.reserve, int(w.magazine) - c.ammo}));
            c.ammo += n;
            c.reserve -= n;
            c.reloading = false;
            return true;
        }
        if (c.reserve > 0 && c.ammo < w.magazine) {
            c.ammo++;
            c.reserve--;
        }
        if (c.ammo >= w.magazine || c.reserve == 0) {
            c.reloading = false;
            return true;
        }
        c.reload_at += kShellReload;
    }
    return false;
}

int server_inventory_ammo(int slot) { return of(slot).ammo; }
int server_inventory_reserve(int slot) { return of(slot).reserve; }
int server_inventory_blocks(int slot) { return of(slot).blocks; }
void server_inventory_set_blocks(int slot, int blocks) { of(slot).blocks = blocks; }
int server_inventory_grenades(int slot) { return of(slot).grenades; }

bool server_inventory_take_grenade(int slot) {
    Carried& c = of(slot);
    if (c.grenades <= 0)
        return false;
    c.grenades--;
    return true;
}
