/*
 * A module's resources are read from a folder: one string table for the chosen language and all
 * numbered icons are loaded at once, while HTML resources are read from disk on each request.
 * Loading reports no errors; whatever is absent or unreadable is left out. The folder is normally
 * found from an address inside the module's own code, and the language can be taken from the
 * environment.
 */
#include "platform/resources/ResourceModule.h"
#include "platform/resources/ResourceNames.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

bool ReadFile(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    // An empty file counts as read: inserting no characters marks only the string stream as
    // failed, not `in`.
    return !in.bad();
}

} // namespace

CResourceModule CResourceModule::Load(const std::filesystem::path& folder, std::string_view language)
{
    CResourceModule module;
    module.m_folder = folder;
    std::string wanted = LowerAscii(language);
    // The first table that can be read wins, and tables are not merged. "de-at" tries
    // strings.de-at.txt and then strings.en.txt, without trying "de" between them.
    for (const std::string& lang : {wanted, std::string("en")}) {
        if (lang.empty() || !IsSafeResourceName(lang))
            continue;
        std::string text;
        if (ReadFile(folder / ("strings." + lang + ".txt"), text)) {
            module.m_strings = CStringTable::Parse(text);
            module.m_language = lang;
            break;
        }
    }
    // The error code forms keep a missing icons folder from throwing; the loop then simply does
    // not run.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder / "icons", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (LowerAscii(path.extension().string()) != ".ico")
            continue;
        const std::string stem = path.stem().string();
        // Five digits at most keep the number within 99999, so std::stoul below cannot throw.
        // "7.ico" and "007.ico" share the id 7, and the one visited later replaces the other.
        if (stem.empty() || stem.size() > 5 || !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string bytes;
        if (!ReadFile(path, bytes))
            continue;
        if (auto icon = ParseIconFile(bytes))
            module.m_icons[static_cast<unsigned>(std::stoul(stem))] = std::move(*icon);
    }
    return module;
}

CResourceModule CResourceModule::OfModuleContaining(const void* address, std::string_view language,
                                                    const std::filesystem::path& fallback)
{
    std::error_code ec;
    const std::filesystem::path beside = ModuleFolderContaining(address) / "resources";
    // The English table decides whether the folder beside the module is used, as it is the one
    // Load falls back on for every language.
    if (fallback.empty() || std::filesystem::is_regular_file(beside / "strings.en.txt", ec))
        return Load(beside, language);
    return Load(fallback, language);
}

std::optional<HtmlResource> CResourceModule::LoadHtmlResource(std::string_view name) const
{
    if (!IsSafeResourceName(name))
        return std::nullopt;
    const std::filesystem::path dir = m_folder / "html";
    std::filesystem::path found = dir / std::string(name);
    std::error_code ec;
    // An exact file name comes first. Otherwise the name is compared, case included, with file
    // names less their extension, so "about" finds "about.html"; if several match, directory order
    // decides.
    if (!std::filesystem::is_regular_file(found, ec)) {
        found.clear();
        for (auto it = std::filesystem::directory_iterator(dir, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (it->path().stem().string() == name && it->is_regular_file(ec)) {
                found = it->path();
                break;
            }
        }
        if (found.empty())
            return std::nullopt;
    }
    HtmlResource res;
    if (!ReadFile(found, res.bytes))
        return std::nullopt;
    // The type comes from the file found, because the requested name may have no extension.
    res.mimeType = MimeTypeOfName(found.filename().string());
    return res;
}

std::string UserInterfaceLanguage()
{
    // The first variable that is not empty decides, even when it names the C locale. "de_AT.UTF-8"
    // gives "de", and "C.UTF-8" gives "en".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value)
            continue;
        std::string_view v(value);
        v = v.substr(0, v.find_first_of("_.@"));
        std::string lang = LowerAscii(v);
        if (lang.empty() || lang == "c" || lang == "posix")
            return "en";
        return lang;
    }
    return "en";
}

std::filesystem::path ModuleFolderContaining(const void* address)
{
    Dl_info info{};
    // dladdr names the loaded object that holds the address, which may be a shared library rather
    // than the program. An address outside every loaded object gives an empty path.
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code ec;
    // Symbolic links are resolved, so resources are looked for beside the real file and not beside
    // a link to it.
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec)
        file = info.dli_fname;
    return file.parent_path();
}

} // namespace platform
