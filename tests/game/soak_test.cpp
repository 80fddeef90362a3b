// A long soak of both game screens on the virtual clock: the pilot plays
// many games (some cut short on purpose, by diving, by climbing into a top
// pipe or by closing the window), with "Replay", "Okay" and the menu in
// between. Over 50,000 playing ticks no pipe may outlive its game, the
// screen may never hold more than three pairs, the heap may not grow after
// the first games, and no frame may show a tick half done or differ from a
// full repaint of what the screen holds.
#include "bot.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKL_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SKL_SOAK_ASAN 1
#endif
#ifdef SKL_SOAK_ASAN
// The sanitizer's own count: its allocator is not the one mallinfo2 reads.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using screens::centre;
using screens::PipeBooks;
using screens::ScreenTraits;

constexpr int kTicksPerScreen = 25'000;
constexpr int kPaintedTicks = 300;
// Ticks the loop runs on its own between two looks of the test.
constexpr int kTicksPerTurn = 40;
constexpr long kHeapGrowthBound = 1 << 20;
constexpr ui::PointF kOverlay { 192, 60 };
constexpr ui::PointF kFreeSpot { 300, 300 };

// Bytes the program has allocated and not freed.
long heap_in_use()
{
#ifdef SKL_SOAK_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
    long used = 0;
    _HEAPINFO entry {};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY)
            used += static_cast<long>(entry._size);
    return used;
#else
    return static_cast<long>(mallinfo2().uordblks);
#endif
}

// A line of /proc/self/status such as "VmRSS:  12345 kB", its value only.
std::string proc_status(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) {
            const size_t from = line.find_first_not_of(" \t", key.size() + 1);
            return from == std::string::npos ? std::string() : line.substr(from);
        }
    return "?";
}

// How a game ends, on purpose or not.
enum class Death { Dive, Climb };
enum class Leave { Replay, Okay, Close };

struct GamePlan {
    int piloted_ticks = 0; // then the pilot lets go (or, for Close, leaves)
    Death death = Death::Dive;
    Leave leave = Leave::Replay;
};

// One screen's part of the soak.
template<class Screen>
class ScreenSoak {
public:
    using Traits = ScreenTraits<Screen>;

    ScreenSoak() = default;
    ScreenSoak(const ScreenSoak&) = delete;
    ScreenSoak& operator=(const ScreenSoak&) = delete;
    ~ScreenSoak()
    {
        if (m_render)
            cairo_surface_destroy(m_render);
    }

    PipeBooks books;
    int playing_ticks = 0;
    int ticks = 0;
    int games = 0;
    size_t most_pipes = 0;
    int unbalanced_ticks = 0;
    int presents_inside_a_tick = 0;
    int nested_ticks = 0;
    int frames_compared = 0;
    int frames_differing = 0;
    std::string first_difference;
    int bad_resets = 0;
    std::string first_bad_reset;

    bool budget_left() const { return playing_ticks < kTicksPerScreen; }

    // Paints the next `ticks` playing ticks of this screen, then stops painting.
    void paint_next(int ticks)
    {
        m_h->app().set_painting(true);
        m_paint_until = playing_ticks + ticks;
    }

    void install(skl::test::Harness& h, const screens::ScoreFolder& folder)
    {
        m_h = &h;
        Screen& s = Traits::get();
        s.SetScoreFile(folder.file("Scores.dat"));
        screens::PipeProbe::install(s, books);
        const ui::NotifyEvent inner = s.GameLoop->on_timer;
        s.GameLoop->on_timer = [this, inner](ui::Object* sender) { tick(inner, sender); };
    }

    // "Play" on the menu: the screen comes up with its get-ready overlay.
    ::testing::AssertionResult open()
    {
        m_h->click(*MenuForm, centre(Traits::play_button()));
        if (!Traits::get().visible() || MenuForm->visible())
            return ::testing::AssertionFailure() << "the play button did not bring up the screen";
        check_reset("after Play");
        return ::testing::AssertionSuccess();
    }

