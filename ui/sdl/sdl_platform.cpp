// The SDL2 platform: start-up, clock, events, message box, web addresses.
//
// Supports:
// - SDL's video subsystem at start-up, the display opened without the
//   locale's compose table (no text is taken), audio when sound is first
//   wanted, game controllers when they are first wanted, on a thread of
//   their own (sdl_gamepads: SDL's own updates would turn every wait into a
//   1 ms polling loop); their buttons go to the window with the keyboard
//   focus
// - a monotonic microsecond clock from the performance counter
// - blocking waits with absolute deadlines (on X11 and Wayland a poll of
//   the connection, on Windows SDL_WaitEventTimeout); events the toolkit
//   does not take are skipped without ending the wait
// - the desktop scale on X11 (GDK_SCALE, else Xft.dpi / 96), read once at
//   start-up, for every window as far as it fits the first display
// - taking exactly the events queued at one moment (one pump, then a peek)
// - mouse press, release, motion and leave in logical client px; the mouse
//   events of a disabled window are dropped; presses and releases carry
//   the time they happened (on X11 a press the server's time of it, see
//   x11_event_time)
// - Tab, Space, Enter, Escape, Up and F11 pressed and released, with Shift
//   and the repeat flag, and Alt+Enter, for the window with the keyboard
//   focus; other keys, other presses with Ctrl, Alt or the logo key, text
//   input and the keys of a disabled window are dropped
// - a sound output (sdl_audio), opened and closed off the UI thread; at the
//   end SDL is not shut down under a device that never answered
// - a window's close request, resize and expose; a quit request (a signal)
// - a window destroyed by another client, as its close request
// - a simple message box; https addresses handed to xdg-open, no shell
#include "ui/sdl/sdl_platform.h"

#include "ui/sdl/desktop_scale.h"
#ifdef _WIN32
#include "ui/sdl/desktop_scale_win32.h"
#endif
#include "ui/sdl/gl_view.h"
#include "ui/sdl/sdl_audio.h"
#include "ui/sdl/sdl_gamepads.h"
#include "ui/sdl/sdl_window.h"
#include "ui/sdl/x11_errors.h"
#include "ui/sdl/display_wait.h"

#include <SDL.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::sdl {

namespace {

bool g_platform_alive = false;

void set_hints()
{
    // The plain window surface is an X shared-memory blit; SDL's GL-backed
    // surface would cost about 25 times the CPU per frame. (Wayland has no
    // plain surface: see present_path_for.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // X11 drops a press that comes right after a focus change otherwise.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The default turns compositing off on some desktops.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Each window's close control reaches the toolkit as its own request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "skitterlark");
    Gamepads::prepare_hints();
#ifdef _WIN32
    // Device pixels everywhere, each monitor at its own scale; SDL's own
    // scaling would blur the window surface.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "0");
#endif
}

#ifndef _WIN32
constexpr const char* kComposeFile = "XCOMPOSEFILE";
bool g_environment_prepared = false;
bool g_compose_set_aside = false;
// The user's compose file, to be set again once the display is open.
std::optional<std::string> g_user_compose_file;

// SDL tries X11 first, which opens DISPLAY, unless SDL_VIDEODRIVER names
// another driver first.
bool starts_on_x11()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver)
        return SDL_strncasecmp(driver, "x11", 3) == 0 && (driver[3] == '\0' || driver[3] == ',');
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}
#endif

// The game takes no text, yet the input method that SDL opens on X11 reads
// the locale's whole Compose table on every start (libX11 keeps a cache of
// it only for a user other than root who has a cache folder): some 10 ms
// before the first frame. The display opens with an empty table instead,
// and the user's setting is back for all that starts later (xdg-open).
// Not on Wayland: xkbcommon cannot read that empty table and says so.
void set_aside_compose_table()
{
#ifndef _WIN32
    g_compose_set_aside = starts_on_x11();
    if (!g_compose_set_aside)
        return;
    if (const char* user = std::getenv(kComposeFile))
        g_user_compose_file = user;
    else
        g_user_compose_file.reset();
    setenv(kComposeFile, "/dev/null", 1);
#endif
}

void restore_compose_table()
{
#ifndef _WIN32
    // Put back in its own slot, or cleared from the last one, where
    // setenv appended it: a thread reading the environment meanwhile sees
    // either value, never a list in motion.
    if (std::exchange(g_compose_set_aside, false)) {
        if (g_user_compose_file)
            setenv(kComposeFile, g_user_compose_file->c_str(), 1);
        else
            unsetenv(kComposeFile);
    }
    // A later platform sets it aside again.
    g_environment_prepared = false;
#endif
}

