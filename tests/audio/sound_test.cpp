// sound_test.cpp — WAV decoding and down-mixing, and what the sound system makes OpenAL Soft
// write into its wave-file output.
//
// OpenAL Soft reads its drivers and configuration once per process, so every case that opens
// a device runs in a forked child with its own environment; the parent never touches OpenAL.
#include "audio/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/physics.h"
#include "game/player.h"
#include "game/player_sound.h"
#include "game/test_world.h"

namespace {

// [SECTION] Fixtures

void put16(std::string& b, unsigned v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void put32(std::string& b, unsigned v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A canonical 44-byte-header PCM WAV: "RIFF" size "WAVE", "fmt " 16 {format 1, channels, rate,
// byte rate, block align, 16 bits}, "data" size, samples little-endian.
std::string pcm_wav(int channels, int rate, const std::vector<int16_t>& samples) {
    std::string b = "RIFF";
    put32(b, unsigned(36 + samples.size() * 2));
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);
    put16(b, unsigned(channels));
    put32(b, unsigned(rate));
    put32(b, unsigned(rate * channels * 2));
    put16(b, unsigned(channels * 2));
    put16(b, 16);
    b += "data";
    put32(b, unsigned(samples.size() * 2));
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

std::string temp_dir() {
    char name[] = "/tmp/delvora-sound-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    return name;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Samples of a 16-bit file, read with libsndfile directly rather than through the decoder
// under test.
struct Recording {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
};

Recording read_recording(const std::string& path) {
    Recording r;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return r;
    r.channels = info.channels;
    r.rate = info.samplerate;
    r.samples.resize(size_t(info.frames) * size_t(info.channels));
    r.samples.resize(size_t(sf_read_short(f, r.samples.data(), sf_count_t(r.samples.size()))));
    sf_close(f);
    return r;
}

// [SECTION] Children with their own OpenAL
//
// The wave driver mixes in real time on its own thread. The pauses between sounds leave
// room for that thread to fall a few tenths of a second behind on a loaded machine.

// Values a child hands back to the test, by name.
using Values = std::map<std::string, double>;

struct ChildResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string log;
    Values values;
    Recording output;  // the wave driver's file
};

enum class Driver { wave, wave_stereo, null, missing };

class SoundChild {
public:
    // Starts body in a forked child. Its console log, the values it sets and, with the wave
    // driver, the recording come back through files in a directory of its own.
    SoundChild(Driver driver, std::function<void(Values&)> body) : dir_(temp_dir()) {
        pid_ = fork();
        if (pid_ == 0)
            run(driver, body);
    }

    ChildResult wait() {
        ChildResult r;
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.log = read_text(dir_ + "/log.txt");
        std::istringstream values(read_text(dir_ + "/values.txt"));
        std::string name;
        double value;
        while (values >> name >> value)
            r.values[name] = value;
        r.output = read_recording(dir_ + "/out.wav");
        std::string rm = "rm -rf " + dir_;
        EXPECT_EQ(std::system(rm.c_str()), 0);
        return r;
    }

private:
    [[noreturn]] void run(Driver driver, const std::function<void(Values&)>& body) {
        bool wave = driver == Driver::wave || driver == Driver::wave_stereo;
        const char* drivers = wave ? "wave" : driver == Driver::null ? "null" : "nosuchdriver";
        setenv("ALSOFT_DRIVERS", drivers, 1);
        // One mono 16-bit channel at the sounds' rate: a source's samples reach the file one
        // to one, scaled only by its gains, with nothing added (no dither, no limiter).
        std::string conf = dir_ + "/alsoft.conf";
        std::string channels = driver == Driver::wave_stereo ? "stereo" : "mono";
        write_file(conf,
                   "[general]\nchannels = " + channels + "\nsample-type = int16\nfrequency = 22050\n"
                   "output-limiter = false\ndither = false\nhrtf = false\n[wave]\nfile = " +
                       dir_ + "/out.wav\n");
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        FILE* log = std::fopen((dir_ + "/log.txt").c_str(), "w");
        setvbuf(log, nullptr, _IONBF, 0);
        log_set_console(log, false);
        Values values;
        body(values);
        std::ofstream out(dir_ + "/values.txt");
        for (const auto& [name, value] : values)
            out << name << " " << value << "\n";
        out.close();
        // Closing the device completes the wave file's header.
        if (ALCcontext* context = alcGetCurrentContext()) {
            ALCdevice* device = alcGetContextsDevice(context);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            alcCloseDevice(device);
        }
        _exit(0);
    }

    std::string dir_;
    pid_t pid_;
};

// The child's scene clock: the seconds of sound the device has mixed since the scene started
// (its device clock), so the steps of a scene are spaced in what is heard. On a loaded machine
// the mixer falls behind the wall clock and catches up in bursts; the steady clock stands in
// where the device has no clock.
struct SceneClock {
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    LPALCGETINTEGER64VSOFT device_clock =
        device && alcIsExtensionPresent(device, "ALC_SOFT_device_clock")
            ? reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"))
            : nullptr;
    double start = seconds();
    double seconds() const {
        if (device_clock) {
            ALCint64SOFT ns = 0;
            device_clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
            return double(ns) * 1e-9;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void until(double at) const {
        while (seconds() - start < at)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Updates the sounds until none is playing (the mixer has played them out); false after a
// bound only a broken run reaches.
bool wait_sounds_done() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        player_sound_update();
        if (sound_source_count() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The listener at a fixed place, looking along +z.
void place_listener() {
    camera.position[0] = 100;
    camera.position[1] = 40;
    camera.position[2] = 100;
    camera.yaw = 0;
    camera.pitch = 1.5707964f;
    camera.listener_velocity[0] = camera.listener_velocity[1] = camera.listener_velocity[2] = 0;
}

// Runs of sound in a recording: [first, last] sample indices, split at silences of at least
// `gap` samples.
struct SoundRun {
    size_t first, last;
    int peak;
};

std::vector<SoundRun> sound_runs(const std::vector<int16_t>& s, size_t gap) {
    std::vector<SoundRun> runs;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == 0)
            continue;
        if (runs.empty() || i - runs.back().last > gap)
            runs.push_back({i, i, 0});
        runs.back().last = i;
        runs.back().peak = std::max(runs.back().peak, std::abs(int(s[i])));
    }
    return runs;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// [SECTION] Decoding

struct DownmixCase {
    const char* what;
    int channels;
    std::vector<int16_t> interleaved;
    std::vector<int16_t> want;
};

TEST(SoundDecode, FramesBecomeTheTruncatedMeanOfTheirChannels) {
    const DownmixCase cases[] = {
        {"mono passes through", 1, {5, -7, 32767, -32768}, {5, -7, 32767, -32768}},
        {"stereo pairs, halves toward zero",
         2,
         {3, 4, -3, -4, 32767, 32767, -32768, -32767, 1, -2},
         {3, -3, 32767, -32767, 0}},
        // Wider files fold every channel of a frame, not neighbouring pairs across frames.
        {"three channels", 3, {3, 3, 4, -9, 0, 0, 100, 200, 301}, {3, -3, 200}},
    };
    std::string dir = temp_dir();
    for (const DownmixCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = pcm_wav(c.channels, 11025, c.interleaved);
        SoundSamples memory, file;
        ASSERT_TRUE(sound_decode_memory(bytes.data(), bytes.size(), &memory));
        EXPECT_EQ(memory.samples, c.want);
        EXPECT_EQ(memory.rate, 11025);
        write_file(dir + "/case.wav", bytes);
        ASSERT_TRUE(sound_decode_file((dir + "/case.wav").c_str(), &file));
        EXPECT_EQ(file.samples, c.want);
        EXPECT_EQ(file.rate, 11025);
    }
    std::remove((dir + "/case.wav").c_str());
    rmdir(dir.c_str());
}

TEST(SoundDecode, RefusesWhatIsNotAReadableWav) {
    std::string good = pcm_wav(1, 22050, {1, 2, 3, 4});
    std::string aiff = "FORM";
    put32(aiff, 4);
    aiff += "AIFF";
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "this is not a sound file at all, just words"},
        {"header cut short", good.substr(0, 20)},
        {"zero channels", [&] {
             std::string b = good;
             b[22] = 0;
             return b;
         }()},
        {"another container", aiff},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        SoundSamples out;
        EXPECT_FALSE(sound_decode_memory(bytes.data(), bytes.size(), &out));
    }
    SoundSamples out;
    EXPECT_FALSE(sound_decode_file("wav/no-such-sound.wav", &out));
}

TEST(SoundDecode, EveryTableFileDecodes) {
    for (int i = 0; i < SOUND_COUNT; i++) {
        SoundSamples out;
        EXPECT_TRUE(sound_decode_file(sound_file(SoundId(i)), &out)) << sound_file(SoundId(i));
        EXPECT_FALSE(out.samples.empty()) << sound_file(SoundId(i));
    }
    EXPECT_STREQ(sound_file(SOUND_FOOTSTEP1), "wav/footstep1.wav");
    EXPECT_STREQ(sound_file(SOUND_BUILD), "wav/build.wav");
    EXPECT_STREQ(sound_file(SOUND_IMPACT), "wav/impact.wav");
}

// [SECTION] Output through the wave driver

TEST(SoundOutput, LocalSoundReachesTheRecordingSampleForSample) {
    SoundChild child(Driver::wave, [](Values& v) {
        settings.volume = 10;
        place_listener();
        sound_init();
        player_sound_update();
        sound_play_local(SOUND_FOOTSTEP1);
        v["playing"] = sound_source_count();
        wait_sounds_done();  // finished: recycled
        v["after"] = sound_source_count();
        v["enabled"] = sound_enabled;
        v["context_left"] = alcGetCurrentContext() != nullptr;
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.values["enabled"], 1);
    EXPECT_EQ(r.values["playing"], 1);
    EXPECT_EQ(r.values["after"], 0);
    ASSERT_EQ(r.output.channels, 1);
    ASSERT_EQ(r.output.rate, 22050);

    Recording source = read_recording("wav/footstep1.wav");
    ASSERT_EQ(source.channels, 1);
    std::vector<SoundRun> runs = sound_runs(r.output.samples, 2000);
    ASSERT_EQ(runs.size(), 1u);
    // The recording is the file scaled by one gain: fit it and check every sample against it.
    size_t start = runs[0].first;
    size_t lead = 0;
    while (source.samples[lead] == 0)
        lead++;
    ASSERT_GE(start, lead);
    start -= lead;
    ASSERT_LE(start + source.samples.size(), r.output.samples.size());
    double dot = 0, norm = 0;
    for (size_t i = 0; i < source.samples.size(); i++) {
        dot += double(source.samples[i]) * r.output.samples[start + i];
        norm += double(source.samples[i]) * source.samples[i];
    }
    double gain = dot / norm;
    EXPECT_GT(gain, 0.5);
    double worst = 0;
    for (size_t i = 0; i < source.samples.size(); i++)
        worst = std::max(worst, std::fabs(r.output.samples[start + i] - gain * source.samples[i]));
    EXPECT_LT(worst, 3.0) << "gain " << gain;
}

TEST(SoundOutput, GainFallsLinearlyToNothingAtTheMaximumDistance) {
    // Footsteps reach 32 blocks: one at the reference distance, one at 16, one at 32, then
    // the near one again with the volume at 5 (read from config text) and at 0, each in
    // front of the listener in turn.
    SoundChild child(Driver::wave, [](Values&) {
        settings.volume = 10;
        place_listener();
        sound_init();
        player_sound_update();
        SceneClock clock;
        const float ahead[] = {0.1f, 16.0f, 32.0f};
        for (int i = 0; i < 3; i++) {
            clock.until(0.5 * i);
            sound_play_at(SOUND_FOOTSTEP1, 100, 40, 100 + ahead[i]);
        }
        clock.until(1.5);
        // "vol" read from config.ini takes effect when the volume is applied.
        config_reset();
        const char text[] = "[client]\r\nvol = 5\r\n";
        config_parse(text, sizeof text - 1);
        sound_apply_volume();
        sound_play_at(SOUND_FOOTSTEP1, 100, 40, 100.1f);
        clock.until(2.0);
        settings.volume = 0;
        sound_apply_volume();
        sound_play_at(SOUND_FOOTSTEP1, 100, 40, 100.1f);
        clock.until(2.5);
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    std::vector<SoundRun> runs = sound_runs(r.output.samples, 1500);
    // Heard: the near one, the one at 16 blocks, the near one at half volume.
    ASSERT_EQ(runs.size(), 3u);
    double full = runs[0].peak;
    EXPECT_NEAR(runs[1].peak / full, 1.0 - 15.9 / 31.9, 0.03);
    EXPECT_NEAR(runs[2].peak / full, 0.5, 0.03);
    // The one at 32 blocks left a silence twice as long as the others between its neighbours.
    double gap12 = double(runs[2].first - runs[1].first) / 22050.0;
    double gap01 = double(runs[1].first - runs[0].first) / 22050.0;
    EXPECT_GT(gap12, 1.5 * gap01);
}

TEST(SoundOutput, AttachedSourceFollowsItsPlayerAndStopsWhenThePlayerLeaves) {
    // "death" (0.8 s, heard to 24 blocks) attached to player 7 next to the listener; after
    // 0.2 s the player leaves, walks out of range, or stays.
    enum Then { leaves, walks_away, stays };
    auto scene = [](Then then) {
        return [then](Values& v) {
            settings.volume = 10;
            place_listener();
            sound_init();
            players_reset();
            Player& p = players[7];
            p.connected = 1;
            p.alive = 1;
            p.pos[0] = 100;
            p.pos[1] = 40;
            p.pos[2] = 101;
            player_sound_update();
            SceneClock clock;
            player_sound_play(SOUND_DEATH, 7);
            clock.until(0.2);
            if (then == leaves)
                p.connected = 0;
            if (then == walks_away)
                p.pos[2] = 130;
            player_sound_update();
            v["count"] = sound_source_count();
            clock.until(1.2);
        };
    };
    SoundChild leaving(Driver::wave, scene(leaves));
    SoundChild walking(Driver::wave, scene(walks_away));
    SoundChild staying(Driver::wave, scene(stays));
    ChildResult results[] = {leaving.wait(), walking.wait(), staying.wait()};
    const char* names[] = {"leaves", "walks away", "stays"};
    double spans[3];
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(results[i].status, 0) << results[i].log;
        std::vector<SoundRun> runs = sound_runs(results[i].output.samples, 2000);
        ASSERT_EQ(runs.size(), 1u);
        spans[i] = double(runs[0].last - runs[0].first) / 22050.0;
    }
    EXPECT_EQ(results[0].values["count"], 0);  // deleted with its player
    EXPECT_EQ(results[1].values["count"], 1);  // still playing, out of earshot
    EXPECT_EQ(results[2].values["count"], 1);
    EXPECT_LT(spans[0], 0.45);
    EXPECT_LT(spans[1], 0.45);
    EXPECT_GT(spans[2], 0.75);
}

TEST(SoundOutput, TheListenerTurnsWithTheCamera) {
    // A footstep to the west of the listener: on its right while it looks south (+z, yaw 0),
    // on its left once it has turned to look north (yaw pi).
    SoundChild child(Driver::wave_stereo, [](Values&) {
        settings.volume = 10;
        place_listener();
        sound_init();
        player_sound_update();
        SceneClock clock;
        sound_play_at(SOUND_FOOTSTEP1, 96, 40, 100);
        clock.until(0.5);
        camera.yaw = 3.1415927f;
        player_sound_update();
        sound_play_at(SOUND_FOOTSTEP1, 96, 40, 100);
        clock.until(1.0);
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(r.output.channels, 2);
    // Runs of either channel, then each channel's peak within them.
    std::vector<int16_t> louder;
    for (size_t i = 0; i + 1 < r.output.samples.size(); i += 2)
        louder.push_back(std::max<int16_t>(std::abs(r.output.samples[i]), std::abs(r.output.samples[i + 1])));
    std::vector<SoundRun> runs = sound_runs(louder, 1500);
    ASSERT_EQ(runs.size(), 2u);
    int peak[2][2] = {};  // [run][left, right]
    for (int k = 0; k < 2; k++)
        for (size_t i = runs[k].first; i <= runs[k].last; i++)
            for (int c = 0; c < 2; c++)
                peak[k][c] = std::max(peak[k][c], std::abs(int(r.output.samples[2 * i + c])));
    EXPECT_GT(peak[0][1], 2 * peak[0][0]) << "facing south, the west is on the right";
    EXPECT_GT(peak[1][0], 2 * peak[1][1]) << "facing north, the west is on the left";
}

TEST(SoundOutput, SourcesStopWithTheirEmitterAndOnlyFollowThoseCounted) {
    // The sound system alone, without the game: the caller's pose and emitter table.
    SoundChild child(Driver::null, [](Values& v) {
        sound_init();
        const SoundListener listener = {{100, 40, 100}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        SoundEmitter emitters[8] = {};
        emitters[3] = {true, {100, 40, 101}, {0, 0, 0}};
        const float at[3] = {100, 40, 101};
        sound_play_following(SOUND_INTRO, 3, at);  // 3.4 s: still playing at every check
        sound_play_following(SOUND_INTRO, 6, at);  // its emitter is not present
        sound_play_following(SOUND_INTRO, 300, at);  // no emitter id: nothing plays
        v["started"] = sound_source_count();
        sound_update(listener, emitters, 8);
        v["present_only"] = sound_source_count();
        sound_update(listener, emitters, 3);  // emitter 3 is past the count now
        v["past_count"] = sound_source_count();
        sound_play_local(SOUND_INTRO);
        sound_update(listener, nullptr, 0);  // a local sound follows nothing
        v["local"] = sound_source_count();
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.values["started"], 2);
    EXPECT_EQ(r.values["present_only"], 1);
    EXPECT_EQ(r.values["past_count"], 0);
    EXPECT_EQ(r.values["local"], 1);
}

TEST(SoundOutput, CloseStopsEverythingAndLeavesSoundOff) {
    SoundChild child(Driver::null, [](Values& v) {
        sound_init();
        sound_play_local(SOUND_INTRO);
        v["before"] = sound_source_count();
        sound_close();
        v["after"] = sound_source_count();
        v["enabled"] = sound_enabled;
        v["context_left"] = alcGetCurrentContext() != nullptr;
        sound_play_local(SOUND_INTRO);  // nothing plays once closed
        v["played_after"] = sound_source_count();
        sound_close();  // a second close does nothing
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.values["before"], 1);
    EXPECT_EQ(r.values["after"], 0);
    EXPECT_EQ(r.values["enabled"], 0);
    EXPECT_EQ(r.values["played_after"], 0);
    EXPECT_EQ(r.values["context_left"], 0);
}

// [SECTION] Sounds of the game

TEST(SoundGame, FootstepsFollowTheWalkerAndTheViewedPlayerHearsItsJumpAtTheListener) {
    SoundChild child(Driver::null, [](Values& v) {
        sound_init();
        test_world::reset();
        test_world::floor_around_centre();
        // A remote player walking for a second takes two or three steps; sources do not
        // advance while no time passes, so every one is still there.
        Player& walker = test_world::spawn(3, 256.5f, 3.3f, 256.5f);
        walker.input_keys = INPUT_FORWARD;
        float now = 10.0f;
        for (int i = 0; i < 60; i++, now += 1.0f / 60.0f)
            physics_tick_players_at(now);
        v["steps"] = sound_source_count();
        walker.connected = 0;
        player_sound_update();
        v["steps_after_leaving"] = sound_source_count();
        // The local player in first person jumps: a local sound, bound to no player.
        local_player_id = 0;
        camera.mode = CAMERA_FIRST_PERSON;
        Player& me = test_world::spawn(0, 240.5f, 3.3f, 240.5f);
        physics_tick_players_at(now);
        me.jump = 1;
        physics_tick_players_at(now + 1.0f / 60.0f);
        v["jump"] = sound_source_count();
        me.connected = 0;
        player_sound_update();
        v["jump_after_leaving"] = sound_source_count();
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_GE(r.values["steps"], 2);
    EXPECT_LE(r.values["steps"], 3);
    EXPECT_EQ(r.values["steps_after_leaving"], 0);
    EXPECT_EQ(r.values["jump"], 1);
    EXPECT_EQ(r.values["jump_after_leaving"], 1);
}

// [SECTION] Failure paths

TEST(SoundFailure, WithoutADeviceTheWarningComesOnceAndEverythingIsSilent) {
    SoundChild child(Driver::missing, [](Values& v) {
        settings.volume = 10;
        sound_init();
        v["enabled"] = sound_enabled;
        players[1].connected = 1;
        sound_play_local(SOUND_BUILD);
        sound_play_at(SOUND_EXPLODE, 1, 2, 3);
        player_sound_play(SOUND_JUMP, 1);
        sound_apply_volume();
        // A file that does not exist is not even looked at while sound is off.
        Sound s = {};
        sound_load(&s, "wav/no-such-sound.wav", 32);
        v["buffer"] = s.buffer;
        player_sound_update();
        v["count"] = sound_source_count();
    });
    ChildResult r = child.wait();
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.values["enabled"], 0);
    EXPECT_EQ(r.values["count"], 0);
    EXPECT_EQ(r.values["buffer"], 0);
    EXPECT_EQ(count_of(r.log, "Could not open sound device!"), 1) << r.log;
    EXPECT_NE(r.log.find("WARN  sound:"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("FATAL"), std::string::npos) << r.log;
}

TEST(SoundFailure, AnUnreadableSoundWhileSoundIsOnIsFatal) {
    SoundChild child(Driver::null, [](Values& v) {
        sound_init();
        v["enabled"] = sound_enabled;
        Sound s = {};
        sound_load(&s, "wav/no-such-sound.wav", 32);
    });
    ChildResult r = child.wait();
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("FATAL sound:"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Could not load sound wav/no-such-sound.wav"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Could not open sound device!"), std::string::npos) << r.log;
}

}  // namespace
