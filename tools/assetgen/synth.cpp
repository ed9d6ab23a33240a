// synth.cpp — oscillators, filter design, reverb, loudness and WAV writing of the synthesizer.
#include "synth.h"

#include <cassert>
#include <cstdio>

// Builds and processes mono float buffers that end up as 16-bit PCM files. A signal starts as
// silence at a fixed rate, parts are mixed in, filters, gain and reverb rewrite its samples in
// place, and wav_write packs the result. Oscillators hold only their phase, so a caller keeps one
// Osc per voice and calls it once per sample. Times in seconds become sample counts by truncation:
// 0.05 s at 22050 Hz gives 1102 samples. Peak and loudness leave their input as it is, so a gain
// can be worked out from them first.
Signal signal_create(int rate, float seconds) {
    assert(rate > 0 && seconds >= 0 && "synth: bad signal size");
    Signal s;
    s.rate = rate;
    s.samples.assign(size_t(seconds * float(rate)), 0.0f);
    return s;
}

void signal_mix(Signal& dst, const Signal& src, float start, float gain) {
    assert(dst.rate == src.rate && "synth: mixing different rates");
    size_t first = size_t(std::max(0.0f, start) * float(dst.rate));
    if (dst.samples.size() < first + src.samples.size())
        dst.samples.resize(first + src.samples.size(), 0.0f);
    for (size_t i = 0; i < src.samples.size(); i++)
        dst.samples[first + i] += src.samples[i] * gain;
}

float osc_next(Osc& o, float freq, int rate, int shape) {
    float p = o.phase;
    // The value returned belongs to the phase before this step, so a new oscillator starts at
    // phase 0. Accumulating the phase lets freq change between calls without a jump in phase.
    o.phase += freq / float(rate);
    o.phase -= std::floor(o.phase);
    switch (shape) {
    case 0:
        return std::sin(kTwoPi * p);
    case 1:
        return 4.0f * std::fabs(p - 0.5f) - 1.0f;
    case 2:
        return 2.0f * p - 1.0f;
    default:
        return p < 0.5f ? 1.0f : -1.0f;
    }
}

Biquad biquad_design(FilterKind kind, float freq, float q, int rate) {
    // Kept below Nyquist so that sweeps cannot make the filter unstable.
    freq = std::clamp(freq, 10.0f, float(rate) * 0.45f);
    float w0 = kTwoPi * freq / float(rate);
    float cw = std::cos(w0), alpha = std::sin(w0) / (2.0f * q);
    float a0 = 1.0f + alpha;
    Biquad f;
    switch (kind) {
    case FILTER_LOWPASS:
        f.b0 = (1.0f - cw) * 0.5f;
        f.b1 = 1.0f - cw;
        f.b2 = f.b0;
        break;
    case FILTER_HIGHPASS:
        f.b0 = (1.0f + cw) * 0.5f;
        f.b1 = -(1.0f + cw);
        f.b2 = f.b0;
        break;
    case FILTER_BANDPASS:
        f.b0 = alpha;
        f.b1 = 0.0f;
        f.b2 = -alpha;
        break;
    }
    // Dividing by a0 here lets the sample loop in signal_sweep use its output without a scale
    // factor. That loop subtracts the a1 and a2 terms, so their signs must stay as they are.
    f.b0 /= a0;
    f.b1 /= a0;
    f.b2 /= a0;
    f.a1 = -2.0f * cw / a0;
    f.a2 = (1.0f - alpha) / a0;
    return f;
}

void signal_gain(Signal& s, float gain) {
    for (float& v : s.samples)
        v *= gain;
}

// Four parallel combs read the dry signal, their average passes through two short delay stages in
// series, and only the last loop changes the samples, so each comb hears the same input.
void signal_reverb(Signal& s, float wet, float room, float seconds) {
    size_t dry_size = s.samples.size();
    s.samples.resize(dry_size + size_t(seconds * float(s.rate)), 0.0f);
    // Mutually prime comb delays (ms) of a small room, scaled by `room`.
    const float comb_ms[] = {29.7f, 37.1f, 41.1f, 43.7f};
    const float t60 = 0.15f + room * 0.6f;
    std::vector<float> out(s.samples.size(), 0.0f);
    for (float ms : comb_ms) {
        // The extra sample keeps the delay above zero for i % delay.
        size_t delay = size_t(ms * room * 0.001f * float(s.rate)) + 1;
        // Loop gain for a 60 dB fall in t60 seconds. With room 1 and the 29.7 ms comb, t60 is 0.75
        // and g is about 0.76.
        float g = std::pow(10.0f, -3.0f * ms * room * 0.001f / t60);
        std::vector<float> line(delay, 0.0f);
        float damp = 0;
        for (size_t i = 0; i < s.samples.size(); i++) {
            float y = line[i % delay];
            // Smoothing the fed-back sample makes high frequencies die faster than low ones.
            damp = y * 0.6f + damp * 0.4f;
            float x = i < dry_size ? s.samples[i] : 0.0f;
            line[i % delay] = x + damp * g;
            out[i] += y * 0.25f;
        }
    }
    for (float ms : {5.0f, 1.7f}) {
        size_t delay = size_t(ms * 0.001f * float(s.rate)) + 1;
        std::vector<float> line(delay, 0.0f);
        for (size_t i = 0; i < out.size(); i++) {
            float buffered = line[i % delay];
            float x = out[i];
            line[i % delay] = x + buffered * 0.7f;
            out[i] = buffered - x * 0.7f;
        }
    }
    for (size_t i = 0; i < s.samples.size(); i++)
        s.samples[i] += out[i] * wet;
}

float signal_peak(const Signal& s) {
    float peak = 0;
    for (float v : s.samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

float signal_loudness(const Signal& raw) {
    // Measured without the lowest bass, which the ear (and a small speaker) barely hears.
    Signal s = raw;
    signal_filter(s, FILTER_HIGHPASS, 0.7f, 120.0f);
    size_t window = size_t(s.rate / 20);
    if (s.samples.size() < window)
        window = std::max<size_t>(1, s.samples.size());
    double sum = 0, best = 0;
    for (size_t i = 0; i < s.samples.size(); i++) {
        // Running sum of squares over the last window samples: each step adds the newest and drops
        // the one that left, so the cost does not grow with the window.
        sum += double(s.samples[i]) * s.samples[i];
        if (i >= window)
            sum -= double(s.samples[i - window]) * s.samples[i - window];
        best = std::max(best, sum);
    }
    return float(std::sqrt(std::max(0.0, best) / double(window)));
}

namespace {

void put16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

int16_t to_pcm(float v) {
    // Clamping first keeps loud samples from wrapping round; -1 maps to -32767, so both signs
    // scale alike.
    return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

bool wav_write(const std::string& path, const Signal& left, const Signal* right) {
    assert((!right || (right->rate == left.rate && right->samples.size() == left.samples.size())) &&
           "synth: stereo channels differ");
    uint32_t channels = right ? 2 : 1;
    uint32_t frames = uint32_t(left.samples.size());
    uint32_t data_size = frames * channels * 2;
    std::vector<unsigned char> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + data_size);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, channels);
    put32(b, uint32_t(left.rate));
    put32(b, uint32_t(left.rate) * channels * 2);
    put16(b, channels * 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data_size);
    for (uint32_t i = 0; i < frames; i++) {
        put16(b, uint16_t(to_pcm(left.samples[i])));
        if (right)
            put16(b, uint16_t(to_pcm(right->samples[i])));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the test so the file is closed even after a short write, and a failed
    // final flush still counts as an error.
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "assetgen: could not write %s\n", path.c_str());
    return ok;
}
