// Game controllers, on a thread of their own.
//
// Supports:
// - SDL's game-controller API and its mapping database: A, B, Start, the
//   D-pad, and the left stick as four directions (pushed past half way to
//   press, back under a quarter to release)
// - controllers present when it starts and plugged in later; one pulled out
//   is closed and posts nothing more
// - no polling on the UI thread: SDL's automatic updates are off, the
//   thread updates SDL's joysticks itself and sleeps on poll(2) over its
//   own descriptors of the controllers' device nodes, an inotify watch of
//   /dev/input for new ones, and a pipe that ends it; a controller without
//   a device node (SDL's virtual ones) is looked at every 10 ms instead;
//   on Windows, which has no device nodes to sleep on, every controller is
//   (and without one the thread looks for new ones once a second)
// - SDL's own rule for a window without the focus: its presses are dropped
#include "ui/sdl/sdl_gamepads.h"

#include <SDL.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ui::sdl {

namespace {

// Without a device node to sleep on, a controller is read this often.
constexpr int kNodelessPollMs = 10;
// How often the thread looks for controllers by itself; a new device
// node wakes it sooner, and SDL may learn of it a little after the node.
constexpr int kIdleCheckMs = 1000;
constexpr int kAfterHotplugCheckMs = 50;
constexpr int kHotplugFollowUps = 20;
// The stick's share of its travel that presses and releases a direction.
constexpr int kStickPress = 16384;
constexpr int kStickRelease = 8192;

constexpr std::array kButtons { PadButton::A, PadButton::B, PadButton::Start, PadButton::Up, PadButton::Down,
    PadButton::Left, PadButton::Right };

uint32_t bit(PadButton b) { return 1u << unsigned(b); }

// -1, 0 or 1 after `value`, keeping `now` inside the band between the two
// thresholds.
int stick_step(int now, int value)
{
    if (value <= -kStickPress)
        return -1;
    if (value >= kStickPress)
        return 1;
    if (now != 0 && (value > -kStickRelease && value < kStickRelease))
        return 0;
    return now;
}

struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    int fd = -1; // ours, on the device node: only to wake on
    uint32_t held = 0;
    int stick_x = 0;
    int stick_y = 0;
};

