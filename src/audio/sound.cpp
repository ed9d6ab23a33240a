// sound.cpp — the OpenAL device, the sound table loaded from wav/, and the pool of playing sources.
#include "audio/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "core/config.h"
#include "core/entitylist.h"
#include "core/log.h"

bool sound_enabled = true;

namespace {

// Everything handed to OpenAL is in world units scaled by this, distances included, so the
// ratios the distance model works with stay those of blocks.
constexpr float kAudioScale = 0.6f;
constexpr float kReferenceDistance = 0.1f;
// A local source is relative to the listener at its centre; nothing attenuates it.
constexpr float kLocalMaxDistance = 2048.0f;
constexpr int kSourceCapacity = 256;
constexpr int kDecodeFrames = 1024;  // frames read from the decoder per call
// Hours of sound, and still well inside the byte count an OpenAL buffer takes (ALsizei).
constexpr size_t kMaxSamples = size_t(1) << 28;

struct TableRow {
    const char* file;
    float max_distance;
};

const TableRow kTable[SOUND_COUNT] = {
    {"wav/footstep1.wav", 32},    {"wav/footstep2.wav", 32},     {"wav/footstep3.wav", 32},
    {"wav/footstep4.wav", 32},    {"wav/wade1.wav", 32},         {"wav/wade2.wav", 32},
    {"wav/wade3.wav", 32},        {"wav/wade4.wav", 32},         {"wav/jump.wav", 32},
    {"wav/land.wav", 32},         {"wav/waterjump.wav", 32},     {"wav/waterland.wav", 32},
    {"wav/explode.wav", 53},      {"wav/waterexplode.wav", 53},  {"wav/grenadebounce.wav", 48},
    {"wav/pin.wav", 48},          {"wav/fallhurt.wav", 32},      {"wav/pickup.wav", 1024},
    {"wav/horn.wav", 1024},       {"wav/semishoot.wav", 96},     {"wav/semireload.wav", 16},
    {"wav/smgshoot.wav", 96},     {"wav/smgreload.wav", 16},     {"wav/shotgunshoot.wav", 96},
    {"wav/shotgunreload.wav", 16}, {"wav/cock.wav", 16},          {"wav/hitground.wav", 32},
    {"wav/hitplayer.wav", 32},    {"wav/build.wav", 32},         {"wav/woosh.wav", 32},
    {"wav/whack.wav", 32},        {"wav/death.wav", 24},         {"wav/beep1.wav", 1024},
    {"wav/beep2.wav", 1024},      {"wav/switch.wav", 1024},      {"wav/empty.wav", 1024},
    {"wav/intro.wav", 1024},      {"wav/debris.wav", 53},        {"wav/bounce.wav", 32},
    {"wav/impact.wav", 53},
};

struct SoundState {
    ALCdevice* device;
    ALCcontext* context;
    Sound table[SOUND_COUNT];
    EntityList sources;
    bool sources_created;
};

SoundState state;

// [SECTION] Decoding

// Bytes in memory behind libsndfile's virtual I/O.
struct MemoryFile {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t cursor;
};

sf_count_t memory_length(void* user) {
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->cursor : whence == SEEK_END ? f->size : 0;
    // Offsets come from the file's own fields: compared, never summed, before they are used.
    if (offset > f->size - base || offset < -base)
        return -1;
    f->cursor = base + offset;
    return f->cursor;
}

sf_count_t memory_read(void* ptr, sf_count_t count, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    if (count <= 0 || f->cursor >= f->size)
        return 0;
    sf_count_t n = count < f->size - f->cursor ? count : f->size - f->cursor;
    std::memcpy(ptr, f->data + f->cursor, size_t(n));
    f->cursor += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* user) {
    return static_cast<MemoryFile*>(user)->cursor;
}

// Reads every frame of an open file and folds its channels into one.
bool read_mono(SNDFILE* file, const SF_INFO& info, SoundSamples* out) {
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        log_debug("not a WAV file (format 0x%x)", unsigned(info.format));
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        log_debug("WAV file with %d channels at %d Hz", info.channels, info.samplerate);
        return false;
    }
    int channels = info.channels;
    out->rate = info.samplerate;
    out->samples.clear();
    // The frame count in the header is not trusted; reading stops where the data does.
    std::vector<short> block(size_t(kDecodeFrames) * size_t(channels));
    for (;;) {
        sf_count_t got = sf_readf_short(file, block.data(), kDecodeFrames);
        if (got <= 0)
            break;
        if (out->samples.size() + size_t(got) > kMaxSamples) {
            log_debug("WAV file longer than %zu samples", kMaxSamples);
            return false;
        }
        for (sf_count_t frame = 0; frame < got; frame++) {
            const short* in = &block[size_t(frame) * size_t(channels)];
            int sum = 0;
            for (int c = 0; c < channels; c++)
                sum += in[c];
            out->samples.push_back(int16_t(sum / channels));  // integer division truncates toward zero
        }
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        log_debug("WAV data unreadable: %s", sf_strerror(file));
        return false;
    }
    return true;
}

