// A long game on the real timer, steered by a simple pilot that presses
// whenever the monkey sinks below the middle of the coming gap. It checks
// that play can go on for thousands of ticks with a seeded deal, that the
// screen never holds more than three pairs, and that every pipe made is
// freed exactly once.
#include "app/uMenu.h"
#include "game/random.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

class SeededRandom final : public game::RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : m_engine(seed) { }
    double Random() override { return std::uniform_real_distribution<double>(0, 1)(m_engine); }
private:
    std::mt19937_64 m_engine;
};

class PipeProbe final : public ui::Object {
public:
    using ui::Object::Object;
    ~PipeProbe() override
    {
        if (m_clone)
            ++destroyed;
    }
    static inline int made = 0;
    static inline int destroyed = 0;

protected:
    ui::Object* clone_self(ui::Object* owner) const override
    {
        auto* p = new PipeProbe(owner);
        p->m_clone = true;
        ++made;
        return p;
    }

private:
    bool m_clone = false;
};

template<class Screen>
struct ScreenTraits;
template<>
struct ScreenTraits<TGameForm> {
    static TGameForm& get() { return *GameForm; }
    static ui::Button& play_button() { return *MenuForm->Play2dBTN; }
};
template<>
struct ScreenTraits<TGameForm3D> {
    static TGameForm3D& get() { return *GameForm3D; }
    static ui::Button& play_button() { return *MenuForm->PlayBTN; }
};

void register_screens(ui::Application& app)
{
    app.register_form(MenuForm);
    app.register_form(GameForm);
    app.register_form(GameForm3D);
}

// The middle of the gap of the nearest pair that can still touch the monkey.
template<class Screen>
float gap_middle(const Screen& s)
{
    float target = 250;
    float nearest = 1e9f;
    for (const TEnemyEntry& top : s.EnemyList) {
        const float x = top.Object->x();
        if (top.Object->tag() != 1 || x <= 14 || x >= nearest)
            continue;
        auto bottom = std::find_if(s.EnemyList.begin(), s.EnemyList.end(),
            [&](const TEnemyEntry& e) { return e.Object->tag() == 2 && e.Object->x() == x; });
        if (bottom == s.EnemyList.end())
            continue;
        nearest = x;
        target = (top.Object->y() + top.Object->height() + bottom->Object->y()) / 2;
    }
    return target;
}

template<class Screen>
class BotTest : public ::testing::Test {
protected:
    skl::test::Harness h { register_screens };
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(BotTest, Screens);

TYPED_TEST(BotTest, APilotPlaysALongGameAndEveryPipeIsFreedOnce)
{
    using Traits = ScreenTraits<TypeParam>;
    ASSERT_TRUE(this->h.error().empty()) << this->h.error();
    auto& s = Traits::get();
    const auto folder = std::filesystem::temp_directory_path() / ("skl-bot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    s.IniFileName = (folder / "Scores.dat").string();

    SeededRandom deal(20240611);
    game::RandomSource* previous = game::SetRandomSource(&deal);
    PipeProbe::made = PipeProbe::destroyed = 0;
    auto* probe = new PipeProbe(s.BigPipe);
    probe->set_parent(s.BigPipe);

    int ticks = 0;
    size_t most_pipes = 0;
    bool books_balance = true;
    const ui::NotifyEvent inner = s.GameLoop->on_timer;
    s.GameLoop->on_timer = [&, inner](ui::Object* sender) {
        inner(sender);
        if (!s.GameLoopActive)
            return;
        ++ticks;
        most_pipes = std::max(most_pipes, s.EnemyList.size());
        books_balance = books_balance && PipeProbe::made - PipeProbe::destroyed == static_cast<int>(s.EnemyList.size());
    };

    const ui::Button& play = Traits::play_button();
    this->h.click(*MenuForm, { play.x() + play.width() / 2, play.y() + play.height() / 2 });
    this->h.click(s, { 192, 60 });
    ASSERT_TRUE(s.GameLoopActive);
    for (int turn = 0; turn < 3000 && ticks < 2000 && !s.IsGameOver; ++turn) {
        if (s.BirdSprite->y() > gap_middle(s))
            this->h.click(s, { 300, 300 });
        this->h.run_for(33);
    }
    this->RecordProperty("ticks", ticks);
    this->RecordProperty("score", s.Score);
    this->RecordProperty("pipes_made", PipeProbe::made);
    EXPECT_FALSE(s.IsGameOver) << "crashed after " << ticks << " ticks with " << s.Score << " points";
    EXPECT_GE(ticks, 2000);
    EXPECT_GE(s.Score, 30);
    EXPECT_LE(most_pipes, 6u);
    EXPECT_TRUE(books_balance);
    EXPECT_GT(PipeProbe::made, 80);

    // Closing and playing again frees what was left on the screen.
    this->h.request_close(s);
    this->h.run_for(600);
    this->h.click(*MenuForm, { play.x() + play.width() / 2, play.y() + play.height() / 2 });
    EXPECT_TRUE(s.EnemyList.empty());
    EXPECT_EQ(PipeProbe::made, PipeProbe::destroyed);

    game::SetRandomSource(previous);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}
