// Frame timing on the real SDL backend under a private X server:
// - a 33 ms timer keeps its grid for a minute (1818 ticks ± 2, no drift);
// - during 2D play a real mouse press shows in the very next frame painted.
// Each runs once; the figures are counters ("pass" is 1 when the target
// holds). SKL_TIMING_SECONDS shortens the timer run for a quick look.
#include "app/uMenu.h"
#include "game/random.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "support/xvfb.h"
#include "ui/app/application.h"
#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"
#include "ui/tree/controls.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

// Measures timer lateness and press-to-frame delay on real windows, with one X server serving both
// benchmarks. The timer run steps an application on the calling thread and compares its ticks with
// a fixed grid. The press run plays the game on the calling thread behind wrappers that copy
// presented frames into a Recorder, while a driver thread judges those copies, clicks through X
// and finally asks for a Quit. The Recorder's mutex guards the frames passed between the threads;
// the press result has no lock and is read after the driver is joined. XInitThreads has to come
// before other Xlib calls.
extern "C" int XInitThreads(void);

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kIntervalMs = 33;
constexpr int kPressTrials = 10;

double timing_seconds()
{
    // Unset, unparsable, zero and negative values all end as 60, because atof gives 0 for text
    // that is no number.
    const char* s = std::getenv("SKL_TIMING_SECONDS");
    const double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 60;
}

// One X server for the whole run, stopped at exit. The driver thread talks
// to it over its own connection while SDL uses another.
struct Server {
    // The comma operator runs XInitThreads before x is constructed, and so before the server or
    // SDL can make an Xlib call.
    Server() : x((XInitThreads(), std::vector<std::string> { "-s", "0" })) { x.export_display(); }
    e2e::Xvfb x;
};

e2e::Xvfb& server()
{
    // Built on first use. If the constructor throws, the static stays unbuilt and the next call
    // tries again.
    static Server s;
    return s.x;
}

