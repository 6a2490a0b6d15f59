/*
 * Gives the current time from the first source that has one: the value fixed in this process,
 * VANTRO_NOW, then the system clock.
 */
#include "platform/time/Time.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {
namespace {
std::atomic<bool> g_fixed{false};
std::atomic<Time32> g_fixedValue{0};
}  // namespace

bool LocalTime(std::time_t time, std::tm* local) {
#ifdef _WIN32
  return localtime_s(local, &time) == 0;
#else
  return localtime_r(&time, local) != nullptr;
#endif
}

Time32 Now32() {
  if (g_fixed.load(std::memory_order_acquire)) return g_fixedValue.load(std::memory_order_relaxed);
  if (const char* env = std::getenv("VANTRO_NOW"); env && *env) {
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(env, env + std::strlen(env), v);
    // Trailing characters or overflow fall through to the clock; 4294967297 is accepted and cut to
    // 1.
    if (ec == std::errc() && *p == '\0') return static_cast<Time32>(v);
  }
  return static_cast<Time32>(static_cast<unsigned long long>(std::time(nullptr)));
}

void SetNowForTesting(std::optional<Time32> now) {
  if (now) {
    // The value goes before the flag, so a reader that sees the flag sees this value too.
    g_fixedValue.store(*now, std::memory_order_relaxed);
    g_fixed.store(true, std::memory_order_release);
  } else {
    g_fixed.store(false, std::memory_order_release);
  }
}

}  // namespace platform
