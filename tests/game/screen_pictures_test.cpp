// Pixel probes on the screens as drawn: the pictures land where and how
// their modes say, and nothing behind them shows at the designed size.
#include "app/uMenu.h"
#include "game/uGame.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using skl::test::pixel_at;

void register_screens(ui::Application& app)
{
    app.register_form(MenuForm);
    app.register_form(GameForm);
}

struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The bounding box of the pixels that differ between two frames.
Box difference_box(cairo_surface_t* a, cairo_surface_t* b)
{
    Box box;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x)
            if (pixel_at(a, x, y) != pixel_at(b, x, y)) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

cairo_surface_t* copy_of(cairo_surface_t* s)
{
    cairo_surface_t* c = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(c);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return c;
}

// The frame with `c` hidden against the frame with it shown.
Box box_drawn_by(skl::test::Harness& h, ui::Form& form, ui::Control& c)
{
    c.set_visible(false);
    cairo_surface_t* without = copy_of(h.frame(form));
    c.set_visible(true);
    Box box = difference_box(without, h.frame(form));
    cairo_surface_destroy(without);
    return box;
}

class ScreenPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        GameForm->SetScoreFile((std::filesystem::temp_directory_path() / "skl-no-such-dir" / "Scores.dat").string());
        h.click(*MenuForm, { 192, 416 }); // "Play 2d"
        ASSERT_TRUE(GameForm->visible());
    }
    skl::test::Harness h { register_screens };
};

TEST_F(ScreenPictures, AtTheDesignedSizeTheBackgroundCoversEverything)
{
    cairo_surface_t* frame = copy_of(h.frame(*GameForm));
    for (int y = 0; y < 567; ++y)
        for (int x = 0; x < 384; ++x)
            ASSERT_EQ(pixel_at(frame, x, y) >> 24, 0xFFu) << "a transparent pixel at " << x << "," << y;
    // Whatever the fill is, no pixel of it shows.
    GameForm->set_fill(0xFFFF00FF);
    EXPECT_EQ(difference_box(frame, h.frame(*GameForm)).right, -1);
    cairo_surface_destroy(frame);
}

TEST_F(ScreenPictures, TheGrassStripReachesOneRowOutsideItsBox)
{
    GameForm->GameLoopTimer(nullptr);
    const ui::Bitmap& strip = GameForm->GroundBar->bitmap();
    ASSERT_EQ(strip.width(), 871);
    ASSERT_EQ(strip.height(), 26);
    cairo_surface_t* frame = h.frame(*GameForm);
    // The strip is drawn at (-244, -1) in its box at y 448: its first row on
    // y 447, its last on y 472, over the ground's first row.
    for (int x = 0; x < 384; x += 7) {
        EXPECT_EQ(pixel_at(frame, x, 447), pixel_at(strip.surface(), x + 244, 0)) << "x " << x;
        EXPECT_EQ(pixel_at(frame, x, 472), pixel_at(strip.surface(), x + 244, 25)) << "x " << x;
        EXPECT_EQ(pixel_at(frame, x, 460), pixel_at(strip.surface(), x + 244, 13)) << "x " << x;
    }
}

TEST_F(ScreenPictures, FlapFramesAreSqueezedIntoTheMonkeysSquare)
{
    h.click(*GameForm, { 192, 60 }); // start play
    GameForm->GameLoopTimer(nullptr); // copies the 133x98 frame B in
    ASSERT_EQ(GameForm->BirdSprite->bitmap().width(), 133);
    const ui::PointF at = GameForm->BirdSprite->position();
    GameForm->BirdSprite->set_rotation_angle(0);
    Box box = box_drawn_by(h, *GameForm, *GameForm->BirdSprite);
    EXPECT_GE(box.left, int(at.x));
    EXPECT_GE(box.top, int(at.y));
    EXPECT_LE(box.right, int(at.x) + 49);
    EXPECT_LE(box.bottom, int(at.y) + 49);
    EXPECT_GE(box.width(), 46);
    EXPECT_GE(box.height(), 46);
}

TEST_F(ScreenPictures, TheMenuMonkeyIsDrawnAtItsNaturalSize)
{
    h.request_close(*GameForm);
    ASSERT_TRUE(MenuForm->visible());
    ui::Image& monkey = *MenuForm->FMonkeyA;
    const ui::RectF r = monkey.picture_rect();
    EXPECT_EQ(r, (ui::RectF { 0, 0, 133, 110 }));
    Box box = box_drawn_by(h, *MenuForm, monkey);
    EXPECT_GE(box.width(), 120);
    EXPECT_LE(box.width(), 134);
    EXPECT_GE(box.height(), 100);
    EXPECT_LE(box.height(), 111);
}

}
