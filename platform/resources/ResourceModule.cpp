#include "platform/resources/ResourceModule.h"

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
    return !in.bad();
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

bool IsSafeName(std::string_view name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

std::string MimeTypeOf(const std::filesystem::path& path)
{
    static const std::map<std::string, std::string> kTypes = {
        {".png", "image/png"},  {".gif", "image/gif"},       {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".ico", "image/x-icon"},   {".html", "text/html"},
        {".htm", "text/html"},  {".css", "text/css"},        {".js", "text/javascript"},
    };
    auto it = kTypes.find(Lower(path.extension().string()));
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

} // namespace

CResourceModule CResourceModule::Load(const std::filesystem::path& folder, std::string_view language)
{
    CResourceModule module;
    module.m_folder = folder;
    std::string wanted = Lower(language);
    for (const std::string& lang : {wanted, std::string("en")}) {
        if (lang.empty() || !IsSafeName(lang))
            continue;
        std::string text;
        if (ReadFile(folder / ("strings." + lang + ".txt"), text)) {
            module.m_strings = CStringTable::Parse(text);
            module.m_language = lang;
            break;
        }
    }
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder / "icons", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (Lower(path.extension().string()) != ".ico")
            continue;
        const std::string stem = path.stem().string();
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

const Icon* CResourceModule::LoadIcon(unsigned id) const
{
    auto it = m_icons.find(id);
    return it == m_icons.end() ? nullptr : &it->second;
}

std::optional<HtmlResource> CResourceModule::LoadHtmlResource(std::string_view name) const
{
    if (!IsSafeName(name))
        return std::nullopt;
    const std::filesystem::path dir = m_folder / "html";
    std::filesystem::path found = dir / std::string(name);
    std::error_code ec;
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
    res.mimeType = MimeTypeOf(found);
    return res;
}

std::string UserInterfaceLanguage()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value)
            continue;
        std::string_view v(value);
        v = v.substr(0, v.find_first_of("_.@"));
        std::string lang = Lower(v);
        if (lang.empty() || lang == "c" || lang == "posix")
            return "en";
        return lang;
    }
    return "en";
}

std::filesystem::path ModuleFolderContaining(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code ec;
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec)
        file = info.dli_fname;
    return file.parent_path();
}

bool ParseResourceUrl(std::string_view url, std::string& module, std::string& name)
{
    constexpr std::string_view kScheme = "res://";
    if (url.size() <= kScheme.size() || Lower(url.substr(0, kScheme.size())) != kScheme)
        return false;
    std::string_view rest = url.substr(kScheme.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return false;
    std::string_view last = rest.substr(rest.rfind('/') + 1);
    if (last.empty())
        return false;
    module = std::string(rest.substr(0, slash));
    name = std::string(last);
    return true;
}

} // namespace platform
