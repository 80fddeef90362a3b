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
// - no device, or one that fails to open: the subsystem is shut again, no
//   message is shown and nothing else changes
#include "ui/sdl/sdl_audio.h"

#include <SDL.h>

#ifdef __linux__
#include <dlfcn.h>
#endif

#include <cstring>

namespace ui::sdl {

namespace {

// 480 frames at 48 kHz: a press is heard within a third of a game tick.
constexpr Uint16 kBufferFrames = 480;

class SdlSound final : public SoundOutput {
public:
    explicit SdlSound(std::shared_ptr<const SoundBank> bank) : m_mixer(std::move(bank)) { }
    ~SdlSound() override
    {
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    bool open();
    void play(size_t clip) override { m_mixer.start(clip); }

private:
    static void SDLCALL fill(void* self, Uint8* stream, int bytes)
    {
        auto* samples = reinterpret_cast<int16_t*>(stream);
        static_cast<SdlSound*>(self)->m_mixer.mix({ samples, size_t(bytes) / sizeof(int16_t) });
    }

    Mixer m_mixer;
    SDL_AudioDeviceID m_device = 0;
};

bool SdlSound::open()
{
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = &SdlSound::fill;
    want.userdata = this;
    // No changes allowed: SDL converts, and the callback always gets the
    // format the mixer writes.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (m_device == 0)
        return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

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

}

std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> bank)
{
    // Read when a device opens: the names the desktop's mixer shows.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Skitterlark");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Skitterlark");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Game");
    // Devices coming and going are no business of the toolkit's.
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    silence_alsa();
    // From here the output shuts the subsystem when it goes.
    auto sound = std::make_unique<SdlSound>(std::move(bank));
    if (!sound->open())
        return nullptr;
    return sound;
}

}
