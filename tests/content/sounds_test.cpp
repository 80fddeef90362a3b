// The game's own sounds, as embedded: all there, short, starting and ending
// in silence, and mixed to levels that cannot clip even all at once.
#include "content/content.h"
#include "game/sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

TEST(Sounds, EachIsShortAudibleAndStartsAndEndsInSilence)
{
    const auto bank = game::embedded_sounds();
    std::vector<std::string> names;
    for (const ui::SoundClip& clip : *bank) {
        SCOPED_TRACE(clip.name);
        names.push_back(clip.name);
        const double seconds = double(clip.samples.size()) / ui::kSoundRate;
        EXPECT_GE(seconds, 0.05);
        EXPECT_LE(seconds, 0.7) << "a sound outlasts the moment it marks";
        // Stops the test on an empty clip, since front(), back() and the division by the sample
        // count below all need a sample; the length checks above only record a failure and carry
        // on.
        ASSERT_FALSE(clip.samples.empty());
        EXPECT_EQ(clip.samples.front(), 0) << "a click at the start";
        EXPECT_EQ(clip.samples.back(), 0) << "a click at the end";
        int peak = 0;
        double sum = 0;
        for (int16_t v : clip.samples) {
            // Widened to int before abs(), because the magnitude of -32768 does not fit in 16
            // bits.
            peak = std::max(peak, std::abs(int(v)));
            sum += v;
        }
        // Integer division puts the floor at 3276.
        EXPECT_GE(peak, 32767 / 10) << "too quiet to hear over the others";
        EXPECT_LT(std::abs(sum / double(clip.samples.size())), 40) << "an offset from zero";
    }
    EXPECT_EQ(names, (std::vector<std::string> { "flap", "point", "hit", "fall", "start" }));
}

// Adds the peaks up regardless of when in its clip each one falls. That sum bounds the mix for
// whatever offsets the clips start at, provided no clip overlaps itself.
TEST(Sounds, TheirPeaksTogetherStayBelowFullScale)
{
    int total = 0;
    for (const ui::SoundClip& clip : *game::embedded_sounds()) {
        int peak = 0;
        for (int16_t v : clip.samples)
            peak = std::max(peak, std::abs(int(v)));
        total += peak;
    }
    EXPECT_LE(total, 32767) << "some mix of the sounds would clip";
}

}
