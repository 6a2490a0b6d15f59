// VARIANT: the tagged value of dispatch calls, limited to the types the add-on passes.
//
// Unlike the platform's plain struct, this VARIANT is a value type: copying adds a reference
// to an interface it holds, destruction releases it, and a VT_BSTR holds a std::wstring. By-
// reference variants (VT_BYREF | type) hold a pointer to storage owned by the caller and own
// nothing. CComVariant is the same type.
#pragma once

#include "platform/com/Unknown.h"

#include <string>

struct IDispatch;

typedef std::uint16_t VARTYPE;
typedef std::int16_t VARIANT_BOOL;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        SHORT iVal;
        LONG lVal;
        ULONG ulVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        IUnknown* punkVal;  // owned (one reference) when vt is VT_UNKNOWN
        IDispatch* pdispVal;  // owned (one reference) when vt is VT_DISPATCH
        // By reference: not owned.
        SHORT* piVal;
        LONG* plVal;
        VARIANT_BOOL* pboolVal;
        std::wstring* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
    };
    std::wstring bstrVal;  // the text when vt is VT_BSTR

    VARIANT() : lVal(0) {}
    VARIANT(SHORT v) : vt(VT_I2), lVal(0) { iVal = v; }
    VARIANT(int v) : vt(VT_I4), lVal(v) {}
    VARIANT(LONG v, VARTYPE type) : vt(type), lVal(v) {}  // VT_I4, VT_ERROR, VT_UI4
    VARIANT(bool v) : vt(VT_BOOL), lVal(0) { boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
    VARIANT(const wchar_t* text) : vt(VT_BSTR), lVal(0), bstrVal(text ? text : L"") {}
    VARIANT(std::wstring text) : vt(VT_BSTR), lVal(0), bstrVal(std::move(text)) {}
    VARIANT(IUnknown* p);
    VARIANT(IDispatch* p);
    VARIANT(const VARIANT& other);
    VARIANT(VARIANT&& other) noexcept;
    VARIANT& operator=(const VARIANT& other);
    VARIANT& operator=(VARIANT&& other) noexcept;
    ~VARIANT() { Clear(); }

    // By-reference variants pointing at the caller's storage.
    static VARIANT ByRef(VARIANT* target);
    static VARIANT ByRef(VARIANT_BOOL* target);
    static VARIANT ByRef(LONG* target);
    static VARIANT ByRefI2(SHORT* target);  // SHORT and VARIANT_BOOL are one C++ type
    static VARIANT ByRef(std::wstring* target);
    static VARIANT ByRef(IDispatch** target);

    // Back to VT_EMPTY, releasing an interface held.
    void Clear();
    bool IsByRef() const { return (vt & VT_BYREF) != 0; }
    // The variant itself, or the one a VT_BYREF | VT_VARIANT points at.
    const VARIANT& Deref() const { return vt == (VT_BYREF | VT_VARIANT) && pvarVal ? *pvarVal : *this; }

    // Readers that look through VT_BYREF; a value of another type gives the default.
    std::wstring AsString() const;         // VT_BSTR text
    LONG AsLong(LONG fallback = 0) const;  // VT_I2, VT_I4, VT_UI4, VT_BOOL, VT_ERROR
    bool AsBool(bool fallback = false) const;
    IDispatch* AsDispatch() const;  // VT_DISPATCH; not AddRef'd
    IUnknown* AsUnknown() const;    // VT_UNKNOWN or VT_DISPATCH; not AddRef'd
};

typedef VARIANT VARIANTARG;
typedef VARIANT CComVariant;
