// The Windows program under wine64 on a private Xvfb, driven with real X
// input like the Linux binary: the menu, Play 2d, a game left to fall to
// its end, Okay, then Play 3d. SKL_WINE64 names the wine64 loader and
// SKL_WINDOWS_EXE the skitterlark.exe to run (tools/windows/test sets both,
// and runs the .exe from a freshly unpacked zip). SKL_WINEPREFIX_200 names
// a wine prefix whose desktop is at 192 DPI, Windows' 200 %.
#include "e2e_app.h"

#include <cairo.h>

#include <cstdlib>

namespace {

class WineSmoke : public e2e::GameTest {
protected:
    // Room for the menu at 200 % (768 x 1134 device pixels), as on Linux.
    static void SetUpTestSuite() { start_server({ "-screen", "0", "1600x1300x24" }); }
    void SetUp() override
    {
        const char* wine = std::getenv("SKL_WINE64");
        const char* exe = std::getenv("SKL_WINDOWS_EXE");
        ASSERT_TRUE(wine && exe) << "set SKL_WINE64 and SKL_WINDOWS_EXE";
        e2e::game_command() = { wine, exe };
        GameTest::SetUp();
    }
};

TEST_F(WineSmoke, MenuPlay2dAGameToItsEndOkayAndPlay3d)
{
    // GameApp asks for SDL's X11 driver; a Windows program has only its own.
    ASSERT_TRUE(start(1, { { "SDL_VIDEODRIVER", "windows" } }));
    e2e::XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    e2e::Image panel;
    ASSERT_TRUE(play_a_lost_game(game, &panel));
    app().click(game, kOkay);
    ASSERT_TRUE(back_at_menu());
    e2e::XWindow game3d = 0;
    ASSERT_TRUE(open(kPlay3d, &game3d));
    ASSERT_TRUE(begin_play(game3d));
}

// The monitor's scale sets the painting density and the window's size in
// device pixels; clicks land on the scaled buttons.
TEST_F(WineSmoke, AtTwoHundredPercentTheWindowsAreTwiceAsLargeAndTakeClicksWhereTheyShow)
{
    const char* prefix = std::getenv("SKL_WINEPREFIX_200");
    ASSERT_TRUE(prefix) << "set SKL_WINEPREFIX_200";
    ASSERT_TRUE(start(2, { { "SDL_VIDEODRIVER", "windows" }, { "WINEPREFIX", prefix } }));
    auto device_size = [&](e2e::XWindow w) {
        const e2e::Image shot = app().device_shot(w);
        return std::pair { cairo_image_surface_get_width(shot.get()), cairo_image_surface_get_height(shot.get()) };
    };
    EXPECT_EQ(device_size(menu()), (std::pair { 768, 1134 }));
    e2e::XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    EXPECT_EQ(device_size(game), (std::pair { 768, 1134 }));
    ASSERT_TRUE(begin_play(game));
}

}
