#pragma once
// The progress line both console interfaces draw: "\r[#####     ] text".
#include <string>

namespace platform::ui {

inline int ClampPercent(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

inline std::string ProgressLine(int percent, const std::string& text)
{
    const int width = 30;
    const int filled = ClampPercent(percent) * width / 100;
    return "\r[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), ' ') +
           "] " + text;
}

} // namespace platform::ui
