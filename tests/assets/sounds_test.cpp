// sounds_test.cpp — parses every generated WAV of the sound table: format, rate, channels,
// sizes, and that the samples neither clip nor fall far from the others' loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The client's sound table, in its load order.
const char* const kSoundTable[] = {
    "wav/footstep1.wav", "wav/footstep2.wav",     "wav/footstep3.wav",  "wav/footstep4.wav",
    "wav/wade1.wav",     "wav/wade2.wav",         "wav/wade3.wav",      "wav/wade4.wav",
    "wav/jump.wav",      "wav/land.wav",          "wav/waterjump.wav",  "wav/waterland.wav",
    "wav/explode.wav",   "wav/waterexplode.wav",  "wav/grenadebounce.wav", "wav/pin.wav",
    "wav/fallhurt.wav",  "wav/pickup.wav",        "wav/horn.wav",       "wav/semishoot.wav",
    "wav/semireload.wav", "wav/smgshoot.wav",     "wav/smgreload.wav",  "wav/shotgunshoot.wav",
    "wav/shotgunreload.wav", "wav/cock.wav",      "wav/hitground.wav",  "wav/hitplayer.wav",
    "wav/build.wav",     "wav/woosh.wav",         "wav/whack.wav",      "wav/death.wav",
    "wav/beep1.wav",     "wav/beep2.wav",         "wav/switch.wav",     "wav/empty.wav",
    "wav/intro.wav",     "wav/debris.wav",        "wav/bounce.wav",     "wav/impact.wav",
};

// The fields start at zero and parse_wav fills only what it finds without clearing anything first,
// so use a fresh Wav for each file whose values are to be judged.
struct Wav {
    uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
    uint32_t rate = 0, byte_rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Each byte is widened to uint32_t before its shift, because a top byte of 0x80 or more shifted by
// 24 would overflow a signed int. The caller must make sure four bytes are readable at p.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Walks the RIFF chunks; every length is checked against the file before it is used.
bool parse_wav(const std::vector<unsigned char>& b, Wav& wav, std::string& why) {
    // The length test comes first so that both comparisons stay inside the buffer; memcmp returns
    // nonzero on a difference.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) {
        why = "no RIFF/WAVE header";
        return false;
    }
    // The stored size leaves out the 8 bytes of the tag and the size field itself, so a 48-byte
    // file stores 40. Requiring equality refuses trailing bytes as well as a truncated file.
    if (le32(b.data() + 4) != b.size() - 8) {
        why = "RIFF size differs from the file size";
        return false;
    }
    bool have_fmt = false, have_data = false;
    size_t pos = 12;
    // A chunk needs 8 bytes for its tag and size; a shorter remainder ends the walk without an
    // error.
    while (pos + 8 <= b.size()) {
        uint32_t size = le32(b.data() + pos + 4);
        const unsigned char* body = b.data() + pos + 8;
        // Subtracting from the file size keeps the sum from overflowing, and the loop condition
        // guarantees that the difference is not negative. With 48 bytes and a chunk at 36, at most
        // 4 body bytes are allowed.
        if (size > b.size() - pos - 8) {
            why = "chunk runs past the end";
            return false;
        }
        // A fmt chunk shorter than 16 bytes is skipped like an unknown one, so a data chunk after
        // it is refused for lack of a format. Bytes beyond the first 16 are ignored.
        if (!std::memcmp(b.data() + pos, "fmt ", 4) && size >= 16) {
            wav.format = le16(body);
            wav.channels = le16(body + 2);
            wav.rate = le32(body + 4);
            wav.byte_rate = le32(body + 8);
            wav.block_align = le16(body + 12);
            wav.bits = le16(body + 14);
            have_fmt = true;
        } else if (!std::memcmp(b.data() + pos, "data", 4)) {
            // The zero test must precede the remainder, which would otherwise divide by zero.
            if (!have_fmt || wav.block_align == 0 || size % wav.block_align) {
                why = "data before fmt or not whole frames";
                return false;
            }
            // Samples are read as 16-bit whatever the bits field says; the table test checks that
            // field separately.
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); i++)
                wav.samples[i] = int16_t(le16(body + i * 2));
            have_data = true;
        }
        // Chunks start on even offsets, so an odd-sized body is followed by a pad byte that its
        // size does not count: a size of 5 advances by 14.
        pos += 8 + size + (size & 1);
    }
    if (!have_fmt || !have_data) {
        why = "fmt or data chunk missing";
        return false;
    }
    return true;
}

// Failures are recorded without ending the test, so a caller can go on to the next path after
// false. The paths are relative, so the tests must run in the directory that holds wav.
bool load_wav(const char* path, Wav& wav) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        ADD_FAILURE() << path << ": missing";
        return false;
    }
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    std::string why;
    if (!parse_wav(bytes, wav, why)) {
        ADD_FAILURE() << path << ": " << why;
        return false;
    }
    return true;
}

