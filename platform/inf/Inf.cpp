/*
 * Reads an INF file into named sections of lines and carries out one of its install sections.
 * InstallHinfSection splits the command, loads the file through CInfFile and hands it to a
 * CInstaller, which copies files itself and passes registry and module work to the IInfTarget.
 * Section and key names are compared in lower case. What the installer does not support or cannot
 * read is written to the report with its line number, and the run goes on with the next item.
 */
#include "platform/inf/Inf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text/Text.h"

namespace platform::inf {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Also takes off the carriage return that std::getline leaves on lines ending in CR LF. Text of
// blanks alone becomes empty.
std::string Trim(const std::string& s)
{
    size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// UTF-16LE with a byte-order mark becomes UTF-8; a UTF-8 byte-order mark is dropped.
std::string ToUtf8(const std::string& bytes)
{
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    // Without a byte-order mark the bytes are taken as they are.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
        return bytes;
    std::wstring wide;
    // An odd byte at the end is ignored, as it makes no whole unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            std::uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
                // extra step of i passes over the second half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        wide.push_back(static_cast<wchar_t>(c)); // a lone surrogate becomes U+FFFD below
    }
    return platform::WideToUtf8(wide);
}

// Splits at the separator outside double quotes.
std::vector<std::string> SplitOutsideQuotes(const std::string& text, char separator, size_t maxParts = 0)
{
    // The quotes stay in the parts, for Unquote to read later. A doubled quote flips the state
    // twice and so changes nothing. With maxParts 2, a=b=c splits into "a" and "b=c"; empty text
    // gives one empty part.
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted && (maxParts == 0 || parts.size() + 1 < maxParts)) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    parts.push_back(current);
    return parts;
}

// Removes the quotes of a value: "a ""b""" reads as a "b".
std::string Unquote(const std::string& raw)
{
    std::string value = Trim(raw);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') {
            // The test for i keeps the opening quote from pairing with the next one, so "" reads
            // as empty and not as a single quote mark.
            if (i + 1 < value.size() && value[i + 1] == '"' && i != 0) {
                out.push_back('"');
                ++i;
            }
            continue;
        }
        out.push_back(value[i]);
    }
    return out;
}

// A semicolon inside quotes belongs to the value and does not start a comment.
std::string StripComment(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ';' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

// Replaces %name% from the table, whose keys must be in lower case. %% gives one percent sign, an
// unknown name stays as written with its signs, and a percent sign without a partner is copied
// with the rest. With app = Foo, %App%\x%% becomes Foo\x%. Inserted text is not searched again.
std::string Substitute(const std::string& text, const std::map<std::string, std::string>& strings)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        size_t end = text.find('%', i + 1);
        if (end == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        std::string name = text.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out.push_back('%');
        } else if (auto it = strings.find(Lower(name)); it != strings.end()) {
            out += it->second;
        } else {
            out.append(text, i, end - i + 1);
        }
        i = end;
    }
    return out;
}

// Section returns a reference, so a missing section needs an empty list that outlives the call.
const std::vector<InfLine> kNoLines;

} // namespace

