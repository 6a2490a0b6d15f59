/*
 * Compiles a locale with localedef into the object's own temporary folder; a missing tool or a
 * failed build is kept as text in m_problem, which ok() looks at.
 */
#include "tests/support/Locales.h"

#include "tests/support/Process.h"

#include <filesystem>

namespace vantro::test {

BuiltLocale::BuiltLocale(const std::string& source, const std::string& charmap, const std::string& name) : m_name(name)
{
    if (!std::filesystem::exists("/usr/bin/localedef") || !std::filesystem::exists("/usr/share/i18n/locales/" + source)) {
        m_problem = "localedef or the locale source " + source + " is missing (Debian package locales)";
        return;
    }
    ProcessResult made = RunProcess({"/usr/bin/localedef", "--no-warnings=ascii", "-i", source, "-f", charmap,
                                     (m_dir / name).string()});
    // The output folder decides, not the exit code: localedef can return nonzero for warnings
    // although it wrote the locale.
    if (!std::filesystem::exists(m_dir / name))
        m_problem = "cannot build the locale " + name + ": " + made.err;
}

} // namespace vantro::test
