// The real program under a real window manager (openbox) when another
// client destroys its windows outright: as without one, a game window goes
// like its close control and the menu ends the program.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros (None, Status, Bool) clash with the toolkit's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using e2e::GameTest;
using e2e::Point;
using e2e::XWindow;

// A window manager is up once it names its check window on the root.
bool window_manager_running(const e2e::Xvfb& x)
{
    Display* d = x.display();
    Atom type = 0;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                           &after, &data) == Success
        && n == 1;
    if (data)
        XFree(data);
    return named;
}

::testing::AssertionResult destroy(const e2e::Xvfb& x, XWindow w)
{
    e2e::ChildProcess tool = x.spawn({ "xdotool", "windowclose", std::to_string(w) });
    if (tool.wait_exit() != 0)
        return ::testing::AssertionFailure() << "xdotool windowclose failed";
    return ::testing::AssertionSuccess();
}

class UnderOpenbox : public GameTest {
protected:
    static void SetUpTestSuite()
    {
        start_server({});
        if (!server_started())
            return;
        s_openbox = std::make_unique<e2e::ChildProcess>(x().spawn({ "openbox", "--sm-disable" }));
        s_openbox_up = e2e::wait_until([] { return window_manager_running(x()); });
    }
    static void TearDownTestSuite()
    {
        s_openbox.reset();
        GameTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(s_openbox_up) << "openbox did not come up";
    }

    static inline std::unique_ptr<e2e::ChildProcess> s_openbox;
    static inline bool s_openbox_up = false;
};

// SDL hides a window it believes shown before destroying it, and waits for
// the server's word that it is unmapped, which never comes for a window that
// is gone: the program froze there at random.
TEST_F(UnderOpenbox, WindowsDestroyedByAnotherClientCloseAsTheirCloseControlsDo)
{
    ASSERT_TRUE(start());
    // A few rounds: whether SDL believed the window shown was a matter of
    // chance.
    for (int round = 0; round < 3; ++round) {
        for (Point button : { kPlay2d, kPlay3d }) {
            SCOPED_TRACE("round " + std::to_string(round) + (button.y == kPlay2d.y ? ", 2D" : ", 3D"));
            XWindow game = 0;
            ASSERT_TRUE(open(button, &game));
            ASSERT_TRUE(destroy(x(), game));
            ASSERT_TRUE(back_at_menu());
        }
    }
    ASSERT_TRUE(destroy(x(), menu()));
    EXPECT_EQ(app().process().wait_exit(), 0);
}

}