// Works in two passes: the first builds the sections, the second fills in the strings. The
// [Strings] section may stand at the end of the file, so no line can be completed while reading.
CInfFile CInfFile::Parse(const std::string& bytes)
{
    std::istringstream in(ToUtf8(bytes));
    CInfFile file;
    std::vector<InfLine>* section = nullptr;
    std::string raw, pending;
    int number = 0, startNumber = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = Trim(StripComment(raw));
        // A continued line is reported under the number of its first physical line.
        if (pending.empty())
            startNumber = number;
        // Comments and blanks are already off, so a backslash followed by a comment still
        // continues the line. "a, \" followed by "b" is read as "a, b".
        if (!line.empty() && line.back() == '\\') { // continues on the next line
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        line = pending + line;
        pending.clear();
        if (line.empty())
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // When the closing bracket is missing, the rest of the line is the name.
            std::string name = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            // A section that appears twice gathers the lines of both places, and a header without
            // lines still creates its section, so HasSection finds it.
            section = &file.m_sections[name];
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (!section)
            continue;
        InfLine entry;
        entry.lineNumber = startNumber;
        auto keyValue = SplitOutsideQuotes(line, '=', 2);
        // Without an equals sign outside quotes the whole line is values and the key stays empty,
        // as in HKCU,Software\X,Name. In CopyFiles=A,B the key is CopyFiles and the values are A
        // and B.
        std::string values = line;
        if (keyValue.size() == 2) {
            entry.key = Trim(keyValue[0]);
            values = keyValue[1];
        }
        for (const auto& value : SplitOutsideQuotes(values, ','))
            entry.values.push_back(Unquote(value));
        section->push_back(std::move(entry));
    }

    // Only the first value of each line counts, and a name given twice keeps the later text.
    std::map<std::string, std::string> strings;
    if (auto it = file.m_sections.find("strings"); it != file.m_sections.end())
        for (const auto& line : it->second)
            if (!line.key.empty() && !line.values.empty())
                strings[Lower(line.key)] = line.values[0];
    for (auto& [name, lines] : file.m_sections) {
        if (name == "strings")
            continue;
        // Values are already split and unquoted here, so a comma or a quote inside a string's text
        // stays part of the one value.
        for (auto& line : lines) {
            line.key = Substitute(line.key, strings);
            for (auto& value : line.values)
                value = Substitute(value, strings);
        }
    }
    return file;
}

std::optional<CInfFile> CInfFile::Load(const std::string& path)
{
    // Binary mode hands the bytes over unchanged, which UTF-16 text needs.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Parse(buffer.str());
}

bool CInfFile::HasSection(const std::string& name) const
{
    return m_sections.count(Lower(name)) != 0;
}

const std::vector<InfLine>& CInfFile::Section(const std::string& name) const
{
    auto it = m_sections.find(Lower(name));
    // Both branches are existing const lists, so this yields a reference and copies nothing.
    return it == m_sections.end() ? kNoLines : it->second;
}

// The first line with the key wins. A key that is present without text still gives a result, which
// differs from none.
std::optional<std::vector<std::string>> CInfFile::Value(const std::string& section, const std::string& key) const
{
    for (const auto& line : Section(section))
        if (Lower(line.key) == Lower(key))
            return line.values;
    return std::nullopt;
}

namespace {

// Carries out one install section. It keeps references to the INF, the target and the report, so
// these must outlive it. The folder is the INF's own: sources are read from it and destinations
// lie in or below it.
class CInstaller {
public:
    CInstaller(const CInfFile& inf, fs::path folder, IInfTarget& target, std::ostream& report)
        : m_inf(inf), m_folder(std::move(folder)), m_target(target), m_report(report)
    {
    }

    // Sorts the directives by kind first, then works in a fixed order whatever their order in the
    // file: copy, delete from the registry, add to it, register modules. Files are thus in place
    // before a module among them is registered, and an AddReg can write again what a DelReg has
    // just removed.
    void Run(const std::string& sectionName)
    {
        std::vector<std::pair<std::string, InfLine>> copy, delReg, addReg, dlls;
        for (const auto& line : m_inf.Section(sectionName)) {
            std::string directive = Lower(line.key);
            if (directive == "copyfiles")
                copy.emplace_back(directive, line);
            else if (directive == "delreg")
                delReg.emplace_back(directive, line);
            else if (directive == "addreg")
                addReg.emplace_back(directive, line);
            else if (directive == "registerdlls")
                dlls.emplace_back(directive, line);
            else
                Skip(line, "the directive \"" + line.key + "\" is not supported");
        }
        // CopyFiles gets the names directly and not through ForEachLine, because a name may stand
        // for a single file instead of a section.
        for (const auto& [d, line] : copy)
            for (const auto& name : line.values)
                CopyFiles(name, line);
        for (const auto& [d, line] : delReg)
            ForEachLine(line, [this](const InfLine& l) { DelReg(l); });
        for (const auto& [d, line] : addReg)
            ForEachLine(line, [this](const InfLine& l) { AddReg(l); });
        for (const auto& [d, line] : dlls)
            ForEachLine(line, [this](const InfLine& l) { RegisterDll(l); });
    }

private:
    template <typename F>
    void ForEachLine(const InfLine& directive, F each)
    {
        for (const auto& name : directive.values) {
            // Stray commas, as in A,,B, leave empty names, which are passed over without a report.
            if (name.empty())
                continue;
            if (!m_inf.HasSection(name)) {
                Skip(directive, "there is no section [" + name + "]");
                continue;
            }
            for (const auto& line : m_inf.Section(name))
                each(line);
        }
    }