uint32_t read_buttons(Pad& pad)
{
    SDL_GameController* c = pad.controller;
    auto on = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    pad.stick_x = stick_step(pad.stick_x, SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    pad.stick_y = stick_step(pad.stick_y, SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    uint32_t held = 0;
    if (on(SDL_CONTROLLER_BUTTON_A))
        held |= bit(PadButton::A);
    if (on(SDL_CONTROLLER_BUTTON_B))
        held |= bit(PadButton::B);
    if (on(SDL_CONTROLLER_BUTTON_START))
        held |= bit(PadButton::Start);
    if (on(SDL_CONTROLLER_BUTTON_DPAD_UP) || pad.stick_y < 0)
        held |= bit(PadButton::Up);
    if (on(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || pad.stick_y > 0)
        held |= bit(PadButton::Down);
    if (on(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || pad.stick_x < 0)
        held |= bit(PadButton::Left);
    if (on(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || pad.stick_x > 0)
        held |= bit(PadButton::Right);
    return held;
}

#ifndef _WIN32
void drain(int fd)
{
    char buffer[1024];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}
#endif

void close_pad(Pad& pad)
{
#ifndef _WIN32
    if (pad.fd >= 0)
        close(pad.fd);
#endif
    SDL_GameControllerClose(pad.controller);
}

// The events SDL's joystick layers would post: nothing reads them, and each
// would wake the UI thread.
void ignore_device_events()
{
    for (Uint32 type = SDL_JOYAXISMOTION; type <= SDL_JOYBATTERYUPDATED; ++type)
        SDL_EventState(type, SDL_IGNORE);
    for (Uint32 type = SDL_CONTROLLERAXISMOTION; type <= SDL_CONTROLLERSENSORUPDATE; ++type)
        SDL_EventState(type, SDL_IGNORE);
}

}

void Gamepads::prepare_hints()
{
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
}

Gamepads::Gamepads(std::function<void()> posted)
    : m_event_type(SDL_RegisterEvents(1))
    , m_posted(std::move(posted))
{
    if (m_event_type == Uint32(-1))
        return;
#ifndef _WIN32
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
#endif
    m_thread = std::thread([this] { run(); });
}

Gamepads::~Gamepads()
{
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
#ifndef _WIN32
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
#endif
}

void Gamepads::wake()
{
#ifdef _WIN32
    {
        const std::lock_guard l(m_lock);
        m_woken = true;
    }
    m_wake_up.notify_one();
#else
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(m_wake[1], &c, 1);
    }
#endif
}

std::optional<Gamepads::Change> Gamepads::change_of(uint32_t type, int32_t code, void* data1) const
{
    if (type != m_event_type || code < 0 || code > int32_t(PadButton::Right))
        return std::nullopt;
    return Change { PadButton(code), data1 != nullptr };
}

void Gamepads::run()
{
    // Opening devices can take a while (some controllers are asked for
    // their state over USB or Bluetooth): it happens here, never on the UI
    // thread.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        SDL_TLSCleanup();
        return;
    }
    ignore_device_events();
#ifndef _WIN32
    int hotplug = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (hotplug >= 0 && inotify_add_watch(hotplug, "/dev/input", IN_CREATE | IN_ATTRIB | IN_DELETE) < 0) {
        close(hotplug);
        hotplug = -1;
    }
#endif
    std::vector<Pad> pads;
    int follow_ups = 0;
    auto post = [this](PadButton b, bool down) {
        SDL_Event e {};
        e.type = m_event_type;
        e.user.code = int32_t(b);
        e.user.data1 = down ? reinterpret_cast<void*>(1) : nullptr;
        if (SDL_PushEvent(&e) == 1 && m_posted)
            m_posted();
    };

    while (!m_stop) {
        SDL_GameControllerUpdate();
        // Pulled out: closed, and nothing it "released" on the way out.
        for (size_t i = pads.size(); i-- > 0;)
            if (!SDL_GameControllerGetAttached(pads[i].controller)) {
                close_pad(pads[i]);
                pads.erase(pads.begin() + std::ptrdiff_t(i));
            }
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i))
                continue;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            bool known = false;
            for (const Pad& p : pads)
                known = known || p.id == id;
            if (known)
                continue;
            Pad pad;
            pad.controller = SDL_GameControllerOpen(i);
            if (!pad.controller)
                continue;
            pad.id = id;
#ifndef _WIN32
            if (const char* path = SDL_GameControllerPath(pad.controller))
                pad.fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
            // What is held as it comes is a press: it may be the press
            // that the player plugged it in for.
            pads.push_back(pad);
        }
        for (Pad& pad : pads) {
            const uint32_t held = read_buttons(pad);
            for (PadButton b : kButtons)
                if ((held ^ pad.held) & bit(b))
                    post(b, held & bit(b));
            pad.held = held;
        }

#ifdef _WIN32
        {
            std::unique_lock l(m_lock);
            m_wake_up.wait_for(l, std::chrono::milliseconds(pads.empty() ? kIdleCheckMs : kNodelessPollMs),
                [this] { return m_woken; });
            m_woken = false;
        }
        (void)follow_ups;
#else
        // Sleep until a device has something, a device node comes or goes,
        // or the destructor wakes us.
        std::vector<pollfd> fds { { m_wake[0], POLLIN, 0 } };
        if (hotplug >= 0)
            fds.push_back({ hotplug, POLLIN, 0 });
        bool nodeless = false;
        for (const Pad& pad : pads) {
            if (pad.fd >= 0)
                fds.push_back({ pad.fd, POLLIN, 0 });
            else
                nodeless = true;
        }
        int timeout = follow_ups > 0 ? kAfterHotplugCheckMs : kIdleCheckMs;
        if (nodeless)
            timeout = kNodelessPollMs;
        follow_ups = std::max(0, follow_ups - 1);
        if (poll(fds.data(), nfds_t(fds.size()), timeout) <= 0)
            continue;
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            drain(p.fd);
            if (p.fd == hotplug)
                follow_ups = kHotplugFollowUps;
        }
        // A node that is gone reports an error for ever: stop sleeping on it.
        for (Pad& pad : pads)
            for (const pollfd& p : fds)
                if (p.fd == pad.fd && pad.fd >= 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                    close(pad.fd);
                    pad.fd = -1;
                    follow_ups = kHotplugFollowUps;
                }
#endif
    }
    for (Pad& pad : pads)
        close_pad(pad);
#ifndef _WIN32
    if (hotplug >= 0)
        close(hotplug);
#endif
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // SDL frees its per-thread data only for threads it made itself.
    SDL_TLSCleanup();
}

}
