// The 3D game screen next to the 2D one. Both are open side by side and
// driven in step, each tick drawing from its own copy of one script: the
// pictures must agree at every tick of two whole games. Then what is the 3D
// screen's own: the layer's paint order, its style background where the
// background picture ends, pipes cut off at its edges, and which presses
// get through it to the window.
#include "screens.h"
#include "support/harness.h"
#include "ui/paint/style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace {

using screens::centre;

constexpr uint32_t kFill = 0xFF5AA6FF; // the 2D window's fill

// The four pipe placements in turn: bottom pipes at 372, 297, 397 and 272,
// so that the pilot has to climb and to sink between pairs.
class CyclingRandom final : public game::RandomSource {
public:
    double Random() override
    {
        static constexpr double kScript[] { 0.2, 0.7, 0.7, 0.2, 0.7, 0.7, 0.2, 0.2 };
        return kScript[m_next++ % std::size(kScript)];
    }

private:
    size_t m_next = 0;
};

std::string hex(uint32_t argb)
{
    std::ostringstream s;
    s << "#" << std::hex << std::uppercase << argb;
    return s.str();
}

// Row y of an ARGB32 image, flushed by the caller.
const uint32_t* row(cairo_surface_t* s, int y)
{
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
}

// How two frames differ: their sizes, or how many pixels and the first one.
std::optional<std::string> difference(cairo_surface_t* two, cairo_surface_t* three)
{
    const int w = cairo_image_surface_get_width(two), h = cairo_image_surface_get_height(two);
    if (w != cairo_image_surface_get_width(three) || h != cairo_image_surface_get_height(three))
        return "sizes differ";
    cairo_surface_flush(two);
    cairo_surface_flush(three);
    long count = 0;
    std::string first;
    for (int y = 0; y < h; ++y) {
        const uint32_t* a = row(two, y);
        const uint32_t* b = row(three, y);
        if (std::equal(a, a + w, b))
            continue;
        for (int x = 0; x < w; ++x)
            if (a[x] != b[x] && count++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): 2D " + hex(a[x]) + ", 3D " + hex(b[x]);
    }
    if (count == 0)
        return std::nullopt;
    return std::to_string(count) + " pixels, the first at " + first;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using OwnedImage = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

OwnedImage copy_of(cairo_surface_t* frame)
{
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(frame),
        cairo_image_surface_get_height(frame));
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return OwnedImage(copy);
}

// The pair the monkey has yet to get through, by its bottom pipe.
const ui::Control* next_bottom_pipe(const TGameForm& s)
{
    for (const TEnemyEntry& e : s.View().EnemyList)
        if (e.Object && e.Object->tag() == 2 && e.Object->x() >= 19)
            return e.Object;
    return nullptr;
}

// Keeps the monkey in the opening of the next pair: a flap whenever it has
// sunk to 100 px above the bottom pipe's upper end.
bool wants_flap(const TGameForm& s)
{
    const ui::Control* pipe = next_bottom_pipe(s);
    return s.BirdSprite->y() > (pipe ? pipe->y() : 372) - 100;
}

// On a top pipe's body when one is in view, so that presses over pipes are
// among the flaps.
ui::PointF flap_point(const TGameForm& s)
{
    for (const TEnemyEntry& e : s.View().EnemyList)
        if (e.Object && e.Object->tag() == 1 && e.Object->x() > 0 && e.Object->x() < 290)
            return { e.Object->x() + 44, 20 };
    return { 300, 300 };
}