    void Skip(const InfLine& line, const std::string& why)
    {
        m_report << "InstallHinfSection: line " << line.lineNumber << ": " << why << ", skipped\n";
    }

    // Accepts a single path component only. Separators, a colon and the names . and .. are
    // refused, so a name joined to a folder stays directly inside it.
    static bool PlainName(const std::string& name)
    {
        return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
               name.find(':') == std::string::npos;
    }

    // A folder id with its optional sub-folder; only 01, the INF's own folder, is known here.
    std::optional<fs::path> Folder(const std::string& dirid, const std::string& subdir, const InfLine& line)
    {
        char* end = nullptr;
        long id = std::strtol(dirid.c_str(), &end, 10);
        // Read in base 10, so 1 and 01 are the same id. The test of end refuses text with
        // something after the number, such as 1x.
        if (dirid.empty() || *end != '\0' || id != 1) {
            Skip(line, "the folder id \"" + dirid + "\" is not supported");
            return std::nullopt;
        }
        fs::path folder = m_folder;
        std::string sub = subdir;
        // INF files write sub-folders with backslashes, which fs::path does not split at on Linux.
        std::replace(sub.begin(), sub.end(), '\\', '/');
        for (const auto& part : fs::path(sub)) {
            std::string p = part.string();
            // A slash at the start or the end gives a part of its own that names nothing, so /bin/
            // means bin.
            if (p.empty() || p == "/")
                continue;
            if (!PlainName(p)) {
                Skip(line, "the sub-folder \"" + subdir + "\" leaves the installation folder");
                return std::nullopt;
            }
            folder /= p;
        }
        return folder;
    }

    // Looks for the file section's own entry in [DestinationDirs] and falls back to
    // DefaultDestDir. An entry Files=01,bin sends the files of [Files] to bin under the INF's
    // folder.
    std::optional<fs::path> Destination(const std::string& section, const InfLine& line)
    {
        auto dirs = m_inf.Value("DestinationDirs", section);
        if (!dirs)
            dirs = m_inf.Value("DestinationDirs", "DefaultDestDir");
        if (!dirs || dirs->empty()) {
            Skip(line, "no destination folder for \"" + section + "\"");
            return std::nullopt;
        }
        return Folder((*dirs)[0], dirs->size() > 1 ? (*dirs)[1] : "", line);
    }

    void CopyOne(const std::string& destName, const std::string& sourceName, const fs::path& folder, const InfLine& line)
    {
        if (!PlainName(destName) || !PlainName(sourceName)) {
            Skip(line, "the file name \"" + destName + "\" is not a plain file name");
            return;
        }
        fs::path source = m_folder / sourceName, dest = folder / destName;
        std::error_code ec;
        // With destination id 01 and no sub-folder, a file is often its own destination; there is
        // nothing to do then, and copying it onto itself would fail.
        if (fs::equivalent(source, dest, ec))
            return;
        // An error here is not looked at by itself: if the folder is missing afterwards, the copy
        // fails and its message goes to the report.
        fs::create_directories(folder, ec);
        if (!fs::copy_file(source, dest, fs::copy_options::overwrite_existing, ec))
            Skip(line, "\"" + sourceName + "\" cannot be copied: " + ec.message());
    }

