// Sound and keys on both game screens: which sound plays on which tick, the
// sound device opened with the first game screen, silence without one, and
// the keys of each state of a game.
#include "screen_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using screens::centre;
using screens::ScreenTraits;
using ui::Key;
using ui::KeyModifiers;
using Played = ui::HeadlessPlatform::Played;

// Input goes in through the harness, and the headless platform's list of played sounds, each with
// its name and clock time, is compared whole with the expected list, so an extra, missing or late
// sound fails. The typed fixture takes either game screen from open through start_play to
// end_game, and tests clear the list just before the step they measure. Two smaller fixtures deal
// with the device: one plays the same scripted game with and without it and compares the outcomes,
// the other watches when it is opened.
template<class Screen>
class GameKeysSoundsTest : public screens::GameScreenTest<Screen> {
protected:
    using screens::GameScreenTest<Screen>::h;
    using screens::GameScreenTest<Screen>::screen;

    GameKeysSoundsTest()
        : screens::GameScreenTest<Screen>("keys-sounds")
    {
    }

    // Hands out the platform's own list, so clear() on the result empties the record itself.
    // Entries pile up until then, including the "start" that start_play causes.
    std::vector<Played>& played() { return h.platform.played; }

    // Sends a full click, since the overlay ignores the press alone.
    void start_play()
    {
        h.click(screen(), { 192, 60 });
        ASSERT_TRUE(screen().View().GameLoopActive);
    }
    // Sets the monkey's height and tilt outright. Tests call it before a tick so that the fall of
    // earlier ticks does not add up.
    void hold_monkey(float y, float angle = 0)
    {
        screen().BirdSprite->set_y(y);
        screen().BirdSprite->set_rotation_angle(angle);
    }
    // Lets the game timer fire once on the clock; returns when it fired.
    uint64_t timer_tick()
    {
        // The due time is noted first and the clock moves in the smallest steps until the timer
        // has a new one, which means it fired. Sounds carry the clock time, so the noted value can
        // be compared with them exactly. The timer must be running, or the loop has nothing to
        // wait for.
        const uint64_t due = screen().GameLoop->next_due_us();
        while (screen().GameLoop->next_due_us() == due)
            h.run_for(1);
        return due;
    }
    // Calls the timer handler directly, so the clock stands still. The tick leaves its own sound
    // in the list, which tests clear before they check for silence.
    void end_game()
    {
        hold_monkey(430);
        screen().GameLoopTimer(nullptr);
        ASSERT_TRUE(screen().View().IsGameOver);
    }
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(GameKeysSoundsTest, Screens);

// ---- sound -------------------------------------------------------------------------

TYPED_TEST(GameKeysSoundsTest, TheClickThatStartsPlayAndEveryFlapSoundWhenTheyHappen)
{
    auto& s = this->screen();
    this->open();
    this->h.press(s, { 192, 60 });
    EXPECT_TRUE(this->played().empty()) << "the overlay starts play on the release";
    // Input does not move the clock, so the time read before the release is the time the sound
    // must carry.
    const uint64_t started = this->h.platform.now_us();
    this->h.release(s, { 192, 60 });
    EXPECT_EQ(this->played(), (std::vector<Played> { { "start", started } }));

    this->played().clear();
    std::vector<Played> expected;
    for (ui::MouseButton b : { ui::MouseButton::Left, ui::MouseButton::Right, ui::MouseButton::Middle }) {
        // The pause gives each flap a time of its own, so the comparison below checks when each
        // one sounded and not just how many there were.
        this->h.run_for(5);
        this->h.press(s, { 300, 300 }, b);
        expected.push_back({ "flap", this->h.platform.now_us() });
        this->h.release(s, { 300, 300 }, b);
    }
    this->h.run_for(5);
    this->h.tap(s, Key::Space);
    expected.push_back({ "flap", this->h.platform.now_us() });
    // Four entries are expected, three from the mouse buttons and one from Space. A sound on a
    // release would make the list longer.
    EXPECT_EQ(this->played(), expected);

    this->end_game();
    this->played().clear();
    this->h.click(s, { 192, 250 });
    EXPECT_TRUE(this->played().empty()) << "a press after game over lifts nothing";
}

TYPED_TEST(GameKeysSoundsTest, APointSoundsOnTheTickThatScoresIt)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    this->draws.set({ 0.2, 0.7 }); // gap from 184 to 372
    this->played().clear();
    uint64_t scored_at = 0;
    // Stops at the first point. The limit of 110 ticks keeps the test finite if no point comes,
    // and the check after the loop reports that.
    for (int k = 1; k <= 110 && s.View().Score == 0; ++k) {
        // 250 lies inside the gap from 184 to 372, so the monkey passes the pair unharmed.
        this->hold_monkey(250);
        const uint64_t t = this->timer_tick();
        ASSERT_FALSE(s.View().IsGameOver) << "tick " << k;
        // Only the scoring tick may make a sound; the ticks before it must leave the list empty.
        if (s.View().Score == 1)
            scored_at = t;
        else
            ASSERT_TRUE(this->played().empty()) << "tick " << k;
    }
    ASSERT_EQ(s.View().Score, 1);
    EXPECT_EQ(this->played(), (std::vector<Played> { { "point", scored_at } }));
}

