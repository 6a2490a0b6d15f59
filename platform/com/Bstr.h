// BSTR, the text of COM calls, and CComBSTR, the RAII holder of one.
//
// A BSTR points at the text; the 4 bytes before it hold its length in BYTES, and a zero
// wchar_t follows it (the text may hold zeros of its own: the length decides). Only the Sys*
// calls allocate and free one; a null BSTR is the empty text. Lengths are in wchar_t units
// (16 bits on Windows, 32 on Linux). Who owns what, as the platform says: an in-parameter
// stays the caller's; an out-parameter (BSTR*) is allocated by the callee and freed by the
// caller.
//
// On Windows these are the real calls of <oleauto.h>; CComBSTR is ours on both builds.
#pragma once

#include "platform/com/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <oleauto.h>
#else
typedef wchar_t OLECHAR;
typedef OLECHAR* BSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

// A copy of the zero-terminated text; null for null (or when memory runs out).
BSTR SysAllocString(const OLECHAR* text);
// length characters copied from text, or zeros when text is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);  // null is fine
UINT SysStringLen(BSTR text);      // 0 for null
UINT SysStringByteLen(BSTR text);  // 0 for null
// Replace *text with a new copy (the old one is freed); FALSE, and *text unchanged, when
// memory runs out.
INT SysReAllocString(BSTR* text, const OLECHAR* source);
INT SysReAllocStringLen(BSTR* text, const OLECHAR* source, UINT length);
#endif

// The owner of one BSTR, as ATL's: frees it when it goes, copies on copy.
class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(std::nullptr_t) {}
    CComBSTR(LPCOLESTR text) : m_str(text ? SysAllocString(text) : nullptr) {}
    // length characters of text (zeros when text is null).
    CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length))) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { Empty(); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other)) CComBSTR(other).Swap(*this);
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Empty();
            m_str = std::exchange(other.m_str, nullptr);
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR text)
    {
        CComBSTR(text).Swap(*this);
        return *this;
    }

    operator BSTR() const { return m_str; }
    // For out-parameters: the callee's BSTR lands here (an old one is freed first).
    BSTR* operator&()
    {
        Empty();
        return &m_str;
    }
    bool operator!() const { return m_str == nullptr; }
    // Text comparisons, as ATL's (null equals the empty text).
    bool operator==(const CComBSTR& other) const { return Equals(other.m_str, other.Length()); }
    bool operator==(LPCOLESTR text) const { return Equals(text, text ? std::char_traits<OLECHAR>::length(text) : 0); }
    bool operator!=(const CComBSTR& other) const { return !(*this == other); }
    bool operator!=(LPCOLESTR text) const { return !(*this == text); }

    unsigned int Length() const { return SysStringLen(m_str); }
    unsigned int ByteLength() const { return SysStringByteLen(m_str); }
    void Empty()
    {
        if (m_str) SysFreeString(std::exchange(m_str, nullptr));
    }
    // Takes over src (the old text is freed) / hands the text out.
    void Attach(BSTR src)
    {
        if (src != m_str) {
            Empty();
            m_str = src;
        }
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    // A new BSTR with the same text, for the caller to free.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* out) const
    {
        if (!out) return E_POINTER;
        *out = Copy();
        return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    void Swap(CComBSTR& other) noexcept { std::swap(m_str, other.m_str); }

    BSTR m_str = nullptr;

private:
    bool Equals(const OLECHAR* text, std::size_t length) const
    {
        return Length() == length && std::char_traits<OLECHAR>::compare(m_str ? m_str : L"", text ? text : L"", length) == 0;
    }
};

namespace platform::com {

// The text of a BSTR, every character its length covers (null gives "").
inline std::wstring_view BstrView(BSTR text) { return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view(); }
inline std::wstring BstrText(BSTR text) { return std::wstring(BstrView(text)); }
// A BSTR holding the text (which may contain zeros).
inline CComBSTR ToBstr(std::wstring_view text)
{
    return CComBSTR(static_cast<int>(text.size()), text.empty() ? L"" : text.data());
}
// Answers an out-parameter with a new BSTR of text, for the caller to free.
inline HRESULT ReturnBstr(std::wstring_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.empty() ? L"" : text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform::com