    void CopyFiles(const std::string& name, const InfLine& line)
    {
        if (name.empty())
            return;
        // @app.dll names one file rather than a section; it keeps its name and goes to the default
        // destination.
        if (name.front() == '@') {
            if (auto folder = Destination("DefaultDestDir", line))
                CopyOne(name.substr(1), name.substr(1), *folder, line);
            return;
        }
        if (!m_inf.HasSection(name)) {
            Skip(line, "there is no section [" + name + "]");
            return;
        }
        auto folder = Destination(name, line);
        if (!folder)
            return;
        for (const auto& file : m_inf.Section(name)) {
            if (file.values.empty() || file.values[0].empty())
                continue;
            // The destination name comes first and the source name second: new.dll,old.dll copies
            // old.dll as new.dll. An empty or absent second value means the same name for both.
            std::string source = file.values.size() > 1 && !file.values[1].empty() ? file.values[1] : file.values[0];
            // Passes the file's own line, so a report points there and not at the CopyFiles
            // directive.
            CopyOne(file.values[0], source, *folder, file);
        }
    }

    // Accepts the short and the long spelling and gives the target the short one.
    std::optional<std::string> Root(const std::string& text, const InfLine& line)
    {
        std::string r = Lower(text);
        if (r == "hkcr" || r == "hkey_classes_root")
            return "HKCR";
        if (r == "hkcu" || r == "hkey_current_user")
            return "HKCU";
        if (r == "hklm" || r == "hkey_local_machine")
            return "HKLM";
        Skip(line, "the registry root \"" + text + "\" is not supported");
        return std::nullopt;
    }

    static std::optional<std::uint32_t> Number(const std::string& text)
    {
        // Empty text must be refused here, since strtoull would read it as a valid 0.
        if (text.empty())
            return std::nullopt;
        char* end = nullptr;
        // Base 0 takes the base from the text: 16 and 0x10 are both sixteen, and a leading zero
        // means octal, so 010 is eight.
        unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        if (*end != '\0' || v > 0xFFFFFFFFull)
            return std::nullopt;
        return static_cast<std::uint32_t>(v);
    }

    // The values are root, key, value name, flags and then the data; all after the key may be
    // missing. Data is checked in full before the target is called, so a line with a bad byte or
    // number writes nothing.
    void AddReg(const InfLine& line)
    {
        const auto& v = line.values;
        if (v.size() < 2) {
            Skip(line, "an AddReg line needs a root and a key");
            return;
        }
        auto root = Root(v[0], line);
        if (!root)
            return;
        std::string key = v[1], name = v.size() > 2 ? v[2] : "";
        std::uint32_t flags = 0;
        if (v.size() > 3 && !v[3].empty()) {
            auto f = Number(v[3]);
            if (!f) {
                Skip(line, "the flags \"" + v[3] + "\" are not a number");
                return;
            }
            flags = *f;
        }
        constexpr std::uint32_t kNoClobber = 0x2, kDelVal = 0x4, kAppend = 0x8, kKeyOnly = 0x10, kOverwriteOnly = 0x20;
        if (flags & (kAppend | kOverwriteOnly)) {
            Skip(line, "the AddReg flags " + v[3] + " are not supported");
            return;
        }
        // Tested before the key-only flag, so a line with both deletes the value.
        if (flags & kDelVal) {
            m_target.DeleteValue(*root, key, name);
            return;
        }
        // HKCU,Software\X creates only the key. With a comma after it there is a third, empty
        // value, and a string value with an empty name is set.
        if ((flags & kKeyOnly) || v.size() <= 2) {
            m_target.CreateKey(*root, key);
            return;
        }
        RegValue value;
        // Keeps the upper 16 bits and bit 0, which together choose the type. Flags 0x00010003 give
        // 0x00010001, a Dword, and bit 0x2 is handed on separately as the no-clobber mark.
        const std::uint32_t type = flags & 0xFFFF0001u;
        // The min keeps the start within the list when a line ends before its data, which leaves
        // data empty.
        std::vector<std::string> data(v.begin() + std::min<size_t>(4, v.size()), v.end());
        if (type == 0x00000000u) {
            value.type = RegValue::Type::String;
            value.text = data.empty() ? "" : data[0];
        } else if (type == 0x00020000u) {
            value.type = RegValue::Type::ExpandString;
            value.text = data.empty() ? "" : data[0];
        } else if (type == 0x00010001u) {
            value.type = RegValue::Type::Dword;
            if (data.size() == 4) { // the older form: four bytes, low byte first
                // Runs from the last byte to the first, so 78,56,34,12 builds 0x12345678.
                for (int i = 3; i >= 0; --i) {
                    auto b = Number("0x" + data[static_cast<size_t>(i)]);
                    if (!b || *b > 0xFF) {
                        Skip(line, "a byte of the value is not a hex number");
                        return;
                    }
                    value.dword = (value.dword << 8) | *b;
                }
            } else if (!data.empty()) {
                // A single number follows Number's rules, so 10 is ten here, while in the
                // four-byte form above it would be sixteen.
                auto n = Number(data[0]);
                if (!n) {
                    Skip(line, "the value \"" + data[0] + "\" is not a number");
                    return;
                }
                value.dword = *n;
            }
        } else if (type == 0x00000001u) {
            value.type = RegValue::Type::Binary;
            for (const auto& byte : data) {
                // The bytes are hex without a prefix; one written as 0x1F would become 0x0x1F and
                // be refused.
                auto b = Number("0x" + byte);
                if (byte.empty() || !b || *b > 0xFF) {
                    Skip(line, "the byte \"" + byte + "\" is not a hex number");
                    return;
                }
                value.bytes.push_back(static_cast<std::uint8_t>(*b));
            }
        } else {
            Skip(line, "the value type of flags " + v[3] + " is not supported");
            return;
        }
        m_target.SetValue(*root, key, name, value, (flags & kNoClobber) != 0);
    }

