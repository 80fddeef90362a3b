// Game controllers of the SDL backend. Names no SDL type.
#pragma once

#include "ui/tree/keys.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ui::sdl {

// SDL's game-controller subsystem, started and driven on a thread of its
// own. With SDL's automatic joystick updates on, every wait of the UI
// thread would become a 1 ms polling loop while a controller is attached;
// so the UI thread never touches a controller. The thread sleeps on the
// controllers' own device nodes (and on /dev/input for new ones), reads
// their state through SDL's mapping, and posts each change of the buttons
// the toolkit takes as one event of `event_type()`. A controller pulled out
// posts nothing: its buttons are not "released".
class Gamepads {
public:
    // Set before SDL starts: no joystick updates from SDL's event pump.
    static void prepare_hints();

    // `posted` runs on the thread after each event it posts: the UI
    // thread may be asleep where SDL would not wake it.
    explicit Gamepads(std::function<void()> posted);
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // The button and whether it went down, from one of this object's events.
    struct Change {
        PadButton button;
        bool down;
    };
    std::optional<Change> change_of(uint32_t type, int32_t code, void* data1) const;

private:
    void run();
    void wake();

    uint32_t m_event_type;
    std::function<void()> m_posted;
    std::atomic<bool> m_stop { false };
    int m_wake[2] { -1, -1 }; // a pipe the thread sleeps on (poll)
    // Windows, where the thread sleeps on a condition instead.
    std::mutex m_lock;
    std::condition_variable m_wake_up;
    bool m_woken = false;
    std::thread m_thread;
};

}