// The server, or null with the benchmark marked as skipped.
e2e::Xvfb* server_or_skip(benchmark::State& state)
{
    try {
        return &server();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// ---- the 33 ms timer ---------------------------------------------------------

struct TimerRun {
    int ticks = 0;
    // Starts at 0, so ticks that come early leave it alone; the mean and the last lateness can be
    // negative.
    double worst_late_ms = 0;
    double mean_late_ms = 0;
    double last_late_ms = 0;
};

// Lateness is measured against the grid laid down when the timer started, so
// a drift would show as a lateness that grows and as missing ticks.
TimerRun run_timer(ui::Platform& platform, double seconds)
{
    ui::Application app(platform);
    ui::Timer timer;
    timer.set_interval(kIntervalMs);
    const uint64_t period = kIntervalMs * 1000;
    // The grid's origin, one period before the first due time: tick n belongs at t0 + n * 33,000
    // us.
    const uint64_t t0 = timer.next_due_us() - period;
    const uint64_t span = uint64_t(seconds * 1e6);
    TimerRun run;
    double sum = 0;
    // Rounds to the nearest slot before comparing with the span. Over 60 s, slot 1818 lies at
    // 59,994,000 us and counts even when its tick is a few ms late; slot 1819 at 60,027,000 us is
    // past the span and is dropped.
    timer.on_timer = [&](ui::Object*) {
        const uint64_t now = app.now_us();
        // Counted when its nearest grid slot lies within the span.
        if (((now - t0) + period / 2) / period * period > span)
            return;
        ++run.ticks;
        // Signed, since a tick may come early. The slot is taken from the count of ticks, not from
        // the clock: tick 3 at 99,400 us is 0.4 ms late, but had one tick been lost before it, the
        // same slot would be tick 2 and read 33.4 ms late, as would those after it.
        const double late = double(int64_t(now - t0) - int64_t(run.ticks) * int64_t(period)) / 1000.0;
        run.worst_late_ms = std::max(run.worst_late_ms, late);
        run.last_late_ms = late;
        sum += late;
    };
    // Runs one period past the span so that a late tick of the last slot is still handled.
    while (app.now_us() < t0 + span + period)
        app.step(ui::Application::Wait::Block);
    run.mean_late_ms = run.ticks ? sum / run.ticks : 0;
    return run;
}

void BM_GameTimerKeeps33ms(benchmark::State& state)
{
    const double seconds = timing_seconds();
    for (auto _ : state) {
        if (!server_or_skip(state))
            return;
        std::string error;
        std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
        if (!platform) {
            state.SkipWithError(error.c_str());
            return;
        }
        const TimerRun run = run_timer(*platform, seconds);
        // Truncated to whole periods: 60 * 1000 / 33 gives 1818, and a run of 10 s gives 303.
        const int expected = int(seconds * 1000 / kIntervalMs);
        state.counters["seconds"] = seconds;
        state.counters["ticks"] = run.ticks;
        state.counters["expected"] = expected;
        state.counters["worst_late_ms"] = run.worst_late_ms;
        state.counters["mean_late_ms"] = run.mean_late_ms;
        state.counters["last_late_ms"] = run.last_late_ms;
        // Judges the count of ticks alone; the lateness figures are reported but cannot fail the
        // run.
        state.counters["pass"] = std::abs(run.ticks - expected) <= 2;
    }
}
// One iteration, as the loop inside already lasts the whole span. Wall time is reported because
// the thread spends much of it blocked.
BENCHMARK(BM_GameTimerKeeps33ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- frames as presented -----------------------------------------------------

struct Frame {
    int width = 0;
    int height = 0;
    // Rows packed without padding, one 32-bit value a pixel with red in bits 16 to 23, green in 8
    // to 15 and blue in 0 to 7.
    std::vector<uint32_t> pixels;
    Clock::time_point at;

    uint32_t pixel(int x, int y) const
    {
        // Outside the frame reads as 0, so probing a frame smaller than expected simply matches no
        // colour.
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x] : 0;
    }
};
using FramePtr = std::shared_ptr<const Frame>;

// Takes a deep copy, so the driver can read it while the loop paints the surface again. The flush
// must precede direct access to cairo's data. Rows are copied singly because the stride may exceed
// width * 4; the surface must have four bytes a pixel.
FramePtr copy_frame(cairo_surface_t* s)
{
    cairo_surface_flush(s);
    auto f = std::make_shared<Frame>();
    f->width = cairo_image_surface_get_width(s);
    f->height = cairo_image_surface_get_height(s);
    // Stamped before the pixels are copied, so that the copying does not add to the latency.
    f->at = Clock::now();
    f->pixels.resize(size_t(f->width) * f->height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < f->height; ++y)
        std::memcpy(&f->pixels[size_t(y) * f->width], data + size_t(y) * stride, size_t(f->width) * 4);
    return f;
}

// What the event loop handed out and presented, seen from the driver thread:
// the latest frame, and around one armed press the frame shown before it was
// handled and the first frame presented after.
class Recorder {
public:
    void presented(const void* window, cairo_surface_t* frame)
    {
        // Copied before the lock is taken, so the driver is not held up by it.
        FramePtr f = copy_frame(frame);
        std::lock_guard lock(m_mutex);
        // Keeps the first frame of the pressed window; later frames and those of other windows
        // leave m_after as it is.
        if (m_armed && m_press_window == window && !m_after) {
            m_after = f;
            m_cv.notify_all();
        }
        m_last[window] = f;
        m_latest = f;
    }
    void press_delivered(const void* window)
    {
        std::lock_guard lock(m_mutex);
        // A window already noted means the press has been seen, so further presses before the next
        // arm() change nothing.
        if (!m_armed || m_press_window)
            return;
        m_press_window = window;
        // Runs as the event is handed to the loop, before the game acts on it, so this frame
        // cannot show the flap yet. It is null if the window has presented nothing.
        m_before = m_last[window];
    }
    FramePtr latest()
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    // Must be called before the click: a press delivered while unarmed is ignored. Clearing the
    // old frames keeps the wait from returning at once with the last trial's result.
    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_press_window = nullptr;
        m_before.reset();
        m_after.reset();
    }
    // Before and after; either is null when it did not come in time.
    std::pair<FramePtr, FramePtr> wait_press_frames(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a frame that arrived before the wait began as well as spurious
        // wake-ups.
        m_cv.wait_for(lock, timeout, [&] { return m_after != nullptr; });
        // Disarmed on timeout too, so that clicks on the other screens are not taken for a trial.
        m_armed = false;
        return { m_before, m_after };
    }

    // Set by the driver and taken back by the platform, which turns it into a single Quit event.
    std::atomic<bool> quit { false };
    // Set once the game's loop has returned, so the driver stops trying.
    std::atomic<bool> ended { false };

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Keyed by the wrapper's address, which is compared but never dereferenced.
    std::map<const void*, FramePtr> m_last;
    FramePtr m_latest;
    bool m_armed = false;
    const void* m_press_window = nullptr;
    FramePtr m_before;
    FramePtr m_after;
};

// A window of the real backend that tells the recorder what it presents.
class RecordingWindow final : public ui::PlatformWindow {
public:
    RecordingWindow(std::unique_ptr<ui::PlatformWindow> inner, Recorder& r) : m_inner(std::move(inner)), m_rec(r) { }
    ui::PlatformWindow* inner() const { return m_inner.get(); }

    void set_caption(const std::string& c) override { m_inner->set_caption(c); }
    void set_client_size(int w, int h) override { m_inner->set_client_size(w, h); }
    void show() override { m_inner->show(); }
    void hide() override { m_inner->hide(); }
    void set_enabled(bool on) override { m_inner->set_enabled(on); }
    ui::Margins frame_extents() override { return m_inner->frame_extents(); }
    float pixel_ratio() override { return m_inner->pixel_ratio(); }
    void present(cairo_surface_t* frame, std::span<const ui::RectF> damage) override
    {
        // Presents first and records after, so the frame's time includes what the present itself
        // took.
        m_inner->present(frame, damage);
        m_rec.presented(this, frame);
    }
    // Layers are passed on without being recorded; the driver sees whole frames from present()
    // alone.
    void present_layer(cairo_surface_t* layer, const ui::LayerFrame& f) override { m_inner->present_layer(layer, f); }

private:
    std::unique_ptr<ui::PlatformWindow> m_inner;
    Recorder& m_rec;
};

// The real backend with its windows wrapped; it ends the run with a Quit
// once the driver asks for it.
class RecordingPlatform final : public ui::Platform {
public:
    RecordingPlatform(ui::Platform& inner, Recorder& r) : m_inner(inner), m_rec(r) { }

    std::unique_ptr<ui::PlatformWindow> create_window(const ui::WindowOptions& o) override
    {
        auto w = std::make_unique<RecordingWindow>(m_inner.create_window(o), m_rec);
        // The backend's events name its own window while the application holds the wrapper; this
        // entry lets translate() swap them.
        m_outer[w->inner()] = w.get();
        return w;
    }
    uint64_t now_us() override { return m_inner.now_us(); }
    bool wait_event(ui::PlatformEvent& out, std::optional<uint64_t> deadline_us) override
    {
        // The quit flag is looked at before waiting. One raised during the inner wait is noticed
        // at the next call.
        return quit(out) || (m_inner.wait_event(out, deadline_us) && translate(out));
    }
    bool poll_event(ui::PlatformEvent& out) override
    {
        return quit(out) || (m_inner.poll_event(out) && translate(out));
    }
    void show_message(const std::string& t, const std::string& text) override { m_inner.show_message(t, text); }
    bool open_url(const std::string& url) override { return m_inner.open_url(url); }
    float screen_scale() override { return m_inner.screen_scale(); }

private:
    bool quit(ui::PlatformEvent& out)
    {
        // The exchange clears the flag in the same step, so one request yields one Quit.
        if (!m_rec.quit.exchange(false))
            return false;
        // Drops whatever an earlier event left in the caller's struct.
        out = {};
        out.type = ui::PlatformEvent::Type::Quit;
        return true;
    }
    bool translate(ui::PlatformEvent& out)
    {
        // Must come before press_delivered(), since presented() reports wrappers and the two
        // addresses have to match. A window not in the map stays as it is.
        if (auto it = m_outer.find(out.window); it != m_outer.end())
            out.window = it->second;
        if (out.type == ui::PlatformEvent::Type::MouseDown)
            m_rec.press_delivered(out.window);
        return true;
    }

    ui::Platform& m_inner;
    Recorder& m_rec;
    std::map<ui::PlatformWindow*, ui::PlatformWindow*> m_outer;
};

// ---- reading the game's frames ------------------------------------------------

enum class Screen { GetReady, Playing, GameOver };

// Compares red, green and blue separately and ignores alpha. 0xf05010 against 0xff4500 differs by
// 15, 11 and 16, so it is near at a tolerance of 24.
bool near(uint32_t p, uint32_t want, int tolerance)
{
    for (int shift : { 16, 8, 0 })
        if (std::abs(int(p >> shift & 0xff) - int(want >> shift & 0xff)) > tolerance)
            return false;
    return true;
}

// The overlay's orange-red "TAP" badge, or the panel's burlywood score card.
Screen screen_of(const Frame& f)
{
    // Both points must match, so one stray pixel of that colour is not enough. The positions are
    // fixed frame pixels and have to be changed along with the screen's layout or density.
    if (near(f.pixel(174, 360), 0xff4500, 24) && near(f.pixel(234, 378), 0xff4500, 24))
        return Screen::GetReady;
    if (near(f.pixel(25, 170), 0xdeb887, 20) && near(f.pixel(359, 400), 0xdeb887, 20))
        return Screen::GameOver;
    // The fallback for anything unrecognised, which is why run() also asks for a visible monkey
    // before it presses.
    return Screen::Playing;
}

// The centre height of the monkey's red pixels in the band it flies in.
std::optional<double> monkey_y(const Frame& f)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < std::min(f.height, 447); ++y)
        for (int x = 80; x < 164; ++x) {
            const uint32_t p = f.pixel(x, y);
            if ((p >> 16 & 0xff) >= 190 && (p >> 8 & 0xff) <= 110 && (p & 0xff) <= 90) {
                sum += y;
                ++count;
            }
        }
    // Fewer than 50 matching pixels count as no monkey. Otherwise it is the mean row: ten pixels
    // on each of rows 200 to 209 give 204.5.
    return count >= 50 ? std::optional(sum / count) : std::nullopt;
}

