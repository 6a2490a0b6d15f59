#pragma once
// Time as the programs store it: 32-bit unsigned seconds since 1970-01-01 00:00 UTC.
#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

using Time32 = std::uint32_t;

// Seven days in seconds: the interval after which the weekly jobs are due.
inline constexpr Time32 kSecondsPerWeek = 604800;

// The current time, cut to 32 bits (wraps in 2106, the same way the stored values do).
Time32 Now32();

// Seconds from `then` to `now`, computed as an unsigned 32-bit number: a `then` in the future
// gives a large number, as the stored-time tests expect.
constexpr Time32 ElapsedSince(Time32 now, Time32 then) { return static_cast<Time32>(now - then); }

// True when more than `interval` seconds have passed from `then` to `now`, unsigned 32-bit.
// Exactly `interval` seconds is not yet due.
constexpr bool IsDue(Time32 now, Time32 then, Time32 interval = kSecondsPerWeek) {
  return ElapsedSince(now, then) > interval;
}

// The local time of `time`; false when it has none.
bool LocalTime(std::time_t time, std::tm* local);

// Test hook: makes Now32() return a fixed value in this process (std::nullopt restores the
// clock). The environment variable VANTRO_NOW (decimal seconds) does the same for a whole
// process, so tests can also fix the time of programs they start.
void SetNowForTesting(std::optional<Time32> now);

}  // namespace platform
