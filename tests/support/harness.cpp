/*
 * Drives a UI application on a second thread, in turns with the test. The flag m_app_turn, changed
 * under m_mutex and announced through m_cv, says whose turn it is: give_turn_and_wait hands it to
 * the application, and park, run when the platform is idle, hands it back. The public input
 * methods queue platform events and then settle, so the application has dealt with them before the
 * test goes on. Painting helpers render a form on the calling thread and read its pixels directly.
 * The test home is set up during static initialisation.
 */
#include "support/harness.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace skl::test {

namespace {

#ifdef _WIN32
// GLib asks the shell for the documents folder, not the environment: the
// test home is the folder above it. (tools/windows/test gives wine a home
// and prefix of its own.)
const std::string g_test_home = [] {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    std::filesystem::create_directories(documents);
    return std::filesystem::path(documents).parent_path().string();
}();
#else
// Before main, so that GLib reads these the first time it is asked. Several
// test programs may start at once: the file is written whole, then renamed.
const std::string g_test_home = [] {
    const std::filesystem::path home = std::filesystem::path(SKL_TEST_OUTPUT_DIR) / "home";
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Documents");
    const std::filesystem::path dirs = home / ".config" / "user-dirs.dirs";
    // The process id keeps the part files of programs running at the same time apart.
    const std::filesystem::path part = dirs.string() + "." + std::to_string(::getpid());
    // The stream is a temporary, closed at the end of this statement, so the contents are written
    // out before the rename.
    std::ofstream(part) << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    std::filesystem::rename(part, dirs);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    return home.string();
}();
#endif

}

const std::string& test_home()
{
    return g_test_home;
}

Harness::Harness(Setup setup, bool painting, float ratio)
{
    // Set before the thread starts, so the application finds the ratio when it makes its first
    // window.
    platform.window_ratio = ratio;
    m_thread = std::thread([this, setup = std::move(setup), painting] {
        app_thread([&](ui::Application& app) {
            app.set_painting(painting);
            setup(app);
        });
    });
    std::unique_lock lock(m_mutex);
    // m_app_turn starts out true, so this waits until the application first parks, or until its
    // thread ends early with an error.
    m_cv.wait(lock, [this] { return !m_app_turn; });
}

Harness::~Harness()
{
    if (!m_done) {
        platform.push(quit_event());
        // The clock counts microseconds, so this allows one more hour of virtual time for the loop
        // to take the quit event and wind down.
        platform.clock_limit = platform.now_us() + 3'600'000'000ull;
        give_turn_and_wait();
    }
    m_thread.join();
}

void Harness::app_thread(Setup setup)
{
    // Parking happens inside the platform's idle call, so the application's call stack stays as it
    // is, nested loops included, while the test runs.
    platform.on_idle = [this] { park(); };
    try {
        ui::Application app(platform);
        // Points at a local of this thread: app() may be used only until the loop ends, after
        // which m_app is null again.
        m_app = &app;
        setup(app);
        app.initialize();
        while (!app.terminated())
            app.step(ui::Application::Wait::Block);
        app.finish();
    } catch (const std::exception& e) {
        // The exception stops here, since one that left the thread function would end the process.
        // The test reads the message through error().
        m_error = e.what();
    }
    m_app = nullptr;
    // Reached after a normal end and after an exception alike. Giving the turn back here wakes a
    // test that still waits in the constructor or in give_turn_and_wait.
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_app_turn = false;
    m_cv.notify_all();
}

void Harness::park()
{
    // Runs on the application thread. The wait releases the mutex, which lets the test take its
    // turn.
    std::unique_lock lock(m_mutex);
    m_app_turn = false;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_app_turn; });
}

void Harness::give_turn_and_wait()
{
    std::unique_lock lock(m_mutex);
    // Without this check a call after the end would wait for a thread that can no longer answer.
    if (m_done)
        return;
    m_app_turn = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return !m_app_turn; });
}

void Harness::run_for(double ms)
{
    // The limit counts from the present virtual time: run_for(1.5) allows 1500 more microseconds,
    // and the 0 of settle() just what is already due.
    platform.clock_limit = platform.now_us() + static_cast<uint64_t>(ms * 1000);
    give_turn_and_wait();
}

// Only queues the event; nothing handles it until the caller settles.
void Harness::push(ui::Form& f, ui::PlatformEvent::Type type, ui::PointF p, ui::MouseButton b)
{
    ui::PlatformEvent e;
    e.type = type;
    e.window = f.window();
    e.position = p;
    e.button = b;
    platform.push(e);
}

void Harness::press(ui::Form& f, ui::PointF p, ui::MouseButton b)
{
    // The move goes first, so the application knows the pointer's place before the button goes
    // down.
    push(f, ui::PlatformEvent::Type::MouseMove, p, b);
    push(f, ui::PlatformEvent::Type::MouseDown, p, b);
    settle();
}

void Harness::release(ui::Form& f, ui::PointF p, ui::MouseButton b)
{
    push(f, ui::PlatformEvent::Type::MouseUp, p, b);
    settle();
}

void Harness::click(ui::Form& f, ui::PointF p, ui::MouseButton b)
{
    // Queued together, so the test gets no turn between press and release; press() and release()
    // leave it one.
    push(f, ui::PlatformEvent::Type::MouseMove, p, b);
    push(f, ui::PlatformEvent::Type::MouseDown, p, b);
    push(f, ui::PlatformEvent::Type::MouseUp, p, b);
    settle();
}

