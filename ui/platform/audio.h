// Sound: clips of 16-bit mono samples, the mixer that plays several at once,
// the output a platform opens, and the application's player that the game
// asks for a sound by name. The player opens the platform's output on
// demand, once; with no sound device every request is silently dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Samples a second of every clip and of the output.
constexpr int kSoundRate = 48000;

// A clip's samples are its own, or bytes that outlive it (the embedded
// sounds): those stay clean pages of the program instead of a copy.
struct SoundClip {
    SoundClip() = default;
    SoundClip(std::string n, std::vector<int16_t> own)
        : name(std::move(n)), m_own(std::make_shared<const std::vector<int16_t>>(std::move(own)))
    {
        samples = *m_own;
    }
    SoundClip(std::string n, std::span<const int16_t> lent) : name(std::move(n)), samples(lent) { }

    std::string name;
    std::span<const int16_t> samples; // mono, kSoundRate

private:
    std::shared_ptr<const std::vector<int16_t>> m_own; // shared, so that copies keep `samples` valid
};
using SoundBank = std::vector<SoundClip>;

// Whether a clip may keep pointing into the bytes it was read from.
enum class WavBytes { Copy, Outlive };

// Reads a RIFF/WAVE file of 16-bit mono PCM at kSoundRate; throws
// std::runtime_error, naming `name`, for anything else. With
// WavBytes::Outlive the clip points into `bytes` where the samples lie as
// the machine reads them (little-endian, at an even address).
SoundClip read_wav(std::string name, std::span<const uint8_t> bytes, WavBytes keep = WavBytes::Copy);

// Mixes the clips of a bank into an output buffer. Each clip has one voice:
// starting a clip that still plays restarts it instead of stacking another
// copy. start() may run on any thread and mix() on one other (the audio
// thread); neither locks nor allocates.
class Mixer {
public:
    explicit Mixer(std::shared_ptr<const SoundBank> bank);
    void start(size_t clip);
    // Fills `out` with the sum of the playing voices, saturated to 16 bits.
    void mix(std::span<int16_t> out);
    const SoundBank& bank() const { return *m_bank; }

private:
    static constexpr size_t kIdle = SIZE_MAX;
    std::shared_ptr<const SoundBank> m_bank;
    // Bumped by start(); the audio thread restarts a voice when it sees a
    // number it has not seen yet.
    std::unique_ptr<std::atomic<uint32_t>[]> m_requests;
    // Audio thread only.
    std::vector<uint32_t> m_seen;
    std::vector<size_t> m_position;
};

// What a platform gives for playing the clips of one bank.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Plays the bank's clip of that index from its start, over what plays.
    virtual void play(size_t clip) = 0;
};

class Platform;

// How the sound-driver lookup below sees the machine; the backend gives
// the real one, tests a made-up one.
struct MachineView {
    const char* (*env)(const char* name); // null when unset
    bool (*exists)(const std::string& path);
    std::vector<std::string> (*names_in)(const std::string& folder); // none when absent
    std::string (*text_of)(const std::string& file); // empty when absent
};

// Whether SDL's audio driver of that name could play anything here, looking
// where its library looks. "pulseaudio": a server named by PULSE_SERVER or
// a client.conf, a socket in the user's or the system's runtime folder, or
// a daemon to spawn. "alsa": a sound card, or a configuration beyond the
// stock one (which plays only on a card). "pipewire": a server's socket.
// "sndio": a server's socket, AUDIODEVICE, or what ALSA may play on. "dsp":
// an OSS device, or AUDIODEV. Any other driver: true. False only when none of that is there: trying
// then costs the client library's memory for nothing. (A PulseAudio server
// published only in the X root window's PULSE_SERVER property, with no
// socket here, is not seen.)
bool sound_driver_may_play(std::string_view driver, const MachineView& machine);

// The application's sounds, played by name.
class SoundPlayer {
public:
    explicit SoundPlayer(Platform& platform) : m_platform(platform) { }
    ~SoundPlayer();
    // Opens the platform's output for `bank`; only the first call does
    // anything, whether or not a device answered.
    void open(std::shared_ptr<const SoundBank> bank);
    bool opened() const { return m_opened; }
    // Starts the clip of that name; nothing when there is no output or no
    // such clip.
    void play(std::string_view name);

private:
    Platform& m_platform;
    bool m_opened = false;
    std::shared_ptr<const SoundBank> m_bank;
    std::unique_ptr<SoundOutput> m_output;
};

}
