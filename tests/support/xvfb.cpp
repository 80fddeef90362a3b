/*
 * Runs private X servers and the programs on them, and acts on their windows as a user or window
 * manager would. An Xvfb object finds a free display number, starts the server as a ChildProcess,
 * keeps one Xlib connection to it and uses that for its queries, input and requests; spawned
 * programs get its display in their environment. Waiting goes through wait_until, which polls a
 * condition up to a deadline. MapWatch has a connection and thread of its own, and shares its list
 * of pictures under a mutex. The suite at the end holds one server for its tests.
 */
#include "support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go while a test walks the tree; a vanished window must
// not end the process, as Xlib's default handler would.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// lstat looks at the entry itself, so even a link whose target is gone counts as taken.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

pid_t spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet)
{
    // The pointers borrow the strings of `argv` and `env`, which stay alive during the call.
    // `argv` must name at least the program.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // Both arrays must end in a null pointer, which is how the new process finds their length.
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are standard output and standard error; when not quiet, the child shares
    // the test's.
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // The spawn functions return the error number instead of setting errno, hence strerror(rc)
    // below. The program is looked up in PATH.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// This process's environment with `overrides` put in.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides)
{
    // An overridden variable is left out of the copy and added at the end, so it appears once:
    // with DISPLAY overridden to :90, an inherited DISPLAY=:0 is dropped and DISPLAY=:90 appended.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!overrides.contains(key))
            env.push_back(std::move(entry));
    }
    for (const auto& [key, value] : overrides)
        env.push_back(key + "=" + value);
    return env;
}

// Whether an X server of this network namespace listens on display `n`'s
// abstract socket. Clients try that socket first, so a server in another
// file system (a chroot, a container) that holds it would take our clients
// although our lock file and socket file are free.
bool abstract_socket_taken(int n)
{
    // When the table can't be opened the loop reads nothing and the display counts as free.
    std::ifstream table("/proc/net/unix");
    const std::string name = "@/tmp/.X11-unix/X" + std::to_string(n);
    std::string line;
    while (std::getline(table, line)) {
        // The name stands at the end of its line. Comparing with the whole path keeps numbers
        // apart: the entry for X190 doesn't end in "/X90".
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
    }
    return false;
}

// The pid that an X server's lock file names, -1 when there is none.
pid_t lock_owner(const std::string& path)
{
    std::ifstream in(path);
    long pid = -1;
    // Text that doesn't start with a number gives -1 too, so a lock file still being written
    // matches no child.
    return in >> pid ? pid_t(pid) : -1;
}

std::string text_property(Display* d, Window w, const char* property)
{
    Atom atom = XInternAtom(d, property, False);
    XTextProperty prop {};
    // A property that is missing, or a window that has gone, gives an empty string.
    if (!XGetTextProperty(d, w, &prop, atom) || !prop.value)
        return {};
    std::string text(reinterpret_cast<const char*>(prop.value), prop.nitems);
    // Xlib allocated the value, so it is freed here once the string has its copy.
    XFree(prop.value);
    return text;
}

}

uint32_t pixel_at(cairo_surface_t* image, int x, int y)
{
    // There is no range check: the caller must pass a 32-bit image and a place inside it.
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + size_t(y) * cairo_image_surface_get_stride(image);
    uint32_t p;
    std::memcpy(&p, row + size_t(x) * 4, 4);
    // The top byte of an RGB24 pixel is undefined. Setting it to opaque lets such a pixel compare
    // equal to an ARGB32 one.
    if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24)
        p |= 0xff000000u;
    return p;
}