class Game3dTest : public ::testing::Test {
protected:
    explicit Game3dTest(float ratio = 1)
        : h { screens::register_screens, /*painting=*/false, ratio }
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        GameForm->SetScoreFile(m_folder.file("Scores2d.dat"));
        GameForm3D->SetScoreFile(m_folder.file("Scores3d.dat"));
        // Side by side on the screen: the same client point in both windows
        // is not one place, so a press in each is not a double click.
        h.window(*GameForm3D).screen_at = { 400, 0 };
    }

    // Prepares a game and shows the screen as the menu does, but without the
    // modal loop, so that both screens can be open at once. The virtual
    // clock stands still: the only ticks are the test's own.
    template<class Screen>
    void open(Screen& s)
    {
        s.ResetGame();
        s.show();
    }
    void open_both()
    {
        open(*GameForm);
        open(*GameForm3D);
    }
    void tick_both()
    {
        game::SetRandomSource(&m_draws2d);
        GameForm->GameLoopTimer(nullptr);
        game::SetRandomSource(&m_draws3d);
        GameForm3D->GameLoopTimer(nullptr);
    }
    void tick3d() { GameForm3D->GameLoopTimer(nullptr); }
    void click_both(ui::PointF p)
    {
        h.click(*GameForm, p);
        h.click(*GameForm3D, p);
    }
    static void hold_monkey(TGameForm3D& s, float y)
    {
        s.BirdSprite->set_y(y);
        s.BirdSprite->set_rotation_angle(0);
    }

    // A tick on both, and their frames compared; only the first tick
    // whose frames differ is reported.
    void step_both(const char* phase)
    {
        tick_both();
        ++m_tick;
        if (m_differed)
            return;
        if (auto d = difference(h.frame(*GameForm), h.frame(*GameForm3D))) {
            m_differed = true;
            ADD_FAILURE() << "the frames differ first at tick " << m_tick << " (" << phase << "): " << *d;
        }
    }

    // Flies the 2D screen's pilot on both screens until `score`.
    void fly_both_to(int32_t score, const char* phase)
    {
        for (int i = 0; i < 500 && GameForm->View().Score < score && !GameForm->View().IsGameOver; ++i) {
            if (wants_flap(*GameForm))
                click_both(flap_point(*GameForm));
            const size_t pipes = GameForm->View().EnemyList.size();
            step_both(phase);
            m_pipes_removed = m_pipes_removed || GameForm->View().EnemyList.size() < pipes;
        }
    }
    void fall_both(const char* phase)
    {
        for (int i = 0; i < 100 && !GameForm->View().IsGameOver; ++i)
            step_both(phase);
    }

    skl::test::Harness h;
    int m_tick = 0;
    bool m_differed = false;
    bool m_pipes_removed = false;

private:
    CyclingRandom m_draws2d;
    CyclingRandom m_draws3d;
    const screens::DealFrom m_dealing { m_draws3d };
    const screens::ScoreFolder m_folder { "game3d" };
};

// At 100 % and at HiDPI densities, where the layer is painted at the
// window's density.
class Game3dAtDensity : public Game3dTest, public ::testing::WithParamInterface<float> {
protected:
    Game3dAtDensity() : Game3dTest(GetParam()) { }
};

TEST_P(Game3dAtDensity, BothScreensShowTheSamePictureAtEveryTickOfTwoGames)
{
    TGameForm& two = *GameForm;
    TGameForm3D& three = *GameForm3D;
    open_both();
    // Before the first tick the layer still draws the ground over the
    // overlay; the two do not meet, so the pictures agree already.
    EXPECT_EQ(difference(h.frame(two), h.frame(three)), std::nullopt) << "before the first tick";
    for (int i = 0; i < 4; ++i)
        step_both("get-ready");
    click_both({ 192, 60 });
    ASSERT_TRUE(two.View().GameLoopActive && three.View().GameLoopActive);

    fly_both_to(3, "first game");
    ASSERT_EQ(two.View().Score, 3) << "the pilot crashed at tick " << m_tick;
    EXPECT_TRUE(m_pipes_removed) << "no pipe went past the left edge";
    fall_both("first game, falling");
    ASSERT_TRUE(two.View().IsGameOver);
    for (int i = 0; i < 8; ++i)
        step_both("game over");

    click_both(centre(*two.ReplayBTN));
    ASSERT_TRUE(two.GetReadyLayout->visible() && three.GetReadyLayout->visible());
    for (int i = 0; i < 4; ++i)
        step_both("get-ready, second game");
    click_both({ 150, 120 });
    ASSERT_TRUE(two.View().GameLoopActive && three.View().GameLoopActive);
    fly_both_to(1, "second game");
    ASSERT_EQ(two.View().Score, 1) << "the pilot crashed at tick " << m_tick;
    fall_both("second game, falling");
    ASSERT_TRUE(two.View().IsGameOver);
    for (int i = 0; i < 4; ++i)
        step_both("second game over");

    EXPECT_TRUE(three.View().IsGameOver);
    EXPECT_EQ(three.View().Score, 1);
    EXPECT_EQ(three.View().BestScore, 3);
    EXPECT_EQ(three.View().EnemyList.size(), two.View().EnemyList.size());
}

