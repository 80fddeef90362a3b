// Sound in the toolkit: reading WAV clips, the mixer the audio thread runs,
// and the player the game asks for sounds by name.
#include "ui/platform/audio.h"
#include "ui/platform/headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// WAV numbers are little-endian, so the low byte goes first: 48000 is 0xBB80 and is written 80 BB.
// The casts drop everything above bit 15.
void u16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void u32(Bytes& b, uint32_t v) { u16(b, v & 0xffff); u16(b, v >> 16); }
// Copies exactly four characters and no terminator, so a shorter name must carry its own padding,
// as "fmt " does with its trailing space.
void tag(Bytes& b, const char* t)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(t[i]));
}

// The defaults describe the one format the tests expect read_wav to accept. A refusal case
// overrides a single field, so a throw can be traced to that field. Code 1 is integer PCM and 3 is
// floating point.
struct Format {
    uint32_t code = 1, channels = 1, rate = 48000, bits = 16;
};

void chunk(Bytes& b, const char* t, const Bytes& body)
{
    tag(b, t);
    // The size is that of the body alone, without the eight header bytes or the padding below.
    u32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets. A body of 3 bytes still records size 3 but takes 4 + 4 +
    // 3 + 1 = 12 bytes, and a reader that trusts the size alone would look for the next chunk one
    // byte early.
    if (body.size() & 1)
        b.push_back(0);
}

// Gives the 16-byte PCM form of the chunk: 2 + 2 + 4 + 4 + 2 + 2. The field order is fixed by the
// format.
Bytes fmt_body(const Format& f)
{
    Bytes b;
    u16(b, f.code);
    u16(b, f.channels);
    u32(b, f.rate);
    // Bytes per second, then bytes per frame on the next line. The defaults give 48000 * 1 * 16 /
    // 8 = 96000 and 2.
    u32(b, f.rate * f.channels * f.bits / 8);
    u16(b, f.channels * f.bits / 8);
    u16(b, f.bits);
    return b;
}

Bytes samples_body(const std::vector<int16_t>& s)
{
    Bytes b;
    // Going through uint16_t keeps the two's complement bits of negative samples: -1000 becomes
    // 0xFC18, written 18 FC.
    for (int16_t v : s)
        u16(b, uint16_t(v));
    return b;
}

