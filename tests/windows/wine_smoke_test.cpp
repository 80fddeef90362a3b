// The Windows program under wine64 on a private Xvfb, driven with real X
// input like the Linux binary: the menu, Play 2d, a game left to fall to
// its end, Okay, then Play 3d. SKL_WINE64 names the wine64 loader and
// SKL_WINDOWS_EXE the skitterlark.exe to run (tools/windows/test sets both,
// and runs the .exe from a freshly unpacked zip).
#include "e2e_app.h"

#include <cstdlib>

namespace {

class WineSmoke : public e2e::GameTest {
protected:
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

}