    // One game from the overlay click to its end, then leaves as planned.
    ::testing::AssertionResult play(const GamePlan& plan)
    {
        Screen& s = Traits::get();
        m_h->click(s, kOverlay);
        if (!s.View().GameLoopActive)
            return ::testing::AssertionFailure() << "the overlay click did not start play";
        ++games;
        m_plan = plan;
        m_game_start = playing_ticks;
        m_piloting = true;
        while (s.visible() && !s.View().IsGameOver) {
            if (playing_ticks - m_game_start > plan.piloted_ticks + 3000)
                return ::testing::AssertionFailure() << "a game meant to end went on for " << playing_ticks - m_game_start << " ticks";
            if (m_h->app().painting() && playing_ticks >= m_paint_until)
                m_h->app().set_painting(false);
            m_h->run_for(33 * kTicksPerTurn);
        }
        m_piloting = false;
        return leave(plan.leave);
    }

private:
    // The pilot flies from inside the tick, so that the test hands the
    // loop many ticks at a time: its presses queue up as a mouse would, and
    // the loop takes them between this tick and the next.
    void steer(Screen& s)
    {
        const int played = playing_ticks - m_game_start;
        if (m_plan.leave == Leave::Close && played >= m_plan.piloted_ticks) {
            push(s, ui::PlatformEvent::Type::CloseRequest);
            m_piloting = false;
            return;
        }
        const bool flap = played < m_plan.piloted_ticks ? bot::wants_flap(s) : m_plan.death == Death::Climb;
        if (!flap)
            return;
        push(s, ui::PlatformEvent::Type::MouseMove);
        push(s, ui::PlatformEvent::Type::MouseDown);
        push(s, ui::PlatformEvent::Type::MouseUp);
    }

    void push(Screen& s, ui::PlatformEvent::Type type)
    {
        ui::PlatformEvent e;
        e.type = type;
        e.window = s.window();
        e.position = kFreeSpot;
        m_h->platform.push(e);
    }

    ::testing::AssertionResult leave(Leave how)
    {
        Screen& s = Traits::get();
        m_h->run_for(100);
        switch (how) {
        case Leave::Replay:
            m_h->click(s, centre(*s.ReplayBTN));
            check_reset("after Replay");
            return ::testing::AssertionSuccess();
        case Leave::Okay:
            m_h->click(s, centre(*s.OKBTN));
            break;
        case Leave::Close:
            // Closed from the tick, unless the game ended before.
            if (s.visible())
                m_h->request_close(s);
            break;
        }
        m_h->run_for(100);
        if (s.visible() || !MenuForm->visible())
            return ::testing::AssertionFailure() << "leaving the game did not bring back the menu";
        return ::testing::AssertionSuccess();
    }

    // After ResetGame the pipe parent holds exactly what it held before the
    // first pipe was made, and every pipe ever made is gone.
    void check_reset(const char* when)
    {
        Screen& s = Traits::get();
        const size_t children = Traits::pipe_parent().children().size();
        if (!m_empty_children)
            m_empty_children = children;
        const bool ok = s.View().EnemyList.empty() && books.live() == 0 && children == *m_empty_children && !s.View().IsGameOver
            && s.GetReadyLayout->visible() && s.GameLoop->enabled();
        if (ok)
            return;
        if (first_bad_reset.empty())
            first_bad_reset = std::string(when) + " game " + std::to_string(games) + ": " + std::to_string(s.View().EnemyList.size())
                + " entries, " + std::to_string(books.live()) + " live pipes, " + std::to_string(children) + " children (first reset: "
                + std::to_string(*m_empty_children) + ")";
        ++bad_resets;
    }

    void tick(const ui::NotifyEvent& inner, ui::Object* sender)
    {
        Screen& s = Traits::get();
        ui::HeadlessWindow& window = m_h->window(s);
        if (m_in_tick)
            ++nested_ticks;
        compare_last_frame();
        const bool playing = s.View().GameLoopActive;
        const int presents = window.present_count;
        m_in_tick = true;
        inner(sender);
        m_in_tick = false;
        if (window.present_count != presents)
            ++presents_inside_a_tick;
        ++ticks;
        if (playing)
            ++playing_ticks;
        if (m_piloting && s.View().GameLoopActive)
            steer(s);
        most_pipes = std::max(most_pipes, s.View().EnemyList.size());
        if (books.live() != static_cast<int>(s.View().EnemyList.size()))
            ++unbalanced_ticks;
    }

