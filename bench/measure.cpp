// Release measurements of the whole program against its floors: start-up to
// the first frame, peak memory and CPU use of skitterlark, of the light floors
// (skl_light_floor, and while the 3D screen plays skl_gl_clear_floor) and of
// the reference floors (skl_floor, skl_gl_floor), side by side on one private
// X server, over several rounds, written as a Markdown report. Then the menu
// and 2D play again on a desktop at 200 % against the light floor at that
// scale, and on weston against GL floors on the same weston.
//
//   skl_measure [--quick] [--rounds N] [--out FILE] [--timing FILE] [--gl-present FILE]
//   skl_measure --startups N [--game BINARY]
//
// --quick shortens the CPU windows and the number of start-ups and runs one
// round; --timing and --gl-present add the figures of timing_bench's and
// gl_present_bench's JSON output (--benchmark_out) to the report. --startups
// only times N start-ups of each and prints them; --game measures another
// build of the game.
#include "support/weston.h"
#include "support/xvfb.h"

#include <nlohmann/json.hpp>

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::ScreenRect;
using e2e::Xvfb;
using e2e::XWindow;

constexpr const char* kGameName = "Skitterlark";
constexpr const char* kFloorName = "skl_floor";
constexpr const char* kGlFloorName = "skl_gl_floor";
constexpr const char* kLightFloorName = "skl_light_floor";
constexpr const char* kGlClearFloorName = "skl_gl_clear_floor";
constexpr const char* kGlUploadFloorName = "skl_gl_upload_floor";

std::string fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- what /proc says about a process ----------------------------------------

// utime + stime in clock ticks, all threads, from /proc/<pid>/stat.
uint64_t cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    uint64_t utime = 0;
    uint64_t stime = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return utime + stime;
}

// Nanoseconds on a CPU of the live threads, from their schedstat.
uint64_t cpu_ns(pid_t pid)
{
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

// A "Name:  value kB" line of /proc/<pid>/status, in kB; 0 when missing.
long status_kb(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::atol(line.c_str() + name.size() + 1);
    return 0;
}

long peak_kb(pid_t pid) { return status_kb(pid, "VmHWM"); }

std::string first_line_with(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) {
            std::string value = line.substr(line.find_first_of(":=") + 1);
            value.erase(0, value.find_first_not_of(" \t\""));
            value.erase(value.find_last_not_of(" \t\"") + 1);
            return value;
        }
    return "unknown";
}

std::string machine_description()
{
    utsname u {};
    ::uname(&u);
    std::ostringstream out;
    out << "- CPU: " << first_line_with("/proc/cpuinfo", "model name") << ", "
        << std::thread::hardware_concurrency() << " logical cores\n";
    const double memory_kb = double(std::atol(first_line_with("/proc/meminfo", "MemTotal").c_str()));
    out << "- Memory: " << fixed(memory_kb / 1048576.0, 1) << " GiB\n";
    out << "- Kernel: " << u.sysname << " " << u.release << " " << u.machine << "\n";
    out << "- System: " << first_line_with("/etc/os-release", "PRETTY_NAME") << "\n";
    out << "- X server: Xvfb, 1280x1024x24, no window manager; GL is Mesa's software rasteriser\n";
    return out.str();
}

// ---- CPU over a window of time ----------------------------------------------

struct Cpu {
    double percent = NAN;      // from utime + stime
    double fine_percent = NAN; // from schedstat (ns)
};

struct CpuWindow {
    Cpu game;
    Cpu floor;
    Cpu gl_floor; // while the 3D screen plays; NAN otherwise
    Cpu light;
    Cpu gl_clear; // while the 3D screen plays; NAN otherwise
    Cpu server;   // the X server, serving them all
    Cpu gl_upload;  // on Wayland; NAN otherwise
    Cpu compositor; // weston, on Wayland; NAN otherwise
    double seconds = 0;
    // What the 3D screen is measured against: a light window and a light GL one.
    Cpu light_with_gl() const { return { light.percent + gl_clear.percent, light.fine_percent + gl_clear.fine_percent }; }
};

struct Snapshot {
    uint64_t ticks = 0;
    uint64_t ns = 0;
};

Snapshot snapshot(pid_t pid) { return { cpu_ticks(pid), cpu_ns(pid) }; }

Cpu spent_since(pid_t pid, const Snapshot& then, double seconds)
{
    const Snapshot now = snapshot(pid);
    const double hz = double(::sysconf(_SC_CLK_TCK));
    return { 100.0 * double(now.ticks - then.ticks) / hz / seconds, 100.0 * double(now.ns - then.ns) / 1e9 / seconds };
}

// Runs `work` (each call returns within some tens of ms) for `seconds`; both
// programs and the X server are measured over the same window.
// The processes measured side by side; 0 for one that does not run.
struct Pids {
    pid_t game = 0;
    pid_t floor = 0;
    pid_t gl_floor = 0;
    pid_t light = 0;
    pid_t gl_clear = 0;
    pid_t server = 0;
    pid_t gl_upload = 0;
    pid_t compositor = 0;
};

// SKL_MEASURE_PROFILE, a shell command, runs over each CPU window with {pid}
// replaced by the game's and {n} by the window's number (1, 2, ... in the
// order of the windows), and gets SIGINT at its end: a profiler or a syscall
// count, say `perf record -e cpu-clock -g -p {pid} -o /tmp/{n}.data`. It
// costs, so the figures of such a run do not count.
pid_t start_profiler(pid_t game)
{
    static int window = 0;
    const char* command = std::getenv("SKL_MEASURE_PROFILE");
    if (!command || !*command || !game)
        return 0;
    std::string line = command;
    const std::pair<std::string, std::string> fields[] = { { "{pid}", std::to_string(game) },
        { "{n}", std::to_string(++window) } };
    for (const auto& [field, value] : fields)
        for (size_t at; (at = line.find(field)) != std::string::npos;)
            line.replace(at, field.size(), value);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own group, so that the interrupt reaches the shell's children.
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", ("exec " + line).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid > 0)
        ::setpgid(pid, pid);
    return pid > 0 ? pid : 0;
}

void stop_profiler(pid_t profiler)
{
    if (!profiler)
        return;
    ::kill(-profiler, SIGINT);
    ::waitpid(profiler, nullptr, 0);
}

CpuWindow measure_cpu(const Pids& p, double seconds, const std::function<void()>& work)
{
    const std::pair<pid_t, Cpu CpuWindow::*> measured[] = { { p.game, &CpuWindow::game },
        { p.floor, &CpuWindow::floor }, { p.gl_floor, &CpuWindow::gl_floor }, { p.light, &CpuWindow::light },
        { p.gl_clear, &CpuWindow::gl_clear }, { p.server, &CpuWindow::server },
        { p.gl_upload, &CpuWindow::gl_upload }, { p.compositor, &CpuWindow::compositor } };
    std::vector<Snapshot> then;
    for (const auto& [pid, figure] : measured)
        then.push_back(pid ? snapshot(pid) : Snapshot {});
    const pid_t profiler = start_profiler(p.game);
    const auto start = Clock::now();
    while (seconds_since(start) < seconds)
        work();
    stop_profiler(profiler);
    CpuWindow w;
    w.seconds = seconds_since(start);
    for (size_t i = 0; i < std::size(measured); ++i)
        if (measured[i].first)
            w.*measured[i].second = spent_since(measured[i].first, then[i], w.seconds);
    return w;
}

void idle() { sleep_ms(50); }

// ---- what a window shows ----------------------------------------------------

