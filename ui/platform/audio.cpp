#include "ui/platform/audio.h"

#include "ui/platform/platform.h"

#include <algorithm>
#include <optional>
#include <bit>
#include <stdexcept>

namespace ui {

// ---- WAV -------------------------------------------------------------------

namespace {

uint32_t le16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
bool tag_is(std::span<const uint8_t> b, size_t at, std::string_view tag)
{
    return std::equal(tag.begin(), tag.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

}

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
        if (size > bytes.size() - body)
            throw fail("a chunk runs past the end");
        if (tag_is(bytes, at, "fmt ")) {
            if (size < 16)
                throw fail("the format chunk is too short");
            format_ok = le16(bytes, body) == 1 && le16(bytes, body + 2) == 1 && le32(bytes, body + 4) == uint32_t(kSoundRate)
                && le16(bytes, body + 14) == 16;
            if (!format_ok)
                throw fail("not 16-bit mono PCM at 48000 Hz");
        } else if (tag_is(bytes, at, "data")) {
            if (!format_ok)
                throw fail("the samples come before their format");
            const uint8_t* first = bytes.data() + body;
            if (keep == WavBytes::Outlive && std::endian::native == std::endian::little
                && reinterpret_cast<uintptr_t>(first) % alignof(int16_t) == 0)
                return { std::move(name), std::span(reinterpret_cast<const int16_t*>(first), size / 2) };
            std::vector<int16_t> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(le16(bytes, body + 2 * i));
            return { std::move(name), std::move(samples) };
        }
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
    for (size_t i = 0; i < m_bank->size(); ++i)
        m_requests[i].store(0, std::memory_order_relaxed);
}

void Mixer::start(size_t clip)
{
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
            const size_t take = std::min(n, samples.size() - at);
            for (size_t k = 0; k < take; ++k)
                sum[k] += samples[at + k];
            at = at + take == samples.size() ? kIdle : at + take;
        }
        for (size_t k = 0; k < n; ++k)
            out[done + k] = static_cast<int16_t>(std::clamp<int32_t>(sum[k], INT16_MIN, INT16_MAX));
    }
}

// ---- sound servers ---------------------------------------------------------

namespace {

bool names_default_server(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const size_t first = text.find_first_not_of(" \t", at);
        if (first < end && text.compare(first, 14, "default-server") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

}

bool pulse_server_may_answer(const MachineView& m)
{
    auto value_of = [&](const char* name) {
        const char* v = m.env(name);
        return v && *v ? std::optional<std::string>(v) : std::nullopt;
    };
    if (value_of("PULSE_SERVER"))
        return true;

    // The library reads one of these, each with its ".d" folder of more;
    // any of them naming a server will do.
    std::vector<std::string> confs;
    const auto home = value_of("HOME");
    std::optional<std::string> config_home = value_of("XDG_CONFIG_HOME");
    if (!config_home && home)
        config_home = *home + "/.config";
    if (const auto named = value_of("PULSE_CLIENTCONFIG")) {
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

    if (const auto runtime = value_of("PULSE_RUNTIME_PATH"); runtime && m.exists(*runtime + "/native"))
        return true;
    if (const auto runtime = value_of("XDG_RUNTIME_DIR")) {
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
    return m.exists("/run/pulse/native") || m.exists("/var/run/pulse/native") || m.exists("/usr/bin/pulseaudio");
}

// ---- the player ------------------------------------------------------------

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::open(std::shared_ptr<const SoundBank> bank)
{
    if (m_opened)
        return;
    m_opened = true;
    m_bank = std::move(bank);
    if (m_bank && !m_bank->empty())
        m_output = m_platform.open_sound(m_bank);
}

void SoundPlayer::play(std::string_view name)
{
    if (!m_output)
        return;
    for (size_t i = 0; i < m_bank->size(); ++i)
        if ((*m_bank)[i].name == name) {
            m_output->play(i);
            return;
        }
}

}