// 567 px at 150 % end half-way through the window's last device row: it
// shows the floor under the grass strip like the rows above it, never the
// sky or a pipe through it, at every tick while pipes pass.
TEST_P(Game3dAtDensity, TheLastDeviceRowShowsTheFloorWhilePipesPass)
{
    constexpr uint32_t kFloor = 0xFFDCCAA8;
    TGameForm& two = *GameForm;
    open_both();
    click_both({ 192, 60 });
    ASSERT_TRUE(two.View().GameLoopActive);
    int ticks = 0;
    bool bottom_pipe_seen = false;
    for (; ticks < 120 && !two.View().IsGameOver; ++ticks) {
        if (wants_flap(two))
            click_both(flap_point(two));
        tick_both();
        bottom_pipe_seen = bottom_pipe_seen || next_bottom_pipe(two);
        for (ui::Form* f : { static_cast<ui::Form*>(GameForm), static_cast<ui::Form*>(GameForm3D) }) {
            cairo_surface_t* frame = h.frame(*f);
            cairo_surface_flush(frame);
            const int w = cairo_image_surface_get_width(frame), last = cairo_image_surface_get_height(frame) - 1;
            ASSERT_EQ(last + 1, ui::device_length(567, GetParam()));
            const uint32_t* r = row(frame, last);
            const auto off = std::find_if(r, r + w, [](uint32_t p) { return p != kFloor; });
            ASSERT_EQ(off, r + w) << (f == GameForm ? "2D" : "3D") << " at tick " << ticks << ", x " << (off - r)
                                  << ": " << hex(*off);
        }
    }
    EXPECT_TRUE(bottom_pipe_seen);
    EXPECT_GE(ticks, 100) << "the pilot crashed";
}

INSTANTIATE_TEST_SUITE_P(Ratios, Game3dAtDensity, ::testing::Values(1.0f, 1.5f, 2.0f),
    [](const ::testing::TestParamInfo<float>& info) { return std::to_string(int(info.param * 100)) + "Percent"; });

// The layer's children from the bottom up, the pipes by their place in
// EnemyList (every copy of the template carries its name).
std::vector<std::string> paint_order(const TGameForm3D& s)
{
    std::vector<std::string> order;
    for (const ui::Object* o : s.Layer3D->children()) {
        const auto pipe = std::find_if(s.View().EnemyList.begin(), s.View().EnemyList.end(), [o](const TEnemyEntry& e) { return e.Object == o; });
        order.push_back(pipe == s.View().EnemyList.end() ? o->name() : "pipe " + std::to_string(pipe - s.View().EnemyList.begin()));
    }
    return order;
}

TEST_F(Game3dTest, TheLayerKeepsItsStoredOrderUntilTheFirstTickThenTheTicksOrder)
{
    TGameForm3D& s = *GameForm3D;
    open(s);
    const std::vector<ui::Object*> only_the_layer { s.Layer3D };
    EXPECT_EQ(s.children(), only_the_layer);
    EXPECT_EQ(paint_order(s), (std::vector<std::string> { "BackGroundImage", "BigPipe", "BirdSprite", "FMonkeyA", "FMonkeyB",
                                  "GameLoop", "GameOverLayout", "GetReadyLayout", "Ground", "GroundA", "GroundB", "GroundBar", "ScoreLBL" }));

    tick3d();
    EXPECT_EQ(paint_order(s), (std::vector<std::string> { "BackGroundImage", "BigPipe", "BirdSprite", "FMonkeyA", "FMonkeyB",
                                  "GameLoop", "GameOverLayout", "GetReadyLayout", "GroundA", "GroundB", "Ground", "ScoreLBL", "GroundBar" }));

    // Two pairs, the monkey held where no placement reaches it.
    h.click(s, { 192, 60 });
    for (int k = 0; k < 50; ++k) {
        hold_monkey(s, 200);
        tick3d();
    }
    ASSERT_EQ(s.View().EnemyList.size(), 4u);
    ASSERT_FALSE(s.View().IsGameOver);
    EXPECT_EQ(paint_order(s), (std::vector<std::string> { "BackGroundImage", "BigPipe", "BirdSprite", "FMonkeyA", "FMonkeyB",
                                  "GameLoop", "GameOverLayout", "GetReadyLayout", "GroundA", "GroundB", "pipe 0", "pipe 1",
                                  "pipe 2", "pipe 3", "Ground", "ScoreLBL", "GroundBar" }));

    s.BirdSprite->set_y(430);
    tick3d();
    ASSERT_TRUE(s.View().IsGameOver);
    const std::vector<std::string> over { "BackGroundImage", "BigPipe", "BirdSprite", "FMonkeyA", "FMonkeyB", "GameLoop",
        "GetReadyLayout", "GroundA", "GroundB", "pipe 0", "pipe 1", "pipe 2", "pipe 3", "Ground", "ScoreLBL", "GroundBar",
        "GameOverLayout" };
    EXPECT_EQ(paint_order(s), over);
    tick3d();
    EXPECT_EQ(paint_order(s), over);
    EXPECT_EQ(s.children(), only_the_layer);
}