// RIFF around the chunks as given.
Bytes riff(const Bytes& chunks, const char* form = "WAVE")
{
    Bytes b;
    tag(b, "RIFF");
    // The RIFF size counts the form tag and the chunks, but not the tag "RIFF" or the size field
    // itself.
    u32(b, uint32_t(4 + chunks.size()));
    tag(b, form);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// With these two chunks the samples start at byte 44: 12 of RIFF header, 8 + 16 of format, 8 of
// data header. That offset is even, so whether the samples are aligned depends only on the address
// of the file's first byte.
Bytes wav(const std::vector<int16_t>& s, const Format& f = {})
{
    Bytes c;
    chunk(c, "fmt ", fmt_body(f));
    chunk(c, "data", samples_body(s));
    return riff(c);
}

// Spans have no equality operator, so samples are copied into a vector that EXPECT_EQ can compare
// and print.
std::vector<int16_t> values(std::span<const int16_t> s) { return { s.begin(), s.end() }; }

TEST(ReadWav, ReadsMonoSixteenBitPcmAndSkipsOtherChunks)
{
    const std::vector<int16_t> s { 0, 1000, -1000, 32767, -32768 };
    EXPECT_EQ(values(ui::read_wav("plain", wav(s)).samples), s);

    // A metadata chunk of odd size (padded) before the format, one between
    // format and samples.
    Bytes c;
    // Three bytes, so chunk() adds a pad byte. The reader has to step over it to find "fmt " at
    // all.
    chunk(c, "LIST", Bytes { 'a', 'b', 'c' });
    chunk(c, "fmt ", fmt_body({}));
    chunk(c, "fact", Bytes { 1, 0, 0, 0 });
    chunk(c, "data", samples_body(s));
    const ui::SoundClip clip = ui::read_wav("extra", riff(c));
    EXPECT_EQ(clip.name, "extra");
    EXPECT_EQ(values(clip.samples), s);
}

// The embedded sounds are read in place; anything else gets a copy of its
// own, which outlives the bytes and every copy of the clip.
TEST(ReadWav, PointsIntoBytesThatOutliveItOnlyWhereTheyLieAsSamples)
{
    const std::vector<int16_t> s { 7, -7, 300, -300 };
    const Bytes file = wav(s);
    // The same file once more at an odd address: samples there cannot be read in place.
    std::vector<uint8_t> odd_buffer(file.size() + 2);
    // Picks whichever of the first two addresses is odd. The buffer has two bytes to spare, so the
    // shifted file still fits. The samples, 44 bytes further on, are then at an odd address too,
    // where an int16_t must not be read.
    uint8_t* odd = odd_buffer.data() + (reinterpret_cast<uintptr_t>(odd_buffer.data()) % 2 == 0 ? 1 : 0);
    std::memcpy(odd, file.data(), file.size());
    const struct {
        const char* what;
        std::span<const uint8_t> bytes;
        ui::WavBytes keep;
        bool in_place;
    } cases[] = {
        { "bytes that outlive it", file, ui::WavBytes::Outlive, true },
        { "bytes that may go", file, ui::WavBytes::Copy, false },
        { "samples at an odd address", { odd, file.size() }, ui::WavBytes::Outlive, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Held in an optional so that the clip can be destroyed before its copy is read.
        std::optional<ui::SoundClip> clip = ui::read_wav("clip", c.bytes, c.keep);
        const auto* first = reinterpret_cast<const uint8_t*>(clip->samples.data());
        // A first sample inside the file's own byte range means the clip points into it; outside
        // means the clip has storage of its own.
        EXPECT_EQ(first >= c.bytes.data() && first < c.bytes.data() + c.bytes.size(), c.in_place);
        const ui::SoundClip copy = *clip;
        // With the original gone, the copy must still reach its samples, whether they are in the
        // file or in storage the clips shared.
        clip.reset();
        EXPECT_EQ(values(copy.samples), s);
    }
}

TEST(ReadWav, RefusesWhatIsNotSixteenBitMonoAt48kHz)
{
    const std::vector<int16_t> s { 1, 2, 3 };
    // Both chunks are well formed here; only their order is wrong.
    Bytes data_first;
    chunk(data_first, "data", samples_body(s));
    chunk(data_first, "fmt ", fmt_body({}));
    Bytes short_fmt;
    // Two bytes short of what fmt_body writes, so the chunk ends before the bits per sample.
    chunk(short_fmt, "fmt ", Bytes(14, 0));
    Bytes no_data;
    chunk(no_data, "fmt ", fmt_body({}));
    Bytes past_end = wav(s);
    // The data header still says 6 bytes for three samples, but only 4 are left.
    past_end.resize(past_end.size() - 2); // the data chunk claims two bytes more

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "empty", {} },
        { "too short for a header", Bytes { 'R', 'I', 'F', 'F' } },
        { "another container", riff(no_data, "AVI ") },
        { "stereo", wav(s, { .channels = 2 }) },
        { "8-bit", wav(s, { .bits = 8 }) },
        { "44.1 kHz", wav(s, { .rate = 44100 }) },
        { "floating point", wav(s, { .code = 3 }) },
        { "samples before their format", riff(data_first) },
        { "format chunk too short", riff(short_fmt) },
        { "no samples", riff(no_data) },
        { "a chunk past the end", past_end },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(ui::read_wav("bad", c.bytes), std::runtime_error);
    }
}

// ---- the mixer ---------------------------------------------------------------

std::shared_ptr<const ui::SoundBank> bank(std::vector<std::vector<int16_t>> clips)
{
    // Clips are named by position, "clip0", "clip1" and so on. The mixer tests start them by
    // index, the player tests ask for them by name.
    auto b = std::make_shared<ui::SoundBank>();
    for (size_t i = 0; i < clips.size(); ++i)
        b->push_back({ "clip" + std::to_string(i), std::move(clips[i]) });
    return b;
}