bool decode(SNDFILE* file, const SF_INFO& info, SoundSamples* out) {
    bool ok;
    try {
        ok = read_mono(file, info, out);
    } catch (const std::bad_alloc&) {
        FATAL_ALLOC("sound_load");
    }
    sf_close(file);
    return ok;
}

// [SECTION] Sources

void set_source_position(ALuint source, const float pos[3], const float velocity[3]) {
    alSource3f(source, AL_POSITION, pos[0] * kAudioScale, pos[1] * kAudioScale, pos[2] * kAudioScale);
    alSource3f(source, AL_VELOCITY, velocity[0] * kAudioScale, velocity[1] * kAudioScale,
               velocity[2] * kAudioScale);
}

// Stopped, or following an emitter that is gone.
bool source_finished(const SoundSource* s, const SoundEmitter* emitters, int count) {
    ALint playing = AL_STOPPED;
    alGetSourcei(s->source, AL_SOURCE_STATE, &playing);
    return playing == AL_STOPPED || (s->emitter >= 0 && (s->emitter >= count || !emitters[s->emitter].present));
}

void ensure_sources() {
    if (!state.sources_created) {
        entitylist_create(&state.sources, int(sizeof(SoundSource)), kSourceCapacity);
        state.sources_created = true;
    }
}

// Sound is on once start-up has a context and nothing has switched it off; before that
// nothing here calls OpenAL at all.
bool sound_on() {
    return sound_enabled && state.context;
}

void disable_sound(const char* message) {
    log_warn("%s", message);
    sound_enabled = false;
    if (state.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(state.context);
        state.context = nullptr;
    }
    if (state.device) {
        alcCloseDevice(state.device);
        state.device = nullptr;
    }
}

}  // namespace

// [SECTION] Start-up and loading

bool sound_decode_file(const char* path, SoundSamples* out) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        log_debug("cannot open %s: %s", path, sf_strerror(nullptr));
        return false;
    }
    return decode(file, info, out);
}

bool sound_decode_memory(const void* data, size_t size, SoundSamples* out) {
    SF_VIRTUAL_IO io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};
    MemoryFile memory = {static_cast<const unsigned char*>(data), sf_count_t(size), 0};
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return false;
    return decode(file, info, out);
}

void sound_load(Sound* sound, const char* path, float max_distance) {
    if (!sound_on())
        return;
    SoundSamples mono;
    if (!sound_decode_file(path, &mono)) {
        log_fatal("Could not load sound %s", path);
        fatal_exit();
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, mono.samples.data(), ALsizei(mono.samples.size() * sizeof(int16_t)),
                 mono.rate);
    sound->buffer = buffer;
    sound->reference_distance = kReferenceDistance;
    sound->max_distance = max_distance;
}

void sound_init() {
    ensure_sources();
    state.device = alcOpenDevice(nullptr);
    if (!state.device) {
        disable_sound("Could not open sound device!");
        return;
    }
    state.context = alcCreateContext(state.device, nullptr);
    // Making a null context current succeeds (it only releases the current one), so a
    // context that was not created counts as a failure here too.
    if (!state.context || !alcMakeContextCurrent(state.context)) {
        disable_sound("Could not enter sound device context!");
        return;
    }
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    sound_apply_volume();
    for (int i = 0; i < SOUND_COUNT; i++)
        sound_load(&state.table[i], kTable[i].file, kTable[i].max_distance);
}

const char* sound_file(SoundId id) {
    assert(id >= 0 && id < SOUND_COUNT && "sound: id outside the table");
    return kTable[id].file;
}

