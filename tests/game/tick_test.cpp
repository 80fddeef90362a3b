// The game tick, one tick at a time, on both game screens. The screen is
// opened from the menu and play started by a click on the overlay as a player
// would; the ticks are then called directly with scripted draws, and the
// virtual clock never moves, so the timer adds no ticks of its own.
#include "screens.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using screens::centre;
using screens::ScreenTraits;

template<class Screen>
class TickTest : public ::testing::Test {
protected:
    using Traits = ScreenTraits<Screen>;

    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        m_folder.point_screens_at();
        h.click(*MenuForm, centre(Traits::play_button()));
        ASSERT_TRUE(h.window(screen()).shown);
    }

    Screen& screen() { return Traits::get(); }
    ui::Object& pipe_parent() { return Traits::pipe_parent(); }

    void start_play()
    {
        h.click(screen(), { 192, 60 });
        ASSERT_TRUE(screen().View().GameLoopActive);
    }
    void tick() { screen().GameLoopTimer(nullptr); }
    // Holds the monkey level at `y` for the next tick.
    void hold_monkey(float y)
    {
        screen().BirdSprite->set_y(y);
        screen().BirdSprite->set_rotation_angle(0);
    }
    ui::Control* pipe(size_t i) { return screen().View().EnemyList.at(i).Object; }

    skl::test::Harness h { screens::register_screens };
    screens::ScriptedRandom draws;

private:
    const screens::DealFrom m_dealing { draws };
    const screens::ScoreFolder m_folder { "tick" };
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(TickTest, Screens);

TYPED_TEST(TickTest, FirstPlayingTickOfTheFirstGameMakesAPairAtTheRightEdge)
{
    auto& s = this->screen();
    EXPECT_EQ(s.View().GameTick, 0);
    this->start_play();
    this->draws.set({ 0.2, 0.7 });
    this->tick();

    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    EXPECT_EQ(this->draws.draws, 2);
    const float W = s.outer_size().width;
    EXPECT_EQ(W, 400);
    ui::Control* top = this->pipe(0);
    ui::Control* bottom = this->pipe(1);
    for (ui::Control* p : { top, bottom }) {
        EXPECT_NE(p, s.BigPipe);
        EXPECT_EQ(p->x(), 89 + W - 5);
        EXPECT_EQ(p->width(), 89);
        EXPECT_EQ(p->height(), 409);
        EXPECT_TRUE(p->visible());
        EXPECT_EQ(p->parent(), &this->pipe_parent());
        EXPECT_EQ(p->children().size(), s.BigPipe->children().size());
        EXPECT_EQ(p->tag_float(), 0);
    }
    EXPECT_TRUE(s.View().EnemyList[0].Text.empty());
    EXPECT_EQ(top->tag(), 1);
    EXPECT_EQ(top->rotation_angle(), 0);
    EXPECT_EQ(bottom->tag(), 2);
    EXPECT_EQ(bottom->rotation_angle(), 180);
    EXPECT_FALSE(s.BigPipe->visible());
    EXPECT_EQ(s.View().GameTick, 1);
}

TYPED_TEST(TickTest, TheTwoDrawsChooseOneOfFourPlacements)
{
    struct Case {
        double first, second;
        float top_y, top_lower_end, bottom_upper_end, gap;
    };
    // H is 606 at the start size: the bottom pipe's upper end is H - 334 etc.
    const Case cases[] = {
        { 0.2, 0.2, -325, 84, 272, 188 },
        { 0.2, 0.7, -225, 184, 372, 188 },
        { 0.7, 0.2, -350, 59, 297, 238 },
        { 0.7, 0.7, -250, 159, 397, 238 },
        { 0.4999, 0.5, -225, 184, 372, 188 },
        { 0.5, 0.4999, -350, 59, 297, 238 },
        { 0.0, 0.9999, -225, 184, 372, 188 },
    };
    auto& s = this->screen();
    EXPECT_EQ(s.outer_size().height, 606);
    this->start_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "draws " << c.first << ", " << c.second);
        this->hold_monkey(248);
        s.SetGameTick(0);
        this->draws.set({ c.first, c.second });
        this->tick();
        ASSERT_FALSE(s.View().IsGameOver);
        const size_t n = s.View().EnemyList.size();
        ui::Control* top = this->pipe(n - 2);
        ui::Control* bottom = this->pipe(n - 1);
        EXPECT_EQ(top->y(), c.top_y);
        EXPECT_EQ(top->y() + top->height(), c.top_lower_end);
        // Turned half a turn about its centre, the bottom pipe's box still
        // starts at its Y, where its cap now is.
        EXPECT_EQ(bottom->y(), c.bottom_upper_end);
        EXPECT_EQ(bottom->y() - (top->y() + top->height()), c.gap);
    }
}