std::optional<std::string> image_difference(cairo_surface_t* actual, cairo_surface_t* expected)
{
    const int w = cairo_image_surface_get_width(expected);
    const int h = cairo_image_surface_get_height(expected);
    const int aw = cairo_image_surface_get_width(actual);
    const int ah = cairo_image_surface_get_height(actual);
    // Unequal sizes are reported at once, so the loops below stay within both images.
    if (aw != w || ah != h)
        return "size " + std::to_string(aw) + "x" + std::to_string(ah) + ", expected " + std::to_string(w) + "x"
            + std::to_string(h);
    int count = 0;
    char first[96] = "";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t a = pixel_at(actual, x, y);
            const uint32_t e = pixel_at(expected, x, y);
            // The count goes up with each difference, but the text is written just for the first
            // one, in row order.
            if (a != e && count++ == 0)
                std::snprintf(first, sizeof first, "at (%d, %d): expected #%08X, got #%08X", x, y, e, a);
        }
    }
    if (count == 0)
        return std::nullopt;
    return std::to_string(count) + " pixels differ, the first " + first;
}

ScopedEnv::~ScopedEnv()
{
    // A name saved without a value was not set before, so it is removed rather than set to an
    // empty string.
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnv::set(const std::string& name, const char* value)
{
    // Only the first change of a name saves its value. Setting A to 1 and then to 2 still restores
    // what A held before both.
    if (!m_saved.contains(name)) {
        const char* old = std::getenv(name.c_str());
        // Copied into a string at once, because the setenv below may invalidate the pointer from
        // getenv.
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
    const std::function<void()>& between)
{
    // A steady clock, so a change of the system time can't stretch or cut the wait.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (between)
            between();
        if (done())
            return true;
        // Checked after the condition, so `done` is asked at least once even with a timeout of
        // zero.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// ---- child processes --------------------------------------------------------

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
        stop();
}

bool ChildProcess::reap(bool block)
{
    // A child can be waited for just once, so its status is kept and later calls answer from it.
    // With no process to wait for, the answer is true as well.
    if (m_status || m_pid <= 0)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    // Without blocking, waitpid returns 0 while the child still runs.
    if (r != m_pid)
        return false;
    // Follows the shell's convention: exit code 3 stays 3, and a child ended by SIGKILL, signal 9,
    // gives 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::running() { return !reap(false); }

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout)
{
    // Returns no value when the child is still running at the timeout.
    wait_until([this] { return reap(false); }, timeout);
    return m_status;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0 || reap(false))
        return;
    ::kill(m_pid, SIGTERM);
    // The child gets `grace` to end by itself. SIGKILL can't be caught, so the blocking reap that
    // follows collects it and leaves no zombie.
    if (!wait_exit(grace)) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
}

// ---- the server -------------------------------------------------------------

Xvfb::Xvfb(std::vector<std::string> extra_args)
{
    // The handler applies to the whole process, thus also to the connections MapWatch opens.
    XSetErrorHandler(ignore_x_error);
    for (int n = 90; n < 190; ++n) {
        // Skips numbers that look taken. Another process can still take one between this check and
        // the start, which try_start detects.
        if (exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock")
            || abstract_socket_taken(n))
            continue;
        if (try_start(n, extra_args))
            return;
    }
    throw std::runtime_error("no Xvfb server could be started on displays :90 to :189");
}

bool Xvfb::try_start(int number, const std::vector<std::string>& extra_args)
{
    const std::string name = ":" + std::to_string(number);
    std::vector<std::string> argv { "Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp" };
    // Extra arguments follow the defaults; WestonSuite passes a "-screen 0" of its own this way to
    // get a larger screen.
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    const pid_t pid = spawn_process(argv, environment_with({}), true);
    // Owns the child from here on, so each early return stops it.
    ChildProcess server(pid);
    // A server another process started on the same number at the same time
    // answers too; only the one whose lock file names our child is ours.
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    wait_until([&] {
        if (!server.running())
            return true; // another server took the number first
        // The connection is tried only once the lock file names our child, so m_display is never
        // opened to another process's server here.
        if (lock_owner(lock) != pid)
            return false;
        m_display = XOpenDisplay(name.c_str());
        return m_display != nullptr;
    });
    if (!m_display)
        return false; // `server` stops it on the way out
    m_number = number;
    // Takes the pid out of `server`, whose destructor would otherwise stop the server just
    // started. The Xvfb destructor stops it instead.
    m_pid = server.release();
    return true;
}

Xvfb::~Xvfb()
{
    // The connection closes before the server stops, because Xlib ends the whole process when it
    // finds a connection broken.
    if (m_display)
        XCloseDisplay(m_display);
    ChildProcess server(m_pid);
    server.stop();
}

std::string Xvfb::name() const { return ":" + std::to_string(m_number); }

void Xvfb::export_display() const { ::setenv("DISPLAY", name().c_str(), 1); }

// Returns once the server has handled the requests sent so far, unlike XFlush, which merely sends
// them.
void Xvfb::sync() const { XSync(m_display, False); }

void Xvfb::set_resources(const std::string& resources) const
{
    const Window root = DefaultRootWindow(m_display);
    // Empty resources remove the property, so clients find none rather than an empty one.
    if (resources.empty()) {
        XDeleteProperty(m_display, root, XA_RESOURCE_MANAGER);
    } else {
        XChangeProperty(m_display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    }
    XSync(m_display, False);
}

void Xvfb::set_work_area(const std::optional<ScreenRect>& area) const
{
    const Window root = DefaultRootWindow(m_display);
    const Atom work_area = XInternAtom(m_display, "_NET_WORKAREA", False);
    if (!area) {
        XDeleteProperty(m_display, root, work_area);
    } else {
        // Xlib takes data of format 32 as an array of long, even where a long has 64 bits, so an
        // array of int would be misread.
        const long values[4] = { area->x, area->y, area->width, area->height };
        XChangeProperty(m_display, root, work_area, XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(values), 4);
    }
    XSync(m_display, False);
}

// ---- windows ----------------------------------------------------------------

std::string Xvfb::wm_name(XWindow w) const
{
    // The EWMH name is preferred; WM_NAME serves for windows that don't set it.
    std::string name = text_property(m_display, w, "_NET_WM_NAME");
    return name.empty() ? text_property(m_display, w, "WM_NAME") : name;
}

std::pair<std::string, std::string> Xvfb::wm_class(XWindow w) const
{
    XClassHint hint {};
    if (!XGetClassHint(m_display, w, &hint))
        return {};
    std::pair<std::string, std::string> result { hint.res_name ? hint.res_name : "",
        hint.res_class ? hint.res_class : "" };
    // Both strings belong to the caller after XGetClassHint, and `result` holds copies.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::vector<XWindow> Xvfb::find_windows(const std::string& name) const
{
    std::vector<XWindow> found;
    // A std::function, because the lambda calls itself by name. It lists a window before its
    // children, starting with the root.
    std::function<void(Window)> search = [&](Window w) {
        auto [res_name, res_class] = wm_class(w);
        if (wm_name(w) == name || res_name == name || res_class == name)
            found.push_back(w);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // A window that vanished during the walk fails here and is passed over; the search goes on
        // with its siblings.
        if (!XQueryTree(m_display, w, &root, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i)
            search(children[i]);
        if (children)
            XFree(children);
    };
    // Has the server handle this connection's earlier requests before the walk starts.
    XSync(m_display, False);
    search(DefaultRootWindow(m_display));
    return found;
}

XWindow Xvfb::find_window(const std::string& name) const
{
    const std::vector<XWindow> all = find_windows(name);
    // Several windows can share a name, so one that can be seen comes first. Failing that, the
    // first match is returned although it isn't shown, and 0 means no match.
    for (XWindow w : all)
        if (viewable(w))
            return w;
    return all.empty() ? 0 : all.front();
}

XWindow Xvfb::wait_for_window(const std::string& name, std::chrono::milliseconds timeout,
    const std::function<void()>& between) const
{
    XWindow found = 0;
    wait_until([&] {
        found = find_window(name);
        return found && viewable(found);
    }, timeout, between);
    // After a timeout `found` may hold a window that exists but isn't shown, and that counts as
    // not found.
    return found && viewable(found) ? found : 0;
}

bool Xvfb::viewable(XWindow w) const
{
    XWindowAttributes a {};
    // IsViewable requires the ancestors to be mapped too, so a mapped window inside an unmapped
    // frame doesn't count. For a vanished window the request fails and the answer is false.
    return XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable;
}

ScreenRect Xvfb::client_rect(XWindow w) const
{
    XWindowAttributes a {};
    if (!XGetWindowAttributes(m_display, w, &a))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame. Translating the window's own origin gives its place on the screen.
    XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

std::optional<std::pair<ScreenRect, ScreenRect>> Xvfb::size_hints(XWindow w) const
{
    XSizeHints hints {};
    long supplied = 0;
    // There is no result unless at least one limit is set. With only a minimum of 200 x 100, the
    // second rectangle comes back as 0 x 0.
    if (!XGetWMNormalHints(m_display, w, &hints, &supplied) || !(hints.flags & (PMinSize | PMaxSize)))
        return std::nullopt;
    const bool min = hints.flags & PMinSize, max = hints.flags & PMaxSize;
    return std::pair { ScreenRect { 0, 0, min ? hints.min_width : 0, min ? hints.min_height : 0 },
        ScreenRect { 0, 0, max ? hints.max_width : 0, max ? hints.max_height : 0 } };
}

namespace {

// An opaque ARGB32 copy of `x`, which it destroys; a blank image of `w` x
// `h` when there is none.
Image image_of(XImage* x, int w, int h)
{
    // At least one pixel each way, so even an empty request yields a surface with pixel memory.
    Image image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1)));
    if (!x)
        return image;
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(x, col, y);
            // Keeps the low 24 bits, taken to be red, green and blue as in ARGB32, and sets alpha
            // to opaque: 0x203040 becomes 0xff203040.
            row[col] = 0xff000000u | uint32_t(p & 0xffffffu);
        }
    }
    XDestroyImage(x);
    // Tells cairo that the pixels were changed without it, so that it doesn't go on using cached
    // contents.
    cairo_surface_mark_dirty(image.get());
    return image;
}

}