void sound_apply_volume() {
    if (sound_on())
        alListenerf(AL_GAIN, float(settings.volume) / 10.0f);
}

// [SECTION] Playing

void sound_create(bool local, SoundId id, int emitter, float x, float y, float z) {
    assert(id >= 0 && id < SOUND_COUNT && "sound: id outside the table");
    assert(emitter >= -1 && emitter < SOUND_EMITTERS_MAX && "sound: attached to an emitter id outside the range");
    if (!sound_on())
        return;
    const Sound& sound = state.table[id];
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return;  // OpenAL grants no more sources; this one sound is not heard
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcef(source, AL_REFERENCE_DISTANCE, local ? 0.0f : sound.reference_distance * kAudioScale);
    alSourcef(source, AL_MAX_DISTANCE, local ? kLocalMaxDistance : sound.max_distance * kAudioScale);
    const float zero[3] = {0, 0, 0};
    const float at[3] = {x, y, z};
    set_source_position(source, local ? zero : at, zero);
    alSourcei(source, AL_SOURCE_RELATIVE, local ? AL_TRUE : AL_FALSE);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_BUFFER, ALint(sound.buffer));
    alSourcePlay(source);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        return;
    }
    SoundSource entry;
    std::memset(&entry, 0, sizeof entry);
    entry.source = source;
    entry.local = local ? 1 : 0;
    entry.emitter = emitter;
    entitylist_add(&state.sources, &entry);
}

void sound_play_local(SoundId id) {
    if (sound_on())
        sound_create(true, id, -1, 0, 0, 0);
}

void sound_play_at(SoundId id, float x, float y, float z) {
    if (sound_on())
        sound_create(false, id, -1, x, y, z);
}

void sound_play_following(SoundId id, int emitter, const float pos[3]) {
    // Ids reach here from packets; one outside the range plays nothing.
    if (!sound_on() || emitter < 0 || emitter >= SOUND_EMITTERS_MAX)
        return;
    sound_create(false, id, emitter, pos[0], pos[1], pos[2]);
}

// [SECTION] Per frame

void sound_update(const SoundListener& listener, const SoundEmitter* emitters, int count) {
    assert((emitters || count == 0) && "sound: emitters counted but not given");
    if (sound_on()) {
        const float* p = listener.position;
        const float* v = listener.velocity;
        alListener3f(AL_POSITION, p[0] * kAudioScale, p[1] * kAudioScale, p[2] * kAudioScale);
        alListener3f(AL_VELOCITY, v[0] * kAudioScale, v[1] * kAudioScale, v[2] * kAudioScale);
        const float* f = listener.forward;
        const float* u = listener.up;
        float orientation[6] = {f[0], f[1], f[2], u[0], u[1], u[2]};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    ensure_sources();
    // By hand rather than entitylist_walk: the entry moved into a freed slot is looked at in
    // the same pass, so every source of a player who left stops in this update.
    std::lock_guard<std::mutex> guard(state.sources.lock);
    for (int i = 0; i < state.sources.count;) {
        SoundSource* s = static_cast<SoundSource*>(entitylist_get(&state.sources, i));
        if (source_finished(s, emitters, count)) {
            alDeleteSources(1, &s->source);
            entitylist_remove_locked(&state.sources, i);
            continue;
        }
        if (s->emitter >= 0 && !s->local) {
            const SoundEmitter& e = emitters[s->emitter];
            set_source_position(s->source, e.pos, e.velocity);
        }
        i++;
    }
}

void sound_close() {
    if (!sound_on())
        return;
    ensure_sources();
    {
        std::lock_guard<std::mutex> guard(state.sources.lock);
        for (int i = 0; i < state.sources.count; i++)
            alDeleteSources(1, &static_cast<SoundSource*>(entitylist_get(&state.sources, i))->source);
        state.sources.count = 0;
    }
    for (Sound& sound : state.table) {
        if (sound.buffer)
            alDeleteBuffers(1, &sound.buffer);
        sound.buffer = 0;
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(state.context);
    state.context = nullptr;
    alcCloseDevice(state.device);
    state.device = nullptr;
    sound_enabled = false;
}

int sound_source_count() {
    ensure_sources();
    return entitylist_count(&state.sources);
}
