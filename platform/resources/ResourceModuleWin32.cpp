#include "platform/resources/ResourceModule.h"
#include "platform/resources/ResourceNames.h"

#include <cstring>
#include <vector>

#include "platform/config/ModulePath.h"
#include "platform/text/Text.h"

namespace platform {

namespace {

// The bytes of a found resource, or an empty view.
std::string_view ResourceBytes(HMODULE module, HRSRC found)
{
    if (!found)
        return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    return data ? std::string_view(static_cast<const char*>(data), ::SizeofResource(module, found)) : std::string_view();
}

// The primary language of a language name ("de", "de-AT", "en"); 0 when it names none.
WORD PrimaryLanguageOf(std::string_view language)
{
    const std::wstring name = Utf8ToWide(language);
    if (name.empty())
        return 0;
    const LCID lcid = ::LocaleNameToLCID(name.c_str(), 0);
    return lcid ? PRIMARYLANGID(LANGIDFROMLCID(lcid)) : 0;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<WORD>*>(names)->push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// The numbered resources of a type.
std::vector<WORD> NumberedResources(HMODULE module, LPCWSTR type)
{
    std::vector<WORD> names;
    ::EnumResourceNamesW(module, type, CollectName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

// The language of a resource whose primary language is `primary`, if there is one.
std::optional<WORD> LanguageOf(HMODULE module, LPCWSTR type, WORD name, WORD primary)
{
    std::vector<WORD> languages;
    ::EnumResourceLanguagesW(module, type, MAKEINTRESOURCEW(name), CollectLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
    for (WORD language : languages)
        if (PRIMARYLANGID(language) == primary)
            return language;
    return std::nullopt;
}

// The strings of one string-table block: 16 counted UTF-16 texts, ids (block - 1) * 16 on.
void ReadStringBlock(std::string_view bytes, WORD block, CStringTable& table)
{
    size_t at = 0;
    for (unsigned i = 0; i < 16 && at + 2 <= bytes.size(); ++i) {
        std::uint16_t length;
        std::memcpy(&length, bytes.data() + at, 2);
        at += 2;
        if (at + 2u * length > bytes.size())
            return;
        std::wstring text(length, L'\0');
        std::memcpy(text.data(), bytes.data() + at, 2u * length);
        at += 2u * length;
        if (length)  // an empty slot is no string, as the compiler writes unused ids
            table.Set((block - 1u) * 16u + i, std::move(text));
    }
}

// The strings of every block that has the primary language; false when no block has it.
bool ReadStrings(HMODULE module, WORD primary, CStringTable& table)
{
    bool any = false;
    for (WORD block : NumberedResources(module, RT_STRING)) {
        auto language = LanguageOf(module, RT_STRING, block, primary);
        if (!language)
            continue;
        any = true;
        ReadStringBlock(ResourceBytes(module, ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(block), *language)),
                        block, table);
    }
    return any;
}

#pragma pack(push, 2)
struct GroupIconEntry {  // an entry of an RT_GROUP_ICON directory
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The icon of a group, as an icon file holding its 16 by 16 image of the most colours (else
// its first image). Chosen here rather than by user32, which would need a desktop.
std::optional<Icon> ReadIcon(HMODULE module, WORD group)
{
    std::string_view directory = ResourceBytes(module, ::FindResourceW(module, MAKEINTRESOURCEW(group), RT_GROUP_ICON));
    if (directory.size() < 6)
        return std::nullopt;
    WORD count;
    std::memcpy(&count, directory.data() + 4, 2);
    std::optional<GroupIconEntry> best;
    for (WORD i = 0; i < count && 6 + (i + 1u) * sizeof(GroupIconEntry) <= directory.size(); ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, directory.data() + 6 + i * sizeof(GroupIconEntry), sizeof entry);
        const bool small = entry.width == 16 && entry.height == 16;
        if (!best || (small && (best->width != 16 || best->height != 16 || entry.bitCount > best->bitCount)))
            best = entry;
    }
    if (!best)
        return std::nullopt;
    std::string_view image = ResourceBytes(module, ::FindResourceW(module, MAKEINTRESOURCEW(best->id), RT_ICON));
    // An icon file of that one image: header, one 16-byte entry, the image at offset 22.
    std::string file(22, '\0');
    const WORD header[3] = {0, 1, 1};
    std::memcpy(file.data(), header, 6);
    std::memcpy(file.data() + 6, &*best, 8);  // size, colours, planes, depth
    const DWORD bytes = static_cast<DWORD>(image.size()), offset = 22;
    std::memcpy(file.data() + 14, &bytes, 4);
    std::memcpy(file.data() + 18, &offset, 4);
    file.append(image);
    return ParseIconFile(file);
}

// The type of a resource by its name's extension, else by its first bytes.
std::string MimeTypeOf(std::string_view name, std::string_view bytes)
{
    std::string type = MimeTypeOfName(name);
    if (type != "application/octet-stream")
        return type;
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "image/png";
    if (bytes.substr(0, 6) == "GIF89a" || bytes.substr(0, 6) == "GIF87a")
        return "image/gif";
    if (bytes.substr(0, 3) == "\xFF\xD8\xFF")
        return "image/jpeg";
    return type;
}

} // namespace

CResourceModule CResourceModule::Load(HMODULE module, std::string_view language)
{
    CResourceModule resources;
    resources.m_module = module;
    if (!module)
        return resources;
    for (const std::string& lang : {LowerAscii(language), std::string("en")}) {
        const WORD primary = PrimaryLanguageOf(lang);
        if (primary && ReadStrings(module, primary, resources.m_strings)) {
            resources.m_language = lang;
            break;
        }
    }
    for (WORD group : NumberedResources(module, RT_GROUP_ICON))
        if (auto icon = ReadIcon(module, group))
            resources.m_icons[group] = std::move(*icon);
    return resources;
}

CResourceModule CResourceModule::OfModuleContaining(const void* address, std::string_view language,
                                                    const std::filesystem::path&)
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(address), &module);
    return Load(module, language);
}

std::optional<HtmlResource> CResourceModule::LoadHtmlResource(std::string_view name) const
{
    if (!m_module || !IsSafeResourceName(name))
        return std::nullopt;
    const std::wstring wide = Utf8ToWide(name);
    HRSRC found = ::FindResourceW(m_module, wide.c_str(), RT_HTML);
    if (!found)
        return std::nullopt;
    const std::string_view bytes = ResourceBytes(m_module, found);
    return HtmlResource{std::string(bytes), MimeTypeOf(name, bytes)};
}

std::string UserInterfaceLanguage()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (!::LCIDToLocaleName(MAKELCID(::GetThreadUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0))
        return "en";
    std::string language = LowerAscii(WideToUtf8(name));
    language = language.substr(0, language.find('-'));
    return language.empty() ? "en" : language;
}

std::filesystem::path ModuleFolderContaining(const void* address)
{
    return BinaryHolding(address).file.parent_path();
}

} // namespace platform
