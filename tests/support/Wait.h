// Waiting for a condition that other threads or processes bring about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vantro::test {

// Polls condition until it holds or the deadline passes; true when it held. The default
// deadline is generous on purpose: a loaded two-core machine may take seconds for what
// normally takes milliseconds, and a condition that holds returns at once.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vantro::test
