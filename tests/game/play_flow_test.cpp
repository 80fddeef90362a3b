// The life of a game on both game screens, driven through the mouse as a
// player would: the get-ready overlay, flaps, the game-over panel with
// "Replay" and "Okay", and the window's close control in every state.
#include "screens.h"
#include "storage/best_score.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif

namespace {

using screens::centre;
using screens::PipeProbe;
using screens::ScreenTraits;

template<class Screen>
class PlayFlowTest : public ::testing::Test {
protected:
    using Traits = ScreenTraits<Screen>;

    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        score_file = folder.point_screens_at();
        PipeProbe::install(screen(), books);
    }

    Screen& screen() { return Traits::get(); }
    bool screen_shown() { return h.window(screen()).shown; }
    bool menu_shown() { return h.window(*MenuForm).shown; }

    void open()
    {
        // Let a double-click interval pass since any earlier press, in either window.
        h.run_for(600);
        h.click(*MenuForm, centre(Traits::play_button()));
        ASSERT_TRUE(screen_shown());
        ASSERT_FALSE(menu_shown());
    }
    void start_play()
    {
        h.click(screen(), { 192, 60 });
        ASSERT_TRUE(screen().View().GameLoopActive);
    }
    void tick() { screen().GameLoopTimer(nullptr); }
    void hold_monkey(float y, float angle = 0)
    {
        screen().BirdSprite->set_y(y);
        screen().BirdSprite->set_rotation_angle(angle);
    }
    void play_ticks(int n)
    {
        for (int k = 0; k < n; ++k) {
            hold_monkey(248);
            tick();
        }
    }
    void end_game()
    {
        hold_monkey(430);
        tick();
        ASSERT_TRUE(screen().View().IsGameOver);
    }

    // Ahead of the harness: the pipes still alive at its end report as they die.
    screens::PipeBooks books;
    skl::test::Harness h { screens::register_screens };
    const screens::ScoreFolder folder { "flow" };
    std::string score_file;
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(PlayFlowTest, Screens);

TYPED_TEST(PlayFlowTest, TheOverlayTakesEveryPressAndStartsPlayOnlyOnAFullLeftClick)
{
    auto& s = this->screen();
    this->open();
    EXPECT_TRUE(s.GetReadyLayout->visible());
    EXPECT_TRUE(s.GameLoop->enabled());
    this->h.click(s, { 192, 300 }, ui::MouseButton::Right);
    this->h.click(s, { 192, 300 }, ui::MouseButton::Middle);
    EXPECT_FALSE(s.View().GameLoopActive);
    this->h.press(s, { 100, 100 });
    EXPECT_FALSE(s.View().GameLoopActive);
    EXPECT_EQ(s.BirdSprite->y(), 248);
    this->h.release(s, { 100, 100 });
    EXPECT_TRUE(s.View().GameLoopActive);
    EXPECT_FALSE(s.GetReadyLayout->visible());
    EXPECT_TRUE(s.ScoreLBL->visible());
    EXPECT_EQ(s.View().BG_HRatio, 1);
    // The press that started play did not flap.
    EXPECT_EQ(s.BirdSprite->y(), 248);
}

TYPED_TEST(PlayFlowTest, DuringPlayAnyButtonAnywhereFlaps)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    this->tick();
    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    s.View().EnemyList[0].Object->set_x(200); // the top pipe now hangs over (200..289, ..184)
    struct Case {
        const char* what;
        ui::PointF at;
        ui::MouseButton button;
    };
    const Case cases[] = {
        { "over a pipe", { 240, 50 }, ui::MouseButton::Left },
        { "over the score", { 192, 111 }, ui::MouseButton::Left },
        { "over the ground", { 192, 520 }, ui::MouseButton::Left },
        { "over the ground strip", { 192, 460 }, ui::MouseButton::Left },
        { "where Okay sits when shown", centre(*s.OKBTN), ui::MouseButton::Left },
        { "right button", { 300, 300 }, ui::MouseButton::Right },
        { "middle button", { 20, 20 }, ui::MouseButton::Middle },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->hold_monkey(200, 30);
        this->h.press(s, c.at, c.button);
        EXPECT_EQ(s.BirdSprite->y(), 125);
        EXPECT_EQ(s.BirdSprite->rotation_angle(), 0);
        this->h.release(s, c.at, c.button);
        EXPECT_EQ(s.BirdSprite->y(), 125);
    }
    EXPECT_TRUE(s.View().GameLoopActive);
}