// The style background alone, as the 3D view shows it where nothing covers it.
OwnedImage style_background(int w, int h)
{
    OwnedImage image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(image.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    ui::style::paint_background(cr, w, h);
    cairo_destroy(cr);
    cairo_surface_flush(image.get());
    return image;
}

bool pale_grey(uint32_t argb)
{
    const int r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    return argb >> 24 == 0xFF && std::min({ r, g, b }) >= 0xC0 && std::max({ r, g, b }) <= 0xF8
        && std::max({ r, g, b }) - std::min({ r, g, b }) <= 0x10;
}

TEST_F(Game3dTest, WhereThe2dScreenShowsItsFillThe3dScreenShowsTheStyleBackground)
{
    open_both();
    tick_both();
    struct Case {
        int w, h;
        int edge_x, edge_y; // a pixel where the fill shows, or -1
    };
    // The picture (949x716, rows 0 to 13 and 701 to 715 transparent) is
    // centred: a column is left over from 950 px on, its top row shows from
    // 690 px on (its bottom one lies under the ground).
    const Case cases[] = { { 950, 688, 949, 300 }, { 384, 690, 192, 0 }, { 949, 687, -1, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        h.resize(*GameForm, float(c.w), float(c.h));
        h.resize(*GameForm3D, float(c.w), float(c.h));
        cairo_surface_t* two = h.frame(*GameForm);
        cairo_surface_t* three = h.frame(*GameForm3D);
        ASSERT_EQ(cairo_image_surface_get_width(three), c.w);
        ASSERT_EQ(cairo_image_surface_get_height(three), c.h);
        ASSERT_EQ(cairo_image_surface_get_width(two), c.w);
        const OwnedImage look = style_background(c.w, c.h);

        long fill_pixels = 0, wrong = 0;
        std::set<uint32_t> grain;
        std::string first_wrong;
        cairo_surface_flush(two);
        cairo_surface_flush(three);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const uint32_t a = row(two, y)[x], b = row(three, y)[x];
                bool right = a == b;
                if (a == kFill) {
                    ++fill_pixels;
                    grain.insert(b);
                    right = b == row(look.get(), y)[x] && pale_grey(b);
                }
                if (!right && wrong++ == 0)
                    first_wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): 2D " + hex(a) + ", 3D " + hex(b);
            }
        }
        EXPECT_EQ(wrong, 0) << first_wrong;
        if (c.edge_x < 0) {
            EXPECT_EQ(fill_pixels, 0);
        } else {
            EXPECT_EQ(skl::test::pixel_at(two, c.edge_x, c.edge_y), kFill);
            EXPECT_GT(grain.size(), 1u) << "the style background is a plain colour";
        }
    }
}