    // Once the loop has shown everything that changed, what the window shows
    // is what a full repaint of the screen gives.
    void compare_last_frame()
    {
        Screen& s = Traits::get();
        ui::HeadlessWindow& window = m_h->window(s);
        if (!m_h->app().painting() || !s.visible() || s.dirty() || window.present_count == m_compared_present)
            return;
        m_compared_present = window.present_count;
        cairo_surface_t* shown = window.last_frame();
        if (!shown)
            return;
        skl::test::render_fresh(s, m_render, cairo_image_surface_get_width(shown), cairo_image_surface_get_height(shown), window.ratio);
        ++frames_compared;
        if (const auto where = first_differing_pixel(shown, m_render)) {
            if (frames_differing++ == 0) {
                first_difference = "tick " + std::to_string(ticks) + ": " + *where;
                m_h->window(s).save_png(skl::test::output_dir() + "/soak-shown.png");
                cairo_surface_write_to_png(m_render, (skl::test::output_dir() + "/soak-repainted.png").c_str());
            }
        }
    }

    static std::optional<std::string> first_differing_pixel(cairo_surface_t* a, cairo_surface_t* b)
    {
        const int w = cairo_image_surface_get_width(a);
        const int h = cairo_image_surface_get_height(a);
        if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
            return "sizes differ";
        cairo_surface_flush(a);
        const unsigned char* pa = cairo_image_surface_get_data(a);
        const unsigned char* pb = cairo_image_surface_get_data(b);
        const int sa = cairo_image_surface_get_stride(a);
        const int sb = cairo_image_surface_get_stride(b);
        for (int y = 0; y < h; ++y) {
            if (std::memcmp(pa + y * sa, pb + y * sb, static_cast<size_t>(w) * 4) == 0)
                continue;
            for (int x = 0; x < w; ++x) {
                const uint32_t shown = skl::test::pixel_at(a, x, y);
                const uint32_t fresh = skl::test::pixel_at(b, x, y);
                if (shown != fresh) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d) shows #%08X, a full repaint #%08X", x, y, shown, fresh);
                    return std::string(text);
                }
            }
        }
        return std::nullopt;
    }

    skl::test::Harness* m_h = nullptr;
    bool m_in_tick = false;
    int m_compared_present = -1;
    int m_paint_until = 0;
    GamePlan m_plan;
    int m_game_start = 0;
    bool m_piloting = false;
    std::optional<size_t> m_empty_children;
    cairo_surface_t* m_render = nullptr;
};

// Mostly short games so that there are many, some long ones; every game
// not left by closing ends in a deliberate death once the pilot lets go.
GamePlan plan_game(std::mt19937& rng, bool last_of_session)
{
    GamePlan p;
    const bool long_game = std::uniform_int_distribution(0, 4)(rng) == 0;
    p.piloted_ticks = long_game ? std::uniform_int_distribution(300, 2500)(rng) : std::uniform_int_distribution(0, 300)(rng);
    p.death = std::uniform_int_distribution(0, 1)(rng) ? Death::Climb : Death::Dive;
    if (last_of_session)
        p.leave = std::uniform_int_distribution(0, 1)(rng) ? Leave::Close : Leave::Okay;
    return p;
}

template<class Screen>
::testing::AssertionResult play_session(ScreenSoak<Screen>& soak, std::mt19937& rng)
{
    if (auto opened = soak.open(); !opened)
        return opened;
    const int games = std::uniform_int_distribution(2, 7)(rng);
    for (int g = 0; g < games; ++g)
        if (auto played = soak.play(plan_game(rng, g + 1 == games)); !played)
            return played;
    return ::testing::AssertionSuccess();
}

template<class Screen>
void report(const char* name, const ScreenSoak<Screen>& s)
{
    std::printf("[soak] %s: %d playing ticks (%d in all), %d games, pipes made %d freed %d live %d, most at once %zu, "
                "frames compared %d\n",
        name, s.playing_ticks, s.ticks, s.games, s.books.made, s.books.freed, s.books.live(), s.most_pipes,
        s.frames_compared);
}