TYPED_TEST(PlayFlowTest, AFlapLiftsBy75ButNeverAboveTheTop)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    const struct {
        float from, to;
    } cases[] = { { 80, 5 }, { 75, 0 }, { 74.5f, 0 }, { 0, 0 }, { 400, 325 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from);
        this->hold_monkey(c.from, 45);
        this->h.click(s, { 300, 300 });
        EXPECT_EQ(s.BirdSprite->y(), c.to);
        EXPECT_EQ(s.BirdSprite->rotation_angle(), 0);
        EXPECT_EQ(s.BirdSprite->x(), 96);
    }
}

TYPED_TEST(PlayFlowTest, AfterGameOverAPressOutsideTheButtonsChangesNothing)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    this->end_game();
    const float y = s.BirdSprite->y();
    const float angle = s.BirdSprite->rotation_angle();
    for (ui::PointF at : { ui::PointF { 192, 250 }, ui::PointF { 192, 90 }, ui::PointF { 192, 470 } }) {
        this->h.click(s, at);
        this->h.click(s, at, ui::MouseButton::Right);
    }
    EXPECT_EQ(s.BirdSprite->y(), y);
    EXPECT_EQ(s.BirdSprite->rotation_angle(), angle);
    EXPECT_TRUE(s.View().IsGameOver);
    EXPECT_TRUE(s.GameOverLayout->visible());
    EXPECT_TRUE(this->screen_shown());
}

TYPED_TEST(PlayFlowTest, ReplayFreesThePipesAndPreparesANewGame)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    this->play_ticks(60); // two pairs
    s.SetScore(3);
    this->end_game();
    ASSERT_EQ(s.View().EnemyList.size(), 4u);
    ASSERT_EQ(this->books.made, 4);
    const bool ground_ani = s.View().GroundAni;

    this->h.click(s, centre(*s.ReplayBTN));
    EXPECT_TRUE(s.View().EnemyList.empty());
    EXPECT_EQ(this->books.freed, 4);
    EXPECT_FALSE(s.View().IsGameOver);
    EXPECT_FALSE(s.View().GameLoopActive);
    EXPECT_FALSE(s.View().MonkeyAni);
    EXPECT_EQ(s.View().Score, 0);
    EXPECT_EQ(s.ScoreLBL->text(), "0");
    EXPECT_EQ(s.BirdSprite->position(), (ui::PointF { 96, 248 }));
    EXPECT_EQ(s.BirdSprite->rotation_angle(), 0);
    EXPECT_TRUE(s.GetReadyLayout->visible());
    EXPECT_FALSE(s.GameOverLayout->visible());
    EXPECT_TRUE(s.GameLoop->enabled());
    EXPECT_TRUE(this->screen_shown());
    // The strip goes on alternating from where it was.
    EXPECT_EQ(s.View().GroundAni, ground_ani);
    this->tick();
    EXPECT_NE(s.View().GroundAni, ground_ani);
    EXPECT_EQ(s.BirdSprite->y(), 248);
}

TYPED_TEST(PlayFlowTest, OkayActsOnlyAfterGameOverAndBringsBackTheMenu)
{
    auto& s = this->screen();
    this->open();
    // Get-ready: the buttons are hidden, so a click where they sit lands on the overlay.
    const ui::PointF ok = centre(*s.OKBTN);
    this->h.click(s, { ok.x + 20, ok.y });
    EXPECT_TRUE(s.View().GameLoopActive);
    EXPECT_TRUE(this->screen_shown());
    // The handler itself refuses while the game is on.
    s.OKBTNClick(nullptr);
    EXPECT_TRUE(this->screen_shown());
    EXPECT_EQ(s.modal_result(), 0);

    this->end_game();
    this->h.click(s, ok);
    EXPECT_FALSE(this->screen_shown());
    EXPECT_TRUE(this->menu_shown());
    EXPECT_FALSE(s.GameLoop->enabled());
    EXPECT_FALSE(s.GameOverLayout->visible());

    // Play again: the overlay is back and the best of this run is kept.
    const int32_t best = s.View().BestScore;
    this->open();
    EXPECT_TRUE(s.GetReadyLayout->visible());
    EXPECT_EQ(s.View().BestScore, best);
}

