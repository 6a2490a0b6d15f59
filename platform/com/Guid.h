// GUID, IID and CLSID with their two text forms: braced "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
// (38 characters, as StringFromGUID2 writes it) and bare (the 36 characters inside the braces).
#pragma once

#include "platform/com/Types.h"

#include <compare>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <objbase.h>
#else
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline constexpr GUID GUID_NULL{};

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
#endif

// Byte-wise order, so that GUIDs can key a std::map.
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

namespace platform::com {

// Builds a GUID from its bare text form at compile time; a malformed text does not compile
// when used in a constant expression.
consteval GUID MakeGuid(const char (&text)[37])
{
    auto hex = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        throw "not a hexadecimal digit";
    };
    auto field = [&](int from, int count) -> std::uint32_t {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 4) | hex(text[from + i]);
        return v;
    };
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "not a GUID";
    GUID g{};
    g.Data1 = field(0, 8);
    g.Data2 = static_cast<std::uint16_t>(field(9, 4));
    g.Data3 = static_cast<std::uint16_t>(field(14, 4));
    g.Data4[0] = static_cast<std::uint8_t>(field(19, 2));
    g.Data4[1] = static_cast<std::uint8_t>(field(21, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(field(24 + 2 * i, 2));
    return g;
}

// Text forms, upper-case hexadecimal as the platform writes them.
std::wstring GuidToString(REFGUID guid, bool braces = true);
std::string GuidToNarrowString(REFGUID guid, bool braces = true);

// Parses either text form (braced or bare; hexadecimal in either case). Anything else,
// including surrounding blanks, gives no value.
std::optional<GUID> GuidFromString(std::wstring_view text);
std::optional<GUID> GuidFromString(std::string_view text);

}  // namespace platform::com

#ifndef _WIN32
// The platform's spellings. StringFromGUID2 writes the braced form with its terminating
// zero into buffer and returns the characters written including the zero (39), or 0 when the
// buffer is too small. CLSIDFromString/IIDFromString accept the braced form only, as there.
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int size);
HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid);
HRESULT IIDFromString(const wchar_t* text, IID* iid);
#endif
