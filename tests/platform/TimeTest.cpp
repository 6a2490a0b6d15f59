#include "platform/time/Time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Time, DueOnlyAfterMoreThanAWeek) {
  const platform::Time32 now = 1700000000u;
  EXPECT_FALSE(platform::IsDue(now, now - 604800u));
  EXPECT_TRUE(platform::IsDue(now, now - 604801u));
  EXPECT_FALSE(platform::IsDue(now, now));
  EXPECT_TRUE(platform::IsDue(now, 0));
}

TEST(Time, DueIsComputedUnsigned) {
  // A stored time in the future wraps to a huge difference: due.
  EXPECT_TRUE(platform::IsDue(1000u, 2000u));
  // Across the 32-bit wrap: 10 seconds after 0xFFFFFFF0 is 0, not due.
  EXPECT_FALSE(platform::IsDue(0x00000000u, 0xFFFFFFF6u));
  EXPECT_EQ(platform::ElapsedSince(5u, 0xFFFFFFFFu), 6u);
}

TEST(Time, NowIsTheClockOrTheTestValue) {
  const auto clock = static_cast<platform::Time32>(std::time(nullptr));
  EXPECT_LE(platform::ElapsedSince(platform::Now32(), clock), 5u);
  platform::SetNowForTesting(42u);
  EXPECT_EQ(platform::Now32(), 42u);
  platform::SetNowForTesting(std::nullopt);
  EXPECT_LE(platform::ElapsedSince(platform::Now32(), clock), 5u);
}

}  // namespace