// ---- driving the game ------------------------------------------------------

struct PressResult {
    int trials = 0;
    int shown_next = 0;
    int discarded = 0;
    // NAN stands for no trial yet; 0 would not do, as a rise can be zero or negative.
    double min_rise = NAN;
    double max_rise = NAN;
    double sum_latency_ms = 0;
    double max_latency_ms = 0;
    std::string error;
};

class PressDriver {
public:
    PressDriver(const e2e::Xvfb& x, Recorder& r, PressResult& out) : m_x(x), m_rec(r), m_out(out) { }
    void run();

private:
    bool open_game();
    void click(int cx, int cy) const { m_x.click(m_client.x + cx, m_client.y + cy); }
    void trial();

    const e2e::Xvfb& m_x;
    Recorder& m_rec;
    PressResult& m_out;
    // Screen position of the window being clicked, first the menu's and then the game's; click()
    // adds it to client coordinates.
    e2e::ScreenRect m_client;
    // Counts presses, discarded ones included, so that they alternate between x 200 and x 184.
    int m_flaps = 0;
};

// From the menu's "Play 2d" to the game screen.
bool PressDriver::open_game()
{
    const e2e::XWindow menu = m_x.wait_for_window("Skitterlark");
    // Waiting for a recorded frame as well as the window also guarantees that latest() is not null
    // in run().
    if (!menu || !e2e::wait_until([&] { return m_rec.latest() != nullptr; })) {
        m_out.error = "the menu never showed";
        return false;
    }
    m_client = m_x.client_rect(menu);
    click(20 + 172, 394 + 22);
    e2e::XWindow game = 0;
    // Both windows carry the same title, so the game's is the viewable one that is not the menu.
    // The wait's result can be ignored because game stays 0 on a timeout.
    e2e::wait_until([&] {
        for (e2e::XWindow w : m_x.find_windows("Skitterlark"))
            if (w != menu && m_x.viewable(w))
                game = w;
        return game != 0;
    });
    if (!game) {
        m_out.error = "the game screen never showed";
        return false;
    }
    m_client = m_x.client_rect(game);
    return true;
}

