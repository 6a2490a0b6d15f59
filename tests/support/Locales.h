// Locales that the machine does not ship ready-made, built with localedef into a temporary
// folder for one test (point LOCPATH at folder()).
#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace vantro::test {

class BuiltLocale {
public:
    // Builds the locale `name` from the locale source `source` and the character map
    // `charmap` ("ja_JP", "SHIFT_JIS", "ja_JP.SJIS").
    BuiltLocale(const std::string& source, const std::string& charmap, const std::string& name);

    bool ok() const { return m_problem.empty(); }
    // Why it could not be built (for GTEST_SKIP).
    const std::string& problem() const { return m_problem; }
    std::string folder() const { return m_dir.path().string(); }
    const std::string& name() const { return m_name; }

private:
    TempDir m_dir{"locales"};
    std::string m_name;
    std::string m_problem;
};

// The Japanese Shift_JIS locale "ja_JP.SJIS".
inline BuiltLocale ShiftJisLocale()
{
    return BuiltLocale("ja_JP", "SHIFT_JIS", "ja_JP.SJIS");
}

} // namespace vantro::test
