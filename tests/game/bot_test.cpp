// A long game on the real timer, steered by a simple pilot that presses
// whenever the monkey sinks below the middle of the coming gap. It checks
// that play can go on for thousands of ticks with a seeded deal, that the
// screen never holds more than three pairs, and that every pipe made is
// freed exactly once.
#include "bot.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using screens::centre;
using screens::PipeBooks;
using screens::ScreenTraits;

template<class Screen>
class BotTest : public ::testing::Test {
protected:
    skl::test::Harness h { screens::register_screens };
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(BotTest, Screens);

TYPED_TEST(BotTest, APilotPlaysALongGameAndEveryPipeIsFreedOnce)
{
    using Traits = ScreenTraits<TypeParam>;
    ASSERT_TRUE(this->h.error().empty()) << this->h.error();
    auto& s = Traits::get();
    const screens::ScoreFolder folder("bot");
    s.SetScoreFile(folder.file("Scores.dat"));

    screens::SeededRandom deal(20240611);
    const screens::DealFrom dealing(deal);
    PipeBooks books;
    screens::PipeProbe::install(s, books);

    int ticks = 0;
    size_t most_pipes = 0;
    bool books_balance = true;
    const ui::NotifyEvent inner = s.GameLoop->on_timer;
    s.GameLoop->on_timer = [&, inner](ui::Object* sender) {
        inner(sender);
        if (!s.View().GameLoopActive)
            return;
        ++ticks;
        most_pipes = std::max(most_pipes, s.View().EnemyList.size());
        books_balance = books_balance && books.live() == static_cast<int>(s.View().EnemyList.size());
    };

    const ui::Button& play = Traits::play_button();
    this->h.click(*MenuForm, centre(play));
    this->h.click(s, { 192, 60 });
    ASSERT_TRUE(s.View().GameLoopActive);
    for (int turn = 0; turn < 3000 && ticks < 2000 && !s.View().IsGameOver; ++turn) {
        if (bot::wants_flap(s))
            this->h.click(s, { 300, 300 });
        this->h.run_for(33);
    }
    this->RecordProperty("ticks", ticks);
    this->RecordProperty("score", s.View().Score);
    this->RecordProperty("pipes_made", books.made);
    EXPECT_FALSE(s.View().IsGameOver) << "crashed after " << ticks << " ticks with " << s.View().Score << " points";
    EXPECT_GE(ticks, 2000);
    EXPECT_GE(s.View().Score, 30);
    EXPECT_LE(most_pipes, 6u);
    EXPECT_TRUE(books_balance);
    EXPECT_GT(books.made, 80);

    // Closing and playing again frees what was left on the screen.
    this->h.request_close(s);
    this->h.run_for(600);
    this->h.click(*MenuForm, centre(play));
    EXPECT_TRUE(s.View().EnemyList.empty());
    EXPECT_EQ(books.made, books.freed);
}

}