// What one callback of `frames` gives, starting from a buffer of junk.
std::vector<int16_t> mix(ui::Mixer& m, size_t frames)
{
    // The junk shows that mix() must write every frame and not add to what is there: a frame left
    // alone would read 12345 instead of silence.
    std::vector<int16_t> out(frames, 12345);
    m.mix(out);
    return out;
}

using V = std::vector<int16_t>;

TEST(Mixer, SilenceUntilStartedAndAfterTheClipEnds)
{
    ui::Mixer m(bank({ { 5, 6, 7 } }));
    EXPECT_EQ(mix(m, 4), (V { 0, 0, 0, 0 }));
    m.start(0);
    EXPECT_EQ(mix(m, 2), (V { 5, 6 }));
    // One sample was left from the callback before, so the clip ends inside this one and the rest
    // must be filled with zeros.
    EXPECT_EQ(mix(m, 3), (V { 7, 0, 0 }));
    EXPECT_EQ(mix(m, 2), (V { 0, 0 }));
    m.start(7); // no such clip
    EXPECT_EQ(mix(m, 2), (V { 0, 0 }));
}

TEST(Mixer, PlaysSeveralClipsAtOnce)
{
    ui::Mixer m(bank({ { 100, 100, 100, 100 }, { 10, 20 } }));
    m.start(0);
    EXPECT_EQ(mix(m, 2), (V { 100, 100 }));
    m.start(1);
    // The first clip has two samples left and the second starts at the top of this callback: 100 +
    // 10, 100 + 20, then both are over.
    EXPECT_EQ(mix(m, 4), (V { 110, 120, 0, 0 }));
}

TEST(Mixer, AClipStartedAgainRestartsInsteadOfStacking)
{
    ui::Mixer m(bank({ { 1, 2, 3, 4, 5 } }));
    m.start(0);
    EXPECT_EQ(mix(m, 2), (V { 1, 2 }));
    m.start(0);
    // Back at the first sample. A second voice on top of the old one would have given 3 + 1, 4 +
    // 2, 5 + 3.
    EXPECT_EQ(mix(m, 3), (V { 1, 2, 3 }));
    // Two starts between callbacks are one voice, not two.
    m.start(0);
    m.start(0);
    EXPECT_EQ(mix(m, 6), (V { 1, 2, 3, 4, 5, 0 }));
}

TEST(Mixer, SumsSaturateAtTheEndsOfSixteenBits)
{
    // The sums are 40000, -40000 and 15000. The first two must clamp instead of wrapping round to
    // the opposite sign, and the third fits and must come out unchanged.
    ui::Mixer m(bank({ { 30000, -30000, 20000 }, { 10000, -10000, -5000 } }));
    m.start(0);
    m.start(1);
    EXPECT_EQ(mix(m, 3), (V { 32767, -32768, 15000 }));
}

TEST(Mixer, ClipsLongerThanOneCallbackRunOnWithoutAGap)
{
    V clip(1500);
    // Values run from -48 to 48 and repeat every 97 samples. As 480 is no multiple of 97, a
    // callback's worth skipped or played twice would not line up with the expected samples.
    for (size_t i = 0; i < clip.size(); ++i)
        clip[i] = int16_t(i % 97) - 48;
    ui::Mixer m(bank({ clip }));
    m.start(0);
    V heard;
    for (int k = 0; k < 4; ++k) {
        const V part = mix(m, 480); // SDL's buffer
        heard.insert(heard.end(), part.begin(), part.end());
    }
    V expected = clip;
    // Four callbacks make 1920 frames: 1500 of clip, then 420 of silence. The clip ends 60 frames
    // into the fourth.
    expected.resize(1920, 0);
    EXPECT_EQ(heard, expected);
}

// ---- the player ----------------------------------------------------------------

