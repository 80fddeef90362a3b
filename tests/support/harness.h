// Headless test support: the application runs on the headless platform on a
// thread of its own, which stands for the UI thread. The test and that thread
// take turns: whenever the loop has nothing left to do before the virtual
// clock's limit, it parks and the test goes on, so a test can look at and
// change any state between events, even inside a modal screen's loop.
#pragma once

#include "ui/app/application.h"
#include "ui/platform/headless.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace skl::test {

class Harness {
public:
    using Setup = std::function<void(ui::Application&)>;

    // Creates the application, lets `setup` register its screens, then runs
    // start-up and the loop until it first waits. Its windows have `ratio`
    // device pixels per logical pixel.
    explicit Harness(Setup setup, bool painting = false, float ratio = 1);
    ~Harness();

    ui::HeadlessPlatform platform;
    ui::Application& app() { return *m_app; }

    // Lets `ms` of virtual time pass, running every timer, animation step
    // and event that falls due.
    void run_for(double ms);
    void settle() { run_for(0); }

    void press(ui::Form&, ui::PointF, ui::MouseButton = ui::MouseButton::Left);
    void release(ui::Form&, ui::PointF, ui::MouseButton = ui::MouseButton::Left);
    // Press and release at one point, then settle.
    void click(ui::Form&, ui::PointF, ui::MouseButton = ui::MouseButton::Left);
    void move(ui::Form&, ui::PointF);
    // The pointer leaves the window (for another one, say).
    void leave(ui::Form&);
    // Keys for the form's window (it has the keyboard focus), each settled.
    void key_down(ui::Form&, ui::Key, ui::KeyModifiers = ui::KeyModifiers::None, bool repeat = false);
    void key_up(ui::Form&, ui::Key);
    // Down and up.
    void tap(ui::Form&, ui::Key, ui::KeyModifiers = ui::KeyModifiers::None);
    // A game controller's button down and up, for the form's window, settled.
    void pad_down(ui::Form&, ui::PadButton);
    void pad_up(ui::Form&, ui::PadButton);
    void pad_tap(ui::Form&, ui::PadButton);
    // The window's close control.
    void request_close(ui::Form&);
    // The user resizing the window to a client area of w x h.
    void resize(ui::Form&, float w, float h);

    ui::HeadlessWindow& window(ui::Form&);
    // Paints the form now and returns its frame (owned by the window).
    cairo_surface_t* frame(ui::Form&);
    // #AARRGGBB of one pixel of the form's frame, painted now.
    uint32_t pixel(ui::Form&, int x, int y);
    // Saves the form's frame under the test output folder; returns the path.
    std::string save_png(ui::Form&, const std::string& file_name);

    // The message of an exception that ended start-up or the loop.
    const std::string& error() const { return m_error; }
    bool finished() const { return m_done; }

private:
    void app_thread(Setup setup);
    void park();
    void give_turn_and_wait();
    void push(ui::Form&, ui::PlatformEvent::Type, ui::PointF, ui::MouseButton);
    void push_key(ui::Form&, ui::PlatformEvent::Type, ui::Key, ui::KeyModifiers, bool repeat);
    void push_pad(ui::Form&, ui::PlatformEvent::Type, ui::PadButton);

    ui::Application* m_app = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_app_turn = true;
    bool m_done = false;
    std::string m_error;
};

inline ui::PlatformEvent quit_event()
{
    ui::PlatformEvent e;
    e.type = ui::PlatformEvent::Type::Quit;
    return e;
}

// Reads one pixel of an ARGB32 surface as #AARRGGBB.
uint32_t pixel_at(cairo_surface_t*, int x, int y);
// Paints `form` whole, from clear, into `target` (made or remade at w x h):
// the reference an incrementally painted frame must equal.
void render_fresh(const ui::Form& form, cairo_surface_t*& target, int w, int h, float ratio = 1);
// The test output folder (created on first use).
std::string output_dir();
// The home folder the test programs run in, set up before main: its
// documents folder is "Documents" (user-dirs.dirs under .config), so no
// test touches the player's own score file.
const std::string& test_home();

}
