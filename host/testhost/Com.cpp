/*
 * Converts variants, GUIDs, HRESULTs and UTF-8 to and from C++ strings for the test host, keeping
 * no state and leaving the variants it reads unchanged.
 */
#include "host/testhost/Com.h"

#include <cstdio>

namespace testhost {

std::wstring VariantText(const VARIANT* value)
{
    if (!value)
        return {};
    // The recursion also handles a null reference, which ends as empty text.
    if (V_VT(value) == (VT_VARIANT | VT_BYREF))
        return VariantText(V_VARIANTREF(value));
    if (V_VT(value) == VT_BSTR)
        return FromBstr(V_BSTR(value));
    if (V_VT(value) == (VT_BSTR | VT_BYREF) && V_BSTRREF(value))
        return FromBstr(*V_BSTRREF(value));
    return {};
}

bool VariantIsFalse(const VARIANT& value)
{
    switch (V_VT(&value)) {
    case VT_BOOL: return V_BOOL(&value) == VARIANT_FALSE;
    case VT_I2: return V_I2(&value) == 0;
    case VT_I4: return V_I4(&value) == 0;
    case VT_INT: return V_INT(&value) == 0;
    // Other types, VT_EMPTY included, are not false, so callers must sort out missing arguments
    // first.
    default: return false;
    }
}

std::wstring GuidText(REFGUID guid)
{
    // A GUID in braces takes 38 characters plus the terminator.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring HresultText(HRESULT hr)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string Utf8(const std::wstring& text)
{
    // The Windows call rejects a zero length, so empty text returns early.
    if (text.empty())
        return {};
    // The first call only measures: a single "é" gives 2 bytes, with no terminator counted.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

} // namespace testhost
