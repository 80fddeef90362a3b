// Start-up, the menu and the flow between the three screens, on the headless
// platform with the screens registered as the program entry registers them.
#include "../game/screens.h"
#include "storage/best_score.h"
#include "support/harness.h"

#include <gtest/gtest.h>

namespace {

using screens::centre;

void register_screens(ui::Application& app)
{
    app.set_orientations({ ui::Orientation::Portrait });
    screens::register_screens(app);
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        created_paths = { GameForm->View().IniFileName, GameForm3D->View().IniFileName };
        folder.point_screens_at();
    }

    bool shown(ui::Form& f) { return h.window(f).shown; }

    // Ends the current game on `screen` by putting the monkey on the ground.
    template<class Screen>
    void lose(Screen& screen)
    {
        h.click(screen, { 192, 60 });
        screen.BirdSprite->set_y(430);
        screen.GameLoopTimer(nullptr);
        ASSERT_TRUE(screen.View().IsGameOver);
    }

    skl::test::Harness h { register_screens };
    const screens::ScoreFolder folder { "menu" };
    // What the creation handlers set, before the tests point it elsewhere.
    std::vector<std::string> created_paths;
};

TEST_F(MenuTest, StartUpCreatesTheThreeScreensInOrderAndShowsOnlyTheMenu)
{
    ASSERT_NE(MenuForm, nullptr);
    ASSERT_NE(GameForm, nullptr);
    ASSERT_NE(GameForm3D, nullptr);
    const std::vector<ui::Form*> expected { MenuForm, GameForm, GameForm3D };
    EXPECT_EQ(h.app().forms(), expected);
    EXPECT_EQ(h.app().main_form(), MenuForm);
    EXPECT_TRUE(shown(*MenuForm));
    EXPECT_FALSE(shown(*GameForm));
    EXPECT_FALSE(shown(*GameForm3D));

    // Both creation handlers have run; the games are not prepared yet.
#ifdef _WIN32
    const std::string in_documents = skl::test::test_home() + "\\Documents\\Scores.dat";
#else
    const std::string in_documents = skl::test::test_home() + "/Documents/Scores.dat";
#endif
    EXPECT_EQ(created_paths, (std::vector<std::string> { in_documents, in_documents }));
    EXPECT_TRUE(GameForm->View().EnemyList.empty());
    EXPECT_TRUE(GameForm3D->View().EnemyList.empty());
    EXPECT_FALSE(GameForm->GameLoop->enabled());
    EXPECT_FALSE(GameForm3D->GameLoop->enabled());
    EXPECT_FALSE(GameForm->View().JustOnce);
    EXPECT_EQ(GameForm3D->Layer3D, GameForm3D->layer());
    EXPECT_EQ(GameForm->caption(), "Skitterlark");
    EXPECT_EQ(MenuForm->caption(), "Skitterlark");
}

TEST_F(MenuTest, TheTitleFloatsBetween67And30WithTheMonkeyBeneathIt)
{
    EXPECT_EQ(MenuForm->LogoLBL->y(), 67);
    // Steps come every 33 ms, so the title may be one step (2.5 px) behind.
    h.run_for(250);
    EXPECT_NEAR(MenuForm->LogoLBL->y(), 48.5, 2.5);
    h.run_for(250);
    EXPECT_NEAR(MenuForm->LogoLBL->y(), 30, 2.5);
    h.run_for(500);
    EXPECT_NEAR(MenuForm->LogoLBL->y(), 67, 2.5);
    // Only Y moves, and the monkey rides along as the label's child.
    EXPECT_EQ(MenuForm->LogoLBL->x(), 0);
    EXPECT_EQ(MenuForm->FMonkeyA->parent(), MenuForm->LogoLBL);
    EXPECT_EQ(MenuForm->FMonkeyA->position(), (ui::PointF { 125, 170 }));
}

TEST_F(MenuTest, TheSiteButtonHandsTheMakersAddressToTheDesktop)
{
    EXPECT_EQ(MenuForm->SiteBTN->text(), "example.org");
    // The button sits in the panel along the bottom.
    h.click(*MenuForm, centre(*MenuForm->SiteBTN));
    EXPECT_EQ(h.platform.opened_urls, (std::vector<std::string> { "https://example.org/skitterlark" }));
    EXPECT_TRUE(shown(*MenuForm));
    EXPECT_TRUE(h.platform.messages.empty());
}

