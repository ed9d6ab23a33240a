// sounds.cpp — synthesizes the 40 sounds of the client's sound table and writes them as WAV,
// each brought to the loudness of its group and kept below full scale.
#include <cstdio>

#include "assetgen.h"
#include "out_dir.h"
#include "synth.h"

namespace {

// Shots, explosions and the intro are built at HI, the other sounds at LO. All parts of one sound
// share its rate, so a helper called with the wrong constant would put a part of the other rate
// into the mix.
constexpr int LO = 22050;
constexpr int HI = 44100;

// --- building blocks: each makes a part on its own, which is then mixed in ---

// Noise shaped by a decay envelope, faded out over its last tenth so that it never stops dead.
Signal noise_part(int rate, float seconds, uint32_t seed, float attack, float decay) {
    // The seed fixes the noise, so each run gives the same sound. The generator is captured by
    // reference because its state has to carry over from one sample to the next.
    Signal s = signal_create(rate, seconds);
    Noise n = {seed};
    signal_add(s, 0, seconds, [&](float t) {
        // For a 0.2 s part the factor stays at 1 until 0.18 s, then falls in a straight line to 0
        // at 0.2 s.
        float tail = std::min(1.0f, (seconds - t) / (seconds * 0.1f));
        return noise_next(n) * env_decay(t, attack, decay) * tail;
    });
    return s;
}

// A low body thump whose pitch falls from f0 to f1.
Signal thump(int rate, float seconds, float f0, float f1, float decay) {
    Signal s = signal_create(rate, seconds);
    Osc o;
    signal_add(s, 0, seconds, [&](float t) {
        // The pitch drops with half the time constant of the loudness, so most of the fall happens
        // while the thump is still loud. With f0 110, f1 55 and decay 0.08, it is at about 75 Hz
        // after 0.04 s.
        float f = f1 + (f0 - f1) * std::exp(-t / (decay * 0.5f));
        return osc_next(o, f, rate, 0) * env_decay(t, 0.002f, decay);
    });
    return s;
}

// Ringing metal: inharmonic partials with their own decays.
Signal ring(int rate, float seconds, std::initializer_list<float> partials, float decay) {
    // The order of the partials matters: each later one is quieter and shorter than the one before
    // it, so callers list the main pitch first.
    Signal s = signal_create(rate, seconds);
    int k = 0;
    for (float f : partials) {
        Osc o;
        // The second partial (k = 1) gets decay / 1.35 and gain 0.625, the third decay / 1.7 and
        // gain about 0.45.
        float d = decay / (1.0f + 0.35f * float(k));
        float g = 1.0f / (1.0f + 0.6f * float(k));
        signal_add(s, 0, seconds, [&](float t) { return osc_next(o, f, rate, 0) * g * env_decay(t, 0.0008f, d); });
        k++;
    }
    return s;
}

// A mechanical click: a band of noise over a short metallic ring.
Signal click(int rate, float centre, uint32_t seed, float ring_freq) {
    Signal s = noise_part(rate, 0.05f, seed, 0.0005f, 0.006f);
    signal_filter(s, FILTER_BANDPASS, 1.2f, centre);
    // The band-pass takes away much of the noise's energy, so the rest is raised before the ring
    // joins. The ring is mixed in last and is therefore neither filtered nor boosted.
    signal_gain(s, 3.0f);
    signal_mix(s, ring(rate, 0.05f, {ring_freq, ring_freq * 1.47f}, 0.012f), 0, 0.35f);
    return s;
}

// A sliding metal part: band noise whose centre sweeps from f0 to f1.
Signal slide(int rate, float seconds, uint32_t seed, float f0, float f1) {
    Signal s = signal_create(rate, seconds);
    Noise n = {seed};
    signal_add(s, 0, seconds, [&](float t) { return noise_next(n) * env_hold(t, 0.01f, seconds * 0.4f, seconds); });
    // The centre moves in a straight line, and f1 may lie below f0 for a falling slide: 1500 to
    // 900 over 0.25 s passes 1200 Hz halfway.
    signal_sweep(s, FILTER_BANDPASS, 3.0f, [=](float t) { return f0 + (f1 - f0) * t / seconds; });
    return s;
}

// Water: band noise with a swell, and rising bubble chirps.
Signal splash(int rate, float seconds, uint32_t seed, float centre, int bubbles) {
    Signal s = noise_part(rate, seconds, seed, seconds * 0.08f, seconds * 0.3f);
    // The centre falls from 1.3 to 0.8 times the given value, so 1400 means 1820 down to 1120 Hz.
    // The sweep runs before the bubbles are mixed in, which leaves the chirps unfiltered.
    signal_sweep(s, FILTER_BANDPASS, 0.7f, [=](float t) { return centre * (1.3f - 0.5f * t / seconds); });
    // A second generator with its own seed places the bubbles. Each takes three draws in a fixed
    // order (start, pitch, length), so adding or reordering a draw changes all the bubbles after
    // it.
    Noise n = {seed * 7 + 1};
    for (int i = 0; i < bubbles; i++) {
        float at = noise_uniform(n) * seconds * 0.7f;
        float f0 = 300 + noise_uniform(n) * 600, len = 0.02f + noise_uniform(n) * 0.04f;
        Signal b = signal_create(rate, len);
        Osc o;
        // The chirp climbs to 3.5 times its starting pitch, for example 400 to 1400 Hz. The half
        // sine takes the volume to zero at both ends, so a bubble neither starts nor stops with a
        // click.
        signal_add(b, 0, len, [&](float t) {
            return osc_next(o, f0 * (1 + 2.5f * t / len), rate, 0) * std::sin(3.14159f * t / len);
        });
        signal_mix(s, b, at, 0.25f);
    }
    return s;
}

// --- the sounds ---

Signal footstep(uint32_t variant) {
    // The variant changes the timbre as well as the noise seed. Variant 1 has a body decay of 0.04
    // s under an 850 Hz low-pass, variant 4 has 0.055 s under 1300 Hz. Each layer is filtered
    // before mixing, so the filters do not touch one another's parts.
    Signal s = signal_create(LO, 0.2f);
    Signal body = noise_part(LO, 0.2f, 100 + variant, 0.003f, 0.035f + 0.005f * float(variant));
    signal_filter(body, FILTER_LOWPASS, 0.9f, 700.0f + 150.0f * float(variant));
    signal_mix(s, body, 0, 1.0f);
    signal_mix(s, thump(LO, 0.15f, 140 + 10 * float(variant), 80, 0.03f), 0, 0.5f);
    // Grit under the sole.
    Signal grit = noise_part(LO, 0.1f, 200 + variant, 0.002f, 0.02f);
    signal_filter(grit, FILTER_BANDPASS, 1.0f, 2600.0f + 300.0f * float(variant));
    signal_mix(s, grit, 0.01f, 0.25f);
    return s;
}

// Higher variants are longer and brighter: variant 4 lasts 0.51 s around a centre of 2200 Hz.
Signal wade(uint32_t variant) {
    return splash(LO, 0.35f + 0.04f * float(variant), 300 + variant, 1400 + 200 * float(variant), 4);
}

Signal jump() {
    // Variant 5 is not among the four footstep files, so the jump does not repeat one of them;
    // land() uses 6 in the same way.
    Signal s = footstep(5);
    Signal cloth = noise_part(LO, 0.22f, 401, 0.05f, 0.06f);
    // Over the cloth's 0.22 s the centre rises from 700 to about 2020 Hz.
    signal_sweep(cloth, FILTER_BANDPASS, 1.5f, [](float t) { return 700 + 6000 * t; });
    signal_mix(s, cloth, 0.02f, 0.8f);
    return s;
}

Signal land() {
    Signal s = noise_part(LO, 0.3f, 411, 0.002f, 0.06f);
    signal_filter(s, FILTER_LOWPASS, 0.8f, 550);
    signal_mix(s, thump(LO, 0.3f, 110, 55, 0.08f), 0, 0.8f);
    // The step comes 15 ms after the impact, so it is heard as part of the same landing.
    signal_mix(s, footstep(6), 0.015f, 0.4f);
    return s;
}

Signal waterjump() {
    return splash(LO, 0.45f, 421, 2200, 7);
}

Signal waterland() {
    Signal s = splash(LO, 0.7f, 431, 1200, 10);
    signal_mix(s, thump(LO, 0.3f, 90, 50, 0.08f), 0, 0.3f);
    return s;
}

// A muffle of 1 is the open blast. Smaller values scale down the blast's cutoff, the crack's level
// and part of the debris pitch, while the low thump keeps its full strength.
Signal explosion(uint32_t seed, float muffle) {
    Signal s = signal_create(HI, 2.2f);
    // The blast: noise whose brightness falls off fast.
    Signal blast = noise_part(HI, 2.0f, seed, 0.004f, 0.45f);
    // With muffle 1 the cutoff starts at 5200 Hz, is near 2040 after 0.12 s and settles towards
    // 200. With 0.35 it starts at 1820 and settles towards 70.
    signal_sweep(blast, FILTER_LOWPASS, 0.7f, [=](float t) { return muffle * (200 + 5000 * std::exp(-t / 0.12f)); });
    signal_mix(s, blast, 0, 1.6f);
    Signal crack = noise_part(HI, 0.05f, seed + 1, 0.0005f, 0.008f);
    signal_filter(crack, FILTER_HIGHPASS, 0.7f, 1500);
    signal_mix(s, crack, 0, 0.6f * muffle);
    signal_mix(s, thump(HI, 1.2f, 90, 32, 0.35f), 0, 0.9f);
    // Debris falling back in the tail.
    Noise n = {seed + 2};
    // Raising the draw to the power 1.5 crowds the grains towards the start: a draw of 0.25 lands
    // at about 0.31 s. Starts reach 1.45 s at a draw of 1, so the gain 1 - at / 1.6 used below
    // stays positive.
    for (int i = 0; i < 30; i++) {
        float at = 0.15f + std::pow(noise_uniform(n), 1.5f) * 1.3f;
        Signal grain = noise_part(HI, 0.03f, seed + 10 + uint32_t(i), 0.001f, 0.006f);
        signal_filter(grain, FILTER_BANDPASS, 2.0f, 800 + 2500 * noise_uniform(n) * muffle);
        signal_mix(s, grain, at, 0.5f * (1.0f - at / 1.6f));
    }
    // The reverb comes last so that blast, crack, thump and debris all sound in the same space.
    signal_reverb(s, 0.35f, 1.0f, 0.4f);
    return s;
}

Signal explode() {
    return explosion(501, 1.0f);
}

Signal waterexplode() {
    Signal s = explosion(511, 0.35f);
    // The splash is added after explosion() has applied its reverb, so the water itself stays dry
    // and close.
    signal_mix(s, splash(HI, 1.6f, 513, 1600, 24), 0.05f, 1.2f);
    return s;
}

Signal grenadebounce() {
    Signal s = ring(LO, 0.25f, {1870, 2690, 4130}, 0.05f);
    signal_mix(s, thump(LO, 0.1f, 200, 120, 0.02f), 0, 0.6f);
    return s;
}

Signal pin() {
    Signal s = slide(LO, 0.06f, 601, 3000, 5000);
    // The ring starts 10 ms before the slide ends, so the two join without a gap.
    signal_mix(s, ring(LO, 0.35f, {3300, 5150, 7020}, 0.09f), 0.05f, 0.8f);
    return s;
}

Signal fallhurt() {
    Signal s = noise_part(LO, 0.45f, 611, 0.002f, 0.09f);
    signal_filter(s, FILTER_LOWPASS, 0.8f, 500);
    signal_mix(s, thump(LO, 0.4f, 95, 45, 0.12f), 0, 1.0f);
    Noise n = {613};
    // Six short cracks 12 ms apart, from 10 to 70 ms, each with its own seed so that they do not
    // repeat the same noise.
    for (int i = 0; i < 6; i++) {
        Signal c = noise_part(LO, 0.02f, 620 + uint32_t(i), 0.0005f, 0.004f);
        signal_filter(c, FILTER_BANDPASS, 2.0f, 1200 + 800 * noise_uniform(n));
        signal_mix(s, c, 0.01f + 0.012f * float(i), 0.6f);
    }
    return s;
}

// Notes of the equal-tempered scale from A4.
float note(int semitones_from_a4) {
    // Twelve steps double the frequency. note(7) is about 659 Hz, and negative steps go down:
    // note(-21) is about 131 Hz.
    return 440.0f * std::pow(2.0f, float(semitones_from_a4) / 12.0f);
}

// A soft synth tone: triangle with a touch of square, a short attack and a decay.
Signal tone(int rate, float freq, float seconds, float decay, float square = 0.15f) {
    Signal s = signal_create(rate, seconds);
    // Each waveform needs its own oscillator, since a shared one would be advanced twice per
    // sample. The two weights add up to 1, so changing square alters the colour and not the summed
    // weight.
    Osc a, b;
    signal_add(s, 0, seconds, [&](float t) {
        float v = osc_next(a, freq, rate, 1) * (1 - square) + osc_next(b, freq, rate, 3) * square;
        return v * env_decay(t, 0.005f, decay) * std::min(1.0f, (seconds - t) / 0.01f);
    });
    return s;
}

Signal pickup() {
    // E5, B5 and E6, started 0.07 s apart. Each note overlaps the next, and the filter runs over
    // the finished mix.
    Signal s = tone(LO, note(7), 0.12f, 0.06f);
    signal_mix(s, tone(LO, note(14), 0.2f, 0.08f), 0.07f, 1.0f);
    signal_mix(s, tone(LO, note(19), 0.25f, 0.1f), 0.14f, 0.8f);
    signal_filter(s, FILTER_LOWPASS, 0.7f, 5000);
    return s;
}

Signal horn() {
    const float length = 1.3f;
    Signal s = signal_create(LO, length);
    // The three pitches form a B flat major chord. Every voice has its own vibrato oscillator at
    // 5.5 Hz, all started alike, so the chord wavers as one.
    for (float f : {233.1f, 293.7f, 349.2f}) {
        Osc o, vib;
        signal_add(s, 0, length, [&](float t) {
            float v = 1.0f + 0.006f * osc_next(vib, 5.5f, LO, 0);
            return osc_next(o, f * v, LO, 2) * env_hold(t, 0.05f, 0.2f, length);
        });
    }
    signal_filter(s, FILTER_LOWPASS, 1.2f, 2200);
    signal_filter(s, FILTER_HIGHPASS, 0.7f, 120);
    return s;
}

// A gunshot: a sharp crack, a body of falling brightness, a low boom and the room's answer.
Signal gunshot(uint32_t seed, float body_decay, float brightness, float boom, float tail) {
    Signal s = signal_create(HI, 0.2f);
    Signal crack = noise_part(HI, 0.03f, seed, 0.0003f, 0.003f);
    signal_filter(crack, FILTER_HIGHPASS, 0.7f, 2000);
    signal_mix(s, crack, 0, 1.2f);
    // The body lasts five times its decay, so a longer decay also lengthens the part: 0.05 gives
    // 0.25 s.
    Signal body = noise_part(HI, body_decay * 5, seed + 1, 0.001f, body_decay);
    // For a brightness of 5000 and a decay of 0.05 the cutoff starts at 5400 Hz, is near 2240
    // after 0.04 s and settles towards 400.
    signal_sweep(body, FILTER_LOWPASS, 0.8f, [=](float t) { return 400 + brightness * std::exp(-t / (body_decay * 0.8f)); });
    signal_mix(s, body, 0, 1.4f);
    signal_mix(s, thump(HI, body_decay * 6, 150, 55, body_decay * 1.3f), 0, boom);
    signal_reverb(s, 0.4f, tail, tail * 0.9f);
    return s;
}

// The three guns differ just in these numbers: the SMG has the shortest, brightest body and the
// least boom, the shotgun the longest, darkest body and the most. Seeds lie 10 apart because
// gunshot() also uses seed + 1.
Signal semishoot() {
    return gunshot(701, 0.05f, 5000, 0.9f, 0.7f);
}

Signal smgshoot() {
    return gunshot(711, 0.03f, 6500, 0.6f, 0.45f);
}

Signal shotgunshoot() {
    return gunshot(721, 0.09f, 3500, 1.3f, 0.9f);
}

// time is in seconds from the start of the sound; centre and ring are in Hz, for the noise band
// and the base pitch of the ringing.
struct ClickAt {
    float time, centre, ring;
};

// Click number k uses seed + k, so a list of five starting at 801 takes 801 to 805. Keep other
// seeds in the same sound outside that run, or two parts share their noise.
Signal clicks(int rate, float seconds, uint32_t seed, std::initializer_list<ClickAt> list) {
    Signal s = signal_create(rate, seconds);
    uint32_t k = 0;
    for (const ClickAt& c : list)
        signal_mix(s, click(rate, c.centre, seed + k++, c.ring), c.time, 1.0f);
    return s;
}

Signal semireload() {
    Signal s = clicks(LO, 1.6f, 801, {{0.05f, 2500, 1900}, {0.6f, 1800, 1500}, {0.66f, 2200, 1700},
                                      {1.2f, 3200, 2400}, {1.38f, 2600, 2100}});
    // The falling slide fills 0.12 to 0.37 s, after the first click. The rising one below fills
    // 1.24 to 1.36 s, between the last two clicks. When a click time moves, its slide has to move
    // too.
    signal_mix(s, slide(LO, 0.25f, 811, 1500, 900), 0.12f, 0.35f);
    signal_mix(s, slide(LO, 0.12f, 812, 2000, 3000), 1.24f, 0.4f);
    return s;
}

Signal smgreload() {
    Signal s = clicks(LO, 1.2f, 821, {{0.04f, 2800, 2100}, {0.5f, 2000, 1600}, {0.55f, 2400, 1800},
                                      {0.95f, 3400, 2600}});
    // Falls from 1700 to 1000 Hz between the first click and the pair at 0.5 s.
    signal_mix(s, slide(LO, 0.2f, 831, 1700, 1000), 0.1f, 0.35f);
    return s;
}

Signal shotgunreload() {
    Signal s = clicks(LO, 0.6f, 841, {{0.03f, 1600, 1200}, {0.2f, 1300, 1000}});
    // The shell sliding in.
    signal_mix(s, slide(LO, 0.14f, 851, 900, 1400), 0.05f, 0.45f);
    // The thump falls on the second click, just after the shell's slide ends at 0.19 s, and gives
    // the stop some weight.
    signal_mix(s, thump(LO, 0.1f, 260, 180, 0.02f), 0.2f, 0.3f);
    return s;
}

Signal cock() {
    Signal s = clicks(LO, 0.45f, 861, {{0.02f, 1500, 1100}, {0.2f, 2200, 1500}});
    // Two strokes: the falling slide follows the first click and ends at 0.18 s, the rising one
    // starts 20 ms after the second click.
    signal_mix(s, slide(LO, 0.14f, 871, 1200, 700), 0.04f, 0.5f);
    signal_mix(s, slide(LO, 0.1f, 872, 800, 1500), 0.22f, 0.5f);
    return s;
}

Signal hitground() {
    Signal s = noise_part(LO, 0.2f, 901, 0.001f, 0.03f);
    signal_filter(s, FILTER_BANDPASS, 0.8f, 1400);
    signal_mix(s, thump(LO, 0.12f, 180, 90, 0.025f), 0, 0.5f);
    Signal dust = noise_part(LO, 0.2f, 902, 0.01f, 0.05f);
    signal_filter(dust, FILTER_HIGHPASS, 0.7f, 3000);
    signal_mix(s, dust, 0.01f, 0.2f);
    return s;
}

Signal hitplayer() {
    Signal s = noise_part(LO, 0.22f, 911, 0.002f, 0.04f);
    signal_filter(s, FILTER_LOWPASS, 0.9f, 450);
    signal_gain(s, 1.5f);
    Signal squelch = noise_part(LO, 0.18f, 912, 0.005f, 0.05f);
    // The centre goes from 900 to 630 Hz over the part's 0.18 s. The line would reach zero at 0.6
    // s, so a longer squelch needs a gentler slope.
    signal_sweep(squelch, FILTER_BANDPASS, 4.0f, [](float t) { return 900 - 1500 * t; });
    signal_mix(s, squelch, 0.005f, 1.2f);
    signal_mix(s, thump(LO, 0.15f, 120, 70, 0.04f), 0, 0.6f);
    return s;
}

Signal build() {
    Signal s = ring(LO, 0.18f, {520, 1040, 1660}, 0.035f);
    signal_mix(s, click(LO, 2000, 921, 1300), 0, 0.6f);
    signal_mix(s, thump(LO, 0.1f, 220, 160, 0.025f), 0, 0.5f);
    return s;
}

Signal woosh() {
    const float length = 0.32f;
    Signal s = signal_create(LO, length);
    Noise n = {931};
    // The squared half sine swells from silence to its peak at 0.16 s and back. The centre below
    // follows the same arc, 500 to 2100 Hz and back, so the sound is brightest when loudest.
    signal_add(s, 0, length, [&](float t) { return noise_next(n) * std::pow(std::sin(3.14159f * t / length), 2.0f); });
    signal_sweep(s, FILTER_BANDPASS, 2.0f, [=](float t) { return 500 + 1600 * std::sin(3.14159f * t / length); });
    return s;
}

Signal whack() {
    Signal s = ring(LO, 0.35f, {910, 1433, 2207, 3120}, 0.08f);
    signal_mix(s, thump(LO, 0.2f, 160, 80, 0.04f), 0, 0.8f);
    Signal hit = noise_part(LO, 0.05f, 941, 0.0005f, 0.008f);
    signal_filter(hit, FILTER_BANDPASS, 1.0f, 2500);
    signal_mix(s, hit, 0, 0.8f);
    return s;
}

// A short groan (a saw through two vowel formants, pitch falling) and the body falling.
Signal death() {
    const float length = 0.6f;
    Signal voice = signal_create(LO, length);
    Osc o;
    signal_add(voice, 0, length, [&](float t) {
        return osc_next(o, 170 - 80 * t / length, LO, 2) * env_hold(t, 0.03f, 0.3f, length);
    });
    // Both formants have to start from the raw voice. Running the second filter on the output of
    // the first would leave little of either band.
    Signal f1 = voice, f2 = voice;
    signal_sweep(f1, FILTER_BANDPASS, 5.0f, [](float t) { return 650 - 150 * t; });
    signal_sweep(f2, FILTER_BANDPASS, 6.0f, [](float t) { return 1100 - 250 * t; });
    Signal s = signal_create(LO, 0.9f);
    signal_mix(s, f1, 0, 1.0f);
    signal_mix(s, f2, 0, 0.6f);
    // The body lands 0.1 s before the voice ends, so the groan runs into the fall.
    signal_mix(s, land(), 0.5f, 0.6f);
    return s;
}

Signal beep(float freq, float seconds) {
    Signal s = signal_create(LO, seconds);
    Osc o, h;
    signal_add(s, 0, seconds, [&](float t) {
        // The quiet octave lets the sum go above 1; finish() sets the final level.
        float v = osc_next(o, freq, LO, 0) + 0.2f * osc_next(h, freq * 2, LO, 0);
        return v * env_hold(t, 0.004f, 0.03f, seconds);
    });
    return s;
}

Signal beep1() {
    return beep(1318.5f, 0.35f);
}

Signal beep2() {
    return beep(880.0f, 0.15f);
}

Signal switch_sound() {
    // The second, lower click follows 45 ms after the first; empty() below is a single higher one.
    return clicks(LO, 0.12f, 951, {{0.0f, 3000, 2300}, {0.045f, 2200, 1800}});
}

Signal empty() {
    return clicks(LO, 0.08f, 961, {{0.0f, 3600, 2700}});
}

Signal debris() {
    Signal s = signal_create(LO, 1.2f);
    Signal rumble = noise_part(LO, 1.0f, 971, 0.05f, 0.3f);
    signal_filter(rumble, FILTER_LOWPASS, 0.7f, 250);
    signal_mix(s, rumble, 0, 1.2f);
    Noise n = {972};
    for (int i = 0; i < 40; i++) {
        // Squaring the draw crowds the grains towards the start: 0.5 gives 0.225 s, and a draw of
        // 1 gives 0.9 s. The gain 0.9 * (1 - at) fades the late ones, down to 0.09 at that point.
        float at = std::pow(noise_uniform(n), 2.0f) * 0.9f;
        Signal grain = noise_part(LO, 0.04f, 980 + uint32_t(i), 0.0008f, 0.007f + 0.01f * noise_uniform(n));
        signal_filter(grain, FILTER_BANDPASS, 1.5f, 400 + 2200 * noise_uniform(n));
        signal_mix(s, grain, at, 0.9f * (1.0f - at));
    }
    return s;
}

Signal bounce() {
    Signal s = thump(LO, 0.2f, 260, 140, 0.04f);
    Signal knock = noise_part(LO, 0.06f, 991, 0.001f, 0.01f);
    signal_filter(knock, FILTER_BANDPASS, 1.5f, 900);
    signal_mix(s, knock, 0, 0.8f);
    return s;
}

Signal impact() {
    Signal s = noise_part(LO, 0.6f, 1001, 0.002f, 0.12f);
    // The cutoff starts at 2100 Hz, is near 960 after 0.05 s and settles towards 300, so the hit
    // turns dull almost at once.
    signal_sweep(s, FILTER_LOWPASS, 0.8f, [](float t) { return 300 + 1800 * std::exp(-t / 0.05f); });
    signal_mix(s, thump(LO, 0.5f, 85, 40, 0.15f), 0, 1.0f);
    signal_mix(s, debris(), 0.02f, 0.35f);
    return s;
}

// The intro jingle: a rising arpeggio over a bass, the voices spread a little in stereo.
void intro(Signal& left, Signal& right) {
    const float beat = 0.14f;
    left = signal_create(HI, 3.4f);
    right = signal_create(HI, 3.4f);
    // Semitones from A4, as note() takes them: C, E, G, C, B, G, C, E in C major.
    const int melody[] = {3, 7, 10, 15, 14, 10, 15, 19};
    for (int i = 0; i < 8; i++) {
        Signal n = tone(HI, note(melody[i]), beat * 2.2f, 0.18f, 0.25f);
        // Odd notes lean right and even ones left. The two gains add up to 1, so a note keeps the
        // same summed level on either side.
        float pan = (i % 2) ? 0.65f : 0.35f;
        signal_mix(left, n, float(i) * beat, 1.0f - pan);
        signal_mix(right, n, float(i) * beat, pan);
    }
    // The C major chord enters when the melody's eight beats are over, at 1.12 s, an octave above
    // these numbers. It rings until 3.32 s, inside the 3.4 s buffers.
    for (int k : {3, 7, 10, 15}) {
        Signal chord = tone(HI, note(k + 12), 2.2f, 0.5f, 0.1f);
        signal_mix(left, chord, 8 * beat, 0.3f);
        signal_mix(right, chord, 8 * beat, 0.3f);
    }
    // One bass note every two beats, twice C3 and twice F3; the low C below then brings the
    // harmony home under the chord.
    for (int i = 0; i < 4; i++) {
        Signal bass = tone(HI, note(i < 2 ? -21 : -16), beat * 2.2f, 0.25f, 0.05f);
        signal_mix(left, bass, float(i) * beat * 2, 0.6f);
        signal_mix(right, bass, float(i) * beat * 2, 0.6f);
    }
    Signal low = tone(HI, note(-21), 2.2f, 0.55f, 0.05f);
    signal_mix(left, low, 8 * beat, 0.6f);
    signal_mix(right, low, 8 * beat, 0.6f);
    for (Signal* s : {&left, &right}) {
        signal_filter(*s, FILTER_LOWPASS, 0.7f, 6000);
        signal_reverb(*s, 0.25f, 0.8f, 0.3f);
    }
    // Both channels go into one stereo file, so they are cut to a common length.
    size_t n = std::min(left.samples.size(), right.samples.size());
    left.samples.resize(n);
    right.samples.resize(n);
}

// Loudness groups, as RMS of the loudest 50 ms: soft (steps, water), medium (handling,
// hits, UI) and loud (shots, explosions); a quiet one always stays audible.
constexpr float SOFT = 0.13f, MEDIUM = 0.18f, LOUD = 0.25f;

// path is relative to the output folder and loudness is the target for finish(). make is a plain
// function pointer, so a lambda in the table must not capture anything.
struct SoundFile {
    const char* path;
    float loudness;
    Signal (*make)();
};

// These 39 mono sounds and the stereo intro, which assetgen_sounds() handles separately, make up
// the 40.
const SoundFile kSounds[] = {
    {"wav/footstep1.wav", SOFT, [] { return footstep(1); }},
    {"wav/footstep2.wav", SOFT, [] { return footstep(2); }},
    {"wav/footstep3.wav", SOFT, [] { return footstep(3); }},
    {"wav/footstep4.wav", SOFT, [] { return footstep(4); }},
    {"wav/wade1.wav", SOFT, [] { return wade(1); }},
    {"wav/wade2.wav", SOFT, [] { return wade(2); }},
    {"wav/wade3.wav", SOFT, [] { return wade(3); }},
    {"wav/wade4.wav", SOFT, [] { return wade(4); }},
    {"wav/jump.wav", SOFT, jump},
    {"wav/land.wav", MEDIUM, land},
    {"wav/waterjump.wav", SOFT, waterjump},
    {"wav/waterland.wav", MEDIUM, waterland},
    {"wav/explode.wav", LOUD, explode},
    {"wav/waterexplode.wav", LOUD, waterexplode},
    {"wav/grenadebounce.wav", MEDIUM, grenadebounce},
    {"wav/pin.wav", MEDIUM, pin},
    {"wav/fallhurt.wav", MEDIUM, fallhurt},
    {"wav/pickup.wav", MEDIUM, pickup},
    {"wav/horn.wav", MEDIUM, horn},
    {"wav/semishoot.wav", LOUD, semishoot},
    {"wav/semireload.wav", MEDIUM, semireload},
    {"wav/smgshoot.wav", LOUD, smgshoot},
    {"wav/smgreload.wav", MEDIUM, smgreload},
    {"wav/shotgunshoot.wav", LOUD, shotgunshoot},
    {"wav/shotgunreload.wav", MEDIUM, shotgunreload},
    {"wav/cock.wav", MEDIUM, cock},
    {"wav/hitground.wav", MEDIUM, hitground},
    {"wav/hitplayer.wav", MEDIUM, hitplayer},
    {"wav/build.wav", MEDIUM, build},
    {"wav/woosh.wav", SOFT, woosh},
    {"wav/whack.wav", MEDIUM, whack},
    {"wav/death.wav", MEDIUM, death},
    {"wav/beep1.wav", MEDIUM, beep1},
    {"wav/beep2.wav", MEDIUM, beep2},
    {"wav/switch.wav", SOFT, switch_sound},
    {"wav/empty.wav", SOFT, empty},
    {"wav/debris.wav", MEDIUM, debris},
    {"wav/bounce.wav", SOFT, bounce},
    {"wav/impact.wav", LOUD, impact},
};

// 0.89: -1 dBFS, headroom for the 16-bit rounding and any resampling in the mixer.
constexpr float kPeakLimit = 0.89f;

// Brings a sound to its loudness, keeps the peak under the limit, trims the silent tail
// and fades the last milliseconds so that nothing clicks at the end.
void finish(std::vector<Signal*> channels, float loudness) {
    // Loudness and peak are taken from the loudest channel and one gain serves all, which keeps
    // the stereo balance. Silence keeps a gain of 1 and so avoids a division by zero.
    float measured = 0, peak = 0;
    for (Signal* s : channels) {
        measured = std::max(measured, signal_loudness(*s));
        peak = std::max(peak, signal_peak(*s));
    }
    float gain = measured > 0 ? loudness / measured : 1.0f;
    // The peak limit wins over the loudness: a sound measured at 0.1 with a peak of 0.5 and a
    // target of 0.25 would need a gain of 2.5, but gets 1.78 and ends at about 0.18.
    if (peak * gain > kPeakLimit)
        gain = kPeakLimit / peak;
    size_t end = 0;
    for (Signal* s : channels) {
        signal_gain(*s, gain);
        // Scanning backwards and stopping at the end found so far means a channel can move the end
        // later but not earlier. The threshold applies after the gain, so it refers to the level
        // that is written.
        for (size_t i = s->samples.size(); i > end; i--)
            if (std::fabs(s->samples[i - 1]) > 0.0005f) {
                end = i;
                break;
            }
    }
    for (Signal* s : channels) {
        // Every channel gets the same length, and at least one sample stays even when the sound is
        // silent.
        s->samples.resize(std::max<size_t>(end, 1));
        // rate / 200 is 5 ms: 110 samples at LO, 220 at HI. The loop counts back from the end, so
        // the very last sample is multiplied by 0.
        size_t fade = std::min(s->samples.size(), size_t(s->rate / 200));
        for (size_t i = 0; i < fade; i++)
            s->samples[s->samples.size() - 1 - i] *= float(i) / float(fade);
    }
}

}  // namespace

bool assetgen_sounds(const std::string& out_dir) {
    if (!out_dir_create(out_dir + "/wav"))
        return false;
    // A failed write does not stop the run: wav_write stands before && ok, so the remaining files
    // are still tried and the result is false if one of them failed.
    bool ok = true;
    for (const SoundFile& sound : kSounds) {
        Signal s = sound.make();
        finish({&s}, sound.loudness);
        ok = wav_write(out_dir + "/" + sound.path, s) && ok;
    }
    // The one stereo file; the client mixes it down to mono.
    Signal left, right;
    intro(left, right);
    // Both channels go through a single call so that they share gain and length; two calls would
    // level and trim them separately.
    finish({&left, &right}, MEDIUM);
    ok = wav_write(out_dir + "/wav/intro.wav", left, &right) && ok;
    return ok;
}
