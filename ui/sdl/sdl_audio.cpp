// Sound through SDL's audio subsystem.
//
// Supports:
// - the subsystem started only when sound is first wanted, so start-up and
//   the menu pay nothing for it
// - the desktop's default device: 16-bit mono at 48 kHz (SDL converts to
//   whatever the device takes), a 10 ms buffer
// - a stream named "Skitterlark", so the desktop's per-application volume
//   and mute find it
// - the audio thread runs the mixer and nothing else
// - starting the subsystem, opening the device and closing it on a thread
//   of their own: a sound server that does not answer, or a device whose
//   open blocks (a fifo nobody reads), leaves the game silent, never frozen;
//   the output is silent until the device is open, and neither dropping it
//   nor leaving the program waits for that thread
// - no device, or one that fails to open: the subsystem is shut again, no
//   message is shown and nothing else changes
// - only the drivers that may play here are tried: one that cannot still
//   loads its client library and configuration
#include "ui/sdl/sdl_audio.h"

#include <SDL.h>

#ifdef __linux__
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ui::sdl {

namespace {

// 480 frames at 48 kHz: a press is heard within a third of a game tick.
constexpr Uint16 kBufferFrames = 480;

extern "C" void quiet_alsa(const char*, int, const char*, int, const char*, ...) { }

// ALSA writes its complaints about a machine with no sound card to stderr;
// when SDL has fallen back to ALSA, they are turned off.
void silence_alsa()
{
#ifdef __linux__
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "alsa") != 0)
        return;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&quiet_alsa);
    dlclose(alsa);
#endif
}

// What the UI thread and the device's own thread share. The device thread
// makes every SDL audio call; the UI thread only asks for sounds and, when
// the output goes, for the device to close.
struct Device {
    explicit Device(std::shared_ptr<const SoundBank> bank) : mixer(std::move(bank)) { }

    static void SDLCALL fill(void* self, Uint8* stream, int bytes)
    {
        auto* samples = reinterpret_cast<int16_t*>(stream);
        static_cast<Device*>(self)->mixer.mix({ samples, size_t(bytes) / sizeof(int16_t) });
    }

    Mixer mixer;
    // Set by the device thread once the device plays.
    std::atomic<bool> playing { false };
    std::mutex lock;
    std::condition_variable wake;
    bool dropped = false; // the output is gone: close and end
};

// Held by a device thread while it is inside SDL's audio calls.
std::mutex g_in_sdl_audio;
// Set when the platform shuts SDL down: no audio call may follow.
std::atomic<bool> g_sdl_ending { false };
// Device threads still running, and a way to wait for them to end.
std::mutex g_threads_lock;
std::condition_variable g_threads_done;
int g_device_threads = 0;
// Of those, the ones whose device has not answered yet.
int g_opening = 0;

// SDL tries its drivers in turn, PulseAudio first, and one with nothing to
// play on here still costs its client library's memory (PulseAudio's about
// 0.5 MB). Only those that may play are tried, in SDL's order (the file and
// null drivers are never tried unasked); false when none may. A driver the
// user names in SDL_AUDIODRIVER is left to SDL.
bool choose_drivers()
{
#ifdef __linux__
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if (asked && *asked)
        return true;
    const MachineView here {
        [](const char* name) -> const char* { return SDL_getenv(name); },
        [](const std::string& path) {
            struct stat st;
            return stat(path.c_str(), &st) == 0;
        },
        [](const std::string& folder) {
            std::vector<std::string> names;
            if (DIR* d = opendir(folder.c_str())) {
                while (const dirent* e = readdir(d))
                    names.emplace_back(e->d_name);
                closedir(d);
            }
            return names;
        },
        [](const std::string& file) {
            std::string text;
            if (FILE* f = std::fopen(file.c_str(), "r")) {
                char buf[4096];
                // A configuration file is a few lines: reading stops well past that.
                for (size_t n; text.size() < (64u << 10) && (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                    text.append(buf, n);
                std::fclose(f);
            }
            return text;
        },
    };
    std::string drivers;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name != "disk" && name != "dummy" && sound_driver_may_play(name, here))
            drivers += (drivers.empty() ? "" : ",") + name;
    }
    if (drivers.empty())
        return false;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
#endif
    return true;
}

bool open_device(Device& d, SDL_AudioDeviceID& id)
{
    if (!choose_drivers() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    silence_alsa();
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = &Device::fill;
    want.userdata = &d;
    // No changes allowed: SDL converts, and the callback always gets the
    // format the mixer writes.
    id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id == 0 || g_sdl_ending) {
        if (!g_sdl_ending)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void run_device(std::shared_ptr<Device> d)
{
    SDL_AudioDeviceID id = 0;
    bool opened = false;
    {
        const std::lock_guard in_sdl(g_in_sdl_audio);
        opened = !g_sdl_ending && open_device(*d, id);
    }
    {
        const std::lock_guard l(g_threads_lock);
        --g_opening;
    }
    if (opened) {
        d->playing = true;
        std::unique_lock l(d->lock);
        d->wake.wait(l, [&] { return d->dropped; });
        l.unlock();
        d->playing = false;
        // Closing waits for SDL's audio thread, which a device that stopped
        // taking samples may hold.
        const std::lock_guard in_sdl(g_in_sdl_audio);
        if (!g_sdl_ending) {
            SDL_CloseAudioDevice(id);
            if (!g_sdl_ending)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    // SDL keeps its error text per thread, and frees it only for threads
    // it made itself.
    SDL_TLSCleanup();
    {
        const std::lock_guard l(g_threads_lock);
        --g_device_threads;
    }
    g_threads_done.notify_all();
}

class SdlSound final : public SoundOutput {
public:
    explicit SdlSound(std::shared_ptr<Device> device) : m_device(std::move(device)) { }
    ~SdlSound() override
    {
        {
            const std::lock_guard l(m_device->lock);
            m_device->dropped = true;
        }
        m_device->wake.notify_one();
    }
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // Silent until the device plays: a sound asked for before then would
    // start late.
    void play(size_t clip) override
    {
        if (m_device->playing)
            m_device->mixer.start(clip);
    }

private:
    std::shared_ptr<Device> m_device;
};


}

std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> bank)
{
    if (g_sdl_ending)
        return nullptr;
    // Read when a device opens: the names the desktop's mixer shows.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Skitterlark");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Skitterlark");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Game");
    // Devices coming and going are no business of the toolkit's.
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
    auto device = std::make_shared<Device>(std::move(bank));
    const std::lock_guard l(g_threads_lock);
    try {
        std::thread(run_device, device).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    ++g_device_threads;
    ++g_opening;
    return std::make_unique<SdlSound>(std::move(device));
}

bool sound_settled()
{
    const std::lock_guard l(g_threads_lock);
    return g_device_threads == 0;
}

bool end_sound_for_shutdown()
{
    // A dropped output closes its device on its own thread, within a few
    // buffers; a device that has not answered its open is not waited for.
    constexpr auto kCloseGrace = std::chrono::milliseconds(200);
    bool settled = false;
    {
        std::unique_lock l(g_threads_lock);
        settled = g_device_threads == 0
            || (g_opening == 0 && g_threads_done.wait_for(l, kCloseGrace, [] { return g_device_threads == 0; }));
    }
    // A thread still inside SDL keeps the lock and is left there; it makes
    // no further call, and ends with the process.
    std::unique_lock in_sdl(g_in_sdl_audio, std::try_to_lock);
    g_sdl_ending = true;
    return settled;
}

void allow_sound_again() { g_sdl_ending = false; }

}