// LeakSanitizer checks at exit, after SDL_Quit has unloaded Mesa's GL
// driver: what the driver keeps for the life of the process, held by its
// globals, would then look leaked, by no library that a report can name.
// In sanitized builds the driver stays mapped.
#if defined(_WIN32)
// (no sanitized Windows build)
#elif defined(__SANITIZE_ADDRESS__)
#define SKL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKL_ADDRESS_SANITIZER 1
#endif
#endif
void keep_gl_driver_for_leak_reports()
{
#ifdef SKL_ADDRESS_SANITIZER
    std::vector<std::string> drivers;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so"))
            static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        return 0;
    }, &drivers);
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

// Events that nothing above the backend takes; ignoring them at the source
// keeps them out of the queue.
void ignore_unused_events()
{
    SDL_StopTextInput();
    for (Uint32 type : { SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_KEYMAPCHANGED,
             SDL_MOUSEWHEEL, SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE })
        SDL_EventState(type, SDL_IGNORE);
}

MouseButton button_of(Uint8 sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    default:
        return MouseButton::Other;
    }
}

std::optional<Key> key_of(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_UP:
        return Key::Up;
    case SDLK_F11:
        return Key::F11;
    default:
        return std::nullopt;
    }
}

// SDL does some of its work only in its pumps (keeping the screensaver off,
// focus changes it holds back); waiting on the connection ourselves, a turn
// pumps at least this often while deadlines wake it.
constexpr uint64_t kPumpAtLeastUs = 250'000;

// How often a held key's repeats are looked for where SDL makes them.
constexpr int kRepeatStepMs = 10;

bool any_key_held()
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return keys && std::any_of(keys, keys + count, [](Uint8 k) { return k != 0; });
}

// Rounded up, so that a wait never ends before the deadline and then spins.
int wait_ms(uint64_t us)
{
    const uint64_t ms = (us + 999) / 1000;
    return ms > uint64_t(INT_MAX) ? INT_MAX : int(ms);
}

bool translate_key_event(const SDL_KeyboardEvent& e, PlatformEvent& out)
{
    const std::optional<Key> key = key_of(e.keysym.sym);
    SdlWindow* window = SdlWindow::from_id(e.windowID);
    if (!key || !window || !window->enabled())
        return false;
    // Ctrl+Tab, Alt+Space and the like are the desktop's, not a button's;
    // Alt+Enter is full screen.
    const bool alt_enter = *key == Key::Enter && (e.keysym.mod & KMOD_ALT) && !(e.keysym.mod & (KMOD_CTRL | KMOD_GUI));
    if (e.type == SDL_KEYDOWN && (e.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) && !alt_enter)
        return false;
    out.type = e.type == SDL_KEYDOWN ? PlatformEvent::Type::KeyDown : PlatformEvent::Type::KeyUp;
    out.window = window;
    out.key = *key;
    out.modifiers = e.keysym.mod & KMOD_SHIFT ? KeyModifiers::Shift : KeyModifiers::None;
    if (e.keysym.mod & KMOD_ALT)
        out.modifiers = out.modifiers | KeyModifiers::Alt;
    out.repeat = e.repeat != 0;
    return true;
}

bool translate_window_event(const SDL_WindowEvent& e, PlatformEvent& out)
{
    SdlWindow* window = SdlWindow::from_id(e.windowID);
    if (!window)
        return false;
    out.window = window;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        if (window_gone(window->handle()))
            window->destroyed_from_outside();
        out.type = PlatformEvent::Type::CloseRequest;
        return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The window holds the size to its limit; in full screen it keeps
        // its client size.
        window->refresh_fullscreen();
        window->size_changed(e.data1, e.data2);
        out.type = PlatformEvent::Type::Resized;
        out.size = { float(window->client_width()), float(window->client_height()) };
        return true;
    case SDL_WINDOWEVENT_EXPOSED:
        window->refresh_fullscreen();
        window->exposed();
        out.type = PlatformEvent::Type::Exposed;
        return true;
    case SDL_WINDOWEVENT_LEAVE:
        out.type = PlatformEvent::Type::MouseLeave;
        return true;
    default:
        return false;
    }
}

// The window of a mouse event, unless it is not ours or disabled.
SdlWindow* mouse_window(Uint32 window_id)
{
    SdlWindow* window = SdlWindow::from_id(window_id);
    return window && window->enabled() ? window : nullptr;
}

}

void prepare_environment()
{
#ifndef _WIN32
    if (std::exchange(g_environment_prepared, true))
        return;
    // X11's WM_CLASS is read from the environment only; a value the user
    // set stays.
    setenv("SDL_VIDEO_X11_WMCLASS", "skitterlark", 0);
    set_aside_compose_table();
#endif
}

