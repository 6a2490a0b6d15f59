/*
 * Converts GUIDs to and from text. Both parsing overloads share one template, which reports
 * malformed text as an empty optional. Formatting is done once, in narrow characters, and the wide
 * form is widened from that. The platform-named functions at the end, built only off Windows, wrap
 * these and turn the outcome into a character count or an HRESULT.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <cwchar>

namespace platform::com {

namespace {

template <class Char>
std::optional<GUID> Parse(std::basic_string_view<Char> text)
{
    // Stripping the braces leaves 36 characters, so both forms share the checks below.
    if (text.size() == 38) {
        if (text.front() != Char('{') || text.back() != Char('}')) return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    auto hex = [](Char c) -> int {
        if (c >= Char('0') && c <= Char('9')) return c - Char('0');
        if (c >= Char('a') && c <= Char('f')) return c - Char('a') + 10;
        if (c >= Char('A') && c <= Char('F')) return c - Char('A') + 10;
        return -1;
    };
    std::uint8_t bytes[16];
    int n = 0;
    // Each group has an even number of digits, so pairs never straddle a dash and i + 1 stays at
    // most 35.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != Char('-')) return std::nullopt;
            ++i;
            continue;
        }
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // The bytes are in text order, most significant first; shifting gives the same number on any
    // byte order: "00020400" becomes 0x00020400.
    g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}

}  // namespace

std::string GuidToNarrowString(REFGUID g, bool braces)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X%s", braces ? "{" : "",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7], braces ? "}" : "");
    return buf;
}

std::wstring GuidToString(REFGUID guid, bool braces)
{
    std::string narrow = GuidToNarrowString(guid, braces);
    // Widening char by char is enough because the text is pure ASCII.
    return std::wstring(narrow.begin(), narrow.end());
}

std::optional<GUID> GuidFromString(std::wstring_view text) { return Parse(text); }
std::optional<GUID> GuidFromString(std::string_view text) { return Parse(text); }

}  // namespace platform::com

#ifndef _WIN32
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int size)
{
    std::wstring text = platform::com::GuidToString(guid, true);
    // size counts characters, not bytes: 38 plus the zero needs 39, and with less the buffer stays
    // untouched.
    if (!buffer || size < static_cast<int>(text.size()) + 1) return 0;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid)
{
    if (!text || !clsid) return E_INVALIDARG;
    std::wstring_view view(text);
    // Needed because the parser would also take the bare 36 characters.
    if (view.size() != 38) return CO_E_CLASSSTRING;  // braced form only
    auto parsed = platform::com::GuidFromString(view);
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT IIDFromString(const wchar_t* text, IID* iid) { return CLSIDFromString(text, iid); }
#endif