TYPED_TEST(TickTest, GroundTestComesBeforeTheFall)
{
    auto& s = this->screen();
    this->start_play();
    // Its bottom exactly on the ground's top (472): not dead on this tick.
    this->hold_monkey(422);
    this->tick();
    EXPECT_FALSE(s.View().IsGameOver);
    EXPECT_TRUE(s.View().GameLoopActive);
    EXPECT_EQ(s.BirdSprite->y(), 423);
    // At 423 the tick ends the game, after its own fall.
    this->tick();
    EXPECT_TRUE(s.View().IsGameOver);
    EXPECT_FALSE(s.View().GameLoopActive);
    EXPECT_EQ(s.BirdSprite->y(), 425);
    EXPECT_EQ(s.BirdSprite->rotation_angle(), 10);
    EXPECT_TRUE(s.GameOverLayout->visible());
    EXPECT_FALSE(s.ScoreLBL->visible());
}

TYPED_TEST(TickTest, FallAndTiltGrowUntilTheMonkeyPointsStraightDown)
{
    auto& s = this->screen();
    this->start_play();
    this->hold_monkey(0);
    float expected_y = 0;
    for (int n = 1; n <= 24; ++n) {
        SCOPED_TRACE(::testing::Message() << "tick " << n);
        this->tick();
        const int drop = std::min(n, 18);
        expected_y += static_cast<float>(drop);
        EXPECT_EQ(s.BirdSprite->rotation_angle(), 5 * drop);
        EXPECT_EQ(s.BirdSprite->y(), expected_y);
        EXPECT_EQ(s.BirdSprite->x(), 96);
        // The flap frames alternate, B first after a reset.
        const ui::Image* frame = n % 2 ? s.FMonkeyB : s.FMonkeyA;
        EXPECT_TRUE(s.BirdSprite->bitmap().same_pixels(frame->bitmap()));
        if (n == 18) { // 1 + 2 + ... + 18
            EXPECT_EQ(s.BirdSprite->y(), 171);
        }
    }
    EXPECT_FALSE(s.View().IsGameOver);
}

TYPED_TEST(TickTest, APipeIsFreedOnceItPassesTheRemovalLine)
{
    auto& s = this->screen();
    this->start_play();
    this->tick();
    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    ui::Control* stays = this->pipe(0);
    ui::Control* goes = this->pipe(1);
    // After this tick's move: -99 stays, -100 goes.
    stays->set_x(-94);
    goes->set_x(-95);
    const size_t children_before = this->pipe_parent().children().size();
    this->hold_monkey(248);
    this->tick();
    ASSERT_EQ(s.View().EnemyList.size(), 1u);
    EXPECT_EQ(this->pipe(0), stays);
    EXPECT_EQ(stays->x(), -99);
    EXPECT_EQ(this->pipe_parent().children().size(), children_before - 1);
    this->hold_monkey(248);
    this->tick();
    EXPECT_TRUE(s.View().EnemyList.empty());
    EXPECT_EQ(this->pipe_parent().children().size(), children_before - 2);
}