template<class Screen>
void expect_clean(const char* name, const ScreenSoak<Screen>& s)
{
    SCOPED_TRACE(name);
    EXPECT_GE(s.playing_ticks, kTicksPerScreen);
    EXPECT_GT(s.games, 30);
    EXPECT_LE(s.most_pipes, 6u);
    EXPECT_EQ(s.unbalanced_ticks, 0) << "ticks on which the live pipes and the list disagreed";
    EXPECT_EQ(s.bad_resets, 0) << s.first_bad_reset;
    EXPECT_EQ(s.presents_inside_a_tick, 0) << "frames presented while a tick ran";
    EXPECT_EQ(s.nested_ticks, 0) << "ticks that ran inside a tick";
    EXPECT_GT(s.frames_compared, 800);
    EXPECT_EQ(s.frames_differing, 0) << s.first_difference << " (saved as soak-shown.png and soak-repainted.png)";
    EXPECT_GT(s.books.made, 300);
    EXPECT_EQ(s.books.live(), 0) << "pipes that outlived their screen";
}

struct HeapFigures {
    long after_warmup = 0;
    long highest = 0;
    long at_end = 0;
};

// Sessions alternate between the screens until both have had their ticks.
// The first session on each warms the caches up, painted; after that every
// third one paints for a while (painting, and the full repaint to compare
// with, take most of the soak's time).
::testing::AssertionResult run_sessions(skl::test::Harness& h, ScreenSoak<TGameForm>& flat, ScreenSoak<TGameForm3D>& deep,
    int* sessions, HeapFigures* heap)
{
    std::mt19937 rng(1151);
    int& session = *sessions;
    for (session = 0; flat.budget_left() || deep.budget_left(); ++session) {
        const bool on_flat = deep.budget_left() ? flat.budget_left() && session % 2 == 0 : true;
        h.app().set_painting(false);
        if (session < 2 || session % 3 == 0)
            on_flat ? flat.paint_next(kPaintedTicks) : deep.paint_next(kPaintedTicks);
        if (auto played = on_flat ? play_session(flat, rng) : play_session(deep, rng); !played)
            return played << " (session " << session << " on the " << (on_flat ? "2D" : "3D") << " screen)";
        if (session == 1)
            heap->after_warmup = heap_in_use();
        if (session >= 1)
            heap->highest = std::max(heap->highest, heap_in_use());
    }
    heap->at_end = heap_in_use();
    return ::testing::AssertionSuccess();
}

class Soak : public ::testing::Test {
protected:
    const screens::ScoreFolder folder { "soak" };

private:
    screens::SeededRandom m_deal { 7051 };
    const screens::DealFrom m_dealing { m_deal };
};

TEST_F(Soak, BothScreensPlayFiftyThousandTicksWithoutLeaksOrTornFrames)
{
    const auto started = std::chrono::steady_clock::now();
    ScreenSoak<TGameForm> flat;
    ScreenSoak<TGameForm3D> deep;
    int sessions = 0;
    HeapFigures heap;
    {
        // Made after the soaks, the harness goes first: the pipes still
        // alive at the end report to their books as they die.
        skl::test::Harness h { screens::register_screens };
        ASSERT_TRUE(h.error().empty()) << h.error();
        flat.install(h, folder);
        deep.install(h, folder);
        ASSERT_TRUE(run_sessions(h, flat, deep, &sessions, &heap));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report("2D", flat);
    report("3D", deep);
    std::printf("[soak] %d sessions, %d playing ticks, %d games; heap in use after warm-up %ld B, at the end %ld B "
                "(%+ld B), highest %ld B; VmRSS %s, VmHWM %s; %.1f s\n",
        sessions, flat.playing_ticks + deep.playing_ticks, flat.games + deep.games, heap.after_warmup, heap.at_end,
        heap.at_end - heap.after_warmup, heap.highest, proc_status("VmRSS").c_str(), proc_status("VmHWM").c_str(), seconds);
    std::fflush(stdout);
    RecordProperty("playing_ticks", flat.playing_ticks + deep.playing_ticks);
    RecordProperty("games", flat.games + deep.games);
    RecordProperty("heap_growth_bytes", std::to_string(heap.at_end - heap.after_warmup));

    expect_clean("2D screen", flat);
    expect_clean("3D screen", deep);
    EXPECT_LT(heap.highest - heap.after_warmup, kHeapGrowthBound) << "heap in use after the warm-up games";
    EXPECT_LT(heap.at_end - heap.after_warmup, kHeapGrowthBound);
}

}
