// The application object on the headless platform: start-up and end, timers
// and the animation clock on the virtual clock, modal showing, mouse routing.
#include "support/harness.h"

#include "ui/tree/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using skl::test::Harness;
using ui::MouseButton;

std::vector<std::string> g_log;

// A screen built in code: a button, a hit-testable image inside a container
// that is not, and a rotated bar.
struct TestForm : ui::Form {
    ui::Button* button = nullptr;
    ui::Layout* box = nullptr;
    ui::Image* picture = nullptr;
    ui::Rectangle* bar = nullptr;
    ui::Timer* timer = nullptr;
    std::string tag;

    void build() override
    {
        set_name(tag);
        set_size({ 384, 567 });
        button = new ui::Button(this);
        button->set_bounds({ 20, 20, 100, 40 });
        button->set_parent(this);
        button->on_click = [this](ui::Object*) { g_log.push_back(tag + ".click"); };
        box = new ui::Layout(this);
        box->set_bounds({ 0, 100, 200, 200 });
        box->set_parent(this);
        picture = new ui::Image(this);
        picture->set_bounds({ 50, 50, 50, 50 });
        picture->set_parent(box);
        picture->on_click = [this](ui::Object*) { g_log.push_back(tag + ".picture"); };
        bar = new ui::Rectangle(this);
        bar->set_bounds({ 250, 100, 20, 200 }); // turned a quarter: spans x 160..360, y 190..210
        bar->set_rotation_angle(90);
        bar->set_parent(this);
        bar->on_click = [this](ui::Object*) { g_log.push_back(tag + ".bar"); };
        timer = new ui::Timer(this);
        timer->set_enabled(false);
        timer->set_interval(33);
        timer->set_parent(this);
        on_create = [this](ui::Object*) { g_log.push_back(tag + ".create"); };
        on_destroy = [this](ui::Object*) { g_log.push_back(tag + ".destroy"); };
        on_show = [this](ui::Object*) { g_log.push_back(tag + ".show"); };
        on_hide = [this](ui::Object*) { g_log.push_back(tag + ".hide"); };
        on_mouse_down = [this](ui::Object*, MouseButton b, ui::PointF) {
            g_log.push_back(tag + ".down" + std::to_string(static_cast<int>(b)));
        };
    }
};

struct First : TestForm {
    First() { tag = "first"; }
};
struct Second : TestForm {
    Second() { tag = "second"; }
};

First* g_first = nullptr;
Second* g_second = nullptr;

// The menu title's float on the first screen's box: 67 to 30 and back, each
// way in 0.5 s, for ever.
ui::FloatAnimation* start_float()
{
    auto* anim = new ui::FloatAnimation(g_first);
    anim->property_name = "Position.Y";
    anim->start_value = 67;
    anim->stop_value = 30;
    anim->duration = 0.5f;
    anim->auto_reverse = true;
    anim->loop = true;
    anim->set_parent(g_first->box);
    anim->start();
    return anim;
}

struct AppTest : ::testing::Test {
    void SetUp() override { g_log.clear(); }
    std::unique_ptr<Harness> start()
    {
        return std::make_unique<Harness>([](ui::Application& app) {
            app.register_form(g_first);
            app.register_form(g_second);
        });
    }
};

TEST_F(AppTest, CreatesInOrderShowsTheFirstAndDestroysInReverse)
{
    {
        auto h = start();
        ASSERT_EQ(h->error(), "");
        EXPECT_EQ(g_log, (std::vector<std::string> { "first.create", "second.create", "first.show" }));
        EXPECT_TRUE(g_first->visible());
        EXPECT_FALSE(g_second->visible());
        EXPECT_TRUE(h->window(*g_first).shown);
        EXPECT_FALSE(h->window(*g_second).shown);
        g_log.clear();
        h->request_close(*g_first); // the main form's close control ends the program
        EXPECT_TRUE(h->finished());
    }
    EXPECT_EQ(g_log, (std::vector<std::string> { "second.destroy", "first.destroy" }));
    EXPECT_EQ(g_first, nullptr);
    EXPECT_EQ(g_second, nullptr);
}

