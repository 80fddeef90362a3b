/*
 * Mixes tones and noise into one float buffer and writes it as a WAV file. A sound begins as
 * silence, each add sums a part into it, and finish then levels the whole before write_wav. Sums
 * may pass full scale until finish sets the peak.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sound {

namespace {

constexpr double kTau = 6.283185307179586;
// The fade at either end of a part and of the whole sound.
constexpr double kEdgeSeconds = 0.004;

size_t frames(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// Attack, exponential decay, and a short cosine fade at the end.
double envelope(double t, double length, double attack, double decay)
{
    if (t < 0 || t >= length)
        return 0;
    // An attack of 0 skips the division and starts at full level. The decay runs from t = 0 too:
    // attack 0.003 with decay 0.06 tops out at exp(-0.05), about 0.95.
    double g = attack > 0 && t < attack ? t / attack : 1;
    g *= std::exp(-t / decay);
    const double left = length - t;
    if (left < kEdgeSeconds)
        g *= 0.5 - 0.5 * std::cos(M_PI * left / kEdgeSeconds);
    return g;
}

// A small generator with a fixed seed: the same sound on every build.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed) { }
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The top 24 bits, scaled to [-1, 1); the low bits of such a generator repeat soonest.
        return (m_state >> 8) / double(1 << 24) * 2 - 1;
    }
private:
    uint32_t m_state;
};

void put_u16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(v & 0xff); b.push_back(v >> 8 & 0xff); }
void put_u32(std::vector<uint8_t>& b, uint32_t v) { put_u16(b, v & 0xffff); put_u16(b, v >> 16); }
void put_tag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

}

Samples silence(double seconds) { return Samples(frames(seconds), 0.0f); }

void add(Samples& out, const Tone& tone)
{
    const size_t first = frames(tone.start);
    const size_t n = frames(tone.length);
    out.resize(std::max(out.size(), first + n), 0.0f);
    const double ratio = tone.to_hz / tone.from_hz;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Equal times give equal intervals: from 880 to 220 Hz, halfway is 880 * 0.25^0.5 = 440.
        double hz = tone.from_hz * std::pow(ratio, t / tone.length);
        if (tone.vibrato_depth > 0)
            hz *= std::pow(2.0, tone.vibrato_depth / 12 * std::sin(kTau * tone.vibrato_hz * t));
        // Summed step by step, so the wave stays continuous while hz changes.
        phase += kTau * hz / kRate;
        const double wave = std::sin(phase) + tone.second * std::sin(2 * phase) + tone.third * std::sin(3 * phase);
        out[first + i] += float(tone.level * envelope(t, tone.length, tone.attack, tone.decay) * wave);
    }
}

void add(Samples& out, const Noise& noise)
{
    const size_t first = frames(noise.start);
    const size_t n = frames(noise.length);
    out.resize(std::max(out.size(), first + n), 0.0f);
    Lcg random(noise.seed);
    const double lp = 1 - std::exp(-kTau * noise.high_hz / kRate);
    const double hp = std::exp(-kTau * noise.low_hz / kRate);
    double low = 0, prev_in = 0, high = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        low += lp * (random.next() - low);
        // Follows changes in the low-passed signal and lets a steady level die away.
        high = hp * (high + low - prev_in);
        prev_in = low;
        out[first + i] += float(noise.level * envelope(t, noise.length, noise.attack, noise.decay) * high);
    }
}

double peak_of(const Samples& s)
{
    double peak = 0;
    for (float v : s)
        peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

void finish(Samples& s, double peak)
{
    if (s.empty())
        return;
    // The offset goes before the fades, or removing it would lift the ends off zero. Scaling is
    // last, since both steps change the peak.
    double mean = 0;
    for (float v : s)
        mean += v;
    mean /= double(s.size());
    for (float& v : s)
        v -= float(mean);
    // At most half the sound, so the two fades of a short one never overlap.
    const size_t edge = std::min(frames(kEdgeSeconds), s.size() / 2);
    for (size_t i = 0; i < edge; ++i) {
        const float g = float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(edge)));
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
    // Matters for a single sample, where edge is 0 and the loop is skipped.
    s.front() = s.back() = 0;
    const double p = peak_of(s);
    if (p > 0)
        for (float& v : s)
            v = float(v * peak / p);
}

bool write_wav(const Samples& s, const std::string& path)
{
    const uint32_t data_bytes = uint32_t(s.size() * 2);
    std::vector<uint8_t> b;
    put_tag(b, "RIFF");
    // 36 is 4 for WAVE, 24 for the fmt chunk and 8 for the data header.
    put_u32(b, 36 + data_bytes);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put_u32(b, 16);
    put_u16(b, 1); // PCM
    put_u16(b, 1); // mono
    put_u32(b, kRate);
    put_u32(b, kRate * 2);
    put_u16(b, 2);
    put_u16(b, 16);
    put_tag(b, "data");
    put_u32(b, data_bytes);
    // -0.5 becomes -16384, stored as the bytes 00 C0.
    for (float v : s)
        put_u16(b, uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767))));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // Closes the file even after a short write; buffered bytes may first fail here.
    return std::fclose(f) == 0 && ok;
}

}
