// ui/app/: what it may include is in README.md here; the layers in ui/README.md.
//
// The application object: creates the registered screens in order, runs the
// event loop (timers, the animation clock, input, painting) and destroys the
// screens in reverse order at the end.
#pragma once

#include "ui/app/form.h"
#include "ui/paint/bitmap.h"
#include "ui/platform/audio.h"
#include "ui/platform/platform.h"
#include "ui/tree/tree_host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Timer;
class FloatAnimation;

enum class Orientation { Portrait, Landscape };

class Application : public TimerHost {
public:
    explicit Application(Platform& platform);
    ~Application();

    // The one running application (set while an Application exists).
    static Application* current();
    // Tells one application of a process from another that came before it.
    uint64_t serial() const { return m_serial; }

    Platform& platform() { return m_platform; }
    // The sounds, played by name; silent until a screen opens them.
    SoundPlayer& sounds() { return m_sounds; }
    uint64_t now_us() override { return m_platform.now_us(); }

    // A desktop window turns with nothing: declaring the orientations a
    // screen is made for does nothing further here.
    void set_orientations(const std::vector<Orientation>&) { }

    // Registers a screen; `reference` is set before its creation handler runs.
    template<class T>
    void register_form(T*& reference)
    {
        m_factories.push_back([&reference](Application& app) -> Form* {
            auto* form = new T();
            reference = form;
            app.adopt(form);
            return form;
        });
        m_references.push_back([&reference] { reference = nullptr; });
    }

    // Start-up: creates the registered screens in order and shows the first.
    void initialize();
    // initialize(), the event loop until terminate, then finish().
    int run();
    // Destroys the screens in reverse order of creation, destroy handlers first.
    void finish();

    // One turn of the loop: waits (or not) for the next event or deadline,
    // dispatches it and what else is waiting, fires due timers, steps the
    // animations and paints the dirty forms.
    enum class Wait { Block, NoWait };
    void step(Wait wait);
    // Dispatches once what is pending now, paints, and never blocks.
    void process_messages();

    void terminate();
    bool terminated() const { return m_terminated; }

    const std::vector<Form*>& forms() const { return m_forms; }
    Form* main_form() const { return m_forms.empty() ? nullptr : m_forms.front(); }

    // The earliest moment something is due (a timer, an animation step).
    std::optional<uint64_t> next_deadline() const;

    // Runs `fn`, showing the text of an exception that escapes it.
    void guarded(const std::function<void()>& fn);

    // For timers and animations.
    void timer_enabled(Timer*) override;
    void timer_disabled(Timer*) override;
    void animation_started(FloatAnimation*) override;
    void animation_stopped(FloatAnimation*) override;

    // Full screen goes from screen to screen: the window hidden last says
    // whether the next one shown is in full screen (none yet: as it is).
    void note_fullscreen(bool on) { m_fullscreen = on; }
    std::optional<bool> fullscreen_carried() const { return m_fullscreen; }

    // Headless runs may switch painting off and render on demand instead.
    void set_painting(bool on) { m_painting = on; }
    bool painting() const { return m_painting; }

    // The icon of every window; set before the screens are created.
    void set_window_icon(Bitmap icon) { m_window_icon = std::move(icon); }
    const Bitmap& window_icon() const { return m_window_icon; }

    // Frames come at most this often (40 a second); changes in between wait
    // for the next. The game's 33 ms tick is never held back by it.
    static constexpr uint64_t kMinFrameUs = 25'000;
    // A press shows sooner: the player waits for it. Storms of presses still
    // leave room between frames.
    static constexpr uint64_t kMinPressFrameUs = 8'000;
    // How long the animation clock waits between steps: each step makes a
    // frame, at the pace of the game's own 33 ms tick; the menu's float
    // needs no more, and each frame costs about what a bare window's does.
    static constexpr uint64_t kAnimationStepUs = 33'000;

private:
    void adopt(Form* form);
    void dispatch(const PlatformEvent&);
    uint64_t frame_gap() const { return m_pressed_since_frame ? kMinPressFrameUs : kMinFrameUs; }
    // What is already waiting, then the timers and animation steps that are
    // due, then the frames.
    void dispatch_pending_then_due();
    // Dispatches what the platform holds now and what an outer turn took
    // but has not reached yet; nothing that comes in meanwhile.
    void dispatch_pending();
    void fire_due_timers(uint64_t now);
    void step_animations();
    void paint_dirty_forms();
    Form* form_of(PlatformWindow*) const;
    bool second_press(const PlatformEvent&);

    Platform& m_platform;
    const uint64_t m_serial;
    SoundPlayer m_sounds { m_platform };
    std::vector<std::function<Form*(Application&)>> m_factories;
    std::vector<std::function<void()>> m_references;
    std::vector<Form*> m_forms;
    std::vector<Timer*> m_timers;
    std::vector<FloatAnimation*> m_animations;
    // Events taken from the platform and not dispatched yet, oldest first
    // from m_pending_head; a handler's nested turn goes on with them.
    std::vector<PlatformEvent> m_pending;
    size_t m_pending_head = 0;
    uint64_t m_dispatched_count = 0;
    uint64_t m_next_animation_step = 0;
    uint64_t m_last_frame_us = 0;
    bool m_pressed_since_frame = false;
    bool any_dirty() const;
    static bool animates_shown(const FloatAnimation&);
    bool any_animation_shown() const;
    bool m_terminated = false;
    bool m_painting = true;
    bool m_finished = false;
    Bitmap m_window_icon;
    // Double-click detection: the last press, its place on the screen, so
    // that a pair that spans two windows is still one double click.
    bool m_any_press = false;
    MouseButton m_last_press_button = MouseButton::Left;
    uint64_t m_last_press_us = 0;
    PointF m_last_press_at;
    bool m_last_press_was_double = false;
    std::optional<bool> m_fullscreen;
};

}