TYPED_TEST(PlayFlowTest, TheCloseControlLeavesEveryStateForTheMenu)
{
    auto& s = this->screen();
    enum class State { GetReady, Playing, GameOver };
    for (State state : { State::GetReady, State::Playing, State::GameOver }) {
        SCOPED_TRACE(static_cast<int>(state));
        this->open();
        if (state != State::GetReady)
            this->start_play();
        this->play_ticks(5);
        if (state == State::GameOver)
            this->end_game();
        const bool active = s.View().GameLoopActive;

        this->h.request_close(s);
        EXPECT_FALSE(this->screen_shown());
        EXPECT_TRUE(this->menu_shown());
        EXPECT_FALSE(s.GameLoop->enabled());
        EXPECT_EQ(s.View().GameLoopActive, active); // hiding changes nothing else

        // The next visit starts with a held get-ready state, even after an
        // abandoned game.
        this->open();
        EXPECT_FALSE(s.View().GameLoopActive);
        this->tick();
        EXPECT_EQ(s.BirdSprite->y(), 248);
        EXPECT_TRUE(s.View().EnemyList.empty());
        this->h.request_close(s);
    }
    EXPECT_EQ(this->books.made, this->books.freed + static_cast<int>(s.View().EnemyList.size()));
}

TYPED_TEST(PlayFlowTest, TheBestScoreIsReadOnceAndWrittenOnlyWhenBeaten)
{
    auto& s = this->screen();
    storage::WriteBestScore(this->score_file, 3);
    this->open();
    EXPECT_EQ(s.View().BestScore, 3);
    EXPECT_EQ(s.BestScoreLBL->text(), "3");
    EXPECT_TRUE(s.View().JustOnce);

    // The file changes behind the screen's back: the screen keeps its own
    // value and does not read again on its next showing.
    std::filesystem::remove(this->score_file);
    storage::WriteBestScore(this->score_file, 1);
    this->h.request_close(s);
    this->open();
    EXPECT_EQ(s.View().BestScore, 3);

    // Equal to the best: neither the label nor the file changes.
    this->start_play();
    s.SetScore(3);
    this->end_game();
    EXPECT_EQ(s.GOScoreLBL->text(), "3");
    EXPECT_EQ(s.BestScoreLBL->text(), "3");
    EXPECT_EQ(storage::ReadBestScore(this->score_file), 1);

    // One higher: both.
    this->h.click(s, centre(*s.ReplayBTN));
    this->start_play();
    s.SetScore(4);
    this->end_game();
    EXPECT_EQ(s.View().BestScore, 4);
    EXPECT_EQ(s.BestScoreLBL->text(), "4");
    EXPECT_EQ(storage::ReadBestScore(this->score_file), 4);
}

TYPED_TEST(PlayFlowTest, AFailedReadLeavesZeroAndIsNotRetried)
{
    auto& s = this->screen();
#ifdef _WIN32
    // A file another program holds with no sharing: there, but unreadable.
    HANDLE held = ::CreateFileA(this->score_file.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
    // A link that points at itself: something is there, but it cannot be read.
    std::filesystem::create_symlink(this->score_file, this->score_file);
#endif
    ASSERT_FALSE(storage::ReadBestScore(this->score_file).has_value());
    this->open();
    EXPECT_EQ(s.View().BestScore, 0);
    EXPECT_EQ(s.BestScoreLBL->text(), "0");
    EXPECT_TRUE(s.View().JustOnce);

    this->h.request_close(s);
#ifdef _WIN32
    ::CloseHandle(held);
#endif
    std::filesystem::remove(this->score_file);
    storage::WriteBestScore(this->score_file, 9);
    this->open();
    EXPECT_EQ(s.View().BestScore, 0);
    EXPECT_EQ(s.BestScoreLBL->text(), "0");
}

}
