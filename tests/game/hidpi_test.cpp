// The screens on a HiDPI display. Painted at the display's density, each
// screen scaled back down to 100 % shows its 100 % picture, and its text has
// edges finer than the 100 % pixels: no 100 % frame enlarged. A window that
// changes density (moved to another screen) repaints at the new one.
#include "screens.h"
#include "support/density.h"
#include "support/harness.h"
#include "ui/app/layout_loader.h"
#include "ui/tree/extents.h"

#include <gtest/gtest.h>

namespace {

using screens::centre;
using skl::test::OwnedImage;
using skl::test::scaled;

struct Density {
    float ratio;
    int width, height; // the window in device px
};
constexpr Density kDensities[] = { { 2, 768, 1134 }, { 1.5f, 576, 851 } };

class HiDpiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.error().empty()) << h.error(); }

    // `form` as it stands at 100 %, then at each density: its size, its
    // picture scaled back, and the edges of `text`.
    void look(ui::Form& form, const ui::Control& text, const std::string& state)
    {
        SCOPED_TRACE(state);
        ui::HeadlessWindow& window = h.window(form);
        window.ratio = 1;
        cairo_surface_t* shown = h.frame(form);
        const int w = cairo_image_surface_get_width(shown), hh = cairo_image_surface_get_height(shown);
        ASSERT_EQ(w, 384);
        ASSERT_EQ(hh, 567);
        const OwnedImage hundred = scaled(shown, 1, w, hh);
        const ui::RectF box = ui::to_form(text, { 0, 0, text.width(), text.height() });
        for (const Density& d : kDensities) {
            SCOPED_TRACE(std::to_string(int(d.ratio * 100)) + " %");
            window.ratio = d.ratio;
            cairo_surface_t* dense = h.frame(form);
            ASSERT_EQ(cairo_image_surface_get_width(dense), d.width);
            ASSERT_EQ(cairo_image_surface_get_height(dense), d.height);

            const OwnedImage back = scaled(dense, 1 / d.ratio, w, hh);
            const skl::test::Closeness c = skl::test::closeness(back.get(), hundred.get());
            // Measured: means up to 3.2 and shares up to 0.8 %; the picture
            // one logical pixel off gives shares of 1.7 % and more.
            EXPECT_LE(c.mean, 3.5);
            EXPECT_LE(c.far_share, 0.012);

            const ui::RectF device_box { box.x * d.ratio, box.y * d.ratio, box.width * d.ratio, box.height * d.ratio };
            // Measured: 1.1 % to 3.5 % of the text's box; 0 for an enlargement.
            EXPECT_GE(skl::test::finer_than_enlarged(dense, hundred.get(), d.ratio, device_box), 0.005);
        }
        window.ratio = 1;
    }

    skl::test::Harness h { screens::register_screens };

private:
    screens::ScriptedRandom m_draws { 0.7 };
    const screens::DealFrom m_dealing { m_draws };
    const screens::ScoreFolder m_folder { "hidpi" };
    const std::string m_scores = m_folder.point_screens_at();
};

TEST_F(HiDpiTest, EveryScreenScaledBackShowsItsHundredPercentPictureAndFinerText)
{
    h.run_for(300); // the title somewhere on its way
    look(*MenuForm, *MenuForm->LogoLBL, "menu");

    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    TGameForm& two = *GameForm;
    ASSERT_TRUE(two.visible());
    two.GameLoopTimer(nullptr);
    look(two, ui::require<ui::Label>(two, "GetReadyLBL"), "2D get-ready");
    h.click(two, { 192, 60 });
    for (int k = 0; k < 60; ++k) {
        two.BirdSprite->set_y(260);
        two.GameLoopTimer(nullptr);
    }
    two.BirdSprite->set_y(430);
    two.GameLoopTimer(nullptr);
    ASSERT_TRUE(two.View().IsGameOver);
    look(two, ui::require<ui::Label>(two, "GameOverLBL"), "2D game over");
    h.request_close(two);
    h.run_for(100);

    h.click(*MenuForm, centre(*MenuForm->PlayBTN));
    TGameForm3D& three = *GameForm3D;
    ASSERT_TRUE(three.visible());
    three.GameLoopTimer(nullptr);
    look(three, ui::require<ui::Label>(three, "GetReadyLBL"), "3D get-ready");
}

}