struct Rgb {
    int r, g, b;
};

// Where a game screen shows and how it takes a press: its client area in
// root coordinates, device px per logical px, and a press at a logical
// client point. Every point below is a logical one.
struct View {
    ScreenRect client;
    int scale = 1;
    std::function<void(int, int)> press;
    // The root point at the middle of a logical pixel.
    int root_x(int cx) const { return client.x + cx * scale + scale / 2; }
    int root_y(int cy) const { return client.y + cy * scale + scale / 2; }
};

// A window on the X server, pressed with XTest.
View x_view(const Xvfb& x, XWindow w, int scale = 1)
{
    View v { x.client_rect(w), scale, {} };
    v.press = [&x, v](int cx, int cy) { x.click(v.root_x(cx), v.root_y(cy)); };
    return v;
}

// What weston's output shows (every window sits at its top-left), pressed
// as weston's X11 backend needs; its arrow then goes to the far corner, off
// the points the player reads.
View wayland_view(const Xvfb& x, const e2e::Weston& weston)
{
    return { x.client_rect(weston.output()), weston.scale(), [&weston](int cx, int cy) {
                const int s = weston.scale();
                weston.click(cx * s + s / 2, cy * s + s / 2);
                weston.pointer_to_corner();
            } };
}

Rgb pixel(const Xvfb& x, const View& v, int cx, int cy)
{
    e2e::Image image = x.screenshot(ScreenRect { v.root_x(cx), v.root_y(cy), 1, 1 });
    const uint32_t p = e2e::pixel_at(image.get(), 0, 0);
    return { int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff) };
}

bool near(Rgb p, Rgb want, int tolerance)
{
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance
        && std::abs(p.b - want.b) <= tolerance;
}

// Anything but black: the window has painted a frame (the root is black).
bool shows_content(const Xvfb& x, XWindow w)
{
    const ScreenRect r = x.client_rect(w);
    if (r.width < 8 || r.height < 8)
        return false;
    e2e::Image image = x.screenshot(r);
    for (int y = 0; y < r.height; y += 8)
        for (int col = 0; col < r.width; col += 8)
            if (e2e::pixel_at(image.get(), col, y) & 0xffffff)
                return true;
    return false;
}

enum class Screen { GetReady, Playing, GameOver };

// The get-ready overlay shows its orange-red "TAP" badge, the game-over panel
// its burlywood score card; neither means play.
Screen screen_of(const Xvfb& x, const View& v)
{
    const Rgb badge { 255, 69, 0 };
    const Rgb card { 222, 184, 135 };
    if (near(pixel(x, v, 174, 360), badge, 24) && near(pixel(x, v, 234, 378), badge, 24))
        return Screen::GetReady;
    if (near(pixel(x, v, 25, 170), card, 20) && near(pixel(x, v, 359, 400), card, 20))
        return Screen::GameOver;
    return Screen::Playing;
}

// Samples every other logical pixel of the logical rectangle (cx, cy, w, h)
// and counts those that `hit`; `row_sum` gets the sum of their logical rows.
int count_in(const Xvfb& x, const View& v, int cx, int cy, int w, int h, const std::function<bool(uint32_t)>& hit,
    double* row_sum = nullptr)
{
    const int s = v.scale;
    e2e::Image image = x.screenshot(ScreenRect { v.client.x + cx * s, v.client.y + cy * s, w * s, h * s });
    int count = 0;
    for (int y = 0; y < h; y += 2)
        for (int col = 0; col < w; col += 2)
            if (hit(e2e::pixel_at(image.get(), col * s + s / 2, y * s + s / 2))) {
                if (row_sum)
                    *row_sum += y;
                ++count;
            }
    return count;
}

// The monkey's centre height: the red pixels of the band it flies in.
std::optional<double> monkey_y(const Xvfb& x, const View& v)
{
    double sum = 0;
    const int count = count_in(x, v, 80, 0, 84, 447, [](uint32_t p) {
        return (p >> 16 & 0xff) >= 190 && (p >> 8 & 0xff) <= 110 && (p & 0xff) <= 90;
    }, &sum);
    if (count < 20)
        return std::nullopt;
    return sum / count;
}

// The menu's title: its firebrick letters between y 20 and 200.
bool shows_title(const Xvfb& x, const View& v)
{
    return count_in(x, v, 0, 20, 384, 180, [](uint32_t p) {
        return near({ int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff) }, { 178, 34, 34 }, 14);
    }) >= 75;
}

// The first viewable window called `name` other than `other`.
XWindow wait_window(const Xvfb& x, const std::string& name, XWindow other = 0,
    std::chrono::milliseconds timeout = e2e::kDeadline)
{
    XWindow found = 0;
    e2e::wait_until([&] {
        for (XWindow w : x.find_windows(name))
            if (w != other && x.viewable(w)) {
                found = w;
                return true;
            }
        return false;
    }, timeout);
    return found;
}

bool wait_screen(const Xvfb& x, const std::function<View()>& view, Screen want,
    std::chrono::milliseconds timeout = e2e::kDeadline)
{
    return e2e::wait_until([&] { return screen_of(x, view()) == want; }, timeout);
}

// ---- keeping a game going ---------------------------------------------------

struct PlayStats {
    double observed = 0; // seconds
    double in_play = 0;  // seconds
    int games = 0;
    int flaps = 0;
    double fraction() const { return observed > 0 ? in_play / observed : 0; }
};

// Looks at the screen and answers it: the overlay gets its click, the
// game-over panel its "Replay", and while playing the monkey a flap whenever
// it sinks below the middle (or every 300 ms when it cannot be seen).
class Player {
public:
    Player(const Xvfb& x, View view) : m_x(x), m_view(std::move(view)) { }

    void step();
    const PlayStats& stats() const { return m_stats; }

private:
    void click(int cx, int cy) const { m_view.press(cx, cy); }
    void pilot(Clock::time_point now);

    const Xvfb& m_x;
    View m_view;
    PlayStats m_stats;
    std::optional<Screen> m_last;
    Clock::time_point m_last_at;
    Clock::time_point m_action_at;
    Clock::time_point m_flap_at;
};

void Player::step()
{
    const auto now = Clock::now();
    const Screen screen = screen_of(m_x, m_view);
    if (m_last) {
        const double dt = std::chrono::duration<double>(now - m_last_at).count();
        m_stats.observed += dt;
        if (*m_last == Screen::Playing)
            m_stats.in_play += dt;
    }
    m_last = screen;
    m_last_at = now;
    const bool settled = now - m_action_at > 300ms;
    if (screen == Screen::GetReady && settled) {
        // Away from the flap point and from "Replay", so no double click.
        click(60, 120);
        m_action_at = now;
        ++m_stats.games;
    } else if (screen == Screen::GameOver && settled) {
        click(240 + 53, 494 + 22);
        m_action_at = now;
    } else if (screen == Screen::Playing) {
        pilot(now);
    }
    sleep_ms(15);
}

void Player::pilot(Clock::time_point now)
{
    const std::optional<double> y = monkey_y(m_x, m_view);
    const auto since = now - m_flap_at;
    if ((y && *y > 260 && since > 120ms) || (!y && since > 300ms)) {
        click(m_stats.flaps % 2 ? 184 : 200, 283);
        m_flap_at = now;
        ++m_stats.flaps;
    }
}

// ---- the runs ---------------------------------------------------------------

