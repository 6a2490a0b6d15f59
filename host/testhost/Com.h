// What the test host's COM objects share: reference counting, an IDispatch without type
// information, BSTR and VARIANT helpers.
#pragma once

#include "host/testhost/ComRef.h"

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <utility>

namespace testhost {

// IUnknown for a class with `void* Find(REFIID)`, which answers the interfaces it has (the
// object starts with one reference, which Make hands out).
#define TESTHOST_IUNKNOWN                                                                  \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override             \
    {                                                                                      \
        if (!ppv)                                                                          \
            return E_POINTER;                                                              \
        *ppv = Find(riid);                                                                 \
        if (!*ppv)                                                                         \
            return E_NOINTERFACE;                                                          \
        AddRef();                                                                          \
        return S_OK;                                                                       \
    }                                                                                      \
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }    \
    ULONG STDMETHODCALLTYPE Release() override                                             \
    {                                                                                      \
        ULONG left = InterlockedDecrement(&m_refs);                                        \
        if (left == 0)                                                                     \
            delete this;                                                                   \
        return left;                                                                       \
    }                                                                                      \
                                                                                           \
private:                                                                                   \
    LONG m_refs = 1;                                                                       \
                                                                                           \
public:

// IDispatch of an object that is called through its own interfaces only.
#define TESTHOST_NO_TYPEINFO                                                               \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override                       \
    {                                                                                      \
        if (count)                                                                         \
            *count = 0;                                                                    \
        return S_OK;                                                                       \
    }                                                                                      \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override \
    {                                                                                      \
        return DISP_E_UNKNOWNNAME;                                                         \
    }                                                                                      \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override \
    {                                                                                      \
        return DISP_E_MEMBERNOTFOUND;                                                      \
    }

template <class T, class... Args>
ComPtr<T> Make(Args&&... args)
{
    ComPtr<T> object;
    object.Attach(new T(std::forward<Args>(args)...));
    return object;
}

// Hands out one more reference to the object as the interface I.
template <class I, class T>
HRESULT Give(T* object, I** out)
{
    if (!out)
        return E_POINTER;
    *out = object;
    if (object)
        (*out)->AddRef();
    return S_OK;
}

inline std::wstring FromBstr(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

inline HRESULT GiveBstr(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The string in a variant (also by reference or in a variant by reference); empty otherwise.
std::wstring VariantText(const VARIANT* value);
// Whether a variant holds a value that counts as false (VT_BOOL false, a zero integer).
bool VariantIsFalse(const VARIANT& value);
std::wstring GuidText(REFGUID guid);
std::wstring HresultText(HRESULT hr);

// UTF-8 for printing and files, and back.
std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace testhost