void PressDriver::run()
{
    if (!open_game())
        return;
    const auto deadline = Clock::now() + 90s;
    // Set in the past so that the first pass already counts as settled.
    auto action_at = Clock::now() - 1s;
    while (m_out.trials < kPressTrials && Clock::now() < deadline && !m_rec.ended) {
        const FramePtr f = m_rec.latest();
        const Screen screen = screen_of(*f);
        // After an action the latest frame may still show the old screen; without this pause the
        // same picture would draw a second click.
        const bool settled = Clock::now() - action_at > 300ms;
        if (screen == Screen::GetReady && settled) {
            click(60, 120);
            action_at = Clock::now();
        } else if (screen == Screen::GameOver && settled) {
            click(240 + 53, 494 + 22);
            action_at = Clock::now();
        } else if (screen == Screen::Playing && settled) {
            // Press only while the monkey is low, so that a flap must show.
            const std::optional<double> y = monkey_y(*f);
            // Rows count downwards, so above 230 means low on the screen.
            if (y && *y > 230) {
                trial();
                action_at = Clock::now();
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    // An earlier, more exact error is kept.
    if (m_out.trials < kPressTrials && m_out.error.empty())
        m_out.error = "only " + std::to_string(m_out.trials) + " presses could be tried";
}

void PressDriver::trial()
{
    m_rec.arm();
    // Taken before the click is sent, so the latency includes its way through the X server.
    const auto pressed = Clock::now();
    click(m_flaps++ % 2 ? 184 : 200, 283);
    const auto [before, after] = m_rec.wait_press_frames(2s);
    if (!before || !after) {
        m_out.error = "no frame came after a press";
        return;
    }
    const std::optional<double> y0 = monkey_y(*before);
    const std::optional<double> y1 = monkey_y(*after);
    // A game that ended on the same tick shows no flap; that press says nothing.
    if (screen_of(*before) != Screen::Playing || screen_of(*after) != Screen::Playing || !y0 || !y1) {
        ++m_out.discarded;
        return;
    }
    // Positive when the monkey went up: from row 260 to 210 is a rise of 50 and counts as shown,
    // while 260 to 225 is 35, a trial that missed.
    const double rise = *y0 - *y1;
    // Discarded presses never get here, so run() goes on until ten usable ones are in or its time
    // is up.
    ++m_out.trials;
    if (rise >= 40)
        ++m_out.shown_next;
    m_out.min_rise = std::isnan(m_out.min_rise) ? rise : std::min(m_out.min_rise, rise);
    m_out.max_rise = std::isnan(m_out.max_rise) ? rise : std::max(m_out.max_rise, rise);
    const double latency = std::chrono::duration<double, std::milli>(after->at - pressed).count();
    m_out.sum_latency_ms += latency;
    m_out.max_latency_ms = std::max(m_out.max_latency_ms, latency);
}

// The game keeps its best score in a scratch documents folder, removed
// with this.
struct ScratchDocuments {
    ScratchDocuments();
    ~ScratchDocuments()
    {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

ScratchDocuments::ScratchDocuments()
{
    // The process id keeps runs at the same time out of each other's folder.
    root = std::filesystem::temp_directory_path() / ("skl-timing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "Documents");
    // The stream is a temporary, so the file is closed and complete when this statement ends,
    // before the game can look up its documents folder.
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << (root / "Documents").string()
                                                     << "\"\n";
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
}

// Blocks the calling thread until the loop ends, which the driver brings about through the
// recorder's quit flag.
void run_game(ui::Platform& platform)
{
    game::InitRandom();
    ui::Application app(platform);
    app.set_orientations({ ui::Orientation::Portrait });
    app.register_form(MenuForm);
    app.register_form(GameForm);
    app.register_form(GameForm3D);
    app.run();
}

void BM_PressShowsInNextFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const e2e::Xvfb* x = server_or_skip(state);
        if (!x)
            return;
        // Declared before the platform and the game's run, so it is in place when they start and
        // is removed after they are gone.
        const ScratchDocuments documents;
        std::string error;
        std::unique_ptr<ui::Platform> sdl = ui::sdl::create_platform(&error);
        if (!sdl) {
            state.SkipWithError(error.c_str());
            return;
        }
        Recorder recorder;
        RecordingPlatform platform(*sdl, recorder);
        PressResult result;
        std::thread driver([&] {
            PressDriver(*x, recorder, result).run();
            // Raised even when the driver gave up early; otherwise run_game() would go on waiting
            // for a Quit.
            recorder.quit = true;
        });
        run_game(platform);
        // Must precede the join: if the game ended by itself, the driver would otherwise keep
        // trying until its 90 s are over.
        recorder.ended = true;
        driver.join();
        // An error is printed but does not skip the benchmark; the counters are still filled in.
        if (!result.error.empty())
            std::fprintf(stderr, "timing_bench: %s\n", result.error.c_str());
        state.counters["trials"] = result.trials;
        state.counters["shown_next"] = result.shown_next;
        state.counters["discarded"] = result.discarded;
        state.counters["min_rise_px"] = result.min_rise;
        state.counters["max_rise_px"] = result.max_rise;
        state.counters["mean_latency_ms"] = result.trials ? result.sum_latency_ms / result.trials : NAN;
        state.counters["max_latency_ms"] = result.max_latency_ms;
        // Needs the full ten trials with a rise in each, so a run without trials fails instead of
        // passing as 0 of 0.
        state.counters["pass"] = result.trials == kPressTrials && result.shown_next == result.trials;
    }
}
BENCHMARK(BM_PressShowsInNextFrame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}
