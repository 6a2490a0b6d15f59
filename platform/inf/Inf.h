#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
// InstallHinfSection is the platform's W macro there, also for the name below.
#include <windows.h>
#include <setupapi.h>
#endif

namespace platform::inf {

// One line of an INF section: an optional key before "=", then comma-separated values, with
// quotes removed and %string% references replaced from the [Strings] section.
struct InfLine {
    std::string key;
    std::vector<std::string> values;
    int lineNumber = 0;
};

// The sections of an INF file. Section and key names compare without regard to case.
class CInfFile {
public:
    // Parses INF text (ANSI/UTF-8, or UTF-16LE with its byte-order mark). Never fails: lines
    // outside any section are ignored.
    static CInfFile Parse(const std::string& bytes);
    static std::optional<CInfFile> Load(const std::string& path);

    bool HasSection(const std::string& name) const;
    // The lines of a section (empty when there is none).
    const std::vector<InfLine>& Section(const std::string& name) const;
    // The values of the first line with that key in the section, or nothing.
    std::optional<std::vector<std::string>> Value(const std::string& section, const std::string& key) const;

private:
    std::map<std::string, std::vector<InfLine>> m_sections; // lower-case names
};

struct RegValue {
    enum class Type { String, ExpandString, Dword, Binary } type = Type::String;
    std::string text;
    std::uint32_t dword = 0;
    std::vector<std::uint8_t> bytes;
};

// What an installation does to the system; the caller binds it to the registry and the
// module registration of this machine.
class IInfTarget {
public:
    virtual ~IInfTarget() = default;
    // root is "HKCR", "HKCU" or "HKLM".
    virtual bool CreateKey(const std::string& root, const std::string& key) = 0;
    virtual bool SetValue(const std::string& root, const std::string& key, const std::string& name,
                          const RegValue& value, bool keepExisting) = 0;
    virtual bool DeleteValue(const std::string& root, const std::string& key, const std::string& name) = 0;
    virtual bool DeleteKey(const std::string& root, const std::string& key) = 0;
    virtual bool RegisterModule(const std::string& path) = 0;
};

// Runs an install section of an INF file, as the command "SECTION MODE PATH" names it. On
// Windows this is the system's InstallHinfSectionW, which does every section itself on the
// system (the target is not used, nothing is reported but a command or file it cannot read;
// the INF reader above is not built there). On Linux: mode
// 128 makes the INF's own folder the source of files; the restart bit 4 has no effect here.
// Supported: CopyFiles with DestinationDirs (folder id 01, the INF's folder), DelReg, AddReg,
// RegisterDlls. Everything else is reported on the report stream and skipped. Returns false
// when the command or the INF file cannot be read.
bool InstallHinfSection(const std::string& command, IInfTarget& target, std::ostream& report);

} // namespace platform::inf
