/*
 * Reads WAV bytes into clips, mixes running clips into 16-bit output, judges from the environment
 * and the file system whether a sound driver could work, and plays clips by name. A clip's index
 * in the bank ties the parts together: SoundPlayer turns a name into an index, and Mixer keeps a
 * request counter and a position under it. Mixer::start only raises the counter and mix acts on it
 * at its next call, so the two may run on different threads while the positions belong to mix
 * alone. SoundPlayer::open has to come before play, which is silent without an output.
 */
#include "ui/platform/audio.h"

#include "ui/platform/platform.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <bit>
#include <stdexcept>

namespace ui {

// ---- WAV -------------------------------------------------------------------

namespace {

uint32_t le16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
// Neither reader checks bounds, so callers do it first. The bytes 80 BB 00 00 give 0xBB80, which
// is 48000.
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
bool tag_is(std::span<const uint8_t> b, size_t at, std::string_view tag)
{
    return std::equal(tag.begin(), tag.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

}

// Walks the chunks until the first data chunk, skipping unknown ones, and throws a runtime_error
// naming the sound on bad input. With WavBytes::Outlive the clip may point straight into bytes,
// which then have to live as long as the clip.
SoundClip read_wav(std::string name, std::span<const uint8_t> bytes, WavBytes keep)
{
    auto fail = [&name](const char* why) { return std::runtime_error("sound " + name + ": " + why); };
    if (bytes.size() < 12 || !tag_is(bytes, 0, "RIFF") || !tag_is(bytes, 8, "WAVE"))
        throw fail("not a RIFF/WAVE file");
    bool format_ok = false;
    // Chunks: a four-letter tag, a 32-bit size, the body padded to even.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(bytes, at + 4);
        const size_t body = at + 8;
        // Compared with what remains rather than by adding size to body, so a huge size cannot
        // wrap around. The loop condition keeps body within the bytes.
        if (size > bytes.size() - body)
            throw fail("a chunk runs past the end");
        if (tag_is(bytes, at, "fmt ")) {
            if (size < 16)
                throw fail("the format chunk is too short");
            // In order: PCM coding, one channel, the sample rate and 16 bits per sample.
            format_ok = le16(bytes, body) == 1 && le16(bytes, body + 2) == 1 && le32(bytes, body + 4) == uint32_t(kSoundRate)
                && le16(bytes, body + 14) == 16;
            if (!format_ok)
                throw fail("not 16-bit mono PCM at 48000 Hz");
        } else if (tag_is(bytes, at, "data")) {
            if (!format_ok)
                throw fail("the samples come before their format");
            const uint8_t* first = bytes.data() + body;
            // The bytes can serve as samples in place only if the machine shares their byte order
            // and the address suits int16_t; otherwise they are decoded into a copy. An odd last
            // byte is dropped either way.
            if (keep == WavBytes::Outlive && std::endian::native == std::endian::little
                && reinterpret_cast<uintptr_t>(first) % alignof(int16_t) == 0)
                return { std::move(name), std::span(reinterpret_cast<const int16_t*>(first), size / 2) };
            std::vector<int16_t> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(le16(bytes, body + 2 * i));
            return { std::move(name), std::move(samples) };
        }
        // A chunk at 12 with size 5 has its body at 20 and the next chunk at 26, not 25. If the
        // last pad byte is absent, at lands past the end and the loop stops.
        at = body + size + (size & 1);
    }
    throw fail("no samples");
}

// ---- mixing ----------------------------------------------------------------

Mixer::Mixer(std::shared_ptr<const SoundBank> bank)
    : m_bank(std::move(bank))
    , m_requests(new std::atomic<uint32_t>[m_bank->size()])
    , m_seen(m_bank->size(), 0)
    , m_position(m_bank->size(), kIdle)
{
    // Equal to the zeros in m_seen, so no clip starts until it is asked for.
    for (size_t i = 0; i < m_bank->size(); ++i)
        m_requests[i].store(0, std::memory_order_relaxed);
}

void Mixer::start(size_t clip)
{
    // An index outside the bank is ignored. The counter may wrap, because mix only tests whether
    // it changed.
    if (clip < m_bank->size())
        m_requests[clip].fetch_add(1, std::memory_order_release);
}

void Mixer::mix(std::span<int16_t> out)
{
    // Sums wider than 16 bits, saturated once at the end.
    constexpr size_t kChunk = 256;
    int32_t sum[kChunk];
    for (size_t i = 0; i < m_bank->size(); ++i) {
        const uint32_t request = m_requests[i].load(std::memory_order_acquire);
        // A new request rewinds the clip even while it is playing, so a clip never overlaps
        // itself. Several starts between two calls of mix, say from 3 to 5, make one restart.
        if (request != m_seen[i]) {
            m_seen[i] = request;
            m_position[i] = 0;
        }
    }
    for (size_t done = 0; done < out.size(); done += kChunk) {
        const size_t n = std::min(kChunk, out.size() - done);
        std::fill_n(sum, n, 0);
        for (size_t i = 0; i < m_bank->size(); ++i) {
            size_t& at = m_position[i];
            if (at == kIdle)
                continue;
            const std::span<const int16_t> samples = (*m_bank)[i].samples;
            // A position is either kIdle or within the clip, so the subtraction cannot wrap. A
            // clip of 300 samples gives 256 to the first full chunk and 44 to the next, then goes
            // idle; an empty clip goes idle at once.
            const size_t take = std::min(n, samples.size() - at);
            for (size_t k = 0; k < take; ++k)
                sum[k] += samples[at + k];
            at = at + take == samples.size() ? kIdle : at + take;
        }
        // Two samples of 30000 and 10000 sum to 40000 and come out as 32767 instead of wrapping to
        // a negative value.
        for (size_t k = 0; k < n; ++k)
            out[done + k] = static_cast<int16_t>(std::clamp<int32_t>(sum[k], INT16_MIN, INT16_MAX));
    }
}

// ---- sound drivers ---------------------------------------------------------

namespace {

std::optional<std::string> value_of(const MachineView& m, const char* name)
{
    // A variable set to nothing counts as unset.
    const char* v = m.env(name);
    return v && *v ? std::optional<std::string>(v) : std::nullopt;
}

// $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::string> config_folder(const MachineView& m)
{
    if (auto c = value_of(m, "XDG_CONFIG_HOME"))
        return c;
    if (auto home = value_of(m, "HOME"))
        return *home + "/.config";
    return std::nullopt;
}

bool names_default_server(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const size_t first = text.find_first_not_of(" \t", at);
        // The word has to be the first on its line, so "; default-server" does not count. A blank
        // line stops the search at its newline and a blank end of text gives npos; neither is
        // below end.
        if (first < end && text.compare(first, 14, "default-server") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

bool pulse_may_answer(const MachineView& m)
{
    if (value_of(m, "PULSE_SERVER"))
        return true;

    // The library reads one of these, each with its ".d" folder of more;
    // any of them naming a server will do.
    std::vector<std::string> confs;
    const auto home = value_of(m, "HOME");
    const auto config_home = config_folder(m);
    // A file named by the variable replaces the usual places instead of joining them.
    if (const auto named = value_of(m, "PULSE_CLIENTCONFIG")) {
        confs.push_back(*named);
    } else {
        confs.push_back("/etc/pulse/client.conf");
        if (config_home)
            confs.push_back(*config_home + "/pulse/client.conf");
        if (home)
            confs.push_back(*home + "/.pulse/client.conf");
    }
    for (const std::string& conf : confs) {
        if (names_default_server(m.text_of(conf)))
            return true;
        for (const std::string& name : m.names_in(conf + ".d"))
            if (name.ends_with(".conf") && names_default_server(m.text_of(conf + ".d/" + name)))
                return true;
    }

    if (const auto runtime = value_of(m, "PULSE_RUNTIME_PATH"); runtime && m.exists(*runtime + "/native"))
        return true;
    if (const auto runtime = value_of(m, "XDG_RUNTIME_DIR")) {
        if (m.exists(*runtime + "/pulse/native"))
            return true;
    } else {
        // Without a runtime folder the library keeps one per machine,
        // "<machine id>-runtime", in the user's configuration.
        std::vector<std::string> folders;
        if (config_home)
            folders.push_back(*config_home + "/pulse");
        if (home)
            folders.push_back(*home + "/.pulse");
        for (const std::string& folder : folders)
            for (const std::string& name : m.names_in(folder))
                if (name.ends_with("-runtime") && m.exists(folder + "/" + name + "/native"))
                    return true;
    }
    // The program alone is enough, since the client library can start the server itself.
    return m.exists("/run/pulse/native") || m.exists("/var/run/pulse/native") || m.exists("/usr/bin/pulseaudio");
}

// The stock configuration's default plays on card 0 only; anything else
// (a configuration of the machine's or the user's, or a plugin's, such as
// the ones that route to a sound server) may play without a card.
bool alsa_may_play(const MachineView& m)
{
    // Playback and capture nodes carry their card number, as in pcmC0D0p, so one such entry shows
    // that a card is present.
    for (const std::string& name : m.names_in("/dev/snd"))
        if (name.starts_with("pcmC"))
            return true;
    if (value_of(m, "ALSA_CONFIG_PATH") || m.exists("/etc/asound.conf"))
        return true;
    if (const auto home = value_of(m, "HOME"); home && m.exists(*home + "/.asoundrc"))
        return true;
    if (const auto config = config_folder(m); config && m.exists(*config + "/alsa/asoundrc"))
        return true;
    for (const char* folder : { "/usr/share/alsa/alsa.conf.d", "/etc/alsa/conf.d" })
        for (const std::string& name : m.names_in(folder))
            if (name.ends_with(".conf"))
                return true;
    return false;
}

// The client connects to "pipewire-0" (or PIPEWIRE_REMOTE) in its runtime folder.
bool pipewire_may_answer(const MachineView& m)
{
    if (value_of(m, "PIPEWIRE_REMOTE"))
        return true;
    // Both folders are tried, so a socket missing from the first does not settle the answer.
    for (const char* var : { "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR" })
        if (const auto runtime = value_of(m, var); runtime && m.exists(*runtime + "/pipewire-0"))
            return true;
    return m.exists("/run/pipewire/pipewire-0");
}

// sndio plays through a server (sndiod) or, on Linux, straight to ALSA.
bool sndio_may_play(const MachineView& m)
{
    if (value_of(m, "AUDIODEVICE"))
        return true;
    for (const std::string& name : m.names_in("/tmp/sndio"))
        if (name.starts_with("sock"))
            return true;
    return alsa_may_play(m);
}

// OSS: a /dev/dsp device, or the one AUDIODEV names.
bool oss_may_play(const MachineView& m)
{
    if (value_of(m, "AUDIODEV"))
        return true;
    for (const std::string& name : m.names_in("/dev"))
        if (name.starts_with("dsp"))
            return true;
    return false;
}

}

// True means only that an attempt may succeed; nothing is opened here. A driver without a check of
// its own gets true.
bool sound_driver_may_play(std::string_view driver, const MachineView& m)
{
    if (driver == "pulseaudio")
        return pulse_may_answer(m);
    if (driver == "alsa")
        return alsa_may_play(m);
    if (driver == "pipewire")
        return pipewire_may_answer(m);
    if (driver == "sndio")
        return sndio_may_play(m);
    if (driver == "dsp")
        return oss_may_play(m);
    return true;
}

// ---- the player ------------------------------------------------------------

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::open(std::shared_ptr<const SoundBank> bank)
{
    if (m_opened)
        return;
    // Set even when the bank is null or empty, so the first call decides and later banks are
    // ignored.
    m_opened = true;
    m_bank = std::move(bank);
    // An output exists only with a bank that has clips, which lets play use m_bank after testing
    // m_output alone.
    if (m_bank && !m_bank->empty())
        m_output = m_platform.open_sound(m_bank);
}

void SoundPlayer::play(std::string_view name)
{
    if (!m_output)
        return;
    // The first clip of that name wins, and an unknown name plays nothing. The index passed on is
    // valid for the output because it was opened with this same bank.
    for (size_t i = 0; i < m_bank->size(); ++i)
        if ((*m_bank)[i].name == name) {
            m_output->play(i);
            return;
        }
}

}
