// A storm of real resizes of a game screen: another client (a window
// manager, a user dragging) sizes the window 2,000 times as fast as the
// server takes it, while the game's loop runs on the SDL backend under a
// private X server. The figures are the longest single turn of the loop
// (how long the window does not answer) and the time from the storm's end
// until the screen is laid out and painted at its last size.
#include "support/xvfb.h"

#include "app/uMenu.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/app/application.h"
#include "ui/sdl/sdl_platform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kResizes = 2000;

// The size of the storm's k-th resize, in device pixels.
std::pair<int, int> storm_size(int k) { return { 400 + k % 211, 580 + k % 157 }; }

struct Stage {
    Stage() : x(std::vector<std::string> { "-s", "0" })
    {
        x.export_display();
        std::string error;
        platform = ui::sdl::create_platform(&error);
        if (!platform)
            throw std::runtime_error(error);
        app = std::make_unique<ui::Application>(*platform);
        app->register_form(MenuForm);
        app->register_form(GameForm);
        app->register_form(GameForm3D);
        app->initialize();
        if (!x.wait_for_window("Skitterlark", e2e::kDeadline, [this] { turn(); }))
            throw std::runtime_error("the menu did not show");
    }
    ~Stage()
    {
        app->terminate();
        app->finish();
        app.reset();
        platform.reset();
    }
    void turn() { app->step(ui::Application::Wait::NoWait); }

    // Shows `screen` in place of the menu, as the play buttons do but
    // without the modal loop; returns its X window.
    e2e::XWindow show(ui::Form& screen, const std::function<void()>& reset)
    {
        const e2e::XWindow menu = x.find_window("Skitterlark");
        reset();
        MenuForm->hide();
        screen.show();
        e2e::XWindow xw = 0;
        e2e::wait_until([&] {
            for (e2e::XWindow w : x.find_windows("Skitterlark"))
                if (w != menu && x.viewable(w))
                    xw = w;
            return xw != 0;
        }, e2e::kDeadline, [this] { turn(); });
        return xw;
    }

    e2e::Xvfb x;
    std::unique_ptr<ui::Platform> platform;
    std::unique_ptr<ui::Application> app;
};

Stage* stage(benchmark::State& state)
{
    static std::unique_ptr<Stage> s;
    static std::string error;
    if (!s && error.empty()) {
        try {
            s = std::make_unique<Stage>();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return s.get();
}

void storm(benchmark::State& state, bool three_d)
{
    Stage* s = stage(state);
    if (!s)
        return;
    ui::Form& screen = three_d ? static_cast<ui::Form&>(*GameForm3D) : static_cast<ui::Form&>(*GameForm);
    const auto reset = [three_d] { three_d ? GameForm3D->ResetGame() : GameForm->ResetGame(); };
    const e2e::XWindow xw = s->show(screen, reset);
    if (!xw) {
        state.SkipWithError("the game screen did not show");
        return;
    }
    double worst_turn_ms = 0;
    double catch_up_ms = 0;
    int layouts_seen = 0;
    double storm_ms = 0;
    for (auto _ : state) {
        std::atomic<bool> sent { false };
        double longest = 0;
        // The resizer has a connection of its own; the loop runs meanwhile.
        double storm_took = 0;
        std::thread resizer([&] {
            const auto t = Clock::now();
            for (int k = 0; k < kResizes; ++k) {
                const auto [w, h] = storm_size(k);
                s->x.resize(xw, w, h);
            }
            s->x.sync();
            storm_took = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            sent = true;
        });
        const auto [last_w, last_h] = storm_size(kResizes - 1);
        const auto started = Clock::now();
        Clock::time_point storm_end {};
        int sizes = 0;
        float seen_w = screen.width();
        for (;;) {
            const auto t0 = Clock::now();
            s->turn();
            const auto t1 = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (screen.width() != seen_w) {
                seen_w = screen.width();
                ++sizes;
            }
            if (sent && storm_end == Clock::time_point {})
                storm_end = t1;
            if (sent && int(screen.width()) == last_w && int(screen.height()) == last_h && !screen.dirty())
                break;
            if (t1 - started > std::chrono::seconds(30))
                break;
        }
        resizer.join();
        storm_ms = std::max(storm_ms, storm_took);
        const double after = std::chrono::duration<double, std::milli>(Clock::now() - storm_end).count();
        state.SetIterationTime(longest / 1000);
        worst_turn_ms = std::max(worst_turn_ms, longest);
        catch_up_ms = std::max(catch_up_ms, after);
        layouts_seen = std::max(layouts_seen, sizes);
        // Back to the start size for the next storm.
        s->x.resize(xw, 384, 567);
        e2e::wait_until([&] { return screen.width() == 384 && !screen.dirty(); }, e2e::kDeadline, [s] { s->turn(); });
    }
    state.counters["longest_turn_ms"] = worst_turn_ms;
    state.counters["catch_up_ms"] = catch_up_ms;
    state.counters["sizes_laid_out"] = layouts_seen;
    // How long the server took to carry the storm out.
    state.counters["storm_ms"] = storm_ms;
    screen.hide();
    MenuForm->show();
}

void BM_ResizeStorm_2D(benchmark::State& state) { storm(state, false); }
void BM_ResizeStorm_3D(benchmark::State& state) { storm(state, true); }

BENCHMARK(BM_ResizeStorm_2D)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeStorm_3D)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}