TYPED_TEST(GameKeysSoundsTest, TheTickThatEndsTheGameSoundsTheCrashOrTheFall)
{
    // In the last case the monkey is both in the bottom pipe, which starts at 372, and at ground
    // height. The pipe wins, so the sound is the crash and not the fall.
    const struct {
        const char* what;
        float pipe_x;   // after the tick's move; 1000: out of reach
        float monkey_y; // the pair's gap runs from 184 to 372
        const char* sound;
    } cases[] = {
        { "into the top pipe", 100, 172, "hit" },
        { "onto the ground", 1000, 430, "fall" },
        { "into the bottom pipe below the ground line", 100, 430, "hit" },
    };
    auto& s = this->screen();
    this->open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // From the second case on, the previous game is still over and must be replayed before the
        // overlay can start another.
        if (s.View().IsGameOver)
            this->h.click(s, centre(*s.ReplayBTN));
        this->start_play();
        // Sets the tick count back so that the very next tick makes a pair, and the draws are set
        // again so that each case gets the same gap.
        s.SetGameTick(0);
        this->draws.set({ 0.2, 0.7 });
        this->hold_monkey(250);
        this->timer_tick(); // makes the pair
        // The tick moves pipes 5 to the left before it tests for a hit, so 105 is set to have them
        // at 100 when it matters. Both pipes of the pair are moved.
        for (const TEnemyEntry& e : s.View().EnemyList)
            e.Object->set_x(c.pipe_x + 5);
        // Set only now, because the tick that made the pair had to leave the game running.
        this->hold_monkey(c.monkey_y);
        this->played().clear();
        const uint64_t t = this->timer_tick();
        ASSERT_TRUE(s.View().IsGameOver);
        EXPECT_EQ(this->played(), (std::vector<Played> { { c.sound, t } }));
        this->played().clear();
        // The timer goes on after game over, so this is a real further tick.
        this->timer_tick();
        EXPECT_TRUE(this->played().empty()) << "the ticks after game over are silent";
    }
}

// ---- keys --------------------------------------------------------------------------

TYPED_TEST(GameKeysSoundsTest, OnTheOverlaySpaceEnterOrUpStartsPlayAsItsClickDoes)
{
    auto& s = this->screen();
    this->open();
    for (Key key : { Key::Space, Key::Enter, Key::Up }) {
        SCOPED_TRACE(int(key));
        this->h.tap(s, Key::Tab); // nothing to focus: nothing happens
        EXPECT_FALSE(s.View().GameLoopActive);
        this->played().clear();
        // Read before the key goes down, which is when the sound must be stamped.
        const uint64_t t = this->h.platform.now_us();
        this->h.key_down(s, key);
        EXPECT_TRUE(s.View().GameLoopActive);
        EXPECT_FALSE(s.GetReadyLayout->visible());
        EXPECT_TRUE(s.ScoreLBL->visible());
        EXPECT_EQ(s.BirdSprite->y(), 248) << "the key that starts play does not flap";
        EXPECT_EQ(this->played(), (std::vector<Played> { { "start", t } }));
        this->h.key_up(s, key);
        // Ends the game so that Replay brings the overlay back for the next key.
        this->end_game();
        this->h.run_for(600); // no double click with the last Replay
        this->h.click(s, centre(*s.ReplayBTN));
    }
}

