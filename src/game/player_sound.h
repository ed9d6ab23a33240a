// player_sound.h — the sound system's view of the game: the camera as the listener, the
// player slots as the emitters sounds follow.
#pragma once

#include "audio/sound.h"

// At a player's position, following the player until the sound ends or the player leaves.
// An id outside the player table (it may come from a packet) plays nothing.
void player_sound_play(SoundId id, int player);
// The listener at the camera: its position and velocity, looking along the camera's view
// (pitch measured from straight up), up along +y.
SoundListener player_sound_listener();
// Once a frame: sound_update with the camera's listener and every player slot as an emitter
// (present while connected).
void player_sound_update();
