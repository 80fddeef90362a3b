// A game controller on the menu and both game screens: A is Space and B is
// Escape in every state, Start is Replay after a game, the directions move
// the focus as Tab does, and controllers are looked for only once a game
// screen shows.
#include "screen_test.h"

#include <gtest/gtest.h>

namespace {

using screens::centre;
using screens::ScreenTraits;
using ui::PadButton;

// Each typed case runs once per game screen, feeding pad presses to the harness and then reading
// the screen's state, its monkey and its focus. The usual path is open, start_play and end_game,
// in that order, because each helper needs the state the one before it leaves behind. A separate
// fixture drives the menu, where the focus decides which screen A opens and the headless platform
// counts how often controllers were looked for.
template<class Screen>
class GamepadTest : public screens::GameScreenTest<Screen> {
protected:
    GamepadTest()
        : screens::GameScreenTest<Screen>("gamepad")
    {
    }

    void start_play()
    {
        this->h.pad_tap(this->screen(), PadButton::A);
        ASSERT_TRUE(this->screen().View().GameLoopActive);
    }
    // Puts the monkey at ground height and runs one tick by hand, so the game ends at once without
    // waiting on the clock.
    void end_game()
    {
        this->screen().BirdSprite->set_y(430);
        this->screen().GameLoopTimer(nullptr);
        ASSERT_TRUE(this->screen().View().IsGameOver);
    }
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(GamepadTest, Screens);

TYPED_TEST(GamepadTest, AStartsPlayFromTheOverlayThenFlapsOncePerPress)
{
    auto& s = this->screen();
    this->open();
    for (PadButton b : { PadButton::Start, PadButton::Down, PadButton::Right }) {
        this->h.pad_tap(s, b);
        EXPECT_FALSE(s.View().GameLoopActive) << int(b) << " starts nothing";
    }
    // Press and release are sent apart to show that play starts on the press.
    this->h.pad_down(s, PadButton::A);
    EXPECT_TRUE(s.View().GameLoopActive);
    EXPECT_FALSE(s.GetReadyLayout->visible());
    EXPECT_EQ(s.BirdSprite->y(), 248) << "the press that starts play does not flap";
    this->h.pad_up(s, PadButton::A);

    // A flap lifts by 75 and levels the monkey, so 300 becomes 225 and the angle goes from 30 to
    // 0.
    s.BirdSprite->set_y(300);
    s.BirdSprite->set_rotation_angle(30);
    this->h.pad_down(s, PadButton::A);
    EXPECT_EQ(s.BirdSprite->y(), 225);
    EXPECT_EQ(s.BirdSprite->rotation_angle(), 0);
    this->h.pad_up(s, PadButton::A);
    EXPECT_EQ(s.BirdSprite->y(), 225) << "the release flaps nothing";
    // B is left out because it would leave the screen. One more flap would show as 150.
    for (PadButton b : { PadButton::Start, PadButton::Up, PadButton::Left, PadButton::Right, PadButton::Down })
        this->h.pad_tap(s, b);
    EXPECT_EQ(s.BirdSprite->y(), 225) << "only A flaps";
    EXPECT_TRUE(s.View().GameLoopActive);
}

TYPED_TEST(GamepadTest, BLeavesTheOverlayAndPlayAsTheCloseControlDoes)
{
    auto& s = this->screen();
    // The second pass opens the screen again from the menu, which the first pass has brought back.
    for (bool playing : { false, true }) {
        SCOPED_TRACE(playing ? "playing" : "get-ready");
        this->open();
        if (playing)
            this->start_play();
        this->h.pad_tap(s, PadButton::B);
        EXPECT_FALSE(this->screen_shown());
        EXPECT_TRUE(this->menu_shown());
        EXPECT_FALSE(s.GameLoop->enabled());
    }
}

TYPED_TEST(GamepadTest, AfterAGameStartAndAReplayAndBIsOkay)
{
    auto& s = this->screen();
    this->open();
    // Both passes end on the get-ready overlay, which start_play needs, so the screen is opened
    // just once.
    for (PadButton b : { PadButton::Start, PadButton::A }) {
        SCOPED_TRACE(int(b));
        this->start_play();
        this->end_game();
        this->h.pad_tap(s, b);
        EXPECT_FALSE(s.View().IsGameOver);
        EXPECT_TRUE(s.GetReadyLayout->visible());
        EXPECT_TRUE(this->screen_shown());
    }
    this->start_play();
    this->end_game();
    this->h.pad_tap(s, PadButton::B);
    EXPECT_FALSE(this->screen_shown());
    EXPECT_TRUE(this->menu_shown());
}

TYPED_TEST(GamepadTest, OnTheGameOverPanelTheDirectionsPickAButtonForAButNotForStart)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    this->end_game();
    // Each row starts from the focus the row before it left. With two buttons the focus runs Okay,
    // Replay, Okay, Replay, Okay, so the walk ends on Okay for the Start check that follows.
    const struct {
        PadButton press;
        ui::Control* focused;
    } walk[] = {
        { PadButton::Down, s.OKBTN }, // Okay comes first in tab order
        { PadButton::Right, s.ReplayBTN },
        { PadButton::Down, s.OKBTN }, // round the end
        { PadButton::Up, s.ReplayBTN },
        { PadButton::Left, s.OKBTN },
    };
    for (const auto& step : walk) {
        this->h.pad_tap(s, step.press);
        EXPECT_EQ(s.focused(), step.focused) << "after " << int(step.press);
    }

