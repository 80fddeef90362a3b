// Sound and keys on the real program: SDL's disk audio driver writes what
// would be played to a file, and real X key events drive a game.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using e2e::GameTest;
using e2e::Image;
using e2e::XWindow;
using namespace std::chrono_literals;

using SoundKeysE2e = GameTest;

// What the disk driver wrote: 16-bit mono samples, as the game asks for.
std::vector<int16_t> samples_in(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

size_t size_of(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(file, ec);
    return ec ? 0 : size_t(n);
}

constexpr size_t kSamplesPerSecond = 48000;

TEST_F(SoundKeysE2e, TheOutputIsSilentBeforeTheFirstGameAndCarriesSoundAfterPresses)
{
    const std::filesystem::path out = app().home() / "sound.raw";
    ASSERT_TRUE(start(1, { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", out.string() } }));
    std::this_thread::sleep_for(500ms); // the menu floats a while
    EXPECT_FALSE(std::filesystem::exists(out)) << "the device opened before a game screen showed";

    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    // From the screen's first showing the device runs, silent until a press.
    ASSERT_TRUE(e2e::wait_until([&] { return size_of(out) >= 2 * kSamplesPerSecond / 4; }))
        << "no output from the disk driver";
    const std::vector<int16_t> before = samples_in(out);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](int16_t v) { return v == 0; }))
        << "sound before any press";

    ASSERT_TRUE(begin_play(game)); // the click on the overlay
    for (int k = 0; k < 3; ++k) {
        app().click(game, GameTest::kFreeSpot);
        std::this_thread::sleep_for(150ms);
    }
    std::vector<int16_t> after;
    size_t loud = 0;
    EXPECT_TRUE(e2e::wait_until([&] {
        after = samples_in(out);
        loud = size_t(std::count_if(after.begin() + std::ptrdiff_t(std::min(before.size(), after.size())), after.end(),
            [](int16_t v) { return std::abs(int(v)) > 300; }));
        return loud >= kSamplesPerSecond / 10;
    })) << "only " << loud << " audible samples after the presses";
    int peak = 0;
    for (int16_t v : after)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, 32767) << "the mix clipped";
    ASSERT_TRUE(quit());
}

// A game from the keyboard alone, with an audio driver that does not exist:
// no device, so silence, and the game plays as ever.
TEST_F(SoundKeysE2e, TabAndReturnOpenAGameSpaceStartsAndLiftsBy75EscapeAtGameOverBringsTheMenuBack)
{
    ASSERT_TRUE(start(1, { { "SDL_AUDIODRIVER", "no-such-driver" } }));
    // Tab to "Play 2d" (from "Play 3d", which has the focus from the start)
    // and Return, on the menu.
    app().park_pointer();
    app().tap_key(menu(), "Tab");
    app().tap_key(menu(), "Return");
    std::string why;
    const XWindow game = app().wait_for_other(menu(), e2e::shows_get_ready, "menu-keys", &why);
    ASSERT_NE(game, 0u) << why;
    app().tap_key(game, "space");
    ASSERT_TRUE(app().wait_for(game, e2e::shows_play, "space-starts-play", &why)) << why;

    // A flap shows in the frame after the key; a tick may come between the
    // two pictures and the tilt moves the red pixels' mean row a little.
    // Space, then Return, as Space.
    for (const char* key : { "space", "Return" }) {
        SCOPED_TRACE(key);
        Image at_press = app().shot(game);
        const std::optional<double> from = e2e::monkey_y(at_press.get());
        ASSERT_TRUE(from) << app().save(at_press.get(), "no-monkey");
        app().tap_key(game, key);
        std::optional<double> to;
        ASSERT_TRUE(e2e::wait_until([&] {
            to = e2e::monkey_y(app().shot(game).get());
            return to && *to < *from - 30;
        })) << "the monkey did not rise from " << *from;
        EXPECT_NEAR(*from - *to, 75, 8);
    }

    ASSERT_TRUE(game_over(game)); // left to fall
    app().tap_key(game, "Escape");
    ASSERT_TRUE(back_at_menu());
    EXPECT_EQ(app().mapped(), std::vector<XWindow> { menu() }) << "a message window came up";
    ASSERT_TRUE(quit());
}

}
