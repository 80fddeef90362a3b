// The X server's clock carried onto ours: the smallest delivery delay seen
// gives the offset, so input that waited through a stall keeps the time it
// happened, and the server's 32-bit milliseconds may wrap.
#include "ui/sdl/x11_event_time.h"

#include <gtest/gtest.h>

namespace {

using ui::sdl::ServerClock;

TEST(ServerClock, TheQuickestDeliveryGivesTheOffset)
{
    ServerClock clock;
    EXPECT_EQ(clock.to_local(1000), std::nullopt) << "nothing known yet";
    clock.observe(1000, 50'003); // 3 ms on the way
    clock.observe(1010, 50'011); // 1 ms
    clock.observe(1020, 50'025); // 5 ms
    EXPECT_EQ(clock.to_local(1010), 50'011u);
    EXPECT_EQ(clock.to_local(1500), 50'501u);
}

TEST(ServerClock, InputThatWaitedThroughAStallKeepsWhenItHappened)
{
    ServerClock clock;
    clock.observe(2000, 90'000);
    // Stopped from 90,050 to 95,000: two presses wait 4.9 s and 4.2 s.
    clock.observe(2100, 95'000);
    clock.observe(2800, 95'000);
    EXPECT_EQ(clock.to_local(2100), 90'100u);
    EXPECT_EQ(clock.to_local(2800), 90'800u);
}

TEST(ServerClock, TheServersMillisecondsMayWrap)
{
    ServerClock clock;
    clock.observe(0xFFFF'FF00u, 10'000);
    clock.observe(0x0000'0064u, 10'356); // 0x100 + 0x64 ms later
    EXPECT_EQ(clock.to_local(0x0000'0064u), 10'356u);
    EXPECT_EQ(clock.to_local(0xFFFF'FFF0u), 10'240u); // before the wrap
}

}
