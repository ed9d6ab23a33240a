// server_objectives.h — what the game's objective rules (capture the flag, territories) are
// given each tick and how they speak back: the players in play, and a sink for packets,
// scores and the end of a round. The game fills both; tests can stand behind the sink.
#pragma once

#include <cstddef>
#include <cstdint>

// A living player on team 0 or 1, with its wire position (the eye, 2.5 cells above the feet).
struct ServerObjectivePlayer {
    int slot;
    uint8_t team;
    float pos[3];
};

struct ServerObjectiveSink {
    void* context;
    // One game packet (id byte, then the payload) to a slot, or to every client in the world (−1).
    void (*send)(void* context, int slot, const uint8_t* packet, size_t length);
    // Points to a player's score (a capture is worth 10).
    void (*score)(void* context, int slot, int points);
    // A team took the round; the game starts the next one.
    void (*round_won)(void* context, uint8_t team);
};

// Wire distance from a player's eye down to the cell it stands on.
constexpr float SERVER_EYE_HEIGHT = 2.5f;
// Reach of a touch (intel, base, a territory's restock): horizontally within this many cells,
// and the feet within this many cells of the object's height.
constexpr float SERVER_TOUCH_RADIUS = 3.0f;
constexpr float SERVER_TOUCH_HEIGHT = 3.0f;
// A restock at most this often for one player, however often it touches a base.
constexpr double SERVER_RESTOCK_INTERVAL = 5.0;

// The restock of a player's inventory: refills it and tells the client (PacketRestock).
void server_inventory_restock(int slot);

// Whether a player at pos (its eye) touches an object lying at `at`.
bool server_objective_touches(const float pos[3], const float at[3]);
