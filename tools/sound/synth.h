// The few building blocks the game's sounds are made of: gliding tones,
// filtered noise and envelopes, summed into a buffer of float samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound {

constexpr int kRate = 48000;

using Samples = std::vector<float>;

// A tone whose pitch glides exponentially from `from_hz` to `to_hz` over
// its length; it rises in `attack` seconds, then decays by e every `decay`
// seconds, and always ends at zero.
struct Tone {
    double start = 0;    // seconds into the sound
    double length = 0.1; // seconds
    double from_hz = 440;
    double to_hz = 440;
    double level = 1;
    double attack = 0.004;
    double decay = 1;
    // Relative levels of the second and third harmonic.
    double second = 0;
    double third = 0;
    // Depth (in semitones) and rate of a vibrato.
    double vibrato_depth = 0;
    double vibrato_hz = 0;
};

// A burst of noise through a band: a one-pole low pass at `high_hz`, then a
// one-pole high pass at `low_hz`; the same envelope as a tone.
struct Noise {
    double start = 0;
    double length = 0.05;
    double low_hz = 200;
    double high_hz = 4000;
    double level = 1;
    double attack = 0.002;
    double decay = 1;
    uint32_t seed = 1;
};

Samples silence(double seconds);
void add(Samples&, const Tone&);
void add(Samples&, const Noise&);

// Scales the sound so that its loudest sample is `peak`, removes any offset
// and fades the first and last milliseconds to zero so it starts and stops
// without a click.
void finish(Samples&, double peak);
double peak_of(const Samples&);

// 16-bit mono PCM at kRate in a RIFF/WAVE file.
bool write_wav(const Samples&, const std::string& path);

}