TYPED_TEST(TickTest, ATopPipeScoresOnceAndABottomPipeNever)
{
    auto& s = this->screen();
    this->start_play();
    this->draws.set({ 0.2, 0.7 }); // gap from 184 to 372
    int scored_at_x = 0;
    for (int k = 1; k <= 110; ++k) {
        this->hold_monkey(250);
        this->tick();
        ASSERT_FALSE(s.View().IsGameOver) << "tick " << k;
        if (s.View().Score == 1 && scored_at_x == 0)
            scored_at_x = static_cast<int>(this->pipe(0)->x());
        if (s.View().GameTick == 46)
            s.SetGameTick(1); // no second pair
    }
    EXPECT_EQ(s.View().Score, 1);
    EXPECT_EQ(s.ScoreLBL->text(), "1");
    // The first X at or below 51 on the pipe's 5-px grid from 484.
    EXPECT_EQ(scored_at_x, 49);
    EXPECT_EQ(this->pipe(0)->tag_float(), 1);
    EXPECT_EQ(this->pipe(1)->tag_float(), 0);
}

TYPED_TEST(TickTest, ContactUsesTheMonkeysBoxFromBeforeItsFall)
{
    struct Case {
        const char* what;
        float pipe_x; // after this tick's move
        float monkey_y;
        bool dead;
    };
    // The pair's gap runs from 184 (top pipe's lower end) to 372.
    const Case cases[] = {
        { "top edge 12 above the top pipe's end", 100, 172, true },
        { "top edge 11 above it", 100, 173, false },
        { "bottom edge 12 below the bottom pipe's end", 100, 334, true },
        { "bottom edge 11 below it", 100, 333, false },
        { "pipe at the right end of the contact range", 134, 172, true },
        { "pipe just right of it", 135, 172, false },
        { "pipe at the left end of the contact range", 19, 172, true },
        { "pipe just left of it", 18, 172, false },
    };
    auto& s = this->screen();
    this->start_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (s.View().IsGameOver) {
            this->h.click(s, centre(*s.ReplayBTN));
            this->start_play();
        }
        for (const TEnemyEntry& e : s.View().EnemyList)
            e.Object->set_x(1000); // out of the way
        s.SetGameTick(0);
        this->draws.set({ 0.2, 0.7 });
        this->hold_monkey(250);
        this->tick();
        const size_t n = s.View().EnemyList.size();
        this->pipe(n - 2)->set_x(c.pipe_x + 5);
        this->pipe(n - 1)->set_x(c.pipe_x + 5);
        this->hold_monkey(c.monkey_y);
        this->tick();
        EXPECT_EQ(s.View().IsGameOver, c.dead);
        // The fall still happens on the tick that ends the game.
        EXPECT_EQ(s.BirdSprite->y(), c.monkey_y + 1);
    }
}

TYPED_TEST(TickTest, APointScoredOnTheTickThatEndsTheGameCounts)
{
    auto& s = this->screen();
    this->start_play();
    this->draws.set({ 0.2, 0.7 }); // bottom pipe's upper end 372
    // 87 ticks take the pair to X 54, one step short of the scoring line.
    for (int k = 1; k <= 87; ++k) {
        this->hold_monkey(250);
        this->tick();
        ASSERT_FALSE(s.View().IsGameOver);
    }
    ASSERT_EQ(this->pipe(0)->x(), 54);
    ASSERT_EQ(s.View().Score, 0);
    // Low enough to touch the bottom pipe as the top pipe passes the line.
    this->hold_monkey(340);
    this->tick();
    EXPECT_TRUE(s.View().IsGameOver);
    EXPECT_EQ(s.View().Score, 1);
    EXPECT_EQ(s.GOScoreLBL->text(), "1");
    EXPECT_EQ(s.View().BestScore, 1);
    EXPECT_EQ(s.BestScoreLBL->text(), "1");
}

