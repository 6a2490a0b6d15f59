/*
 * Checks that the last error belongs to its thread, that CPreserveLastError restores it at the end
 * of a scope, and that error texts are single sentences.
 */
#include "platform/error/LastError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(LastError, EachThreadHasItsOwn) {
  // The threads take turns through an atomic, so no system call between setting and reading
  // a value can change it.
  std::atomic<int> turn{0};
  std::uint32_t seenInThread = 99;
  std::thread t([&] {
    while (turn.load() != 1) {
    }
    seenInThread = platform::GetLastError();
    platform::SetLastError(7);
    turn.store(2);
  });
  // 5 is set before the thread reads and 7 before this thread reads again, so a shared value would
  // fail one of the two checks.
  platform::SetLastError(5);
  turn.store(1);
  while (turn.load() != 2) {
  }
  EXPECT_EQ(platform::GetLastError(), 5u);
  // The join comes after the read, as it may make system calls.
  t.join();
  EXPECT_NE(seenInThread, 5u);
}

TEST(LastError, PreserverRestores) {
  platform::SetLastError(183);
  {
    platform::CPreserveLastError keep;
    platform::SetLastError(2);
  }
  EXPECT_EQ(platform::GetLastError(), 183u);
}

TEST(LastError, TextsAreOneLine) {
  for (std::int32_t code : {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_MORE_DATA,
                            ERROR_KEY_DELETED}) {
    const std::wstring text = platform::ErrorText(code);
    SCOPED_TRACE(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
    EXPECT_EQ(text.back(), L'.');
    EXPECT_NE(text, L"Error " + std::to_wstring(code) + L".") << "the system has a text for it";
  }
  // A code without a system text falls back to its number.
  EXPECT_EQ(platform::ErrorText(1234567), L"Error 1234567.");
}

}  // namespace