    void DelReg(const InfLine& line)
    {
        const auto& v = line.values;
        // An empty key is refused, because it would aim the deletion at the root itself.
        if (v.size() < 2 || v[1].empty()) {
            Skip(line, "a DelReg line needs a root and a key");
            return;
        }
        auto root = Root(v[0], line);
        if (!root)
            return;
        // The presence of a third value decides, even an empty one: HKCU,Software\X deletes the
        // key, HKCU,Software\X,Name only that value.
        if (v.size() > 2)
            m_target.DeleteValue(*root, v[1], v[2]);
        else
            m_target.DeleteKey(*root, v[1]);
    }

    // The values are folder id, sub-folder, file and flags, all required though the sub-folder may
    // be empty. Flag 1 asks for registration, flag 2 for the install call; flags 3 report the
    // second and still do the first.
    void RegisterDll(const InfLine& line)
    {
        const auto& v = line.values;
        if (v.size() < 4) {
            Skip(line, "a RegisterDlls line needs a folder id, a sub-folder, a file and flags");
            return;
        }
        auto folder = Folder(v[0], v[1], line);
        if (!folder)
            return;
        auto flags = Number(v[3]);
        if (!flags || !PlainName(v[2])) {
            Skip(line, "the module \"" + v[2] + "\" or its flags cannot be read");
            return;
        }
        if (*flags & 2)
            Skip(line, "the install call of a module is not supported");
        if (*flags & 1)
            m_target.RegisterModule((*folder / v[2]).string());
    }

    const CInfFile& m_inf;
    fs::path m_folder;
    IInfTarget& m_target;
    std::ostream& m_report;
};

} // namespace

// Takes a command such as DefaultInstall 132 /opt/my app/setup.inf. It is split at the first two
// spaces only, so the path may contain spaces; the mode must be there but is not used. False means
// that nothing was started, while true says that the section was run, even if some of its lines
// were skipped.
bool InstallHinfSection(const std::string& command, IInfTarget& target, std::ostream& report)
{
    std::string text = Trim(command);
    size_t first = text.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : text.find(' ', first + 1);
    if (second == std::string::npos) {
        report << "InstallHinfSection: the command \"" << command << "\" is not SECTION MODE PATH\n";
        return false;
    }
    std::string section = text.substr(0, first);
    std::string path = Trim(text.substr(second + 1));
    auto inf = CInfFile::Load(path);
    if (!inf) {
        report << "InstallHinfSection: " << path << " cannot be read\n";
        return false;
    }
    if (!inf->HasSection(section)) {
        report << "InstallHinfSection: " << path << " has no section [" << section << "]\n";
        return false;
    }
    CInstaller(*inf, fs::path(path).parent_path(), target, report).Run(section);
    return true;
}

} // namespace platform::inf