Image Xvfb::screenshot(const ScreenRect& r) const
{
    // Read from the root window, so the picture holds whatever is on the screen there, overlapping
    // windows included. When the server refuses the rectangle, as for one reaching off the screen,
    // the result is a blank image of that size.
    XImage* x = XGetImage(m_display, DefaultRootWindow(m_display), r.x, r.y, unsigned(r.width), unsigned(r.height),
        AllPlanes, ZPixmap);
    return image_of(x, r.width, r.height);
}

std::vector<std::string> Xvfb::atom_names(XWindow w, const std::string& property) const
{
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads up to 1024 values. A missing property also returns Success, but with format 0, which
    // the test below turns into an empty list.
    if (XGetWindowProperty(m_display, w, XInternAtom(m_display, property.c_str(), False), 0, 1024, False, XA_ATOM,
            &type, &format, &count, &after, &data) == Success
        && data && format == 32) {
        // Xlib returns format 32 values as longs, the size of an Atom, not as packed 32-bit
        // numbers.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(m_display, atoms[i]);
            // An atom without a name leaves an empty entry, so positions still match the property.
            names.emplace_back(name ? name : "");
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

std::vector<long> Xvfb::cardinals(XWindow w, const std::string& property) const
{
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Any property type is accepted, so the caller must know that the values are numbers. An
    // absent property gives an empty list, which frame_extents reads as no frame.
    if (XGetWindowProperty(m_display, w, XInternAtom(m_display, property.c_str(), False), 0, 1024, False,
            AnyPropertyType, &type, &format, &count, &after, &data) == Success
        && data && format == 32) {
        const auto* v = reinterpret_cast<const long*>(data);
        values.assign(v, v + count);
    }
    if (data)
        XFree(data);
    return values;
}

namespace {

void send_to_root(Display* d, XWindow w, const char* message, std::initializer_list<long> data)
{
    // Zeroed first, so the places that `data` doesn't fill are sent as 0. A client message holds
    // five longs, the most `data` may have.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    int i = 0;
    for (long v : data)
        e.xclient.data.l[i++] = v;
    // Sent to the root with the substructure masks, which is how a request reaches the window
    // manager; the window itself doesn't get it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

}

void Xvfb::change_state(XWindow w, bool add, const std::string& state1, const std::string& state2) const
{
    // One message can carry two states, such as both directions of maximising, so that they change
    // together. 0 stands for no second state.
    const long a = long(XInternAtom(m_display, state1.c_str(), False));
    const long b = state2.empty() ? 0 : long(XInternAtom(m_display, state2.c_str(), False));
    // Source 2: a pager, which the window manager obeys at once.
    send_to_root(m_display, w, "_NET_WM_STATE", { add ? 1 : 0, a, b, 2 });
}

void Xvfb::activate(XWindow w) const { send_to_root(m_display, w, "_NET_ACTIVE_WINDOW", { 2, CurrentTime, 0 }); }

void Xvfb::close_through_window_manager(XWindow w) const
{
    // The time comes first here and the source second, the reverse of _NET_ACTIVE_WINDOW.
    send_to_root(m_display, w, "_NET_CLOSE_WINDOW", { CurrentTime, 2 });
}

void Xvfb::minimise(XWindow w) const
{
    // This too is a message to the root window, so it takes a running window manager to act on it.
    XIconifyWindow(m_display, w, DefaultScreen(m_display));
    XFlush(m_display);
}

void Xvfb::drag(const std::string& held_keysym, int button, int from_x, int from_y, int to_x, int to_y) const
{
    // An empty name means a drag with no key held; a name without a key throws before any input is
    // sent.
    const KeyCode code = held_keysym.empty() ? 0 : XKeysymToKeycode(m_display, XStringToKeysym(held_keysym.c_str()));
    if (code == 0 && !held_keysym.empty())
        throw std::runtime_error("no key for " + held_keysym);
    XTestFakeMotionEvent(m_display, -1, from_x, from_y, CurrentTime);
    XSync(m_display, False);
    // The pauses here and in the loop give other programs time to handle each step before the next
    // one.
    std::this_thread::sleep_for(20ms);
    if (code)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    XSync(m_display, False);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplying before dividing keeps the steps even and ends exactly on the target: from
        // 100 to 200 the pointer visits 110, 120 and so on to 200.
        XTestFakeMotionEvent(m_display, -1, from_x + (to_x - from_x) * i / kSteps, from_y + (to_y - from_y) * i / kSteps,
            CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(20ms);
    }
    // The button goes up before the key, so the release still counts as made with the key held.
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    if (code)
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
    // A window manager that took the drag holds the pointer until it has
    // read the release; a click sent before then would go to it, not to the
    // window under the pointer.
    const auto until = Clock::now() + 10s;
    const ::Window root = DefaultRootWindow(m_display);
    // The grab fails while another client holds the pointer, so its success shows that the drag is
    // over. After ten seconds the wait ends without an error.
    while (XGrabPointer(m_display, root, False, 0, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime) != GrabSuccess
        && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    // The successful grab was only a probe and would keep the pointer from other clients.
    XUngrabPointer(m_display, CurrentTime);
    XSync(m_display, False);
}

// ---- input and requests -----------------------------------------------------

void Xvfb::move_pointer(int root_x, int root_y) const
{
    // Screen -1 means the one the pointer is on. The flush sends the event without waiting for
    // anyone to handle it.
    XTestFakeMotionEvent(m_display, -1, root_x, root_y, CurrentTime);
    XFlush(m_display);
}

void Xvfb::click(int root_x, int root_y, int button) const
{
    XTestFakeMotionEvent(m_display, -1, root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    XFlush(m_display);
}

void Xvfb::focus(XWindow w) const
{
    // The server refuses focus for a window that isn't viewable, and the error handler swallows
    // that, so the caller should wait for the window first.
    XSetInputFocus(m_display, w, RevertToParent, CurrentTime);
    XFlush(m_display);
}

void Xvfb::key(const std::string& keysym, bool press) const
{
    const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym.c_str()));
    // Covers both an unknown name and a symbol that the keyboard layout lacks. A press stays down
    // until a second call with `press` false.
    if (code == 0)
        throw std::runtime_error("no key for " + keysym);
    XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime);
    XFlush(m_display);
}

void Xvfb::request_close(XWindow w) const
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // Goes straight to the window; with an empty event mask the server delivers it to the client
    // that created it. It therefore works without a window manager, unlike
    // close_through_window_manager.
    XSendEvent(m_display, w, False, NoEventMask, &e);
    XFlush(m_display);
}

void Xvfb::request_fullscreen(XWindow w, bool on) const
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    // 1 adds the state and 0 removes it; the second state, l[2], stays 0.
    e.xclient.data.l[0] = on ? 1 : 0;
    e.xclient.data.l[1] = long(XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 2; // from a pager: the user's own request
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XFlush(m_display);
}

void Xvfb::resize(XWindow w, int width, int height) const
{
    // With a window manager running this is a request that it may change or refuse, so the size
    // should be read back before relying on it.
    XResizeWindow(m_display, w, unsigned(width), unsigned(height));
    XFlush(m_display);
}

ChildProcess Xvfb::spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) const
{
    auto overrides = env;
    // Set last, so the child lands on this server even when `env` names another display.
    overrides["DISPLAY"] = name();
    return ChildProcess(spawn_process(argv, environment_with(overrides), false));
}

