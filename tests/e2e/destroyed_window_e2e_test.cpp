// The real program under a real window manager (openbox) when another
// client destroys its windows outright: as without one, a game window goes
// like its close control and the menu ends the program.
#include "e2e/e2e_app.h"

#include "support/openbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using e2e::GameTest;
using e2e::Point;
using e2e::XWindow;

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
        try {
            s_openbox = std::make_unique<e2e::Openbox>(x());
        } catch (const std::exception&) {
        }
    }
    static void TearDownTestSuite()
    {
        s_openbox.reset();
        GameTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(s_openbox) << "openbox did not come up";
    }

    static inline std::unique_ptr<e2e::Openbox> s_openbox;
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