// Clicks, each far enough from the last to be no double click: within two
// seconds of an opening nothing more is opened.
TEST_F(MenuTest, TheOpenerStartsOnceInTwoSeconds)
{
    const ui::PointF site = centre(*MenuForm->SiteBTN);
    struct Click {
        double after_ms; // since the click before
        size_t opened;   // openings so far
    } clicks[] = {
        { 0, 1 },
        { 600, 1 },
        { 1399, 1 }, // 1.999 s after the opening
        { 1999, 2 }, // 3.998 s: a new opening
        { 2000, 3 }, // 2 s after that one
    };
    for (const Click& c : clicks) {
        h.run_for(c.after_ms);
        h.click(*MenuForm, site);
        EXPECT_EQ(h.platform.opened_urls.size(), c.opened) << "after " << c.after_ms << " ms";
    }
}

TEST_F(MenuTest, PlayPreparesTheScreenAndShowsItInPlaceOfTheMenu)
{
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    EXPECT_FALSE(shown(*MenuForm));
    EXPECT_TRUE(shown(*GameForm));
    EXPECT_FALSE(shown(*GameForm3D));
    EXPECT_TRUE(GameForm->is_modal());
    EXPECT_TRUE(GameForm->GetReadyLayout->visible());
    EXPECT_TRUE(GameForm->GameLoop->enabled());
    EXPECT_TRUE(GameForm->View().JustOnce);

    h.request_close(*GameForm);
    EXPECT_TRUE(shown(*MenuForm));
    EXPECT_FALSE(shown(*GameForm));
    EXPECT_FALSE(GameForm->is_modal());

    h.click(*MenuForm, centre(*MenuForm->PlayBTN));
    EXPECT_FALSE(shown(*MenuForm));
    EXPECT_TRUE(shown(*GameForm3D));
    EXPECT_TRUE(GameForm3D->GetReadyLayout->visible());
}

TEST_F(MenuTest, TabWalksPlay3dPlay2dAndTheSiteButtonAndSpaceOrEnterPressesTheFocusedOne)
{
    ui::Form& menu = *MenuForm;
    // Play 3d has the focus from the start, its cue hidden.
    ASSERT_EQ(menu.focused(), MenuForm->PlayBTN);
    EXPECT_EQ(MenuForm->PlayBTN->state(), ui::ButtonState::Normal);
    const ui::Control* order[] = { MenuForm->Play2dBTN, MenuForm->SiteBTN, MenuForm->PlayBTN };
    for (const ui::Control* c : order) {
        h.tap(menu, ui::Key::Tab);
        EXPECT_EQ(menu.focused(), c) << c->name();
    }
    h.tap(menu, ui::Key::Tab, ui::KeyModifiers::Shift);
    h.tap(menu, ui::Key::Tab, ui::KeyModifiers::Shift);
    ASSERT_EQ(menu.focused(), MenuForm->Play2dBTN);
    EXPECT_EQ(MenuForm->Play2dBTN->state(), ui::ButtonState::Focused);

    h.key_down(menu, ui::Key::Space);
    EXPECT_EQ(MenuForm->Play2dBTN->state(), ui::ButtonState::Pressed);
    EXPECT_TRUE(shown(menu)) << "the press waits for the release";
    h.key_up(menu, ui::Key::Space);
    EXPECT_FALSE(shown(menu));
    EXPECT_TRUE(shown(*GameForm));
    EXPECT_TRUE(GameForm->is_modal());
    h.request_close(*GameForm);

    // Back at the menu the focus is where it was.
    ASSERT_EQ(menu.focused(), MenuForm->Play2dBTN);
    h.tap(menu, ui::Key::Tab);
    h.tap(menu, ui::Key::Enter);
    EXPECT_EQ(h.platform.opened_urls, (std::vector<std::string> { MenuForm->SiteUrl() }));
    h.tap(menu, ui::Key::Tab);
    h.tap(menu, ui::Key::Enter);
    EXPECT_TRUE(shown(*GameForm3D));
    EXPECT_TRUE(h.platform.messages.empty());
}

