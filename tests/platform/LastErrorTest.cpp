#include "platform/error/LastError.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(LastError, EachThreadHasItsOwn) {
  platform::SetLastError(5);
  std::uint32_t seenInThread = 99;
  std::thread t([&] {
    seenInThread = platform::GetLastError();
    platform::SetLastError(7);
  });
  t.join();
  EXPECT_EQ(seenInThread, 0u);
  EXPECT_EQ(platform::GetLastError(), 5u);
}

TEST(LastError, PreserverRestores) {
  platform::SetLastError(183);
  {
    platform::CPreserveLastError keep;
    platform::SetLastError(2);
  }
  EXPECT_EQ(platform::GetLastError(), 183u);
}

}  // namespace