TEST_F(AppTest, TimersKeepTheirGridAndAStallGivesOneLateTick)
{
    auto h = start();
    int ticks = 0;
    g_first->timer->on_timer = [&](ui::Object*) { ++ticks; };
    g_first->timer->set_enabled(true);
    h->run_for(60'000);
    EXPECT_EQ(ticks, 1818); // 60 000 / 33, no drift

    // A handler that stalls for 200 ms: the next tick comes late, once.
    ticks = 0;
    g_first->timer->on_timer = [&](ui::Object*) {
        if (++ticks == 1)
            h->platform.advance_clock_to(h->platform.now_us() + 200'000);
    };
    h->run_for(330);
    EXPECT_LE(ticks, 5);
    EXPECT_GE(ticks, 3);
}

TEST_F(AppTest, TerminateStopsTimersAndEndsAfterTheCurrentEvent)
{
    auto h = start();
    int ticks = 0;
    g_first->timer->on_timer = [&](ui::Object*) {
        if (++ticks == 3)
            h->app().terminate();
    };
    g_first->timer->set_enabled(true);
    h->run_for(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(h->finished());
}

TEST_F(AppTest, AnimationValueFollowsRealElapsedTime)
{
    auto h = start();
    auto* anim = start_float();
    EXPECT_EQ(g_first->box->y(), 67);
    // Steps come every 33 ms; each sets the value of the time elapsed then.
    h->run_for(264); // 8 steps: 264 ms down from 67
    EXPECT_NEAR(g_first->box->y(), 47.464, 1e-3);
    h->run_for(264); // 16 steps: 28 ms back up from 30
    EXPECT_NEAR(g_first->box->y(), 32.072, 1e-3);
    h->run_for(495); // 31 steps: 23 ms into the second period
    EXPECT_NEAR(g_first->box->y(), 65.298, 1e-3);
    // The value is a function of time alone, however the steps fall.
    struct Case {
        double t;
        float y;
    } cases[] = { { 0, 67 }, { 0.25, 48.5 }, { 0.5, 30 }, { 0.75, 48.5 }, { 1.0, 67 }, { 1.5, 30 }, { 2.1, 59.6f } };
    for (auto c : cases)
        EXPECT_NEAR(anim->value_at(c.t), c.y, 1e-3) << c.t;
}

TEST_F(AppTest, AnAnimationStepsOncePerFrameAndEachStepThatMovesIsPaintedOnce)
{
    auto h = std::make_unique<Harness>([](ui::Application& app) {
        app.register_form(g_first);
        app.register_form(g_second);
    }, /*painting=*/true);
    start_float();
    h->run_for(100);
    const int presented = h->window(*g_first).present_count;
    int moves = 0;
    float last = g_first->box->y();
    for (int ms = 0; ms < 1000; ++ms) {
        h->run_for(1);
        moves += g_first->box->y() != last;
        last = g_first->box->y();
    }
    // A step every 33 ms, each one painted: no step moves what no frame shows.
    EXPECT_GE(moves, 30);
    EXPECT_LE(moves, 31);
    EXPECT_EQ(h->window(*g_first).present_count - presented, moves);
}

TEST_F(AppTest, APressShowsSoonerThanTheFrameCapButNotAtOnceAfterAFrame)
{
    auto h = std::make_unique<Harness>([](ui::Application& app) {
        app.register_form(g_first);
        app.register_form(g_second);
    }, /*painting=*/true);
    g_first->on_mouse_down = [](ui::Object*, ui::MouseButton, ui::PointF) { g_first->box->set_x(g_first->box->x() + 7); };
    start_float();
    h->run_for(100);
    auto& window = h->window(*g_first);
    // Milliseconds until the next frame.
    auto until_next_frame = [&] {
        const int count = window.present_count;
        int ms = 0;
        while (window.present_count == count && ms < 100) {
            h->run_for(1);
            ++ms;
        }
        return ms;
    };
    until_next_frame();
    // The animation's steps make the frames: one every 33 ms.
    EXPECT_EQ(until_next_frame(), 33);
    // A press right after a frame shows 8 ms later.
    h->press(*g_first, { 300, 50 });
    EXPECT_EQ(until_next_frame(), 8);
    // The steps keep their time: the next comes 33 ms after the last.
    EXPECT_EQ(until_next_frame(), 25);
    EXPECT_EQ(until_next_frame(), 33);
}

TEST_F(AppTest, ShowModalRunsANestedLoopUntilClosed)
{
    auto h = start();
    int result = -1;
    g_first->button->on_click = [&](ui::Object*) {
        g_log.push_back("open");
        g_first->hide();
        result = g_second->show_modal();
        g_log.push_back("returned");
    };
    g_log.clear();
    h->click(*g_first, { 50, 40 });
    // Inside the nested loop now: events and timers go on.
    EXPECT_EQ(g_log, (std::vector<std::string> { "open", "first.hide", "second.show" }));
    EXPECT_TRUE(g_second->is_modal());
    h->click(*g_second, { 300, 500 });
    EXPECT_EQ(g_log.back(), "second.down0");
    g_second->on_hide = [&](ui::Object*) { g_log.push_back("second.hide"); g_first->show(); };
    h->request_close(*g_second);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(g_log, (std::vector<std::string> { "open", "first.hide", "second.show", "second.down0", "second.hide", "first.show", "returned" }));
    EXPECT_FALSE(g_second->visible());
    EXPECT_TRUE(g_first->visible());
}

TEST_F(AppTest, TerminatingInsideAModalLoopCancelsIt)
{
    auto h = start();
    int result = -1;
    g_first->button->on_click = [&](ui::Object*) { result = g_second->show_modal(); };
    h->click(*g_first, { 50, 40 });
    h->platform.push(skl::test::quit_event());
    h->settle();
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(h->finished());
}

TEST_F(AppTest, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn)
{
    auto h = start();
    g_first->button->on_click = [](ui::Object*) { throw std::runtime_error("boom"); };
    h->click(*g_first, { 50, 40 });
    ASSERT_EQ(h->platform.messages.size(), 1u);
    EXPECT_NE(h->platform.messages[0].find("boom"), std::string::npos);
    h->click(*g_first, { 300, 500 });
    EXPECT_EQ(g_log.back(), "first.down0");
}

TEST_F(AppTest, ProcessMessagesDispatchesWhatIsPendingWithoutBlocking)
{
    auto h = start();
    g_first->timer->on_timer = [&](ui::Object*) {
        ui::PlatformEvent down;
        down.type = ui::PlatformEvent::Type::MouseDown;
        down.window = g_first->window();
        down.position = { 300, 500 };
        h->platform.push(down);
        h->app().process_messages();
        g_log.push_back("after");
        g_first->timer->set_enabled(false);
    };
    g_first->timer->set_enabled(true);
    g_log.clear();
    h->run_for(40);
    EXPECT_EQ(g_log, (std::vector<std::string> { "first.down0", "after" }));
}

// A click's handler finds 100 presses waiting and a timer due, and lets
// them through; what comes in while they are handled waits for the loop.
TEST_F(AppTest, ProcessMessagesTakesAllThatIsWaitingAndNothingNewer)
{
    auto h = start();
    auto* due = new ui::Timer(g_first);
    due->set_parent(g_first);
    due->set_enabled(false);
    due->set_interval(10);
    due->on_timer = [](ui::Object*) { g_log.push_back("due"); };
    auto* later = new ui::Timer(g_first);
    later->set_parent(g_first);
    later->set_enabled(false);
    later->set_interval(30);
    later->on_timer = [](ui::Object*) { g_log.push_back("later"); };
    auto push_down = [&](ui::PointF at, MouseButton b) {
        ui::PlatformEvent down;
        down.type = ui::PlatformEvent::Type::MouseDown;
        down.window = g_first->window();
        down.position = at;
        down.button = b;
        h->platform.push(down);
    };
    int presses = 0;
    g_first->on_mouse_down = [&](ui::Object*, MouseButton b, ui::PointF) {
        g_log.push_back(b == MouseButton::Left ? "down" : "new");
        if (++presses == 1) {
            // Arrives during the dispatch; the later timer falls due.
            push_down({ 300, 300 }, MouseButton::Right);
            h->platform.advance_clock_to(h->platform.now_us() + 40'000);
        }
    };
    g_first->button->on_click = [&](ui::Object*) {
        due->set_enabled(true);
        later->set_enabled(true);
        h->platform.advance_clock_to(h->platform.now_us() + 10'000);
        for (int i = 0; i < 100; ++i)
            push_down({ 150.0f + float(i % 10) * 10, 400.0f + float(i / 10) * 10 }, MouseButton::Left);
        h->app().process_messages();
        g_log.push_back("after");
        due->set_enabled(false);
    };
    g_log.clear();
    h->click(*g_first, { 50, 40 });
    std::vector<std::string> expected(100, "down");
    expected.push_back("due");
    expected.push_back("after");
    expected.push_back("new"); // the loop's, once the handler is done
    ASSERT_GE(g_log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + long(expected.size())), expected);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "later"), 1);
}

struct RoutingCase {
    const char* what;
    ui::PointF at;
    MouseButton button;
    std::vector<std::string> log;
};

TEST_F(AppTest, MouseRouting)
{
    auto h = start();
    const RoutingCase cases[] = {
        { "button, left: click", { 50, 40 }, MouseButton::Left, { "first.click" } },
        { "button, right: taken but no click", { 50, 40 }, MouseButton::Right, {} },
        { "empty area, any button: the form", { 300, 500 }, MouseButton::Middle, { "first.down2" } },
        { "picture inside a container that takes no mouse", { 60, 160 }, MouseButton::Left, { "first.picture" } },
        { "the container itself passes the press on", { 10, 110 }, MouseButton::Left, { "first.down0" } },
        { "rotated bar, inside its turned box", { 340, 200 }, MouseButton::Left, { "first.bar" } },
        { "rotated bar, inside its unturned box only", { 260, 120 }, MouseButton::Left, { "first.down0" } },
    };
    for (const auto& c : cases) {
        g_log.clear();
        h->run_for(1000); // no double clicks between cases
        h->click(*g_first, c.at, c.button);
        EXPECT_EQ(g_log, c.log) << c.what;
    }
}

TEST_F(AppTest, HiddenAncestorsAndReleasingElsewhere)
{
    auto h = start();
    g_first->box->set_visible(false);
    h->click(*g_first, { 60, 160 });
    EXPECT_EQ(g_log.back(), "first.down0");

    g_log.clear();
    h->run_for(1000);
    h->press(*g_first, { 50, 40 });
    h->release(*g_first, { 300, 500 }); // released away from the button: no click
    EXPECT_TRUE(g_log.empty());
}

// Two presses on the button, `gap_ms` apart and `dx`, `dy` from each other;
// only a click counts in the log.
struct PairCase {
    const char* what;
    double gap_ms;
    float dx, dy;
    MouseButton first, second;
    std::vector<std::string> log;
};

TEST_F(AppTest, TheSecondPressOfADoubleClickMakesNoClick)
{
    auto h = start();
    const std::vector<std::string> one { "first.click" };
    const std::vector<std::string> two { "first.click", "first.click" };
    const PairCase cases[] = {
        { "same place, quick", 100, 0, 0, MouseButton::Left, MouseButton::Left, one },
        { "500 ms apart is still a double click", 500, 0, 0, MouseButton::Left, MouseButton::Left, one },
        { "501 ms apart is two clicks", 501, 0, 0, MouseButton::Left, MouseButton::Left, two },
        { "4 px to the side is still a double click", 100, 4, 0, MouseButton::Left, MouseButton::Left, one },
        { "5 px to the side is two clicks", 100, 5, 0, MouseButton::Left, MouseButton::Left, two },
        { "4 px down is still a double click", 100, 0, 4, MouseButton::Left, MouseButton::Left, one },
        { "5 px up is two clicks", 100, 0, -5, MouseButton::Left, MouseButton::Left, two },
        // A press of another button starts afresh: the left press clicks.
        { "right, then left", 100, 0, 0, MouseButton::Right, MouseButton::Left, one },
        { "middle, then left", 0, 0, 0, MouseButton::Middle, MouseButton::Left, one },
    };
    const ui::PointF at { 50, 40 };
    for (const auto& c : cases) {
        h->run_for(1000);
        g_log.clear();
        h->click(*g_first, at, c.first);
        h->run_for(c.gap_ms);
        h->click(*g_first, { at.x + c.dx, at.y + c.dy }, c.second);
        EXPECT_EQ(g_log, c.log) << c.what;
    }

    // A third press starts a new pair, and a press of another button in
    // between breaks a pair.
    struct Run {
        const char* what;
        std::vector<MouseButton> presses;
        std::vector<std::string> log;
    } runs[] = {
        { "left, left, left", { MouseButton::Left, MouseButton::Left, MouseButton::Left }, two },
        { "left, right, left", { MouseButton::Left, MouseButton::Right, MouseButton::Left }, two },
    };
    for (const auto& r : runs) {
        h->run_for(1000);
        g_log.clear();
        for (MouseButton b : r.presses) {
            h->click(*g_first, at, b);
            h->run_for(100);
        }
        EXPECT_EQ(g_log, r.log) << r.what;
    }

    // The form's own mouse-down still sees both presses of a double click.
    h->run_for(1000);
    g_log.clear();
    h->click(*g_first, { 300, 500 });
    h->run_for(50);
    h->click(*g_first, { 300, 500 });
    EXPECT_EQ(g_log, (std::vector<std::string> { "first.down0", "first.down0" }));
}

// A press counts by when it happened, not when it is handled: presses that
// wait through a stall (a slow frame, a stopped process) are handled
// together, and one handled late may still be the second of a pair.
TEST_F(AppTest, PressesAreTimedByWhenTheyHappened)
{
    auto h = start();
    const ui::PointF at { 50, 40 };
    // A click that happened at `happened_us` and waits to be handled.
    auto queue_click = [&](uint64_t happened_us) {
        for (auto type : { ui::PlatformEvent::Type::MouseDown, ui::PlatformEvent::Type::MouseUp }) {
            ui::PlatformEvent e;
            e.type = type;
            e.window = g_first->window();
            e.position = at;
            e.time_us = happened_us;
            h->platform.push(e);
        }
    };
    struct Case {
        const char* what;
        double apart_ms;         // between the two presses
        double handled_after_ms; // from the first press to the loop's turn
        bool first_handled_at_once;
        int clicks;
    };
    const Case cases[] = {
        { "700 ms apart, both handled after a stall", 700, 2000, false, 2 },
        { "501 ms apart, both handled after a stall", 501, 2000, false, 2 },
        { "500 ms apart, both handled after a stall", 500, 2000, false, 1 },
        { "100 ms apart, the second handled 700 ms after the first", 100, 700, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h->run_for(1000);
        g_log.clear();
        const uint64_t first = h->platform.now_us();
        queue_click(first);
        if (c.first_handled_at_once)
            h->settle();
        queue_click(first + uint64_t(c.apart_ms * 1000));
        h->platform.advance_clock_to(first + uint64_t(c.handled_after_ms * 1000));
        h->settle();
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "first.click"), c.clicks);
    }
}

// The first press closes its window and shows another where the pointer is:
// the second press of that double click lands in the new window.
TEST_F(AppTest, TheSecondPressOfADoubleClickInTheNextWindowMakesNoClick)
{
    auto h = start();
    g_first->button->on_click = [](ui::Object*) {
        g_first->hide();
        g_second->show();
    };
    struct Case {
        const char* what;
        ui::PointF first_window_at; // on the screen; the second window lies at (0, 0)
        ui::PointF second_press;    // in the second window
        double gap_ms;
        bool clicks;
    } cases[] = {
        { "windows in one place, same point", { 0, 0 }, { 50, 40 }, 0, false },
        { "windows in one place, 500 ms later", { 0, 0 }, { 50, 40 }, 500, false },
        { "windows in one place, 501 ms later", { 0, 0 }, { 50, 40 }, 501, true },
        { "windows apart, same point on the screen", { 30, 10 }, { 80, 50 }, 0, false },
        { "windows apart, same client point", { 30, 10 }, { 50, 40 }, 0, true },
    };
    for (const auto& c : cases) {
        g_second->hide();
        g_first->show();
        h->window(*g_first).screen_at = c.first_window_at;
        h->run_for(1000);
        g_log.clear();
        h->click(*g_first, { 50, 40 });
        ASSERT_TRUE(g_second->visible()) << c.what;
        h->run_for(c.gap_ms);
        h->click(*g_second, c.second_press);
        const bool clicked = std::find(g_log.begin(), g_log.end(), "second.click") != g_log.end();
        EXPECT_EQ(clicked, c.clicks) << c.what;
    }
}

TEST_F(AppTest, FreeingTheControlUnderAPressIsSafe)
{
    auto h = start();
    h->press(*g_first, { 60, 160 });
    g_first->box->free(); // the picture under the press goes with its container
    g_first->picture = nullptr;
    g_log.clear();
    h->release(*g_first, { 60, 160 });
    EXPECT_EQ(g_log, std::vector<std::string> {}); // no click from a freed control
    EXPECT_EQ(h->error(), "");
    h->click(*g_first, { 300, 400 });
    EXPECT_EQ(g_log, (std::vector<std::string> { "first.down0" }));
}

// Counts the live copies of the handler that holds it.
struct Liveness {
    int* copies;
    explicit Liveness(int* c) : copies(c) { ++*copies; }
    Liveness(const Liveness& o) : copies(o.copies) { ++*copies; }
    ~Liveness() { --*copies; }
};

// A handler that frees the control holding it is still whole until it
// returns; the ASan build catches it touching its own state otherwise.
TEST_F(AppTest, AHandlerMayFreeItsOwnControl)
{
    auto h = start();
    int button_copies = 0;
    int timer_copies = 0;
    std::vector<int> alive_after_free;
    g_first->button->on_click = [probe = Liveness(&button_copies), &alive_after_free, tag = std::string("button")](ui::Object* s) {
        int* count = probe.copies;
        s->free();
        g_first->button = nullptr;
        alive_after_free.push_back(*count);
        g_log.push_back(tag + " freed itself");
    };
    g_first->timer->on_timer = [probe = Liveness(&timer_copies), &alive_after_free, tag = std::string("timer")](ui::Object* s) {
        int* count = probe.copies;
        s->free();
        g_first->timer = nullptr;
        alive_after_free.push_back(*count);
        g_log.push_back(tag + " freed itself");
    };
    g_log.clear();
    h->click(*g_first, { 50, 40 });
    g_first->timer->set_enabled(true);
    h->run_for(100);
    EXPECT_EQ(g_log, (std::vector<std::string> { "button freed itself", "timer freed itself" }));
    // Each handler ran on a copy of itself that outlived its control's.
    EXPECT_EQ(alive_after_free, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(button_copies, 0);
    EXPECT_EQ(timer_copies, 0);
    EXPECT_EQ(h->error(), "");
}

}