struct Program {
    Program(std::string path_, std::string window_, std::map<std::string, std::string> env_ = {})
        : path(std::move(path_)), window(std::move(window_)), env(std::move(env_)) { }
    std::string path;
    std::string window;
    std::map<std::string, std::string> env; // besides the scratch folder's
};

struct Scratch {
    std::filesystem::path root;
    std::map<std::string, std::string> env;

    // The game's documents folder points into a scratch folder, so that a
    // run never touches the user's best score.
    Scratch()
    {
        root = std::filesystem::temp_directory_path() / ("skl-measure-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "Documents");
        std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << (root / "Documents").string()
                                                         << "\"\n";
        env["XDG_CONFIG_HOME"] = (root / "config").string();
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Spawns the program and waits for its first frame; the time it took in ms,
// NAN when no frame came. `cpu_ms` gets the CPU time it had used by then.
double start(const Xvfb& x, const Program& p, const Scratch& s, std::optional<e2e::ChildProcess>& child,
    XWindow& window, double* cpu_ms = nullptr)
{
    const auto t0 = Clock::now();
    std::map<std::string, std::string> env = s.env;
    env.insert(p.env.begin(), p.env.end());
    child.emplace(x.spawn({ p.path }, env));
    const bool shown = e2e::wait_until([&] {
        window = x.find_window(p.window);
        return window && x.viewable(window) && shows_content(x, window);
    });
    const double wall = seconds_since(t0) * 1000.0;
    if (cpu_ms)
        *cpu_ms = shown ? double(cpu_ns(child->pid())) / 1e6 : NAN;
    return shown ? wall : NAN;
}

double median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Startups {
    std::vector<double> light;
    std::vector<double> floor;
    std::vector<double> game;
    std::vector<double> light_cpu;
    std::vector<double> floor_cpu;
    std::vector<double> game_cpu;
};

// Alternates the programs so that all see the same machine; one unrecorded
// run of each first warms the caches.
Startups measure_startups(const Xvfb& x, const Program& light, const Program& floor, const Program& game, const Scratch& s,
    int runs)
{
    Startups result;
    for (int i = -1; i < runs; ++i) {
        for (const Program* p : { &light, &floor, &game }) {
            std::optional<e2e::ChildProcess> child;
            XWindow w = 0;
            double cpu = NAN;
            const double ms = start(x, *p, s, child, w, &cpu);
            if (i >= 0) {
                (p == &light ? result.light : p == &floor ? result.floor : result.game).push_back(ms);
                (p == &light ? result.light_cpu : p == &floor ? result.floor_cpu : result.game_cpu).push_back(cpu);
            }
            child->stop();
            sleep_ms(200);
        }
    }
    return result;
}

struct Phase {
    CpuWindow cpu;
    PlayStats play;
};

struct Run {
    Phase menu;
    Phase play2d;
    Phase play3d;
    long floor_peak_kb = 0;
    long gl_floor_peak_kb = 0;
    long light_peak_kb = 0;
    long gl_clear_peak_kb = 0;
    long game_peak_menu_kb = 0;
    long game_peak_before_3d_kb = 0;
    long game_peak_after_3d_kb = 0;
    std::vector<std::string> problems;
};

// The game's windows open in the middle of the 1280x1024 screen; the floors
// move to its left and right edges, out of their way.
extern "C" int XMoveWindow(_XDisplay*, unsigned long, int, int);
extern "C" int XFlush(_XDisplay*);

void move_window(const Xvfb& x, XWindow w, int left, int top)
{
    XMoveWindow(x.display(), w, left, top);
    XFlush(x.display());
    e2e::wait_until([&] { return x.client_rect(w).x == left; });
}

// From the menu into a game screen through the button at (cx, cy), then
// plays it for `seconds` while measuring. The game window, or 0. `scale`:
// device px per logical px of the desktop.
XWindow play(const Xvfb& x, const Pids& pids, XWindow menu, int cx, int cy, double seconds, Phase& phase, int scale = 1)
{
    x_view(x, menu, scale).press(cx, cy);
    const XWindow screen = wait_window(x, kGameName, menu);
    if (!screen || !wait_screen(x, [&] { return x_view(x, screen, scale); }, Screen::GetReady))
        return 0;
    Player player(x, x_view(x, screen, scale));
    phase.cpu = measure_cpu(pids, seconds, [&] { player.step(); });
    phase.play = player.stats();
    return screen;
}

// The menu floating, then 2D play, back to the menu, then 3D play, with the
// floor running beside the game all the while and the GL floor beside both
// while the 3D screen plays.
void measure_game(const Xvfb& x, const Pids& pids, XWindow menu, double seconds,
    const std::function<std::pair<pid_t, pid_t>()>& start_gl_floors, Run& run)
{
    sleep_ms(1000);
    run.menu.cpu = measure_cpu(pids, seconds, idle);
    run.game_peak_menu_kb = peak_kb(pids.game);

    const XWindow game2d = play(x, pids, menu, 20 + 172, 394 + 22, seconds, run.play2d);
    run.game_peak_before_3d_kb = peak_kb(pids.game);
    if (!game2d) {
        run.problems.push_back("the 2D game screen did not come up with its get-ready overlay");
        return;
    }
    x.request_close(game2d);
    if (!e2e::wait_until([&] { return x.viewable(menu); })) {
        run.problems.push_back("the menu did not come back after the 2D screen closed");
        return;
    }
    Pids with_gl = pids;
    std::tie(with_gl.gl_floor, with_gl.gl_clear) = start_gl_floors();
    if (!with_gl.gl_floor || !with_gl.gl_clear)
        run.problems.push_back("a GL floor never showed");
    sleep_ms(500);
    if (!play(x, with_gl, menu, 20 + 172, 340 + 22, seconds, run.play3d))
        run.problems.push_back("the 3D game screen did not come up with its get-ready overlay");
    run.game_peak_after_3d_kb = peak_kb(pids.game);
    if (with_gl.gl_floor)
        run.gl_floor_peak_kb = peak_kb(with_gl.gl_floor);
    if (with_gl.gl_clear)
        run.gl_clear_peak_kb = peak_kb(with_gl.gl_clear);
}

struct Floors {
    Program floor, gl_floor, light, gl_clear;
};

Run measure_side_by_side(const Xvfb& x, const Floors& floors, const Program& game, const Scratch& s, double seconds)
{
    Run run;
    std::optional<e2e::ChildProcess> floor_child;
    std::optional<e2e::ChildProcess> gl_floor_child;
    std::optional<e2e::ChildProcess> light_child;
    std::optional<e2e::ChildProcess> gl_clear_child;
    std::optional<e2e::ChildProcess> game_child;
    XWindow floor_window = 0;
    XWindow light_window = 0;
    XWindow menu = 0;
    if (std::isnan(start(x, floors.floor, s, floor_child, floor_window))
        || std::isnan(start(x, floors.light, s, light_child, light_window))) {
        run.problems.push_back("a floor never showed");
        return run;
    }
    move_window(x, floor_window, 896, 0);
    move_window(x, light_window, 0, 0);
    // The GL floors come up beside the others when the 3D screen is next.
    auto start_gl_floors = [&]() -> std::pair<pid_t, pid_t> {
        XWindow w = 0;
        XWindow c = 0;
        if (std::isnan(start(x, floors.gl_floor, s, gl_floor_child, w))
            || std::isnan(start(x, floors.gl_clear, s, gl_clear_child, c)))
            return { 0, 0 };
        move_window(x, w, 896, 457);
        move_window(x, c, 0, 457);
        return { gl_floor_child->pid(), gl_clear_child->pid() };
    };
    if (std::isnan(start(x, game, s, game_child, menu)))
        run.problems.push_back("the menu never showed");
    else
        measure_game(x, { game_child->pid(), floor_child->pid(), 0, light_child->pid(), 0, x.pid() }, menu, seconds,
            start_gl_floors, run);
    run.floor_peak_kb = peak_kb(floor_child->pid());
    run.light_peak_kb = peak_kb(light_child->pid());
    return run;
}

// ---- the same at 200 % and on Wayland -----------------------------------------

// A desktop at 200 %: its X resources say Xft.dpi 192, as a desktop's
// settings daemon sets them, and its screen holds the game's 768x1134 window
// in the middle with the light floor's beside it.
constexpr const char* kScaledResources = "Xft.dpi:\t192\n";
const std::vector<std::string> kScaledServer { "-br", "-s", "0", "-screen", "0", "2304x1300x24" };

// The light floor at 200 % beside the game there: the menu floating, then 2D
// play.
Run measure_at_200(const Xvfb& x, const Program& light, const Program& game, const Scratch& s, double seconds)
{
    Run run;
    std::optional<e2e::ChildProcess> light_child;
    std::optional<e2e::ChildProcess> game_child;
    XWindow light_window = 0;
    XWindow menu = 0;
    if (std::isnan(start(x, light, s, light_child, light_window))) {
        run.problems.push_back("the light floor never showed at 200 %");
        return run;
    }
    move_window(x, light_window, 0, 0);
    if (std::isnan(start(x, game, s, game_child, menu))) {
        run.problems.push_back("the menu never showed at 200 %");
        return run;
    }
    const ScreenRect m = x.client_rect(menu);
    if (m.width != 768 || x.client_rect(light_window).width != 768)
        run.problems.push_back("at 200 % the menu is " + std::to_string(m.width) + " px wide and the light floor "
            + std::to_string(x.client_rect(light_window).width) + ", not 768");
    const Pids pids { game_child->pid(), 0, 0, light_child->pid(), 0, x.pid() };
    sleep_ms(1000);
    run.menu.cpu = measure_cpu(pids, seconds, idle);
    if (!play(x, pids, menu, 20 + 172, 394 + 22, seconds, run.play2d, 2))
        run.problems.push_back("the 2D game screen did not come up with its get-ready overlay at 200 %");
    return run;
}

// The pid of the child of this process called `comm` (weston, which the
// desktop starts); 0 when there is none.
pid_t child_named(const std::string& comm)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != comm)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == ::getpid())
            return pid_t(std::atoi(entry.path().filename().c_str()));
    }
    return 0;
}