// ---- maps as they happen ----------------------------------------------------

bool next_event(_XDisplay* display, _XEvent& event)
{
    // XPending also counts events already read into Xlib's queue, for which poll would wait in
    // vain.
    if (!XPending(display)) {
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&fd, 1, 20);
        // Asked again because the poll may have timed out, or the bytes that came may not make up
        // an event. The 20 ms limit brings the caller back to check its stop flag.
        if (!XPending(display))
            return false;
    }
    XNextEvent(display, &event);
    return true;
}

MapWatch::MapWatch(const Xvfb& x)
{
    m_display = XOpenDisplay(x.name().c_str());
    if (!m_display)
        throw std::runtime_error("cannot connect to " + x.name());
    // Reports the mapping of the root's direct children, on a connection that only this object
    // uses.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    // The selection is in force before the constructor returns, so a window mapped after that is
    // reported.
    XSync(m_display, False);
    m_thread = std::thread([this] { run(); });
}

MapWatch::~MapWatch()
{
    // The thread sees the flag after its current round. It must be joined before the connection it
    // uses is closed.
    m_stop = true;
    m_thread.join();
    XCloseDisplay(m_display);
}

std::vector<MapWatch::Mapped> MapWatch::take()
{
    std::lock_guard lock(m_mutex);
    // Moving the list out leaves it empty, so a window is handed over once.
    return std::move(m_seen);
}