TEST(SoundPlayer, OpensTheOutputOnceAndPlaysClipsByName)
{
    ui::HeadlessPlatform platform;
    ui::SoundPlayer player(platform);
    // The request is dropped, not kept for later: the list checked at the end has no entry for it.
    player.play("clip1"); // not open yet: nothing
    EXPECT_EQ(platform.sound_opens, 0);

    platform.advance_clock_to(2'000'000);
    player.open(bank({ { 1 }, { 2 } }));
    // The second bank is ignored along with the second open. It has no "clip1", so the "clip1"
    // played below can only come from the first.
    player.open(bank({ { 3 } }));
    EXPECT_EQ(platform.sound_opens, 1);
    EXPECT_EQ(platform.sound_opened_at_us, 2'000'000u);

    player.play("clip1");
    player.play("no such sound");
    platform.advance_clock_to(2'500'000);
    player.play("clip0");
    using P = ui::HeadlessPlatform::Played;
    // Each entry carries the platform's clock in microseconds at the time of the request. The
    // unknown name leaves no entry.
    EXPECT_EQ(platform.played, (std::vector<P> { { "clip1", 2'000'000 }, { "clip0", 2'500'000 } }));
}

TEST(SoundPlayer, WithoutADeviceEveryRequestIsDroppedQuietly)
{
    ui::HeadlessPlatform platform;
    // Has to be set before open(), which is the one time the player tries the device.
    platform.sound_device = false;
    ui::SoundPlayer player(platform);
    player.open(bank({ { 1 } }));
    player.open(bank({ { 1 } }));
    player.play("clip0");
    EXPECT_EQ(platform.sound_opens, 1) << "a failed open is not retried";
    // opened() says that opening was attempted, not that it worked. That is what keeps the second
    // open() from trying again.
    EXPECT_TRUE(player.opened());
    EXPECT_TRUE(platform.played.empty());
    EXPECT_TRUE(platform.messages.empty());
}

// ---- sound drivers --------------------------------------------------------------

// A made-up machine: its environment, and its files by path with their
// text; a folder is there when a file lies under it.
std::map<std::string, std::string> g_env;
// The functions in kMadeUp capture nothing, so the machine they describe lives in these two
// globals. expect_tried fills both before each question.
std::map<std::string, std::string> g_files;

const ui::MachineView kMadeUp {
    [](const char* name) -> const char* {
        // An unset variable gives null and one set to nothing gives an empty string, so a lookup
        // can tell them apart. The pointer is into g_env and lasts only until the next case
        // replaces it.
        const auto it = g_env.find(name);
        return it == g_env.end() ? nullptr : it->second.c_str();
    },
    [](const std::string& path) {
        const auto it = g_files.lower_bound(path);
        // The added slash keeps a longer name from passing for a folder: a file under
        // /etc/pulse/client.conf.d does not make /etc/pulse/client.conf exist.
        return it != g_files.end() && (it->first == path || it->first.starts_with(path + "/"));
    },
    [](const std::string& folder) {
        // A set, because several files under one subfolder would otherwise list its name several
        // times.
        std::set<std::string> names;
        // Takes the path part right after the folder. For /etc/alsa (9 characters) and
        // /etc/alsa/conf.d/99-pulse.conf it starts at 10, finds the next slash at 16 and takes 16
        // - 9 - 1 = 6 characters, "conf.d". With no further slash the length is huge and substr
        // stops at the end of the path.
        for (const auto& [path, text] : g_files)
            if (path.starts_with(folder + "/"))
                names.insert(path.substr(folder.size() + 1, path.find('/', folder.size() + 1) - folder.size() - 1));
        return std::vector<std::string>(names.begin(), names.end());
    },
    [](const std::string& file) {
        const auto it = g_files.find(file);
        // A file that is not there reads the same as an empty one.
        return it == g_files.end() ? std::string() : it->second;
    },
};

struct DriverCase {
    const char* what;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> files; // path, text
    bool tried;
};

// Both maps are replaced whole for each case, so nothing set for one case is left over in the
// next.
void expect_tried(const char* driver, std::span<const DriverCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_env = c.env;
        g_files = c.files;
        EXPECT_EQ(ui::sound_driver_may_play(driver, kMadeUp), c.tried);
    }
}

