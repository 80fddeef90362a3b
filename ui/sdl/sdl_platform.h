// ui/sdl/: what it may include is in README.md here.
//
// The SDL2 backend of the toolkit: the clock, the event pump and the factory
// for windows. This header includes neither SDL nor GL (it only declares
// SDL_Event), so tests and the program entry can include it freely.
#pragma once

#include "ui/platform/platform.h"

#include <memory>
#include <string>
#include <string_view>

union SDL_Event;

namespace ui::sdl {

// Sets what SDL and Xlib read from the environment as the display opens.
// The program calls it before it starts any thread, since adding to the
// environment is not safe beside a thread that reads it; create_platform
// calls it when nobody has, and puts back what was only for the opening.
void prepare_environment();

// Starts SDL's video subsystem and returns the platform, or null with the
// reason in `error` (no display, SDL failed to start, a platform already
// exists). Windows must be destroyed before the platform.
std::unique_ptr<Platform> create_platform(std::string* error);

// Whether `url` may go to the desktop's opener: an https address with a host
// part and no spaces or control characters (xdg-open would read a leading
// "-" as an option, and other schemes can run local files).
bool acceptable_url(std::string_view url);

class Gamepads;
class Waker;
class DisplayWait;

class SdlPlatform final : public Platform {
public:
    ~SdlPlatform() override;

    std::unique_ptr<PlatformWindow> create_window(const WindowOptions&) override;
    uint64_t now_us() override;
    bool wait_event(PlatformEvent& out, std::optional<uint64_t> deadline_us) override;
    bool poll_event(PlatformEvent& out) override;
    // One pump of the window system, then SDL's queue as it stands.
    void take_pending(std::vector<PlatformEvent>& out) override;
    void show_message(const std::string& title, const std::string& text) override;
    bool open_url(const std::string& url) override;
    float screen_scale() override { return 1.0f; }
    std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> bank) override;
    void start_gamepads() override;

private:
    friend std::unique_ptr<Platform> create_platform(std::string*);
    SdlPlatform();

    // The next SDL event before the deadline; false once it has passed.
    bool next_sdl_event(SDL_Event& e, std::optional<uint64_t> deadline_us);
    // The same on X11 and Wayland, sleeping on the connection (display_wait).
    bool next_display_event(SDL_Event& e, std::optional<uint64_t> deadline_us);
    void pump();
    // A quit signal the waker caught, as SDL's quit event.
    void queue_quit_signal();
    // False for events the toolkit does not take (they are skipped).
    bool translate(const SDL_Event& e, PlatformEvent& out);
    // An SDL event's time (SDL's milliseconds) on our clock.
    uint64_t happened_at(uint32_t sdl_timestamp);
    bool translate_pad_event(const SDL_Event& e, PlatformEvent& out);

    uint64_t m_counter_hz = 1;
    // A wait that ran out found nothing: the queue is as fresh as a pump
    // would make it, until the turn takes it.
    bool m_queue_fresh = false;
    uint64_t m_last_pump_us = 0;
    // Ends a sleep on the display connection from the controllers' thread.
    std::unique_ptr<Waker> m_waker;
    std::unique_ptr<DisplayWait> m_display_wait; // null on Windows and before a window
    bool m_looked_for_display = false;
    bool m_gl_window_made = false;
    // SDL window units per logical pixel: the desktop scale on X11, 1 where
    // SDL scales by itself.
    float m_system_scale = 1;
    std::unique_ptr<Gamepads> m_gamepads;
};

}