void MapWatch::run()
{
    while (!m_stop) {
        XEvent e;
        // With no event `e` is unset, so the order of these tests matters: its fields are read
        // only after next_event succeeds.
        if (!next_event(m_display, e) || e.type != MapNotify || e.xmap.event != DefaultRootWindow(m_display))
            continue;
        // The picture stays null when the window is gone before its size can be read.
        Mapped mapped { e.xmap.window, nullptr };
        XWindowAttributes a {};
        if (XGetWindowAttributes(m_display, e.xmap.window, &a))
            mapped.picture = image_of(XGetImage(m_display, e.xmap.window, 0, 0, unsigned(a.width),
                                          unsigned(a.height), AllPlanes, ZPixmap),
                a.width, a.height);
        // Locked only after the picture is taken, so take() doesn't wait for the server's replies.
        std::lock_guard lock(m_mutex);
        m_seen.push_back(std::move(mapped));
    }
}

void XvfbSuite::start_server(const std::vector<std::string>& extra_args)
{
    try {
        s_server = new Xvfb(extra_args);
        // Set for the test process itself, so code in it that opens the default display reaches
        // this server.
        s_server->export_display();
    } catch (const std::exception& e) {
        // Kept as text instead of thrown; s_server is then still null if the server failed to
        // start.
        s_server_error = e.what();
    }
}

void XvfbSuite::TearDownTestSuite()
{
    // Deleting stops the server, and deleting null does nothing, so this also fits a failed start.
    delete s_server;
    s_server = nullptr;
}

}