// What a Wayland client of `weston` gets in its environment.
Program on_weston(Program p, const e2e::Weston& weston)
{
    for (const auto& [name, value] : weston.client_env())
        p.env[name] = value;
    return p;
}

// Starts `p` on weston and waits until the output shows `shown`.
bool start_on_weston(const Xvfb& x, const Program& p, const Scratch& s, std::optional<e2e::ChildProcess>& child,
    const std::function<bool()>& shown)
{
    std::map<std::string, std::string> env = s.env;
    env.insert(p.env.begin(), p.env.end());
    child.emplace(x.spawn({ p.path }, env));
    return e2e::wait_until([&] { return !child->running() || shown(); }) && child->running();
}

struct WaylandFloors {
    Program gl_upload, gl_floor;
};

// The GL floors and the game on one weston, each window at the output's
// top-left, the game's on top: the menu floating, then 2D play, pressed
// through weston's X11 backend.
Run measure_on_wayland(const Xvfb& x, const e2e::Weston& weston, const WaylandFloors& floors, const Program& game,
    const Scratch& s, double seconds)
{
    Run run;
    const View view = wayland_view(x, weston);
    const Program upload = on_weston(floors.gl_upload, weston);
    const Program reference = on_weston(floors.gl_floor, weston);
    const Program wayland_game = on_weston(game, weston);
    std::optional<e2e::ChildProcess> upload_child;
    std::optional<e2e::ChildProcess> reference_child;
    std::optional<e2e::ChildProcess> game_child;
    // The desktop's colour gives way to the upload floor's, then to the
    // reference floor's sky below its bar.
    const Rgb desktop { 0x20, 0x30, 0x40 };
    const Rgb sky { 136, 199, 255 };
    weston.pointer_to_corner();
    if (!start_on_weston(x, upload, s, upload_child, [&] { return !near(pixel(x, view, 192, 300), desktop, 0); })
        || !start_on_weston(x, reference, s, reference_child, [&] { return near(pixel(x, view, 5, 300), sky, 6); })) {
        run.problems.push_back("a GL floor never showed on Wayland");
        return run;
    }
    if (!start_on_weston(x, wayland_game, s, game_child, [&] { return shows_title(x, view); })) {
        run.problems.push_back("the menu never showed on Wayland");
        return run;
    }
    const Pids pids { game_child->pid(), 0, reference_child->pid(), 0, 0, x.pid(), upload_child->pid(),
        child_named("weston") };
    sleep_ms(1000);
    run.menu.cpu = measure_cpu(pids, seconds, idle);
    // A press on a window weston has only just mapped may be lost: pressed
    // again when the get-ready overlay does not follow.
    bool ready = false;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        view.press(20 + 172, 394 + 22);
        ready = wait_screen(x, [&] { return view; }, Screen::GetReady, 3s);
    }
    if (!ready) {
        run.problems.push_back("the 2D game screen did not come up with its get-ready overlay on Wayland");
        return run;
    }
    Player player(x, view);
    run.play2d.cpu = measure_cpu(pids, seconds, [&] { player.step(); });
    run.play2d.play = player.stats();
    return run;
}

// ---- the report -------------------------------------------------------------

std::string mb(double kb) { return kb > 0 ? fixed(kb / 1024.0, 1) + " MB" : "n/a"; }

std::string cpu_text(double percent, double fine)
{
    return fixed(percent, 2) + " % (" + fixed(fine, 2) + " %)";
}

struct Row {
    std::string figure, floor, game;
    double ratio = NAN;
    double limit = NAN;      // NAN: informational
    double fine_ratio = NAN; // CPU rows: the ratio of the schedstat figures
    std::string before;      // the ratio measured before the work on costs
};

// The ratios against the light floors before the work on them (2026-12-21, 3 rounds).
struct Before {
    const char* startup;
    const char* first_frame_cpu;
    const char* menu;
    const char* play2d;
    const char* play3d;
    const char* memory;
    const char* memory_3d;
};
constexpr Before kBefore { "1.49x", "1.49x", "1.78x", "2.30x", "1.48x", "2.48x", "1.32x" };

bool passes(const Row& r) { return !std::isnan(r.ratio) && r.ratio <= r.limit; }

// `with_before`: the table has a "Before" column.
std::string row_text(const Row& r, bool with_before = true)
{
    const std::string target = std::isnan(r.limit) ? "informational" : "<= " + fixed(r.limit, r.limit == std::floor(r.limit) ? 0 : 1) + "x";
    const std::string result = std::isnan(r.limit) ? "–" : (passes(r) ? "pass" : "**FAIL**");
    const std::string fine = std::isnan(r.fine_ratio) ? "" : " (" + fixed(r.fine_ratio, 2) + "x)";
    // A third decimal where two would round a miss onto the limit.
    const int decimals = std::abs(r.ratio - r.limit) < 0.005 ? 3 : 2;
    return "| " + r.figure + " | " + r.floor + " | " + r.game + " | " + fixed(r.ratio, decimals) + "x" + fine + " | "
        + (with_before ? r.before + " | " : "") + target + " | " + result + " |\n";
}