TEST_F(Game3dTest, APipePastTheTopOrTheRightEdgeIsCutOffThere)
{
    TGameForm3D& s = *GameForm3D;
    open(s);
    tick3d();
    h.click(s, { 192, 60 });
    hold_monkey(s, 200);
    tick3d();
    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    ui::Control* pipe = s.View().EnemyList[0].Object;
    s.View().EnemyList[1].Object->set_x(2000);
    pipe->set_x(2000);
    const OwnedImage without = copy_of(h.frame(s));

    struct Case {
        const char* what;
        float x, y, angle;
    };
    const Case cases[] = {
        { "above", 160, -300, 0 },
        { "right", 340, 60, 0 },
        { "above and right", 330, -350, 0 },
        { "right, turned", 350, 20, 180 },
        { "above and right, turned", 320, -250, 180 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pipe->set_x(c.x);
        pipe->set_y(c.y);
        pipe->set_rotation_angle(c.angle);
        cairo_surface_t* frame = h.frame(s);
        ASSERT_EQ(cairo_image_surface_get_width(frame), 384);
        ASSERT_EQ(cairo_image_surface_get_height(frame), 567);

        // Everything the pipe changes lies in its box, cut at the edges.
        int left = 384, top = 567, right = 0, bottom = 0;
        cairo_surface_flush(frame);
        for (int y = 0; y < 567; ++y)
            for (int x = 0; x < 384; ++x)
                if (row(frame, y)[x] != row(without.get(), y)[x]) {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
                }
        ASSERT_LT(left, right) << "the pipe does not show";
        EXPECT_GE(left, int(c.x));
        EXPECT_GE(top, int(c.y));
        EXPECT_LE(right, int(c.x) + 89);
        if (c.y < 0) {
            EXPECT_EQ(top, 0) << "the pipe stops short of the top edge";
        }
        if (c.x + 89 > 384) {
            EXPECT_EQ(right, 384) << "the pipe stops short of the right edge";
        }
    }
}

// Counts the presses that reach the window's own handler.
class MouseDownProbe {
public:
    explicit MouseDownProbe(ui::Form& form) : m_form(form), m_handler(form.on_mouse_down)
    {
        form.on_mouse_down = [this](ui::Object* sender, ui::MouseButton b, ui::PointF p) {
            ++count;
            m_handler(sender, b, p);
        };
    }
    ~MouseDownProbe() { m_form.on_mouse_down = m_handler; }
    MouseDownProbe(const MouseDownProbe&) = delete;
    MouseDownProbe& operator=(const MouseDownProbe&) = delete;
    int count = 0;

private:
    ui::Form& m_form;
    ui::MouseEvent m_handler;
};

struct PressCase {
    const char* what;
    ui::PointF at;
    ui::MouseButton button;
    bool reaches_window;
};

TEST_F(Game3dTest, APressReachesTheWindowOnlyWhereNoControlInTheLayerTakesIt)
{
    TGameForm3D& s = *GameForm3D;
    open(s);
    tick3d();
    MouseDownProbe probe(s);
    // A press, and its release away from where it went down (no click).
    auto expect_press = [&](const PressCase& c) {
        SCOPED_TRACE(c.what);
        const int before = probe.count;
        h.press(s, c.at, c.button);
        EXPECT_EQ(probe.count, before + (c.reaches_window ? 1 : 0));
        h.release(s, { c.at.x < 192 ? 380.0f : 4.0f, 250 }, c.button);
    };

    // Get-ready: the overlay takes every press, over the ground too (a left
    // release anywhere over it would be its click).
    const PressCase get_ready[] = {
        { "the middle", { 192, 300 }, ui::MouseButton::Right, false },
        { "a corner", { 2, 2 }, ui::MouseButton::Middle, false },
        { "the ground, drawn over the overlay", { 192, 520 }, ui::MouseButton::Right, false },
        { "the ground strip", { 60, 460 }, ui::MouseButton::Middle, false },
    };
    for (const PressCase& c : get_ready)
        expect_press(c);
    // Its click starts play, and its press is no flap.
    h.press(s, { 300, 150 });
    EXPECT_EQ(probe.count, 0);
    EXPECT_FALSE(s.View().GameLoopActive);
    h.release(s, { 300, 150 });
    ASSERT_TRUE(s.View().GameLoopActive);
    EXPECT_EQ(s.BirdSprite->y(), 248);

    // Playing: nothing in the layer takes the mouse, the pipes included.
    tick3d();
    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    s.View().EnemyList[0].Object->set_x(200); // the top pipe hangs over (200..289, ..184)
    const PressCase playing[] = {
        { "a pipe", { 240, 50 }, ui::MouseButton::Left, true },
        { "the score", { 192, 111 }, ui::MouseButton::Left, true },
        { "the ground", { 192, 520 }, ui::MouseButton::Right, true },
        { "a corner", { 383, 0 }, ui::MouseButton::Middle, true },
    };
    for (const PressCase& c : playing) {
        hold_monkey(s, 300);
        expect_press(c);
        EXPECT_EQ(s.BirdSprite->y(), 225);
    }

    // Game over: the buttons take their presses, the rest reaches the window.
    s.BirdSprite->set_y(430);
    tick3d();
    ASSERT_TRUE(s.View().IsGameOver);
    const PressCase over[] = {
        { "Okay", centre(*s.OKBTN), ui::MouseButton::Left, false },
        { "Replay", centre(*s.ReplayBTN), ui::MouseButton::Left, false },
        { "the score card", { 192, 300 }, ui::MouseButton::Left, true },
        { "above the title", { 192, 20 }, ui::MouseButton::Right, true },
    };
    for (const PressCase& c : over)
        expect_press(c);
    EXPECT_TRUE(s.View().IsGameOver);
    EXPECT_TRUE(s.GameOverLayout->visible());
    EXPECT_TRUE(s.visible());
}

}
