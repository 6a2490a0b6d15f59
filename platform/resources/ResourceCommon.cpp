#include "platform/resources/ResourceModule.h"
#include "platform/resources/ResourceNames.h"

#include <algorithm>

namespace platform {

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    // Only A to Z change, whatever the locale, so the bytes of UTF-8 characters pass through
    // intact.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

bool IsSafeResourceName(std::string_view name)
{
    // With no separators accepted below and no leading dot, the name stays a single path component
    // and cannot be "." or "..".
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

std::string MimeTypeOfName(std::string_view name)
{
    static const std::map<std::string, std::string, std::less<>> kTypes = {
        {".png", "image/png"},  {".gif", "image/gif"},       {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".ico", "image/x-icon"},   {".html", "text/html"},
        {".htm", "text/html"},  {".css", "text/css"},        {".js", "text/javascript"},
    };
    const size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".png", counts as having no extension.
    if (dot == std::string_view::npos || dot == 0)
        return "application/octet-stream";
    auto it = kTypes.find(LowerAscii(name.substr(dot)));
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

const Icon* CResourceModule::LoadIcon(unsigned id) const
{
    auto it = m_icons.find(id);
    // The pointer refers to the entry inside m_icons, so it must not outlive this module.
    return it == m_icons.end() ? nullptr : &it->second;
}

bool ParseResourceUrl(std::string_view url, std::string& module, std::string& name)
{
    constexpr std::string_view kScheme = "res://";
    if (url.size() <= kScheme.size() || LowerAscii(url.substr(0, kScheme.size())) != kScheme)
        return false;
    std::string_view rest = url.substr(kScheme.size());
    // The query and fragment go first, since a slash inside them would otherwise be taken for the
    // start of the name.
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