double ratio(double game, double floor) { return floor > 0 ? game / floor : NAN; }

std::string play_note(const PlayStats& p)
{
    return fixed(100.0 * p.fraction(), 0) + " % of the window in play, " + std::to_string(p.games) + " games, "
        + std::to_string(p.flaps) + " flaps";
}

// The median over the rounds of one figure of a round.
template<class F>
double over_rounds(const std::vector<Run>& rounds, F figure)
{
    std::vector<double> v;
    for (const Run& r : rounds)
        v.push_back(double(figure(r)));
    return median(v);
}

// A CPU row: the game against a floor over the same window, per round; the
// ratio is the median of the rounds' ratios.
using FloorOf = std::function<Cpu(const CpuWindow&)>;

FloorOf member(const Cpu CpuWindow::*floor)
{
    return [floor](const CpuWindow& w) { return w.*floor; };
}

Row cpu_row(const std::string& figure, const std::vector<Run>& rounds, const Phase Run::*phase, const FloorOf& floor,
    double limit, const std::string& before)
{
    auto cpu = [&](const Run& r) -> const CpuWindow& { return (r.*phase).cpu; };
    const double fp = over_rounds(rounds, [&](const Run& r) { return floor(cpu(r)).percent; });
    const double ff = over_rounds(rounds, [&](const Run& r) { return floor(cpu(r)).fine_percent; });
    const double gp = over_rounds(rounds, [&](const Run& r) { return cpu(r).game.percent; });
    const double gf = over_rounds(rounds, [&](const Run& r) { return cpu(r).game.fine_percent; });
    const double rp = over_rounds(rounds, [&](const Run& r) { return ratio(cpu(r).game.percent, floor(cpu(r)).percent); });
    const double rf = over_rounds(rounds, [&](const Run& r) { return ratio(cpu(r).game.fine_percent, floor(cpu(r)).fine_percent); });
    return { figure, cpu_text(fp, ff), cpu_text(gp, gf), rp, limit, rf, before };
}

// Against the light floors: the targets the game is held to.
std::vector<Row> light_rows(const Startups& st, const std::vector<Run>& rounds)
{
    const double fs = median(st.light);
    const double gs = median(st.game);
    std::vector<Row> r;
    r.push_back({ "Start-up to first frame (median of " + std::to_string(st.game.size()) + ")", fixed(fs, 0) + " ms",
        fixed(gs, 0) + " ms", ratio(gs, fs), 1.2, NAN, kBefore.startup });
    const double fcpu = median(st.light_cpu);
    const double gcpu = median(st.game_cpu);
    r.push_back({ "CPU time used by the first frame (median)", fixed(fcpu, 0) + " ms", fixed(gcpu, 0) + " ms",
        ratio(gcpu, fcpu), NAN, NAN, kBefore.first_frame_cpu });
    const PlayStats& p2 = rounds.front().play2d.play;
    const PlayStats& p3 = rounds.front().play3d.play;
    r.push_back(cpu_row("CPU, menu floating", rounds, &Run::menu, member(&CpuWindow::light), 1.2, kBefore.menu));
    r.push_back(cpu_row("CPU, playing 2D (first round: " + play_note(p2) + ")", rounds, &Run::play2d,
        member(&CpuWindow::light), 1.2, kBefore.play2d));
    r.push_back(cpu_row("CPU, playing 3D, against the light floor plus the clear-and-swap GL floor (first round: "
            + play_note(p3) + ")",
        rounds, &Run::play3d, [](const CpuWindow& w) { return w.light_with_gl(); }, 1.2, kBefore.play3d));
    const double floor_kb = over_rounds(rounds, [](const Run& x) { return x.light_peak_kb; });
    const double before_3d = over_rounds(rounds, [](const Run& x) { return x.game_peak_before_3d_kb; });
    r.push_back({ "Peak memory until the 3D screen is first shown", mb(floor_kb), mb(before_3d),
        over_rounds(rounds, [](const Run& x) { return ratio(double(x.game_peak_before_3d_kb), double(x.light_peak_kb)); }), 1.6,
        NAN, kBefore.memory });
    const double gl_kb = over_rounds(rounds, [](const Run& x) { return x.gl_clear_peak_kb; });
    const double after_3d = over_rounds(rounds, [](const Run& x) { return x.game_peak_after_3d_kb; });
    r.push_back({ "Peak memory after playing 3D, against the clear-and-swap GL floor", mb(gl_kb), mb(after_3d),
        over_rounds(rounds, [](const Run& x) { return ratio(double(x.game_peak_after_3d_kb), double(x.gl_clear_peak_kb)); }), NAN,
        NAN, kBefore.memory_3d });
    return r;
}

// Against the reference floors, which paint a full gradient frame (and the GL
// one uploads and blits it): the targets the game was first held to.
std::vector<Row> reference_rows(const Startups& st, const std::vector<Run>& rounds)
{
    const double fs = median(st.floor);
    const double gs = median(st.game);
    std::vector<Row> r;
    r.push_back({ "Start-up to first frame (median of " + std::to_string(st.game.size()) + ")", fixed(fs, 0) + " ms",
        fixed(gs, 0) + " ms", ratio(gs, fs), 2, NAN, "2.44x" });
    const double fcpu = median(st.floor_cpu);
    const double gcpu = median(st.game_cpu);
    r.push_back({ "CPU time used by the first frame (median)", fixed(fcpu, 0) + " ms", fixed(gcpu, 0) + " ms",
        ratio(gcpu, fcpu), NAN, NAN, "2.37x" });
    r.push_back(cpu_row("CPU, menu floating", rounds, &Run::menu, member(&CpuWindow::floor), 1.5, "2.31x"));
    r.push_back(cpu_row("CPU, playing 2D", rounds, &Run::play2d, member(&CpuWindow::floor), 1.5, "1.88x"));
    r.push_back(cpu_row("CPU, playing 3D, against the GL floor", rounds, &Run::play3d, member(&CpuWindow::gl_floor), 2.5, "–"));
    r.push_back(cpu_row("CPU, playing 3D, against the 2D floor", rounds, &Run::play3d, member(&CpuWindow::floor), NAN, "8.33x"));
    const double floor_kb = over_rounds(rounds, [](const Run& x) { return x.floor_peak_kb; });
    const double before_3d = over_rounds(rounds, [](const Run& x) { return x.game_peak_before_3d_kb; });
    r.push_back({ "Peak memory until the 3D screen is first shown", mb(floor_kb), mb(before_3d),
        over_rounds(rounds, [](const Run& x) { return ratio(double(x.game_peak_before_3d_kb), double(x.floor_peak_kb)); }), 2.5, NAN,
        "2.51x" });
    const double gl_floor_kb = over_rounds(rounds, [](const Run& x) { return x.gl_floor_peak_kb; });
    const double after_3d = over_rounds(rounds, [](const Run& x) { return x.game_peak_after_3d_kb; });
    r.push_back({ "Peak memory after playing 3D, against the GL floor", mb(gl_floor_kb), mb(after_3d),
        over_rounds(rounds, [](const Run& x) { return ratio(double(x.game_peak_after_3d_kb), double(x.gl_floor_peak_kb)); }), NAN, NAN,
        "– (9.43x the 2D floor)" });
    return r;
}

