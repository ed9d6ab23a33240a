// sound_listen.h — for tests: which sounds a piece of game code starts, seen as new OpenAL sources in a child process with OpenAL's null device.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "audio/sound.h"
#include "core/log.h"

namespace sound_listen {

// Source names OpenAL has now (the null device hands out small numbers).
inline std::set<ALuint> live_sources() {
    std::set<ALuint> names;
    for (ALuint n = 1; n < 8192; n++)
        if (alIsSource(n))
            names.insert(n);
    return names;
}

// The sources that appeared while a piece of code ran; of the last one, its sound and place.
struct Heard {
    int count = 0;
    ALint buffer = 0;
    bool local = false;
    float pos[3] = {0, 0, 0};  // client frame
};

template <typename F>
Heard listen(F&& fn) {
    std::set<ALuint> before = live_sources();
    fn();
    Heard h;
    for (ALuint n : live_sources()) {
        if (before.count(n))
            continue;
        h.count++;
        alGetSourcei(n, AL_BUFFER, &h.buffer);
        ALint relative = 0;
        alGetSourcei(n, AL_SOURCE_RELATIVE, &relative);
        h.local = relative == AL_TRUE;
        alGetSource3f(n, AL_POSITION, &h.pos[0], &h.pos[1], &h.pos[2]);
        for (float& c : h.pos)
            c /= 0.6f;  // the world-to-audio scale
    }
    return h;
}

// Whether the heard buffer holds that sound: the table keeps its buffers to itself, so a sound
// is known by its length and rate.
inline bool heard_is(const Heard& h, SoundId want) {
    SoundSamples samples;
    ALint bytes = 0, rate = 0;
    alGetBufferi(ALuint(h.buffer), AL_SIZE, &bytes);
    alGetBufferi(ALuint(h.buffer), AL_FREQUENCY, &rate);
    return sound_decode_file(sound_file(want), &samples) && size_t(bytes) == samples.samples.size() * 2 &&
           rate == samples.rate;
}

// Runs body(out) in a child with sound started on the null device; what the body writes to
// out comes back as the text (empty when all went well).
template <typename Body>
std::string in_child(Body&& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        FILE* out = fdopen(fds[1], "w");
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        FILE* quiet = std::fopen("/dev/null", "w");
        log_set_console(quiet, false);
        sound_init();
        if (!sound_enabled)
            std::fprintf(out, "sound did not start\n");
        else
            body(out);
        std::fclose(out);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    FILE* in = fdopen(fds[0], "r");
    while (std::fgets(buffer, sizeof buffer, in))
        text += buffer;
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "child ended abnormally\n";
    return text;
}

}  // namespace sound_listen