TYPED_TEST(GameKeysSoundsTest, DuringPlaySpaceEnterOrUpFlapsOncePerPress)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    const struct {
        Key key;
        bool flaps;
    } cases[] = { { Key::Space, true }, { Key::Up, true }, { Key::Enter, true }, { Key::Tab, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        this->hold_monkey(300, 30);
        // One press and three repeats. If repeats flapped as well, four lifts of 75 would take the
        // monkey from 300 to 0 instead of 225.
        this->h.key_down(s, c.key);
        for (int k = 0; k < 3; ++k)
            this->h.key_down(s, c.key, KeyModifiers::None, true); // held: the system repeats
        this->h.key_up(s, c.key);
        EXPECT_EQ(s.BirdSprite->y(), c.flaps ? 225 : 300);
        EXPECT_EQ(s.BirdSprite->rotation_angle(), c.flaps ? 0 : 30);
    }
    EXPECT_TRUE(s.View().GameLoopActive);
}

TYPED_TEST(GameKeysSoundsTest, EscapeBeforeGameOverDoesWhatTheCloseControlDoes)
{
    auto& s = this->screen();
    for (bool playing : { false, true }) {
        SCOPED_TRACE(playing ? "playing" : "get-ready");
        this->open();
        if (playing)
            this->start_play();
        this->h.tap(s, Key::Escape);
        EXPECT_FALSE(this->screen_shown());
        EXPECT_TRUE(this->menu_shown());
        EXPECT_FALSE(s.GameLoop->enabled());
        // The timer stops but the flag stays as it was, so an abandoned game still counts as
        // active until the screen is opened again.
        EXPECT_EQ(s.View().GameLoopActive, playing) << "hiding changes nothing else";
    }
}

TYPED_TEST(GameKeysSoundsTest, AfterGameOverSpaceOrEnterReplaysAndEscapeIsOkay)
{
    auto& s = this->screen();
    this->open();
    for (Key key : { Key::Space, Key::Enter }) {
        SCOPED_TRACE(int(key));
        this->start_play();
        this->h.press(s, { 300, 300 });
        this->h.release(s, { 300, 300 });
        this->end_game();
        // Up starts play and flaps in the other states, so it is tried here to show that it does
        // not replay.
        this->h.tap(s, Key::Up);
        EXPECT_TRUE(s.View().IsGameOver) << "Up does nothing here";
        this->h.tap(s, key);
        EXPECT_FALSE(s.View().IsGameOver);
        EXPECT_TRUE(s.GetReadyLayout->visible());
        EXPECT_FALSE(s.GameOverLayout->visible());
        // Replay has also cleared away the pipes of the finished game.
        EXPECT_TRUE(s.View().EnemyList.empty());
        EXPECT_TRUE(this->screen_shown());
    }
    this->start_play();
    this->end_game();
    this->h.tap(s, Key::Escape);
    EXPECT_FALSE(this->screen_shown());
    EXPECT_TRUE(this->menu_shown());
}

TYPED_TEST(GameKeysSoundsTest, OnTheGameOverPanelTabChoosesAButtonForSpaceAndEnter)
{
    auto& s = this->screen();
    this->open();
    this->start_play();
    this->end_game();
    this->h.tap(s, Key::Tab);
    EXPECT_EQ(s.focused(), s.OKBTN) << "Okay comes first in tab order";
    this->h.tap(s, Key::Tab);
    EXPECT_EQ(s.focused(), s.ReplayBTN);
    // Shift+Tab goes back from Replay to Okay, so Enter must now press Okay although it means
    // Replay when nothing has the focus.
    this->h.tap(s, Key::Tab, KeyModifiers::Shift);
    this->h.key_down(s, Key::Enter);
    EXPECT_EQ(s.OKBTN->state(), ui::ButtonState::Pressed);
    EXPECT_TRUE(this->screen_shown()) << "a button clicks on the release";
    this->h.key_up(s, Key::Enter);
    EXPECT_FALSE(this->screen_shown());
    EXPECT_TRUE(this->menu_shown());

    // Okay was clicked and so focused, then hidden with its panel: at the
    // next game over Space is Replay again.
    this->open();
    this->start_play();
    this->end_game();
    EXPECT_EQ(s.focused(), nullptr);
    this->h.tap(s, Key::Space);
    EXPECT_TRUE(this->screen_shown());
    EXPECT_TRUE(s.GetReadyLayout->visible());
}

