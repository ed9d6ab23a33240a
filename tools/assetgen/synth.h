// synth.h — the small synthesizer behind the generated sounds: mono float signals, noise,
// oscillators, envelopes, filters, a room reverb, loudness measurement and WAV output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

constexpr float kTwoPi = 6.28318531f;

// Mono samples in -1..1 at a sample rate.
struct Signal {
    int rate = 22050;
    std::vector<float> samples;
};

Signal signal_create(int rate, float seconds);

inline float signal_duration(const Signal& s) {
    return float(s.samples.size()) / float(s.rate);
}

// Adds gen(t) for t from 0 to duration seconds, starting at `start` seconds (the signal
// grows when the part runs past its end). gen is called in time order, so it may keep
// state such as an oscillator phase.
template <class Gen>
void signal_add(Signal& s, float start, float duration, Gen gen) {
    size_t first = size_t(std::max(0.0f, start) * float(s.rate));
    size_t count = size_t(duration * float(s.rate));
    if (s.samples.size() < first + count)
        s.samples.resize(first + count, 0.0f);
    for (size_t i = 0; i < count; i++)
        s.samples[first + i] += gen(float(i) / float(s.rate));
}

// Mixes src into dst at `start` seconds with a gain (same rate).
void signal_mix(Signal& dst, const Signal& src, float start, float gain);

// Deterministic white noise in -1..1.
struct Noise {
    uint32_t state;
};
inline float noise_next(Noise& n) {
    uint32_t x = n.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    n.state = x;
    return float(int32_t(x)) / 2147483648.0f;
}
inline float noise_uniform(Noise& n) {
    return noise_next(n) * 0.5f + 0.5f;
}

// Envelopes of local time t.
inline float env_decay(float t, float attack, float decay) {
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}
// Attack, hold at 1, then linear release to 0 at `length`.
inline float env_hold(float t, float attack, float release, float length) {
    if (t < attack)
        return t / attack;
    if (t > length - release)
        return std::max(0.0f, (length - t) / release);
    return 1.0f;
}

// Phase-accumulating oscillator; shape 0 sine, 1 triangle, 2 saw, 3 square.
struct Osc {
    float phase = 0;
};
float osc_next(Osc& o, float freq, int rate, int shape);

enum FilterKind { FILTER_LOWPASS, FILTER_HIGHPASS, FILTER_BANDPASS };

// Second-order filter over the part from `start` for `duration` seconds (all when duration
// is negative); freq(t) gives the cutoff or centre at the local time, so it may sweep.
template <class Freq>
void signal_sweep(Signal& s, FilterKind kind, float q, Freq freq, float start = 0,
                  float duration = -1);
inline void signal_filter(Signal& s, FilterKind kind, float q, float freq, float start = 0,
                          float duration = -1) {
    signal_sweep(s, kind, q, [freq](float) { return freq; }, start, duration);
}

void signal_gain(Signal& s, float gain);
// A Schroeder room: `wet` of the reverberated signal added, tail `seconds` long.
void signal_reverb(Signal& s, float wet, float room, float seconds);
// Largest absolute sample, and the largest RMS over 50 ms windows of the signal above the
// deep bass (how loud it sounds).
float signal_peak(const Signal& s);
float signal_loudness(const Signal& s);

// 16-bit PCM WAV with one or two channels (interleaved left, right).
bool wav_write(const std::string& path, const Signal& left, const Signal* right = nullptr);

// --- implementation of the template ---

struct Biquad {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
Biquad biquad_design(FilterKind kind, float freq, float q, int rate);

template <class Freq>
void signal_sweep(Signal& s, FilterKind kind, float q, Freq freq, float start, float duration) {
    size_t first = size_t(std::max(0.0f, start) * float(s.rate));
    size_t last = duration < 0 ? s.samples.size()
                               : std::min(s.samples.size(), first + size_t(duration * float(s.rate)));
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Biquad f;
    for (size_t i = first; i < last; i++) {
        // Coefficients follow a sweep every 16 samples; fast enough to be smooth.
        if ((i - first) % 16 == 0)
            f = biquad_design(kind, freq(float(i - first) / float(s.rate)), q, s.rate);
        float x = s.samples[i];
        float y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        s.samples[i] = y;
    }
}