std::unique_ptr<Platform> create_platform(std::string* error)
{
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    if (g_platform_alive)
        return fail("the SDL platform is already running in this process");
    prepare_environment();
    set_hints();
    const char* display = std::getenv("DISPLAY");
    const std::string where = std::string("DISPLAY=") + (display ? display : "unset");
    ignore_late_wakeup_errors();
    const int started = SDL_Init(SDL_INIT_VIDEO);
    restore_compose_table();
    if (started != 0) {
        std::string why = "cannot open a display (" + where + "): " + SDL_GetError();
        SDL_Quit();
        return fail(why);
    }
    // With no display SDL falls back to its invisible drivers; they serve
    // only when asked for by name (SDL_VIDEODRIVER=offscreen in tests).
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        return fail("cannot open a display (" + where + "): no X11 or Wayland display answered");
    }
    auto platform = std::unique_ptr<SdlPlatform>(new SdlPlatform());
    // X11 has no scaling of its own; elsewhere SDL's high-DPI windows scale.
    if (driver == "x11")
        platform->m_system_scale = x11_desktop_scale();
#ifdef _WIN32
    if (driver == "windows")
        platform->m_system_scale = windows_desktop_scale();
#endif
    // Where frames go through GL, a window that gets no GL context falls
    // back on SDL's window surface, which then needs SDL's renderer.
    if (present_path_for(driver.c_str()) == PresentPath::Gl)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    return platform;
}

bool acceptable_url(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme)
        return false;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

SdlPlatform::SdlPlatform()
    : m_waker(std::make_unique<Waker>())
{
    g_platform_alive = true;
    allow_sound_again();
    m_counter_hz = SDL_GetPerformanceFrequency();
    ignore_unused_events();
    report_outside_destruction();
}

SdlPlatform::~SdlPlatform()
{
    m_gamepads.reset();
    m_display_wait.reset();
    // Before SDL ends: it lets go of the quit signals only while they are its own.
    m_waker.reset();
    keep_gl_driver_for_leak_reports();
    // SDL's shutdown would close a device whose thread is still inside
    // SDL's audio calls (an open that never returned): SDL's video goes, the
    // rest is left for the process's end.
    if (end_sound_for_shutdown())
        SDL_Quit();
    else
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_platform_alive = false;
}

std::unique_ptr<PlatformWindow> SdlPlatform::create_window(const WindowOptions& options)
{
    // A new window opens on the first display. A desktop scale that would
    // take it past that display's usable area is taken as far as it fits.
    float scale = m_system_scale;
    if (scale > 1) {
        SDL_Rect area {};
        if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0)
            area = {};
        scale = fitting_scale(scale, options.client_width, options.client_height, area.w, area.h);
    }
    std::unique_ptr<SdlWindow> window;
    if (options.kind == WindowKind::View3D) {
        m_gl_window_made = true;
        window = std::make_unique<GlView>(options, scale);
    } else {
        window = std::make_unique<SdlWindow>(options, scale);
    }
    if (!m_looked_for_display && window->handle()) {
        m_looked_for_display = true;
        m_display_wait = DisplayWait::of(window->handle(), *m_waker);
        if (m_display_wait)
            m_waker->catch_quit_signals();
    }
    return window;
}

uint64_t SdlPlatform::now_us()
{
    const uint64_t c = SDL_GetPerformanceCounter();
    return c / m_counter_hz * 1'000'000 + c % m_counter_hz * 1'000'000 / m_counter_hz;
}

void SdlPlatform::queue_quit_signal()
{
    if (!m_waker->take_quit_signal())
        return;
    SDL_Event e {};
    e.type = SDL_QUIT;
    e.quit.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

void SdlPlatform::pump()
{
    SDL_PumpEvents();
    m_last_pump_us = now_us();
}

bool SdlPlatform::next_display_event(SDL_Event& e, std::optional<uint64_t> deadline_us)
{
    // Once this wait has pumped, or slept until the deadline, the queue is
    // as fresh as another pump would make it.
    bool fresh = false;
    for (;;) {
        queue_quit_signal();
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            return true;
        const uint64_t now = now_us();
        if (deadline_us && now >= *deadline_us) {
            if (now - m_last_pump_us >= kPumpAtLeastUs) {
                pump();
                fresh = true;
            }
            m_queue_fresh = fresh;
            return false;
        }
        if (m_display_wait->queued(m_gl_window_made)) {
            pump();
            fresh = true;
            continue;
        }
        int timeout = deadline_us ? wait_ms(*deadline_us - now) : -1;
        // While a key is held where SDL makes its repeats, they come from
        // pumps that keep time.
        const bool repeating = m_display_wait->repeats_keys() && any_key_held();
        if (repeating && (timeout < 0 || timeout > kRepeatStepMs))
            timeout = kRepeatStepMs;
        switch (m_display_wait->sleep(timeout)) {
        case DisplayWait::Woke::Timeout:
            if (repeating)
                pump();
            fresh = true;
            break;
        case DisplayWait::Woke::Input:
            pump();
            fresh = true;
            break;
        case DisplayWait::Woke::Read: // the next sleep tells whether SDL has any of it
        case DisplayWait::Woke::Waker: // the controllers' event is in SDL's queue
            break;
        }
    }
}

bool SdlPlatform::next_sdl_event(SDL_Event& e, std::optional<uint64_t> deadline_us)
{
    if (m_display_wait)
        return next_display_event(e, deadline_us);
    if (!deadline_us)
        return SDL_WaitEvent(&e) == 1;
    for (;;) {
        const uint64_t now = now_us();
        // Past the deadline only what is queued is taken: the turn that
        // follows pumps once for all that arrived meanwhile.
        if (now >= *deadline_us)
            return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
        const bool got = SDL_WaitEventTimeout(&e, wait_ms(*deadline_us - now)) == 1;
        m_queue_fresh = !got;
        if (got)
            return true;
    }
}

bool SdlPlatform::wait_event(PlatformEvent& out, std::optional<uint64_t> deadline_us)
{
    SDL_Event e;
    while (next_sdl_event(e, deadline_us)) {
        if (translate(e, out))
            return true;
    }
    return false;
}

bool SdlPlatform::poll_event(PlatformEvent& out)
{
    queue_quit_signal();
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) {
        if (translate(e, out))
            return true;
    }
    return false;
}