// ---- the device -------------------------------------------------------------------

template<class Screen>
class SilentGameTest : public ::testing::Test {
protected:
    // Holds copies of all that is compared, because the harness and its window are gone once
    // play() returns.
    struct Outcome {
        std::string frame;
        float monkey_y = 0;
        std::vector<Played> played;
        int opens = 0;
        std::vector<std::string> messages;
    };
    // One scripted game from start-up, with or without a sound device.
    static Outcome play(bool device)
    {
        // The draws and the dealing are declared before the harness and so are destroyed after it,
        // which keeps them alive as long as the screens are.
        screens::ScriptedRandom draws;
        draws.set({ 0.2, 0.7 });
        const screens::DealFrom dealing(draws);
        skl::test::Harness h { screens::register_screens };
        const screens::ScoreFolder folder { device ? "with-sound" : "without-sound" };
        folder.point_screens_at();
        // Must be set before the click below, since showing the first game screen is what opens
        // the device.
        h.platform.sound_device = device;
        Screen& s = ScreenTraits<Screen>::get();
        h.click(*MenuForm, centre(ScreenTraits<Screen>::play_button()));
        h.click(s, { 192, 60 });
        // Presses fall on rounds 0, 6, 12 and so on up to 36, seven in all. Both runs get the same
        // input at the same clock times.
        for (int k = 0; k < 40; ++k) {
            if (k % 6 == 0)
                h.press(s, { 300, 300 });
            h.run_for(33);
        }
        cairo_surface_t* f = h.frame(s);
        Outcome o;
        // Takes whole rows by stride, so the string holds every byte of the picture.
        o.frame.assign(reinterpret_cast<const char*>(cairo_image_surface_get_data(f)),
            size_t(cairo_image_surface_get_stride(f) * cairo_image_surface_get_height(f)));
        o.monkey_y = s.BirdSprite->y();
        o.played = h.platform.played;
        o.opens = h.platform.sound_opens;
        o.messages = h.platform.messages;
        return o;
    }
};

TYPED_TEST_SUITE(SilentGameTest, Screens);

TYPED_TEST(SilentGameTest, WithoutASoundDeviceTheGamePlaysTheSameInSilence)
{
    const auto loud = this->play(true);
    const auto quiet = this->play(false);
    // Without a sound in the loud run, silence in the quiet one would prove nothing.
    ASSERT_FALSE(loud.played.empty());
    // The device is tried once and not again for later sounds, and its absence brings up no
    // message.
    EXPECT_EQ(quiet.opens, 1);
    EXPECT_TRUE(quiet.played.empty());
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_EQ(quiet.monkey_y, loud.monkey_y);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole frames of raw bytes.
    EXPECT_TRUE(quiet.frame == loud.frame) << "the frames differ";
}

class SoundDeviceTest : public ::testing::Test {
protected:
    skl::test::Harness h { screens::register_screens };
    const screens::ScoreFolder folder { "sound-device" };
};

TEST_F(SoundDeviceTest, OpensWhenAGameScreenIsFirstShownNotAtStartUp)
{
    ASSERT_TRUE(h.error().empty()) << h.error();
    folder.point_screens_at();
    h.run_for(2000); // the menu floats
    EXPECT_EQ(h.platform.sound_opens, 0);
    // The click does not move the clock, so the device must have been opened at exactly this time.
    const uint64_t opened = h.platform.now_us();
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    EXPECT_EQ(h.platform.sound_opens, 1);
    EXPECT_EQ(h.platform.sound_opened_at_us, opened);
    // Going back to the menu and into the other game screen must not open the device again: both
    // screens share the one opening.
    h.request_close(*GameForm);
    h.run_for(600);
    h.click(*MenuForm, centre(*MenuForm->PlayBTN));
    ASSERT_TRUE(h.window(*GameForm3D).shown);
    EXPECT_EQ(h.platform.sound_opens, 1);
}

}