TEST_F(MenuTest, SpaceOrEnterOnAFreshMenuPressesPlay3dWhoseFirstPictureShowsNoFocus)
{
    // The picture before any key: Play 3d wears its plain face, as it does
    // with the focus taken away.
    const uint32_t edge_before = h.pixel(*MenuForm, 30, 338);
    const uint32_t face_before = h.pixel(*MenuForm, 30, 362);
    MenuForm->set_focused(nullptr);
    EXPECT_EQ(h.pixel(*MenuForm, 30, 338), edge_before);
    EXPECT_EQ(h.pixel(*MenuForm, 30, 362), face_before);
    MenuForm->set_focused(MenuForm->PlayBTN);
    for (ui::Key key : { ui::Key::Space, ui::Key::Enter }) {
        SCOPED_TRACE(int(key));
        h.tap(*MenuForm, key);
        EXPECT_TRUE(shown(*GameForm3D));
        EXPECT_NE(h.pixel(*MenuForm, 30, 338), edge_before) << "the glow once a key was used";
        h.request_close(*GameForm3D);
        ASSERT_TRUE(shown(*MenuForm));
    }
}

TEST_F(MenuTest, APlayButtonClickedWithTheMouseIsNotLitWhenTheMenuComesBack)
{
    // Twice, both buttons: each visit leaves the clicked one as it was.
    for (int round = 0; round < 2; ++round)
        for (ui::Button* b : { MenuForm->Play2dBTN, MenuForm->PlayBTN }) {
            SCOPED_TRACE(b->name());
            h.click(*MenuForm, centre(*b));
            ASSERT_FALSE(shown(*MenuForm));
            ui::Form& game = b == MenuForm->Play2dBTN ? static_cast<ui::Form&>(*GameForm) : *GameForm3D;
            h.request_close(game);
            ASSERT_TRUE(shown(*MenuForm));
            h.move(*MenuForm, { 192, 120 }); // the sky
            EXPECT_EQ(b->state(), ui::ButtonState::Normal);
        }
    // Tab reaches it (from Play 3d, clicked last) with its glow.
    h.tap(*MenuForm, ui::Key::Tab);
    ASSERT_EQ(MenuForm->focused(), MenuForm->Play2dBTN);
    EXPECT_TRUE(MenuForm->Play2dBTN->shows_focus());
    EXPECT_EQ(MenuForm->Play2dBTN->state(), ui::ButtonState::Focused);
}

TEST_F(MenuTest, ASecondPlayPressWhilePendingEventsAreDispatchedIsIgnored)
{
    // Both presses wait in the queue; the first one's ResetGame dispatches
    // the second while it prepares the 2D screen.
    auto push = [&](ui::PlatformEvent::Type type, ui::PointF at) {
        ui::PlatformEvent e;
        e.type = type;
        e.window = MenuForm->window();
        e.position = at;
        h.platform.push(e);
    };
    for (const ui::Button* b : { MenuForm->Play2dBTN, MenuForm->PlayBTN }) {
        push(ui::PlatformEvent::Type::MouseMove, centre(*b));
        push(ui::PlatformEvent::Type::MouseDown, centre(*b));
        push(ui::PlatformEvent::Type::MouseUp, centre(*b));
    }
    h.settle();
    EXPECT_TRUE(shown(*GameForm));
    EXPECT_FALSE(shown(*MenuForm));
    h.request_close(*GameForm);
    h.run_for(100);
    EXPECT_TRUE(shown(*MenuForm));
    EXPECT_FALSE(shown(*GameForm));
    EXPECT_EQ(h.window(*GameForm3D).show_count, 0);
    EXPECT_FALSE(GameForm3D->GameLoop->enabled());
}