    // Start is Replay even with Okay focused.
    this->h.pad_tap(s, PadButton::Start);
    EXPECT_FALSE(s.View().IsGameOver);
    // Okay would have hidden the screen, so this tells Replay from Okay.
    EXPECT_TRUE(this->screen_shown());

    this->start_play();
    this->end_game();
    this->h.pad_tap(s, PadButton::Down);
    // The focus did not survive the replay: had Okay kept it, Down would have moved on to Replay.
    ASSERT_EQ(s.focused(), s.OKBTN);
    this->h.pad_down(s, PadButton::A);
    EXPECT_EQ(s.OKBTN->state(), ui::ButtonState::Pressed);
    EXPECT_TRUE(this->screen_shown()) << "a button clicks on the release";
    this->h.pad_up(s, PadButton::A);
    EXPECT_FALSE(this->screen_shown()) << "A pressed the focused Okay";
    EXPECT_TRUE(this->menu_shown());
}

class MenuGamepadTest : public ::testing::Test {
protected:
    skl::test::Harness h { screens::register_screens };
    const screens::ScoreFolder folder { "gamepad-menu" };
};

TEST_F(MenuGamepadTest, TheDirectionsWalkTheButtonsAndAPressesTheFocusedOne)
{
    // The forms are reached through global pointers, so a failed start must stop the test before
    // MenuForm is used.
    ASSERT_TRUE(h.error().empty()) << h.error();
    folder.point_screens_at();
    auto& m = *MenuForm;
    h.pad_tap(m, PadButton::Start);
    h.pad_tap(m, PadButton::B);
    EXPECT_TRUE(h.window(m).shown) << "Start and B mean nothing on the menu";
    EXPECT_EQ(h.platform.gamepad_starts, 0) << "controllers wait for a game screen";
    ASSERT_EQ(m.focused(), m.PlayBTN) << "the first button has the focus from the start";

    // From Play the focus goes to Play2d, Site, round to Play, back to Site and then Play2d. That
    // last stop is why A opens GameForm below and not GameForm3D.
    const struct {
        PadButton press;
        ui::Control* focused;
    } walk[] = {
        { PadButton::Down, m.Play2dBTN },
        { PadButton::Right, m.SiteBTN },
        { PadButton::Down, m.PlayBTN },
        { PadButton::Up, m.SiteBTN },
        { PadButton::Left, m.Play2dBTN },
    };
    for (const auto& step : walk) {
        h.pad_tap(m, step.press);
        EXPECT_EQ(m.focused(), step.focused) << "after " << int(step.press);
    }
    h.pad_tap(m, PadButton::A);
    EXPECT_TRUE(h.window(*GameForm).shown);
    EXPECT_FALSE(h.window(m).shown);
    EXPECT_EQ(h.platform.gamepad_starts, 1) << "the first game screen looks for controllers";
}

}