// The game at 200 % against the light floor at 200 %.
std::vector<Row> scaled_rows(const std::vector<Run>& rounds)
{
    if (rounds.empty())
        return {};
    const FloorOf light = member(&CpuWindow::light);
    return { cpu_row("CPU, menu floating", rounds, &Run::menu, light, 1.3, ""),
        cpu_row("CPU, playing 2D (first round: " + play_note(rounds.front().play2d.play) + ")", rounds, &Run::play2d, light,
            1.3, "") };
}

// The game on Wayland against the GL floors on the same weston.
std::vector<Row> wayland_rows(const std::vector<Run>& rounds)
{
    if (rounds.empty())
        return {};
    const FloorOf upload = member(&CpuWindow::gl_upload);
    const FloorOf reference = member(&CpuWindow::gl_floor);
    return { cpu_row("CPU, menu floating", rounds, &Run::menu, upload, 1.3, ""),
        cpu_row("CPU, playing 2D (first round: " + play_note(rounds.front().play2d.play) + ")", rounds, &Run::play2d, upload,
            1.3, ""),
        cpu_row("CPU, menu floating, against the reference GL floor", rounds, &Run::menu, reference, NAN, ""),
        cpu_row("CPU, playing 2D, against the reference GL floor", rounds, &Run::play2d, reference, NAN, "") };
}

// Each round's ratio of the game to `floor` in `phase`, by /proc/PID/stat.
std::string per_round(const std::vector<Run>& rounds, const Phase Run::*phase, const FloorOf& floor)
{
    std::string s;
    for (const Run& r : rounds)
        s += (s.empty() ? "" : ", ") + fixed(ratio((r.*phase).cpu.game.percent, floor((r.*phase).cpu).percent), 2) + "x";
    return s;
}

std::string problems_text(const std::vector<Run>& rounds)
{
    std::string s;
    for (const Run& r : rounds)
        for (const std::string& p : r.problems)
            s += "\n**Problem:** " + p + ".\n";
    return s;
}

std::string scaled_section(const std::vector<Run>& rounds)
{
    std::ostringstream out;
    const FloorOf light = member(&CpuWindow::light);
    out << "\n### At 200 %\n\nA private Xvfb of 2304x1300 whose X resources say `Xft.dpi: 192`, as a desktop at 200 % "
        << "sets them: the game's windows are 768x1134 and paint at twice the density. Beside the game runs the light "
        << "floor with `GDK_SCALE=2`, a 768x1134 window that otherwise does what it does at 100 %. The autopilot reads "
        << "and clicks the game's logical points doubled. " << rounds.size() << (rounds.size() == 1 ? " round" : " rounds")
        << " of menu and 2D play, over the same windows and by the same rules as above.\n\n"
        << "| Figure | Light floor at 200 % | Game at 200 % | Ratio | Target | Result |\n|---|---|---|---|---|---|\n";
    for (const Row& r : scaled_rows(rounds))
        out << row_text(r, false);
    out << "\nPer round: menu " << per_round(rounds, &Run::menu, light) << "; 2D " << per_round(rounds, &Run::play2d, light)
        << ". X server CPU: menu " << fixed(over_rounds(rounds, [](const Run& r) { return r.menu.cpu.server.percent; }), 1)
        << " %, playing 2D " << fixed(over_rounds(rounds, [](const Run& r) { return r.play2d.cpu.server.percent; }), 1)
        << " % (with this tool's screen reads).\n";
    out << problems_text(rounds);
    return out.str();
}

std::string wayland_section(const std::vector<Run>& rounds)
{
    std::ostringstream out;
    const FloorOf upload = member(&CpuWindow::gl_upload);
    out << "\n### On Wayland\n\nweston (its X11 backend with the pixman renderer, in a private Xvfb: SDL 2.26 cannot "
        << "start on the headless backend, which has no seat), one 384x567 output at scale 1. The game runs on it with "
        << "`SDL_VIDEODRIVER=wayland`, where SDL has no software framebuffer and every frame goes through GL (its damage "
        << "uploaded into a texture, blitted, swapped). The light GL floor (`skl_gl_upload_floor`) is the least such a "
        << "30 Hz window must do: every 33 ms it fills a 384x567 frame in memory with one colour, uploads it whole into "
        << "a texture, blits it and swaps (one rasteriser thread, no vsync). The reference GL floor (`skl_gl_floor`) "
        << "paints its cairo frame before the same upload. Both run on the same weston; weston puts every window at the "
        << "output's top-left, so theirs lie under the game's and are composited only where nothing covers them, but "
        << "they render, upload and commit every frame all the same. Presses come through XTest into weston's output "
        << "window, its arrow then parked in the output's far corner. " << rounds.size()
        << (rounds.size() == 1 ? " round" : " rounds") << " of menu and 2D play, by the same rules as above.\n\n"
        << "| Figure | GL floor | Game | Ratio | Target | Result |\n|---|---|---|---|---|---|\n";
    const std::vector<Row> rows = wayland_rows(rounds);
    for (const Row& r : rows)
        out << row_text(r, false);
    out << "\nThe first two rows are against the upload-and-blit floor, the last two against the reference GL floor. "
        << "Per round against the light GL floor: menu " << per_round(rounds, &Run::menu, upload) << "; 2D "
        << per_round(rounds, &Run::play2d, upload) << ". weston's CPU, compositing them all: menu "
        << fixed(over_rounds(rounds, [](const Run& r) { return r.menu.cpu.compositor.percent; }), 1) << " %, playing 2D "
        << fixed(over_rounds(rounds, [](const Run& r) { return r.play2d.cpu.compositor.percent; }), 1)
        << " %; the X server's (weston's output and this tool's screen reads): menu "
        << fixed(over_rounds(rounds, [](const Run& r) { return r.menu.cpu.server.percent; }), 1) << " %, playing 2D "
        << fixed(over_rounds(rounds, [](const Run& r) { return r.play2d.cpu.server.percent; }), 1) << " %.\n";
    out << problems_text(rounds);
    return out.str();
}

std::string list(const std::vector<double>& v)
{
    std::string s;
    for (double d : v)
        s += (s.empty() ? "" : ", ") + fixed(d, 0);
    return s + " ms";
}

// The frame-timing figures from timing_bench's JSON output.
std::string timing_section(const std::string& path)
{
    std::ostringstream out;
    out << "\n## Frame timing (timing_bench)\n\n";
    std::ifstream in(path);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (path.empty() || j.is_discarded() || !j.contains("benchmarks")) {
        out << "Not run with this report (pass `--timing` the JSON output of `timing_bench --benchmark_out=FILE`).\n";
        return out.str();
    }
    auto num = [](const nlohmann::json& b, const char* key) { return b.contains(key) ? b[key].get<double>() : NAN; };
    out << "| Check | Figure | Target | Result |\n|---|---|---|---|\n";
    for (const auto& b : j["benchmarks"]) {
        const std::string name = b.value("name", "");
        const bool ok = num(b, "pass") == 1;
        const char* result = ok ? "pass" : "**FAIL**";
        if (name.find("GameTimer") != std::string::npos)
            out << "| 33 ms game timer for " << fixed(num(b, "seconds"), 0) << " s | " << fixed(num(b, "ticks"), 0)
                << " ticks; lateness worst " << fixed(num(b, "worst_late_ms"), 2) << " ms, mean "
                << fixed(num(b, "mean_late_ms"), 2) << " ms, last tick " << fixed(num(b, "last_late_ms"), 2)
                << " ms | " << fixed(num(b, "expected"), 0) << " ± 2 ticks | " << result << " |\n";
        else if (name.find("Press") != std::string::npos)
            out << "| Press visible in the next frame painted (2D, real X input) | " << fixed(num(b, "shown_next"), 0)
                << " of " << fixed(num(b, "trials"), 0) << " presses; rise " << fixed(num(b, "min_rise_px"), 0)
                << " to " << fixed(num(b, "max_rise_px"), 0) << " px; XTest press to that frame mean "
                << fixed(num(b, "mean_latency_ms"), 1) << " ms, worst " << fixed(num(b, "max_latency_ms"), 1)
                << " ms | every press | " << result << " |\n";
    }
    return out.str();
}