// PulseAudio, on machines that have one of the places its library looks
// at for a server, or none. Only "none" skips it.
TEST(SoundDrivers, PulseAudioIsTriedWhereverItsLibraryWouldFindAServer)
{
    using Env = std::map<std::string, std::string>;
    // The two differ only in XDG_RUNTIME_DIR. Without it the per-machine folder under the
    // configuration folder counts; with it that folder is ignored, even when a socket lies there.
    const Env desktop { { "HOME", "/home/u" }, { "XDG_RUNTIME_DIR", "/run/user/1000" } };
    const Env no_runtime { { "HOME", "/home/u" } };
    // Several refused rows are near misses of accepted ones: a runtime folder without "native" in
    // it, a name ending in ".conf~", a server line behind a comment sign. Keep such pairs together
    // when changing the lookup.
    const DriverCase cases[] = {
        { "nothing there", desktop, {}, false },
        { "the user's socket", desktop, { { "/run/user/1000/pulse/native", "" } }, true },
        { "a socket in another user's runtime folder", desktop, { { "/run/user/1001/pulse/native", "" } }, false },
        { "a server named in the environment", Env { { "PULSE_SERVER", "tcp:box" } }, {}, true },
        { "PULSE_SERVER empty", Env { { "PULSE_SERVER", "" } }, {}, false },
        { "PULSE_RUNTIME_PATH's socket", Env { { "PULSE_RUNTIME_PATH", "/p" } }, { { "/p/native", "" } }, true },
        { "the system-wide socket", desktop, { { "/run/pulse/native", "" } }, true },
        { "the system-wide socket under /var/run", desktop, { { "/var/run/pulse/native", "" } }, true },
        { "a daemon to spawn", desktop, { { "/usr/bin/pulseaudio", "" } }, true },
        { "no runtime folder: the per-machine one", no_runtime, { { "/home/u/.config/pulse/m1-runtime/native", "" } }, true },
        { "no runtime folder: the per-machine one, empty", no_runtime, { { "/home/u/.config/pulse/m1-runtime/x", "" } }, false },
        { "no runtime folder: under XDG_CONFIG_HOME", Env { { "HOME", "/home/u" }, { "XDG_CONFIG_HOME", "/c" } },
            { { "/c/pulse/m1-runtime/native", "" } }, true },
        { "a runtime folder: the per-machine one is not used", desktop,
            { { "/home/u/.config/pulse/m1-runtime/native", "" } }, false },
        { "client.conf names a server", desktop, { { "/etc/pulse/client.conf", "; comment\n  default-server = tcp:box\n" } }, true },
        { "client.conf with the server commented out", desktop,
            { { "/etc/pulse/client.conf", "; default-server = tcp:box\n# default-server = x\nautospawn = no\n" } }, false },
        { "client.conf.d names a server", desktop, { { "/etc/pulse/client.conf.d/01-x.conf", "default-server=tcp:box\n" } }, true },
        { "client.conf.d: not a .conf", desktop, { { "/etc/pulse/client.conf.d/01-x.conf~", "default-server=tcp:box\n" } }, false },
        { "the user's client.conf names a server", desktop, { { "/home/u/.config/pulse/client.conf", "default-server=tcp:box\n" } },
            true },
        { "PULSE_CLIENTCONFIG replaces the others", Env { { "PULSE_CLIENTCONFIG", "/mine.conf" } },
            { { "/mine.conf", "autospawn = no\n" }, { "/etc/pulse/client.conf", "default-server=tcp:box\n" } }, false },
        { "PULSE_CLIENTCONFIG names a server", Env { { "PULSE_CLIENTCONFIG", "/mine.conf" } },
            { { "/mine.conf", "default-server=tcp:box\n" } }, true },
    };
    expect_tried("pulseaudio", cases);
}

