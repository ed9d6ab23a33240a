// player_sound.cpp — the listener pose and the emitters handed to the sound system.
#include "game/player_sound.h"

#include <cmath>
#include <cstring>

#include "game/camera.h"
#include "game/player.h"

// Both functions that reach the sound system use the player slot as the emitter number: one starts
// a sound on slot i, the other refreshes emitter i with that player's position and velocity. The
// assertion keeps that shared numbering within the sound system's limit.
static_assert(PLAYERS_MAX <= SOUND_EMITTERS_MAX, "player_sound: every player slot is an emitter");

void player_sound_play(SoundId id, int player) {
    if (!sound_enabled || player < 0 || player >= PLAYERS_MAX)
        return;
    sound_play_following(id, player, players[player].pos);
}

SoundListener player_sound_listener() {
    SoundListener l;
    std::memcpy(l.position, camera.position, sizeof l.position);
    std::memcpy(l.velocity, camera.listener_velocity, sizeof l.velocity);
    // Pitch is measured from straight up, so pi/2 looks along the horizon.
    l.forward[0] = std::sin(camera.yaw) * std::sin(camera.pitch);
    l.forward[1] = std::cos(camera.pitch);
    l.forward[2] = std::cos(camera.yaw) * std::sin(camera.pitch);
    l.up[0] = 0.0f;
    l.up[1] = 1.0f;
    l.up[2] = 0.0f;
    return l;
}

void player_sound_update() {
    SoundEmitter emitters[PLAYERS_MAX];
    // Empty slots are passed too, marked not present. Closing the gaps would shift later players
    // to other emitter numbers and detach the sounds that follow them.
    for (int i = 0; i < PLAYERS_MAX; i++) {
        const Player& p = players[i];
        emitters[i].present = p.connected != 0;
        std::memcpy(emitters[i].pos, p.pos, sizeof emitters[i].pos);
        std::memcpy(emitters[i].velocity, p.velocity, sizeof emitters[i].velocity);
    }
    sound_update(player_sound_listener(), emitters, PLAYERS_MAX);
}
