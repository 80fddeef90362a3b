// The fixture of the tests that play a game screen: the harness with the
// screens registered as the program registers them, scripted draws, a score
// folder of the test's own, and the way every such test opens its screen.
#pragma once

#include "screens.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace screens {

template<class Screen>
class GameScreenTest : public ::testing::Test {
protected:
    using Traits = ScreenTraits<Screen>;

    explicit GameScreenTest(const std::string& folder_tag)
        : folder(folder_tag)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        folder.point_screens_at();
    }

    Screen& screen() { return Traits::get(); }
    bool screen_shown() { return h.window(screen()).shown; }
    bool menu_shown() { return h.window(*MenuForm).shown; }

    void open()
    {
        // Past a double-click interval since any earlier press, in either window.
        h.run_for(600);
        h.click(*MenuForm, centre(Traits::play_button()));
        ASSERT_TRUE(screen_shown());
    }

    skl::test::Harness h { register_screens };
    ScriptedRandom draws;
    const DealFrom dealing { draws };
    const ScoreFolder folder;
};

}