// The stock ALSA configuration plays on a card only; with another one,
// anything may lie behind it.
TEST(SoundDrivers, AlsaIsTriedWithACardOrAConfigurationBeyondTheStockOne)
{
    using Env = std::map<std::string, std::string>;
    const Env user { { "HOME", "/home/u" } };
    // The final p in pcmC0D0p marks a playback device, so control and timer nodes alone do not
    // count as a card. ALSA_CONFIG_PATH is enough by being set, though its file is not on the
    // made-up machine.
    const DriverCase cases[] = {
        { "no card and the stock configuration", user, { { "/usr/share/alsa/alsa.conf", "" } }, false },
        { "a card's playback device", user, { { "/dev/snd/pcmC0D0p", "" }, { "/dev/snd/controlC0", "" } }, true },
        { "only a card's control and a timer", user, { { "/dev/snd/controlC0", "" }, { "/dev/snd/timer", "" } }, false },
        { "the machine's asound.conf", user, { { "/etc/asound.conf", "" } }, true },
        { "the user's .asoundrc", user, { { "/home/u/.asoundrc", "" } }, true },
        { "the user's asoundrc under .config", user, { { "/home/u/.config/alsa/asoundrc", "" } }, true },
        { "the user's asoundrc under XDG_CONFIG_HOME", Env { { "HOME", "/home/u" }, { "XDG_CONFIG_HOME", "/c" } },
            { { "/c/alsa/asoundrc", "" } }, true },
        { "ALSA_CONFIG_PATH", Env { { "ALSA_CONFIG_PATH", "/mine.conf" } }, {}, true },
        { "a plugin's configuration", user, { { "/usr/share/alsa/alsa.conf.d/50-pipewire.conf", "" } }, true },
        { "a configuration enabled in /etc", user, { { "/etc/alsa/conf.d/99-pulse.conf", "" } }, true },
        { "a stray file among the configurations", user, { { "/etc/alsa/conf.d/README", "" } }, false },
    };
    expect_tried("alsa", cases);
}

TEST(SoundDrivers, PipeWireIsTriedWhereItsSocketIs)
{
    using Env = std::map<std::string, std::string>;
    const Env desktop { { "HOME", "/home/u" }, { "XDG_RUNTIME_DIR", "/run/user/1000" } };
    // The "bus" file makes the runtime folder exist, so the first row shows that the folder
    // without PipeWire's socket is not enough. A named remote counts with no files at all.
    const DriverCase cases[] = {
        { "no socket", desktop, { { "/run/user/1000/bus", "" } }, false },
        { "the user's socket", desktop, { { "/run/user/1000/pipewire-0", "" } }, true },
        { "a socket in PIPEWIRE_RUNTIME_DIR", Env { { "PIPEWIRE_RUNTIME_DIR", "/p" } }, { { "/p/pipewire-0", "" } }, true },
        { "the system-wide socket", desktop, { { "/run/pipewire/pipewire-0", "" } }, true },
        { "a remote named", Env { { "PIPEWIRE_REMOTE", "other" } }, {}, true },
    };
    expect_tried("pipewire", cases);
}

// sndio on Linux falls back to ALSA when no server answers; OSS needs its
// device; a driver with no lookup of its own is always tried.
TEST(SoundDrivers, SndioOssAndOthersAreTriedWhereTheyMayPlay)
{
    using Env = std::map<std::string, std::string>;
    const Env user { { "HOME", "/home/u" } };
    // The last row has neither server nor AUDIODEVICE and passes on the same card device that the
    // ALSA test uses.
    const DriverCase sndio[] = {
        { "nothing there", user, { { "/tmp/other", "" } }, false },
        { "a server's socket", user, { { "/tmp/sndio/sock0", "" } }, true },
        { "AUDIODEVICE", Env { { "AUDIODEVICE", "snd@box/0" } }, {}, true },
        { "an ALSA card", user, { { "/dev/snd/pcmC0D0p", "" } }, true },
    };
    expect_tried("sndio", sndio);
    // OSS goes by the driver name "dsp". A numbered device counts as much as the plain one.
    const DriverCase oss[] = {
        { "no device", user, { { "/dev/null", "" } }, false },
        { "/dev/dsp", user, { { "/dev/dsp", "" } }, true },
        { "/dev/dsp1", user, { { "/dev/dsp1", "" } }, true },
        { "AUDIODEV", Env { { "AUDIODEV", "/dev/mine" } }, {}, true },
    };
    expect_tried("dsp", oss);
    // An empty machine, and still true: without a lookup to rule it out, a driver must not be
    // skipped.
    const DriverCase any[] = { { "nothing there", user, {}, true } };
    expect_tried("jack", any);
}

}