// The 3D present taken apart, from gl_present_bench's JSON output.
std::string gl_present_section(const std::string& path)
{
    std::ostringstream out;
    out << "\n## The 3D present taken apart (gl_present_bench)\n\n";
    std::ifstream in(path);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (path.empty() || j.is_discarded() || !j.contains("benchmarks")) {
        out << "Not run with this report (pass `--gl-present` the JSON output of `gl_present_bench --benchmark_out=FILE`).\n";
        return out.str();
    }
    std::map<std::string, double> us;
    for (const auto& b : j["benchmarks"]) {
        const std::string name = b.value("name", "");
        const std::string key = name.substr(0, name.find('/'));
        double t = b.value("cpu_time", NAN);
        if (b.value("time_unit", "us") == "ms")
            t *= 1000;
        us[key] = t;
    }
    auto at = [&](const char* k) { return us.count(k) ? us[k] : NAN; };
    const double hidden = at("BM_Present3D_HiddenLayer_ClearAndSwap");
    const double blit = at("BM_Present3D_Blit_NoUpload");
    const double tick = at("BM_Present3D_Blit_TickDamageUploaded");
    const double whole = at("BM_Present3D_Blit_WholeUploaded");
    const double quad = at("BM_Present3D_BlendedQuad_WholeUploaded");
    out << "CPU time of the whole process per present of a 384x567 layer on the real GL view (Mesa llvmpipe, one "
           "rasteriser thread, Xvfb). Each line adds one step to the one above it.\n\n"
        << "| Present | CPU per frame | What the step adds |\n|---|---|---|\n"
        << "| hidden layer: the white clear of the whole view and the swap | " << fixed(hidden, 0) << " us | |\n"
        << "| opaque layer, nothing uploaded: the blit (no clear, the layer covers the view) and the swap | " << fixed(blit, 0)
        << " us | blit instead of clear: " << fixed(blit - hidden, 0) << " us |\n"
        << "| the same with a tick's damage uploaded (three rectangles, 34,000 px) | " << fixed(tick, 0) << " us | upload: "
        << fixed(tick - blit, 0) << " us |\n"
        << "| the same with the whole layer uploaded | " << fixed(whole, 0) << " us | upload: " << fixed(whole - blit, 0)
        << " us |\n"
        << "| a translucent layer: white clear, whole upload, blended textured quad, swap | " << fixed(quad, 0)
        << " us | quad instead of blit: " << fixed(quad - whole, 0) << " us |\n"
        << "\nBefore this work every frame repainted the whole layer, uploaded it whole into a sized RGBA8 texture, cleared "
           "colour and depth and drew the blended quad: about 2.9-3.4 ms a frame.\n";
    return out.str();
}

std::string report(const Startups& st, const std::vector<Run>& rounds, const std::vector<Run>& scaled,
    const std::vector<Run>& wayland, const std::string& extra, bool quick)
{
    std::ostringstream out;
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    out << "# Release measurements\n\n" << date << (quick ? ", quick run" : "") << ", Release build.\n\n";
    out << machine_description();
    // Without the rounds on X11 (--wayland-only) only the others are told.
    if (!rounds.empty()) {
        out << "\n## The whole program against the floors\n\n"
            << "The light floor (`skl_light_floor`) is the least any 30 Hz window that shows a changing picture must do: a "
            << "bare SDL2 window of the game's size that fills its frame with one colour, a new one every 33 ms, copies it "
            << "to the plain window surface (an X shared-memory blit) and presents it. The light GL floor "
            << "(`skl_gl_clear_floor`) is an OpenGL window of that size that only clears and swaps every 33 ms "
            << "(`LP_NUM_THREADS=0`, llvmpipe's cheapest for a frame this small); the 3D screen is measured against the two "
            << "together, since it keeps the menu and a GL view. The reference floors are heavier: `skl_floor` paints a "
            << "full cairo frame (a gradient, a band, a disc and a bar) every 33 ms onto the plain window surface, and "
            << "`skl_gl_floor` paints the same frame and shows it through one 384x567 texture uploaded whole and blitted, "
            << "flipped, from a framebuffer object. Start-ups alternate light floor, floor and game, after one unrecorded "
            << "run of each; a start-up ends when the window is mapped and shows anything but black. For the rest the "
            << "floors run beside the game, the GL floors beside them while the 3D screen plays; each CPU window measures "
            << "them all over the same " << fixed(rounds.front().menu.cpu.seconds, 0)
            << " s: utime + stime from /proc/PID/stat as % of one core (in brackets the same from the threads' schedstat, "
            << "ns resolution, and its ratio). " << rounds.size() << (rounds.size() == 1 ? " round" : " rounds")
            << " of menu, 2D play and 3D play; each figure is the median of the rounds, each ratio the median of the "
            << "rounds' ratios, and pass or fail goes by the /proc/PID/stat ratio. The menu window starts 1 s after the "
            << "first frame. Peak memory is VmHWM.\n\n"
            << "### Against the light floors\n\n\"Before\" is the ratio measured before the work on the light floors.\n\n";
        out << "| Figure | Light floor | Game | Ratio | Before | Target | Result |\n|---|---|---|---|---|---|---|\n";
        for (const Row& r : light_rows(st, rounds))
            out << row_text(r);
        out << "\n### Against the reference floors\n\n\"Before\" is the ratio measured on 2026-12-20 11:27, before the "
            << "first work on costs (one round; the 3D figure then had no GL floor to go by).\n\n";
        out << "| Figure | Floor | Game | Ratio | Before | Target | Result |\n|---|---|---|---|---|---|---|\n";
        for (const Row& r : reference_rows(st, rounds))
            out << row_text(r);
        out << "\nStart-ups: light floor " << list(st.light) << "; floor " << list(st.floor) << "; game " << list(st.game) << ".\n";
        out << "Peak memory of the game after the menu alone: "
            << mb(over_rounds(rounds, [](const Run& r) { return r.game_peak_menu_kb; })) << "; of the light floor "
            << mb(over_rounds(rounds, [](const Run& r) { return r.light_peak_kb; })) << ", of the floor "
            << mb(over_rounds(rounds, [](const Run& r) { return r.floor_peak_kb; })) << ".\n";
        out << "X server CPU, serving them all, over the same windows: menu "
            << fixed(over_rounds(rounds, [](const Run& r) { return r.menu.cpu.server.percent; }), 1) << " %, playing 2D "
            << fixed(over_rounds(rounds, [](const Run& r) { return r.play2d.cpu.server.percent; }), 1) << " %, playing 3D "
            << fixed(over_rounds(rounds, [](const Run& r) { return r.play3d.cpu.server.percent; }), 1)
            << " % (while playing it includes this tool's screen reads).\n";
        out << "\nPer round (game / floor ratios by /proc/PID/stat; light: the light floors, ref: the reference floors):\n\n"
            << "| Round | Menu light | 2D light | 3D light | Memory light | Menu ref | 2D ref | 3D / GL floor | 3D / floor | Memory ref |\n"
            << "|---|---|---|---|---|---|---|---|---|---|\n";
        for (size_t i = 0; i < rounds.size(); ++i) {
            const Run& r = rounds[i];
            auto x = [](double game, double floor) { return " " + fixed(ratio(game, floor), 2) + "x |"; };
            out << "| " << i + 1 << " |" << x(r.menu.cpu.game.percent, r.menu.cpu.light.percent)
                << x(r.play2d.cpu.game.percent, r.play2d.cpu.light.percent)
                << x(r.play3d.cpu.game.percent, r.play3d.cpu.light_with_gl().percent)
                << x(double(r.game_peak_before_3d_kb), double(r.light_peak_kb))
                << x(r.menu.cpu.game.percent, r.menu.cpu.floor.percent) << x(r.play2d.cpu.game.percent, r.play2d.cpu.floor.percent)
                << x(r.play3d.cpu.game.percent, r.play3d.cpu.gl_floor.percent)
                << x(r.play3d.cpu.game.percent, r.play3d.cpu.floor.percent)
                << x(double(r.game_peak_before_3d_kb), double(r.floor_peak_kb)) << "\n";
        }
        for (const Run& r : rounds)
            for (const std::string& p : r.problems)
                out << "\n**Problem:** " << p << ".\n";
    }
    if (!scaled.empty())
        out << scaled_section(scaled);
    if (!wayland.empty())
        out << wayland_section(wayland);
    out << extra;
    return out.str();
}