void Harness::move(ui::Form& f, ui::PointF p)
{
    push(f, ui::PlatformEvent::Type::MouseMove, p, ui::MouseButton::Left);
    settle();
}

void Harness::leave(ui::Form& f)
{
    push(f, ui::PlatformEvent::Type::MouseLeave, {}, ui::MouseButton::Left);
    settle();
}

void Harness::push_key(ui::Form& f, ui::PlatformEvent::Type type, ui::Key key, ui::KeyModifiers modifiers, bool repeat)
{
    ui::PlatformEvent e;
    e.type = type;
    e.window = f.window();
    e.key = key;
    e.modifiers = modifiers;
    e.repeat = repeat;
    platform.push(e);
}

void Harness::key_down(ui::Form& f, ui::Key key, ui::KeyModifiers modifiers, bool repeat)
{
    push_key(f, ui::PlatformEvent::Type::KeyDown, key, modifiers, repeat);
    settle();
}

void Harness::key_up(ui::Form& f, ui::Key key)
{
    push_key(f, ui::PlatformEvent::Type::KeyUp, key, ui::KeyModifiers::None, false);
    settle();
}

void Harness::tap(ui::Form& f, ui::Key key, ui::KeyModifiers modifiers)
{
    push_key(f, ui::PlatformEvent::Type::KeyDown, key, modifiers, false);
    // The release carries the same modifiers as the press, whereas key_up() sends none.
    push_key(f, ui::PlatformEvent::Type::KeyUp, key, modifiers, false);
    settle();
}

void Harness::push_pad(ui::Form& f, ui::PlatformEvent::Type type, ui::PadButton button)
{
    ui::PlatformEvent e;
    e.type = type;
    e.window = f.window();
    e.pad = button;
    platform.push(e);
}

void Harness::pad_down(ui::Form& f, ui::PadButton button)
{
    push_pad(f, ui::PlatformEvent::Type::PadDown, button);
    settle();
}

void Harness::pad_up(ui::Form& f, ui::PadButton button)
{
    push_pad(f, ui::PlatformEvent::Type::PadUp, button);
    settle();
}

void Harness::pad_tap(ui::Form& f, ui::PadButton button)
{
    push_pad(f, ui::PlatformEvent::Type::PadDown, button);
    push_pad(f, ui::PlatformEvent::Type::PadUp, button);
    settle();
}

void Harness::request_close(ui::Form& f)
{
    push(f, ui::PlatformEvent::Type::CloseRequest, {}, ui::MouseButton::Left);
    settle();
}

void Harness::resize(ui::Form& f, float w, float h)
{
    // The window takes its new size before the event is handled, so a handler that asks the window
    // agrees with the event. The window's size is cut to whole pixels: 200.7 becomes 200.
    window(f).set_client_size(static_cast<int>(w), static_cast<int>(h));
    ui::PlatformEvent e;
    e.type = ui::PlatformEvent::Type::Resized;
    e.window = f.window();
    e.size = { w, h };
    platform.push(e);
    settle();
}

ui::HeadlessWindow& Harness::window(ui::Form& f)
{
    // An unchecked cast, which holds because the harness runs its application on a
    // HeadlessPlatform.
    return *static_cast<ui::HeadlessWindow*>(f.window());
}

cairo_surface_t* Harness::frame(ui::Form& f)
{
    const bool was_visible = f.visible();
    // Marked dirty so that present() paints even when nothing has changed since the last frame.
    f.mark_dirty();
    if (was_visible) {
        f.present();
    } else {
        // A hidden form presents nothing; show its tree for this one frame.
        f.set_visible(true);
        f.present();
        f.set_visible(false);
    }
    return window(f).last_frame();
}

uint32_t Harness::pixel(ui::Form& f, int x, int y)
{
    return pixel_at(frame(f), x, y);
}

std::string Harness::save_png(ui::Form& f, const std::string& file_name)
{
    std::string path = output_dir() + "/" + file_name;
    // Painted first, so that the file shows the form's present state, not an earlier frame.
    frame(f);
    window(f).save_png(path);
    return path;
}

uint32_t pixel_at(cairo_surface_t* s, int x, int y)
{
    // A null surface or a place outside it reads as 0, so callers can compare pictures of unequal
    // size.
    if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return 0;
    // Cairo asks for a flush before its pixel memory is read directly.
    cairo_surface_flush(s);
    // The stride is in bytes and may exceed four times the width, so the row is found before the
    // cast to pixels.
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

void render_fresh(const ui::Form& form, cairo_surface_t*& target, int w, int h, float ratio)
{
    // A target of the right size is used again; otherwise it is replaced through the reference,
    // and the caller owns the new surface and must destroy it.
    if (!target || cairo_image_surface_get_width(target) != w || cairo_image_surface_get_height(target) != h) {
        if (target)
            cairo_surface_destroy(target);
        target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_t* cr = cairo_create(target);
    // A reused target still holds the last picture, which would show through wherever the form
    // paints nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // `w` and `h` are device pixels while the form draws in logical ones: at ratio 2 a 100 px wide
    // form fills 200.
    cairo_scale(cr, ratio, ratio);
    form.render(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

std::string output_dir()
{
    std::string dir = SKL_TEST_OUTPUT_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

}