TYPED_TEST(TickTest, TicksOutsidePlayOnlyMoveTheGroundStripAndOrderTheLayers)
{
    auto& s = this->screen();
    // Get-ready: nothing moves, the count does not run, the strip alternates.
    const bool strip_a = !s.View().GroundAni;
    for (int k = 0; k < 3; ++k) {
        this->tick();
        const ui::Image* expected = (k % 2 == 0) == strip_a ? s.GroundA : s.GroundB;
        EXPECT_TRUE(s.GroundBar->bitmap().same_pixels(expected->bitmap()));
    }
    EXPECT_EQ(s.BirdSprite->y(), 248);
    EXPECT_EQ(s.BirdSprite->rotation_angle(), 0);
    EXPECT_EQ(s.View().GameTick, 0);
    EXPECT_TRUE(s.View().EnemyList.empty());

    this->start_play();
    for (int k = 0; k < 30; ++k) {
        this->hold_monkey(248);
        this->tick();
    }
    const auto& children = this->pipe_parent().children();
    ASSERT_GE(children.size(), 5u);
    const size_t n = children.size();
    EXPECT_EQ(children[n - 1], s.GroundBar);
    EXPECT_EQ(children[n - 2], s.ScoreLBL);
    EXPECT_EQ(children[n - 3], s.Ground);
    EXPECT_EQ(children[n - 4], this->pipe(1));
    EXPECT_EQ(children[n - 5], this->pipe(0));

    // Game over: the monkey, its picture and the pipes stay; only the strip changes.
    this->hold_monkey(430);
    this->tick();
    ASSERT_TRUE(s.View().IsGameOver);
    const float y = s.BirdSprite->y();
    const float angle = s.BirdSprite->rotation_angle();
    const ui::Bitmap picture = s.BirdSprite->bitmap();
    const float pipe_x = this->pipe(0)->x();
    const int32_t tick_count = s.View().GameTick;
    for (int k = 0; k < 4; ++k) {
        const ui::Bitmap strip = s.GroundBar->bitmap();
        this->tick();
        EXPECT_FALSE(s.GroundBar->bitmap().same_pixels(strip));
        EXPECT_EQ(children.back(), s.GameOverLayout);
    }
    EXPECT_EQ(s.BirdSprite->y(), y);
    EXPECT_EQ(s.BirdSprite->rotation_angle(), angle);
    EXPECT_TRUE(s.BirdSprite->bitmap().same_pixels(picture));
    EXPECT_EQ(this->pipe(0)->x(), pipe_x);
    EXPECT_EQ(s.View().GameTick, tick_count);
    EXPECT_EQ(s.View().EnemyList.size(), 2u);
}

TYPED_TEST(TickTest, TheSpawnCountCarriesOverIntoTheNextGame)
{
    auto& s = this->screen();
    this->start_play();
    for (int k = 0; k < 10; ++k) {
        this->hold_monkey(248);
        this->tick();
    }
    this->hold_monkey(430);
    this->tick();
    ASSERT_TRUE(s.View().IsGameOver);
    EXPECT_EQ(s.View().GameTick, 11);
    const bool ground_ani = s.View().GroundAni;

    this->h.click(s, centre(*s.ReplayBTN));
    ASSERT_FALSE(s.View().IsGameOver);
    EXPECT_TRUE(s.View().EnemyList.empty());
    EXPECT_EQ(s.View().GameTick, 11);
    EXPECT_EQ(s.View().GroundAni, ground_ani);
    this->start_play();
    // Counts 11 to 46 make nothing; the count wraps to 0 on the 37th tick.
    int first_pair_tick = 0;
    for (int k = 1; k <= 40 && first_pair_tick == 0; ++k) {
        this->hold_monkey(248);
        this->tick();
        if (!s.View().EnemyList.empty())
            first_pair_tick = k;
    }
    EXPECT_EQ(first_pair_tick, 37);
}

TYPED_TEST(TickTest, ResizingChangesWhereAndHowLowTheNextPairAppears)
{
    auto& s = this->screen();
    this->start_play();
    this->draws.set({ 0.2, 0.2 });
    this->tick();
    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    EXPECT_EQ(this->pipe(1)->y(), 272);

    this->h.resize(s, 500, 667);
    ASSERT_EQ(s.outer_size().width, 516);
    ASSERT_EQ(s.outer_size().height, 706);
    this->hold_monkey(248);
    s.SetGameTick(0);
    this->draws.set({ 0.2, 0.2 });
    this->tick();
    ASSERT_EQ(s.View().EnemyList.size(), 4u);
    EXPECT_EQ(this->pipe(2)->x(), 89 + 516 - 5);
    EXPECT_EQ(this->pipe(2)->y(), -325);
    EXPECT_EQ(this->pipe(3)->y(), 706 - 334);
    // The pair already on its way keeps its place.
    EXPECT_EQ(this->pipe(0)->x(), 484 - 5);
    EXPECT_EQ(this->pipe(1)->y(), 272);
}

}
