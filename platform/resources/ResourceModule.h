#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/resources/IconFile.h"
#include "platform/resources/StringTable.h"

namespace platform {

// A picture or page that a module carries for the res: protocol.
struct HtmlResource {
    std::string bytes;
    // From the file's extension (on Windows the name's, else the picture's first bytes),
    // "application/octet-stream" if unknown.
    std::string mimeType;
};

// The resources of a module.
//
// On Windows they are the module's own resources, read through its handle: string tables per
// language (RT_STRING), icons (RT_GROUP_ICON and RT_ICON), pictures and pages for res: addresses
// (RT_HTML, by name as the address spells it: "208", "zelkoHead.png").
//
// Here a module ships them in a folder beside it:
//   strings.<language>.txt   string tables (see CStringTable), English "en" is the fallback
//   icons/<id>.ico            icons by number
//   html/<name>               pictures for res: addresses, found by file name or by the name
//                             without its extension ("208" finds "208.png")
//   registry/<id>.rgs         registry scripts (platform/registrar)
class CResourceModule {
public:
#ifdef _WIN32
    // Reads the string table of the language (falling back to English) and the icons of a
    // loaded module, which must stay loaded while this object is used. A null handle gives an
    // empty module: every lookup then fails.
    static CResourceModule Load(HMODULE module, std::string_view language);
    HMODULE Handle() const { return m_module; }
#else
    // Reads the string table of the language (falling back to English) and the icons. A
    // missing folder or file leaves the module empty: every lookup then fails.
    static CResourceModule Load(const std::filesystem::path& folder, std::string_view language);
    const std::filesystem::path& Folder() const { return m_folder; }
#endif
    // The resources of the module (shared library or program) that holds the code at address:
    // on Windows that module's own; here the folder "resources" beside its file, or `fallback`
    // when that folder holds no English string table (code linked into a program, as in tests).
    static CResourceModule OfModuleContaining(const void* address, std::string_view language,
                                              const std::filesystem::path& fallback = {});

    const std::string& Language() const { return m_language; }   // of the table in use; "" if none

    bool LoadString(unsigned id, std::wstring& text) const { return m_strings.Find(id, text); }
    const Icon* LoadIcon(unsigned id) const;
    // Names with a path separator, a leading dot or characters outside [A-Za-z0-9._-] are refused.
    std::optional<HtmlResource> LoadHtmlResource(std::string_view name) const;

private:
#ifdef _WIN32
    HMODULE m_module = nullptr;
#else
    std::filesystem::path m_folder;
#endif
    std::string m_language;
    CStringTable m_strings;
    std::map<unsigned, Icon> m_icons;
};

// The language of the user interface, lower case, "de" for German: on Windows the thread's user
// interface language (the one LoadString picks); here from the process environment (LC_ALL, then
// LC_MESSAGES, then LANG): the language part of the first one set, "de" for "de_DE.UTF-8"; "en"
// when none is set or the locale is C or POSIX.
std::string UserInterfaceLanguage();

// The folder of the loaded file (shared library or program) that holds the code at address.
std::filesystem::path ModuleFolderContaining(const void* address);

// Splits "res://Vantro.dll/208" into the module name and the resource name (the last path
// segment; "res://m.dll/23/x.png" gives "x.png"). False when the text is not such an address.
bool ParseResourceUrl(std::string_view url, std::string& module, std::string& name);

} // namespace platform
