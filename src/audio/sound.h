// sound.h — positional sound through OpenAL: the device, the table of 40 sounds, the playing sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The sound table's rows, in the order they are loaded. A sound is named elsewhere by its
// file's base name: SOUND_BUILD is "wav/build.wav".
enum SoundId : int {
    SOUND_FOOTSTEP1,
    SOUND_FOOTSTEP2,
    SOUND_FOOTSTEP3,
    SOUND_FOOTSTEP4,
    SOUND_WADE1,
    SOUND_WADE2,
    SOUND_WADE3,
    SOUND_WADE4,
    SOUND_JUMP,
    SOUND_LAND,
    SOUND_WATERJUMP,
    SOUND_WATERLAND,
    SOUND_EXPLODE,
    SOUND_WATEREXPLODE,
    SOUND_GRENADEBOUNCE,
    SOUND_PIN,
    SOUND_FALLHURT,
    SOUND_PICKUP,
    SOUND_HORN,
    SOUND_SEMISHOOT,
    SOUND_SEMIRELOAD,
    SOUND_SMGSHOOT,
    SOUND_SMGRELOAD,
    SOUND_SHOTGUNSHOOT,
    SOUND_SHOTGUNRELOAD,
    SOUND_COCK,
    SOUND_HITGROUND,
    SOUND_HITPLAYER,
    SOUND_BUILD,
    SOUND_WOOSH,
    SOUND_WHACK,
    SOUND_DEATH,
    SOUND_BEEP1,
    SOUND_BEEP2,
    SOUND_SWITCH,
    SOUND_EMPTY,
    SOUND_INTRO,
    SOUND_DEBRIS,
    SOUND_BOUNCE,
    SOUND_IMPACT,
    SOUND_COUNT
};

// One loaded sound. Distances are in blocks.
struct Sound {
    uint32_t buffer;  // OpenAL buffer name, 0 while not loaded
    float reference_distance;
    float max_distance;
};

// One playing OpenAL source.
struct SoundSource {
    uint32_t source;
    uint8_t local;    // at the listener, not positional
    int32_t emitter;  // the emitter it follows, or -1
};
static_assert(sizeof(SoundSource) == 12, "sound: the source list holds 12-byte entries");

// Mono samples of a decoded file, ready for an OpenAL buffer.
struct SoundSamples {
    std::vector<int16_t> samples;
    int rate;
};

// Cleared when the device or its context cannot be opened; while it is false nothing is
// loaded or played and the frame loop skips the listener update.
extern bool sound_enabled;

// Start-up: the source list, the device and its context, the listener gain from the volume,
// then every row of the table. A missing device only turns sound off; an unreadable sound
// file while sound is on is fatal.
void sound_init();
// Decodes path into the record (reference distance 0.1, the given maximum); fatal when the
// file cannot be decoded. Does nothing while sound is off.
void sound_load(Sound* sound, const char* path, float max_distance);
// The file a table row is loaded from.
const char* sound_file(SoundId id);

// Reads a WAV file (or the same bytes in memory) into mono samples: a frame of several
// channels becomes the mean of its channels, truncated toward zero. False when the data is
// not a readable WAV file.
bool sound_decode_file(const char* path, SoundSamples* out);
bool sound_decode_memory(const void* data, size_t size, SoundSamples* out);

// At the listener, at full gain.
void sound_play_local(SoundId id);
// At a fixed point of the world (client frame).
void sound_play_at(SoundId id, float x, float y, float z);
// Emitters are what a sound may follow (the game's player slots); their ids run below this.
constexpr int SOUND_EMITTERS_MAX = 256;

// At pos, following the emitter until the sound ends or the emitter is gone.
void sound_play_following(SoundId id, int emitter, const float pos[3]);
// The general form under the three above; callers check sound_enabled first.
void sound_create(bool local, SoundId id, int emitter, float x, float y, float z);

// The pose of the listener in the client frame; forward and up need not be unit length.
struct SoundListener {
    float position[3];
    float velocity[3];
    float forward[3];
    float up[3];
};
// Where an emitter is this frame; a source following one that is not present stops.
struct SoundEmitter {
    bool present;
    float pos[3];
    float velocity[3];
};

// Once a frame: the listener, then the sources: finished ones and those whose emitter is gone
// (not present, or at an id from count up) are deleted, the others move to their emitters.
void sound_update(const SoundListener& listener, const SoundEmitter* emitters, int count);
// The listener gain becomes settings.volume / 10 when sound is on.
void sound_apply_volume();
// At exit: stops every source and closes the context and the device; sound is off after.
void sound_close();
// Sources now playing (or not yet recycled).
int sound_source_count();
