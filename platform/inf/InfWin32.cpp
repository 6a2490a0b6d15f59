#include "platform/inf/Inf.h"

#include <windows.h>
#include <setupapi.h>

#include <filesystem>

#include "platform/text/Text.h"

namespace platform::inf {

// The system's INF installer does every section itself, on the system's registry and files:
// the target is not needed here.
bool InstallHinfSection(const std::string& command, IInfTarget&, std::ostream& report)
{
    const std::wstring wide = NarrowToWide(command);
    const std::size_t first = wide.find(L' ');
    const std::size_t second = first == std::wstring::npos ? first : wide.find(L' ', first + 1);
    if (second == std::wstring::npos || second + 1 >= wide.size()) {
        report << "InstallHinfSection: the command names no section, mode and INF file\n";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(wide.substr(second + 1), ec)) {
        report << "InstallHinfSection: the INF file cannot be read\n";
        return false;
    }
    ::InstallHinfSectionW(nullptr, nullptr, wide.c_str(), SW_HIDE);
    return true;
}

} // namespace platform::inf