bool all_pass(const Startups& st, const std::vector<Run>& rounds, const std::vector<Run>& scaled,
    const std::vector<Run>& wayland)
{
    const std::vector<Row> none;
    for (const auto& table : { rounds.empty() ? none : light_rows(st, rounds), rounds.empty() ? none : reference_rows(st, rounds),
             scaled_rows(scaled), wayland_rows(wayland) })
        for (const Row& r : table)
            if (!std::isnan(r.limit) && !passes(r))
                return false;
    for (const auto* runs : { &rounds, &scaled, &wayland })
        for (const Run& r : *runs)
            if (!r.problems.empty())
                return false;
    return true;
}

struct Options {
    bool quick = false;
    int rounds = 3;
    std::string out = SKL_RESULTS_FILE;
    std::string timing;
    std::string gl_present;
    std::string game = SKL_GAME_BINARY;
    int startups_only = 0; // > 0: only that many start-ups, printed
    bool x11_only = false; // no rounds at 200 % or on Wayland
    bool wayland_only = false; // only the rounds on Wayland
};

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            o.quick = true;
        else if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--out" && i + 1 < argc)
            o.out = argv[++i];
        else if (a == "--timing" && i + 1 < argc)
            o.timing = argv[++i];
        else if (a == "--gl-present" && i + 1 < argc)
            o.gl_present = argv[++i];
        else if (a == "--game" && i + 1 < argc)
            o.game = argv[++i];
        else if (a == "--x11-only")
            o.x11_only = true;
        else if (a == "--wayland-only")
            o.wayland_only = true;
        else if (a == "--startups" && i + 1 < argc)
            o.startups_only = std::max(1, std::atoi(argv[++i]));
        else
            return std::nullopt;
    }
    if (o.quick)
        o.rounds = 1;
    if (o.x11_only && o.wayland_only)
        return std::nullopt;
    return o;
}

}

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
            "usage: skl_measure [--quick] [--rounds N] [--x11-only | --wayland-only] [--out FILE] [--timing TIMING_JSON] [--gl-present GL_PRESENT_JSON]\n"
            "       skl_measure --startups N [--game BINARY]\n");
        return 2;
    }
    // The light floor uses some 8 clock ticks in 10 s: 20 s halve the steps of its ratios.
    const double seconds = options->quick ? 3 : 20;
    const Program floor { SKL_FLOOR_BINARY, kFloorName };
    const Program gl_floor { SKL_GL_FLOOR_BINARY, kGlFloorName };
    const Floors floors { floor, gl_floor, { SKL_LIGHT_FLOOR_BINARY, kLightFloorName },
        { SKL_GL_CLEAR_FLOOR_BINARY, kGlClearFloorName } };
    const Program game { options->game, kGameName };
    try {
        Scratch scratch;
        Xvfb x({ "-br", "-s", "0" });
        std::fprintf(stderr, "skl_measure: X server %s; start-ups...\n", x.name().c_str());
        if (options->startups_only) {
            const Startups st = measure_startups(x, floors.light, floor, game, scratch, options->startups_only);
            std::printf("start-up to first frame, median of %d: light floor %s ms, floor %s ms, game %s ms; game: %s\n",
                options->startups_only, fixed(median(st.light), 1).c_str(), fixed(median(st.floor), 1).c_str(),
                fixed(median(st.game), 1).c_str(), list(st.game).c_str());
            return 0;
        }
        const bool x11 = !options->wayland_only;
        const Startups st = x11 ? measure_startups(x, floors.light, floor, game, scratch, options->quick ? 2 : 7) : Startups {};
        std::vector<Run> rounds;
        for (int i = 0; x11 && i < options->rounds; ++i) {
            std::fprintf(stderr, "skl_measure: round %d of %d, the game beside the floors...\n", i + 1, options->rounds);
            rounds.push_back(measure_side_by_side(x, floors, game, scratch, seconds));
            sleep_ms(500);
        }
        // The same game at 200 % and on Wayland, each on a desktop of its own.
        std::vector<Run> scaled;
        std::vector<Run> wayland;
        if (!options->x11_only && x11) try {
            Xvfb x2(kScaledServer);
            x2.set_resources(kScaledResources);
            const Program light2 { SKL_LIGHT_FLOOR_BINARY, kLightFloorName, { { "GDK_SCALE", "2" } } };
            for (int i = 0; i < options->rounds; ++i) {
                std::fprintf(stderr, "skl_measure: round %d of %d at 200 %% on %s...\n", i + 1, options->rounds,
                    x2.name().c_str());
                scaled.push_back(measure_at_200(x2, light2, game, scratch, seconds));
                sleep_ms(500);
            }
        } catch (const std::exception& e) {
            scaled.emplace_back().problems.push_back(std::string("no desktop at 200 %: ") + e.what());
        }
        if (!options->x11_only) try {
            Xvfb xw({ "-br", "-s", "0" });
            e2e::Weston weston(xw, 384, 567);
            const WaylandFloors wayland_floors { { SKL_GL_UPLOAD_FLOOR_BINARY, kGlUploadFloorName }, gl_floor };
            for (int i = 0; i < options->rounds; ++i) {
                std::fprintf(stderr, "skl_measure: round %d of %d on weston on %s...\n", i + 1, options->rounds,
                    xw.name().c_str());
                wayland.push_back(measure_on_wayland(xw, weston, wayland_floors, game, scratch, seconds));
                sleep_ms(500);
            }
        } catch (const std::exception& e) {
            wayland.emplace_back().problems.push_back(std::string("no Wayland desktop: ") + e.what());
        }
        const std::string text = report(st, rounds, scaled, wayland,
            gl_present_section(options->gl_present) + timing_section(options->timing), options->quick);
        std::cout << text;
        std::ofstream(options->out) << text;
        std::fprintf(stderr, "skl_measure: written to %s\n", options->out.c_str());
        return all_pass(st, rounds, scaled, wayland) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skl_measure: %s\n", e.what());
        return 2;
    }
}