// The parser itself, on fixtures written out byte by byte.
TEST(WavReader, AcceptsAMinimalFileAndRefusesBrokenSizes) {
    const std::vector<unsigned char> good = {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',                 // RIFF, 48 - 8
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0,       // PCM, mono, 22050
        0x44, 0xAC, 0, 0, 2, 0, 16, 0,                                       // 44100 B/s, 2, 16
        'd', 'a', 't', 'a', 4, 0, 0, 0, 0x01, 0x00, 0xFF, 0xFF,              // samples 1, -1
    };
    Wav wav;
    std::string why;
    ASSERT_TRUE(parse_wav(good, wav, why)) << why;
    EXPECT_EQ(wav.rate, 22050u);
    ASSERT_EQ(wav.samples.size(), 2u);
    EXPECT_EQ(wav.samples[1], -1);

    // Only the low byte of the data size, at offset 40, changes. The RIFF size still matches, so
    // it is the chunk bound that refuses the file.
    std::vector<unsigned char> long_data = good;
    long_data[40] = 200;  // data chunk claims more than the file holds
    EXPECT_FALSE(parse_wav(long_data, wav, why));
    std::vector<unsigned char> short_file(good.begin(), good.end() - 2);
    EXPECT_FALSE(parse_wav(short_file, wav, why));  // RIFF size no longer matches
}

TEST(GeneratedSounds, EveryRowOfTheSoundTableIsPlayablePcm) {
    int stereo = 0;
    for (const char* path : kSoundTable) {
        SCOPED_TRACE(path);
        Wav wav;
        // The failure is already recorded, and a Wav left at its defaults would only add
        // misleading ones.
        if (!load_wav(path, wav))
            continue;
        EXPECT_EQ(wav.format, 1) << "PCM";
        EXPECT_EQ(wav.bits, 16);
        EXPECT_TRUE(wav.channels == 1 || wav.channels == 2);
        EXPECT_TRUE(wav.rate == 22050 || wav.rate == 44100) << wav.rate;
        EXPECT_EQ(wav.block_align, wav.channels * 2);
        EXPECT_EQ(wav.byte_rate, wav.rate * wav.block_align);
        stereo += wav.channels == 2;
        // The sample count covers all channels, so it is divided by them first: 44100 samples in
        // stereo at 22050 Hz last one second.
        double seconds = double(wav.samples.size()) / wav.channels / wav.rate;
        EXPECT_GT(seconds, 0.03);
        EXPECT_LT(seconds, 5.0);
    }
    EXPECT_GE(stereo, 1) << "the down-mix needs a stereo file to work on";
}

// Peak and loudest-50-ms RMS of all channels, as fractions of full scale.
void levels(const Wav& wav, double& peak, double& loudness) {
    peak = 0;
    // The window counts interleaved samples, not frames: at 22050 Hz, 1102 frames make 1102
    // samples in mono and 2204 in stereo.
    size_t window = wav.rate / 20 * wav.channels;
    double sum = 0, best = 0;
    for (size_t i = 0; i < wav.samples.size(); i++) {
        double v = wav.samples[i] / 32768.0;
        peak = std::max(peak, std::fabs(v));
        sum += v * v;
        // Once the window is full, the sample leaving it is subtracted, so sum covers the last
        // window samples without being added up afresh at each step.
        if (i >= window) {
            double old = wav.samples[i - window] / 32768.0;
            sum -= old * old;
        }
        best = std::max(best, sum);
    }
    // A sound may be shorter than 50 ms, since the table test accepts anything above 30 ms; its
    // energy is then averaged over the samples it has.
    loudness = std::sqrt(best / double(std::min(window, wav.samples.size())));
}

TEST(GeneratedSounds, NothingClipsAndLoudnessStaysInOneBand) {
    for (const char* path : kSoundTable) {
        SCOPED_TRACE(path);
        Wav wav;
        if (!load_wav(path, wav))
            continue;
        double peak = 0, loudness = 0;
        levels(wav, peak, loudness);
        // Below -0.5 dBFS: no sample sits at the rails.
        EXPECT_LT(peak, 0.944);
        // Between -24 and -6 dBFS: none drowns the others or is lost under them.
        double db = 20 * std::log10(std::max(loudness, 1e-9));
        // A silent file reaches this check as -180 dB, thanks to the 1e-9 floor under the
        // logarithm. The band corresponds to an RMS of about 0.063 to 0.501 of full scale.
        EXPECT_GT(db, -24.0);
        EXPECT_LT(db, -6.0);
    }
}

}  // namespace