// The windows lie where the pointer is, one over the other: the second press
// of a double click lands in the window that the first one brought up.
TEST_F(MenuTest, ADoubleClickOnOkayDoesNotReachTheSiteButtonUnderIt)
{
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    lose(*GameForm);
    const ui::Button& ok = *GameForm->OKBTN;
    const ui::Control& bar = *ok.parent_control();
    const ui::PointF at { bar.x() + ok.x() + 50, bar.y() + ok.y() + 20 };
    const ui::Button& site = *MenuForm->SiteBTN;
    const ui::Control& panel = *site.parent_control();
    ASSERT_TRUE((ui::RectF { panel.x() + site.x(), panel.y() + site.y(), site.width(), site.height() }).contains(at));
    h.run_for(600);
    h.click(*GameForm, at);
    ASSERT_TRUE(shown(*MenuForm));
    h.run_for(100);
    h.click(*MenuForm, at);
    EXPECT_EQ(h.platform.opened_urls, std::vector<std::string> {});
    // A click of its own, later, still opens the page.
    h.run_for(600);
    h.click(*MenuForm, at);
    EXPECT_EQ(h.platform.opened_urls.size(), 1u);
}

TEST_F(MenuTest, ADoubleClickOnPlayDoesNotStartTheGame)
{
    const ui::PointF at = centre(*MenuForm->Play2dBTN);
    h.click(*MenuForm, at);
    ASSERT_TRUE(shown(*GameForm));
    h.run_for(100);
    h.click(*GameForm, at); // on the get-ready overlay
    EXPECT_FALSE(GameForm->View().GameLoopActive);
    EXPECT_TRUE(GameForm->GetReadyLayout->visible());
    h.run_for(600);
    h.click(*GameForm, at);
    EXPECT_TRUE(GameForm->View().GameLoopActive);
}

TEST_F(MenuTest, EachGameScreenKeepsItsOwnStateAndOnlyTheScoreFileIsShared)
{
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    h.click(*GameForm, { 192, 60 });
    for (int k = 0; k < 3; ++k)
        GameForm->GameLoopTimer(nullptr);
    GameForm->SetScore(2);
    lose(*GameForm);
    ASSERT_EQ(GameForm->View().EnemyList.size(), 2u);
    const ui::Button& ok = *GameForm->OKBTN;
    const ui::Control& bar = *ok.parent_control();
    h.click(*GameForm, { bar.x() + ok.x() + 50, bar.y() + ok.y() + 20 });
    ASSERT_TRUE(shown(*MenuForm));

    h.click(*MenuForm, centre(*MenuForm->PlayBTN));
    ASSERT_TRUE(shown(*GameForm3D));
    EXPECT_TRUE(GameForm3D->View().EnemyList.empty());
    EXPECT_EQ(GameForm3D->View().Score, 0);
    // The 3D screen's first showing reads the best the 2D game stored.
    EXPECT_EQ(GameForm3D->View().BestScore, 2);
    // The 2D screen's finished game waits, untouched, for its next Play.
    EXPECT_TRUE(GameForm->View().IsGameOver);
    EXPECT_EQ(GameForm->View().EnemyList.size(), 2u);
    EXPECT_EQ(GameForm->View().Score, 2);
}

TEST_F(MenuTest, ClosingTheMenuEndsTheProgramDestroyingTheScreensInReverse)
{
    std::vector<std::string> order;
    auto record = [&order](ui::Form& f, const char* name) {
        ui::NotifyEvent inner = f.on_destroy;
        f.on_destroy = [&order, inner, name](ui::Object* sender) {
            order.push_back(name);
            if (inner)
                inner(sender);
        };
    };
    record(*MenuForm, "menu");
    record(*GameForm, "2D");
    record(*GameForm3D, "3D");
    h.request_close(*MenuForm);
    EXPECT_TRUE(h.finished());
    EXPECT_TRUE(h.error().empty()) << h.error();
    EXPECT_EQ(order, (std::vector<std::string> { "3D", "2D", "menu" }));
}

TEST_F(MenuTest, ClosingTheMenuFromInsideAGameStillEndsCleanly)
{
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    h.click(*GameForm, { 192, 60 });
    for (int k = 0; k < 60; ++k) {
        GameForm->BirdSprite->set_y(248);
        GameForm->GameLoopTimer(nullptr);
    }
    ASSERT_EQ(GameForm->View().EnemyList.size(), 4u);
    // The system asks the program to quit while the game screen is up.
    ui::PlatformEvent quit;
    quit.type = ui::PlatformEvent::Type::Quit;
    h.platform.push(quit);
    h.run_for(100);
    EXPECT_TRUE(h.finished());
    EXPECT_TRUE(h.error().empty()) << h.error();
}

}
