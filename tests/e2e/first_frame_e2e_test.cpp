// Each window of the real program shows its own picture from the moment the
// X server maps it, at its first and at later showings: never black, never
// what lay under it. No window manager runs here, as on the bare server the
// program meets in a kiosk or a test.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using e2e::GameTest;
using e2e::XWindow;

using FirstFrameE2e = GameTest;

bool all_black(cairo_surface_t* image)
{
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3)
            if ((e2e::pixel_at(image, x, y) & 0xffffff) != 0)
                return false;
    return true;
}

TEST_F(FirstFrameE2e, EveryScreenMapsShowingItsOwnPictureAtEachShowing)
{
    e2e::MapWatch watch(x());
    ASSERT_TRUE(start());
    // Each screen twice: the menu comes back after each game screen closes.
    // The presses land 30 px apart, so that none is the second of a double
    // click.
    std::vector<XWindow> games;
    for (e2e::Point button : { kPlay2d, kPlay2d, kPlay3d, kPlay3d }) {
        XWindow game = 0;
        button.x += 30 * int(games.size() % 2);
        ASSERT_TRUE(open(button, &game)) << "showing " << games.size() + 1;
        games.push_back(game);
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
    }

    const std::vector<e2e::MapWatch::Mapped> maps = watch.take();
    struct Expected {
        XWindow window;
        const char* what;
        std::function<bool(cairo_surface_t*)> shows;
    };
    std::vector<Expected> expected { { menu(), "menu", e2e::shows_menu } };
    const char* names[] = { "2d first", "2d again", "3d first", "3d again" };
    for (size_t i = 0; i < games.size(); ++i) {
        expected.push_back({ games[i], names[i], e2e::shows_get_ready });
        expected.push_back({ menu(), "menu again", e2e::shows_menu });
    }
    ASSERT_EQ(maps.size(), expected.size());
    for (size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(maps[i].window, expected[i].window);
        ASSERT_TRUE(maps[i].picture);
        cairo_surface_t* picture = maps[i].picture.get();
        EXPECT_FALSE(all_black(picture)) << app().save(picture, std::string("mapped-") + std::to_string(i));
        EXPECT_TRUE(expected[i].shows(picture)) << app().save(picture, std::string("mapped-") + std::to_string(i));
    }
}

}
