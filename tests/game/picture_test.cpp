// What the player sees: a frame of each screen state is saved for people to
// look at, and the 3D screen, fed the same draws and input, must show the
// 2D screen's picture pixel for pixel from the first tick on.
#include "screens.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using screens::centre;

// Drives both game screens through the same three states and hands each state to a callback, which
// either saves the frame or keeps it for comparison. Play goes from play_both through run_state to
// the callback, first for the 2D screen and then for the 3D one. The two can match only because
// the draws are fixed, the monkey is placed by hand and the score is set. compare() counts the
// differing pixels and keeps the place and colours of the first.
struct Difference {
    int count = 0;
    int x = -1, y = -1;
    uint32_t a = 0, b = 0;
};

// Walks the size of the first surface only, so callers must make sure that both have the same
// size.
Difference compare(cairo_surface_t* a, cairo_surface_t* b)
{
    Difference d;
    const int w = cairo_image_surface_get_width(a);
    const int h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t pa = skl::test::pixel_at(a, x, y);
            const uint32_t pb = skl::test::pixel_at(b, x, y);
            // The first mismatch replaces the whole record, with its count at 1; later ones only
            // raise the count. Three differing pixels give a count of 3 and the position of the
            // first in row order.
            if (pa != pb && d.count++ == 0)
                d = { 1, x, y, pa, pb };
        }
    }
    return d;
}

class PictureTest : public ::testing::Test {
protected:
    // The ratio is passed on to the harness, so a derived fixture can run the same steps at
    // another density.
    explicit PictureTest(float ratio = 1)
        : h { screens::register_screens, /*painting=*/false, ratio }
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        // Each screen has its own score file, so the best score saved by the 2D run cannot show up
        // in the 3D run's pictures.
        GameForm->SetScoreFile(m_folder.file("Scores.dat"));
        GameForm3D->SetScoreFile(m_folder.file("Scores3D.dat"));
    }

    // Both screens take the same steps; `shoot` sees each state on both.
    template<class Shoot>
    void play_both(Shoot shoot)
    {
        h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
        run_state(*GameForm, shoot, "game2d");
        h.request_close(*GameForm);
        // Lets the double-click interval pass before the menu is clicked again.
        h.run_for(600);
        h.click(*MenuForm, centre(*MenuForm->PlayBTN));
        run_state(*GameForm3D, shoot, "game3d");
    }

    template<class Screen, class Shoot>
    void run_state(Screen& s, Shoot& shoot, const std::string& prefix)
    {
        s.GameLoopTimer(nullptr);
        shoot(static_cast<ui::Form&>(s), prefix, "get-ready");
        h.click(s, { 192, 60 });
        // Without being put back before each tick the monkey would fall and could end the game
        // before the pipes are in view.
        for (int k = 0; k < 70; ++k) {
            s.BirdSprite->set_y(260);
            s.BirdSprite->set_rotation_angle(0);
            s.GameLoopTimer(nullptr);
        }
        // A fixed score makes the label the same on both screens, whatever the ticks before have
        // scored.
        s.SetScore(7);
        s.GameLoopTimer(nullptr);
        shoot(static_cast<ui::Form&>(s), prefix, "playing");
        s.BirdSprite->set_y(430);
        s.GameLoopTimer(nullptr);
        ASSERT_TRUE(s.View().IsGameOver);
        shoot(static_cast<ui::Form&>(s), prefix, "game-over");
    }

    skl::test::Harness h;
    screens::ScriptedRandom draws { 0.7 }; // every placement the same

private:
    const screens::DealFrom m_dealing { draws };
    const screens::ScoreFolder m_folder { "picture" };
};

// The file read back is the window's frame, pixel for pixel.
void expect_saved_frame(skl::test::Harness& h, ui::Form& f, const std::string& file)
{
    const std::string path = h.save_png(f, file);
    cairo_surface_t* saved = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(saved), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_t* frame = h.window(f).last_frame();
    EXPECT_EQ(cairo_image_surface_get_width(saved), 384) << path;
    EXPECT_EQ(cairo_image_surface_get_height(saved), 567) << path;
    // compare() reads both surfaces at the first one's size, so it runs only when the size is
    // right. The size checks above do not return, so the surface is still destroyed below.
    if (cairo_image_surface_get_width(saved) == 384 && cairo_image_surface_get_height(saved) == 567) {
        EXPECT_EQ(compare(saved, frame).count, 0) << path;
    }
    cairo_surface_destroy(saved);
}

TEST_F(PictureTest, EveryScreenStateIsSavedAsAPicture)
{
    expect_saved_frame(h, *MenuForm, "menu.png");
    // The names come out as game2d-get-ready.png, game3d-playing.png and so on.
    play_both([&](ui::Form& f, const std::string& prefix, const std::string& state) {
        expect_saved_frame(h, f, prefix + "-" + state + ".png");
    });
    // The score card of the game-over panel is burlywood below its labels.
    EXPECT_EQ(h.pixel(*GameForm3D, 30, 380), 0xFFDEB887u);
}

// At 100 % and at HiDPI densities, where the layer is painted at the
// window's density.
class PictureAtDensity : public PictureTest, public ::testing::WithParamInterface<float> {
protected:
    PictureAtDensity() : PictureTest(GetParam()) { }
};

TEST_P(PictureAtDensity, TheThreeDScreenShowsTheTwoDScreensPicture)
{
    std::map<std::string, cairo_surface_t*> frames;
    play_both([&](ui::Form& f, const std::string& prefix, const std::string& state) {
        cairo_surface_t* frame = h.frame(f);
        ASSERT_NE(frame, nullptr);
        // The screen paints further states into its window, so each frame is copied while it is
        // current.
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
            cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame));
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, frame, 0, 0);
        // SOURCE overwrites the copy's pixels, alpha included, instead of blending them with what
        // is there.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        frames[prefix + "/" + state] = copy;
    });
    // These names must match the ones run_state passes. A state that was not captured gives a null
    // entry in the map, which the check below catches.
    for (const char* state : { "get-ready", "playing", "game-over" }) {
        SCOPED_TRACE(state);
        cairo_surface_t* two = frames["game2d/" + std::string(state)];
        cairo_surface_t* three = frames["game3d/" + std::string(state)];
        ASSERT_TRUE(two && three);
        ASSERT_EQ(cairo_image_surface_get_width(two), cairo_image_surface_get_width(three));
        ASSERT_EQ(cairo_image_surface_get_height(two), cairo_image_surface_get_height(three));
        const Difference d = compare(two, three);
        EXPECT_EQ(d.count, 0) << "first at (" << d.x << ", " << d.y << "): 2D " << std::hex << d.a << ", 3D " << d.b;
    }
    for (auto& [name, frame] : frames)
        cairo_surface_destroy(frame);
}

// Test names may not contain a dot, so the ratio is written as a percentage: 1.5 becomes
// 150Percent.
INSTANTIATE_TEST_SUITE_P(Ratios, PictureAtDensity, ::testing::Values(1.0f, 1.5f, 2.0f),
    [](const ::testing::TestParamInfo<float>& info) { return std::to_string(int(info.param * 100)) + "Percent"; });

}