void SdlPlatform::take_pending(std::vector<PlatformEvent>& out)
{
    // SDL_PollEvent would pump again on every call and take in what the
    // handlers' work lets arrive; peeking takes only what is queued now.
    // One pump a wake: after a wait that ran out there is nothing to pump.
    if (!m_queue_fresh)
        pump();
    m_queue_fresh = false;
    queue_quit_signal();
    SDL_Event batch[64];
    int n;
    while ((n = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < n; ++i) {
            PlatformEvent e;
            if (translate(batch[i], e))
                out.push_back(e);
        }
    }
}

bool SdlPlatform::translate(const SDL_Event& e, PlatformEvent& out)
{
    out = PlatformEvent {};
    switch (e.type) {
    case SDL_QUIT:
        out.type = PlatformEvent::Type::Quit;
        return true;
    case SDL_WINDOWEVENT:
        return translate_window_event(e.window, out);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        SdlWindow* window = mouse_window(e.button.windowID);
        if (!window)
            return false;
        out.window = window;
        out.type = e.type == SDL_MOUSEBUTTONDOWN ? PlatformEvent::Type::MouseDown : PlatformEvent::Type::MouseUp;
        out.button = button_of(e.button.button);
        out.position = window->to_logical(e.button.x, e.button.y);
        out.time_us = happened_at(e.button.timestamp);
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return translate_key_event(e.key, out);
    case SDL_MOUSEMOTION: {
        SdlWindow* window = mouse_window(e.motion.windowID);
        if (!window)
            return false;
        out.window = window;
        out.type = PlatformEvent::Type::MouseMove;
        out.position = window->to_logical(e.motion.x, e.motion.y);
        return true;
    }
    default:
        return translate_pad_event(e, out);
    }
}

uint64_t SdlPlatform::happened_at(uint32_t sdl_timestamp)
{
    const uint64_t now = now_us();
    const uint64_t waited_us = uint64_t(Uint32(SDL_GetTicks() - sdl_timestamp)) * 1000;
    return waited_us < now ? now - waited_us : 0;
}

bool SdlPlatform::translate_pad_event(const SDL_Event& e, PlatformEvent& out)
{
    const auto change = m_gamepads ? m_gamepads->change_of(e.type, e.user.code, e.user.data1) : std::nullopt;
    if (!change)
        return false;
    // A controller has no window: it works the one the player looks at.
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!focus)
        focus = SDL_GetMouseFocus();
    SdlWindow* window = focus ? SdlWindow::from_id(SDL_GetWindowID(focus)) : nullptr;
    if (!window || !window->enabled())
        return false;
    out.type = change->down ? PlatformEvent::Type::PadDown : PlatformEvent::Type::PadUp;
    out.window = window;
    out.pad = change->button;
    return true;
}

void SdlPlatform::start_gamepads()
{
    if (!m_gamepads)
        m_gamepads = std::make_unique<Gamepads>([waker = m_waker.get()] { waker->wake(); });
}

void SdlPlatform::show_message(const std::string& title, const std::string& text)
{
    // The toolkit shows only failures this way.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

std::unique_ptr<SoundOutput> SdlPlatform::open_sound(std::shared_ptr<const SoundBank> bank)
{
    return sdl::open_sound(std::move(bank));
}

bool SdlPlatform::open_url(const std::string& url)
{
    if (!acceptable_url(url))
        return false;
    // xdg-open runs without a shell; SDL reports success even when nothing
    // opened, so its answer tells nothing.
    SDL_OpenURL(url.c_str());
    return true;
}

}
