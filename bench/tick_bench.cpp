// The game tick on its own and with a full paint of the screen in play.
// A simple pilot keeps the monkey in the coming gap so that play goes on;
// heap allocations are counted on the ticks that make no pipe pair.
#include "app/uMenu.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/app/application.h"
#include "ui/platform/headless.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

namespace {
std::atomic<uint64_t> g_allocations { 0 };
}

// Every allocation is counted; the pairs below are malloc and free on both
// sides, which GCC cannot see through at the call sites.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// One application for the whole run, on the headless platform, driven from
// this thread: the event loop never runs, the bench calls the tick itself.
struct Session {
    ui::HeadlessPlatform platform;
    ui::Application app { platform };
    std::filesystem::path folder;

    Session()
    {
        folder = std::filesystem::temp_directory_path() / ("skl-tick-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        app.register_form(MenuForm);
        app.register_form(GameForm);
        app.register_form(GameForm3D);
        app.initialize();
        // Keep the bench away from the user's own score file.
        GameForm->SetScoreFile((folder / "Scores.dat").string());
        GameForm3D->SetScoreFile((folder / "Scores3D.dat").string());
    }
    ~Session()
    {
        app.finish();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Session& session()
{
    static Session s;
    return s;
}

void flap(TGameForm& screen) { screen.FormMouseDown(nullptr, ui::MouseButton::Left, {}); }
void flap(TGameForm3D& screen) { screen.Form3DMouseDown(nullptr, ui::MouseButton::Left, {}); }

// Presses when the monkey's top sinks below the middle of the coming gap.
template<class Screen>
void pilot(Screen& screen)
{
    float target = 250;
    float nearest = 1e9f;
    for (const TEnemyEntry& e : screen.View().EnemyList) {
        ui::Control* top = e.Object;
        if (top->tag() != 1 || top->x() <= 14 || top->x() >= nearest)
            continue;
        nearest = top->x();
        auto it = std::find_if(screen.View().EnemyList.begin(), screen.View().EnemyList.end(), [&](const TEnemyEntry& b) {
            return b.Object->tag() == 2 && b.Object->x() == top->x();
        });
        const float lower_end = top->y() + top->height();
        const float upper_end = it == screen.View().EnemyList.end() ? 472 : it->Object->y();
        target = (lower_end + upper_end) / 2;
    }
    if (screen.BirdSprite->y() > target)
        flap(screen);
}

template<class Screen>
void start_play(Screen& screen)
{
    screen.ResetGame();
    screen.GetReadyLayoutClick(nullptr);
}

template<class Screen>
void tick_loop(benchmark::State& state, Screen& screen, cairo_t* paint_target)
{
    start_play(screen);
    uint64_t quiet_ticks = 0;
    uint64_t quiet_allocations = 0;
    uint64_t worst_quiet = 0;
    for (auto _ : state) {
        pilot(screen);
        const bool makes_pair = screen.View().GameLoopActive && screen.View().GameTick == 0;
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        screen.GameLoopTimer(nullptr);
        const uint64_t used = g_allocations.load(std::memory_order_relaxed) - before;
        if (paint_target)
            screen.render(paint_target);
        if (screen.View().IsGameOver) {
            state.PauseTiming();
            start_play(screen);
            state.ResumeTiming();
        } else if (!makes_pair) {
            ++quiet_ticks;
            quiet_allocations += used;
            worst_quiet = std::max(worst_quiet, used);
        }
    }
    state.counters["allocs_per_quiet_tick"] = quiet_ticks ? double(quiet_allocations) / double(quiet_ticks) : 0;
    state.counters["worst_quiet_tick_allocs"] = double(worst_quiet);
}

void BM_PlayingTick2D(benchmark::State& state)
{
    session();
    tick_loop(state, *GameForm, nullptr);
}

void BM_PlayingTick3D(benchmark::State& state)
{
    session();
    tick_loop(state, *GameForm3D, nullptr);
}

// The argument is the display's density in percent.
template<class Screen>
void tick_and_paint(benchmark::State& state, Screen& screen)
{
    const double ratio = double(state.range(0)) / 100;
    const ui::SizeF client = screen.size();
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(client.width * ratio)),
        int(std::ceil(client.height * ratio)));
    cairo_t* cr = cairo_create(frame);
    cairo_scale(cr, ratio, ratio);
    tick_loop(state, screen, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(frame);
}

void BM_TickAndPaint2D(benchmark::State& state)
{
    session();
    tick_and_paint(state, *GameForm);
}

void BM_TickAndPaint3D(benchmark::State& state)
{
    session();
    tick_and_paint(state, *GameForm3D);
}

}

// The menu's floating title, frame by frame on the virtual clock: the
// animation step, the painting of what it damaged and its present.
// What other programs do to the caches and address translations over the
// 33 ms between two frames on a busy desktop, done untimed: a frame then
// pays for its footprint, which instruction counts do not show.
void flush_caches(benchmark::State& state)
{
    static std::vector<unsigned char> elsewhere(64u << 20);
    state.PauseTiming();
    for (size_t i = 0; i < elsewhere.size(); i += 64)
        elsewhere[i] += 1;
    benchmark::DoNotOptimize(elsewhere.data());
    state.ResumeTiming();
}

void BM_MenuFloatFrame(benchmark::State& state)
{
    Session& s = session();
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        if (cold)
            flush_caches(state);
        s.platform.advance_clock_to(s.platform.now_us() + 33'000);
        s.app.step(ui::Application::Wait::NoWait);
    }
}

// The 2D screen in play frame by frame on the virtual clock, as the event
// loop runs it: the tick from its timer, the painting of what it damaged and
// its present, with the menu hidden behind it.
void BM_Playing2DFrame(benchmark::State& state)
{
    Session& s = session();
    MenuForm->hide();
    GameForm->show();
    start_play(*GameForm);
    const bool cold = state.range(0) != 0;
    uint64_t ticks = 0;
    for (auto _ : state) {
        if (cold)
            flush_caches(state);
        pilot(*GameForm);
        const int before = GameForm->GameTick;
        s.platform.advance_clock_to(s.platform.now_us() + 33'000);
        s.app.step(ui::Application::Wait::NoWait);
        ticks += GameForm->GameTick != before;
        if (GameForm->IsGameOver) {
            state.PauseTiming();
            start_play(*GameForm);
            state.ResumeTiming();
        }
    }
    state.counters["ticks_per_frame"] = double(ticks) / double(state.iterations());
    GameForm->hide();
}

// Arg 1: each frame after the caches have gone cold.
BENCHMARK(BM_MenuFloatFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Playing2DFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayingTick2D);
BENCHMARK(BM_PlayingTick3D);
BENCHMARK(BM_TickAndPaint2D)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAndPaint3D)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);
// Fixed runs for instruction counts: valgrind --tool=callgrind
// --toggle-collect='*BM_*' tick_bench --benchmark_filter=300Frames, then
// the count of each over its 300 frames.
BENCHMARK(BM_MenuFloatFrame)->Name("BM_MenuFloatFrame_300Frames")->Arg(0)->Iterations(300);
BENCHMARK(BM_Playing2DFrame)->Name("BM_Playing2DFrame_300Frames")->Arg(0)->Arg(1)->Iterations(300);
BENCHMARK(BM_TickAndPaint2D)->Name("BM_TickAndPaint2D_300Frames")->Arg(100)->Iterations(300);
BENCHMARK(BM_TickAndPaint3D)->Name("BM_TickAndPaint3D_300Frames")->Arg(100)->Iterations(300);
