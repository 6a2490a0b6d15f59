/*
 * Keeps the ownership of tagged values straight: vt decides what the union holds and whether
 * clearing must free or release it. Builds without _WIN32 get VariantInit, VariantClear and
 * VariantCopy from here; CComVariant rests on those calls, and the readers in platform::com look
 * at a value without taking ownership. Constructors cannot return an HRESULT, so a failed
 * allocation or copy is kept as VT_ERROR with the code in scode. vt and the union must change
 * together, because the destructor frees by vt.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"

#ifndef _WIN32
namespace {

// The types VariantClear and VariantCopy know (VT_BYREF | any of them, too).
bool KnownType(VARTYPE vt)
{
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    // Bits outside the type mask and VT_BYREF are refused: 0x2008 masks to 8 (VT_BSTR), but the
    // leftover 0x2000 makes the type unknown.
    case VT_UINT: return (vt & ~(VT_TYPEMASK | VT_BYREF)) == 0;
    // A variant cannot hold another one directly, only point at it.
    case VT_VARIANT: return (vt & VT_BYREF) != 0;
    default: return false;
    }
}

}  // namespace

void VariantInit(VARIANTARG* v)
{
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    // brecVal spans the whole union, so this zeroes all of it whichever member is read later.
    v->brecVal = {nullptr, nullptr};
}

HRESULT VariantClear(VARIANTARG* v)
{
    if (!v) return E_INVALIDARG;
    if (!KnownType(v->vt)) return DISP_E_BADVARTYPE;
    // The switch takes vt with its flag bits, so VT_BYREF | VT_BSTR (0x4008) misses VT_BSTR and
    // the caller's string is not freed.
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    default: break;  // nothing owned (numbers, by-reference values)
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src)
{
    if (!dest || !src) return E_INVALIDARG;
    if (!KnownType(src->vt)) return DISP_E_BADVARTYPE;
    // Without this test, clearing dest would destroy the very value about to be copied.
    if (dest == src) return S_OK;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // Copying by stored length rather than up to a terminator keeps embedded null characters.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        // dest has been cleared by now, so it stays VT_EMPTY when memory runs out.
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
        // Both pointer types share the union's storage, so punkVal reaches either one; the added
        // reference is the one dest will release.
        src->punkVal->AddRef();
    }
    *dest = copy;
    return S_OK;
}
#endif

// ---- CComVariant

CComVariant::CComVariant(LPCOLESTR text)
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);  // null stays null: the empty text
    // A null result is a failure only if there was text to copy.
    if (!bstrVal && text) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

CComVariant::CComVariant(const CComBSTR& text)
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = text.Copy();
    if (!bstrVal && text.m_str) {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
    }
}

CComVariant::CComVariant(bool value)
{
    VariantInit(this);
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, so VariantLong reads true back as -1, not 1.
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(short value)
{
    VariantInit(this);
    vt = VT_I2;
    iVal = value;
}

CComVariant::CComVariant(int value, VARTYPE type)
{
    VariantInit(this);
    // A type other than VT_ERROR or VT_INT falls back to VT_I4, so vt cannot name a pointer type
    // while the union holds a number.
    vt = type == VT_ERROR || type == VT_INT ? type : VARTYPE(VT_I4);
    lVal = value;
}

CComVariant::CComVariant(long value, VARTYPE type)
{
    VariantInit(this);
    vt = type == VT_ERROR ? type : VARTYPE(VT_I4);
    lVal = static_cast<LONG>(value);
}

CComVariant::CComVariant(unsigned int value, VARTYPE type)
{
    VariantInit(this);
    vt = type == VT_UINT ? type : VARTYPE(VT_UI4);
    ulVal = value;
}

CComVariant::CComVariant(IDispatch* value)
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = value;
    // A null pointer still gives a VT_DISPATCH value; VariantClear checks for null before
    // releasing.
    if (value) value->AddRef();
}

CComVariant::CComVariant(IUnknown* value)
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = value;
    if (value) value->AddRef();
}

void CComVariant::InternalCopy(const VARIANT* src)
{
    // The const_cast serves headers that declare the source parameter without const.
    HRESULT hr = VariantCopy(this, const_cast<VARIANT*>(src));
    if (FAILED(hr)) {
        vt = VT_ERROR;
        scode = hr;
    }
}

HRESULT CComVariant::Attach(VARIANT* src)
{
    if (!src) return E_INVALIDARG;
    if (src == this) return S_OK;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    // The bits move without a new reference or string, so src must be emptied next or both would
    // free the same value.
    static_cast<VARIANT&>(*this) = *src;
    VariantInit(src);
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest)
{
    if (!dest) return E_POINTER;
    if (dest == this) return S_OK;
    // dest must already be initialized, since its old vt decides what is freed here.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *this;
    VariantInit(this);
    return S_OK;
}

// ---- readers

namespace platform::com {

namespace {
// The result holds only the address, so target must outlive every use of it.
VARIANT ByRef(VARTYPE type, void* target)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_BYREF | type);
    v.byref = target;
    return v;
}
}  // namespace

VARIANT MakeByRef(VARIANT* target) { return ByRef(VT_VARIANT, target); }
VARIANT MakeByRef(VARIANT_BOOL* target) { return ByRef(VT_BOOL, target); }
VARIANT MakeByRef(LONG* target) { return ByRef(VT_I4, target); }
VARIANT MakeByRefI2(SHORT* target) { return ByRef(VT_I2, target); }
VARIANT MakeByRef(BSTR* target) { return ByRef(VT_BSTR, target); }
VARIANT MakeByRef(IDispatch** target) { return ByRef(VT_DISPATCH, target); }

// Follows one level only. With a null pvarVal the outer variant comes back, and its type matches
// no reader's case, so they give their defaults.
const VARIANT& Deref(const VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v; }

std::wstring VariantText(const VARIANT* p)
{
    if (!p) return {};
    const VARIANT& v = Deref(*p);
    if (v.vt == VT_BSTR) return BstrText(v.bstrVal);
    if (v.vt == (VT_BYREF | VT_BSTR) && v.pbstrVal) return BstrText(*v.pbstrVal);
    return {};
}

LONG VariantLong(const VARIANT* p, LONG fallback)
{
    if (!p) return fallback;
    const VARIANT& v = Deref(*p);
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: return v.lVal;
    case VT_UI4:
    // Values above the signed range wrap: 4294967295 reads as -1.
    case VT_UINT: return static_cast<LONG>(v.ulVal);
    case VT_BOOL: return v.boolVal;
    case VT_BYREF | VT_I2: return v.piVal ? *v.piVal : fallback;
    case VT_BYREF | VT_I4: return v.plVal ? *v.plVal : fallback;
    case VT_BYREF | VT_BOOL: return v.pboolVal ? *v.pboolVal : fallback;
    default: return fallback;
    }
}

bool VariantBool(const VARIANT* p, bool fallback)
{
    if (!p) return fallback;
    const VARIANT& v = Deref(*p);
    switch (v.vt) {
    case VT_BOOL: return v.boolVal != VARIANT_FALSE;
    case VT_BYREF | VT_BOOL: return v.pboolVal ? *v.pboolVal != VARIANT_FALSE : fallback;
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_BYREF | VT_I2:
    // VT_ERROR is not among these cases: VariantLong reads it as a number, but here it gives the
    // fallback.
    case VT_BYREF | VT_I4: return VariantLong(&v) != 0;
    default: return fallback;
    }
}

IDispatch* VariantDispatch(const VARIANT* p)
{
    if (!p) return nullptr;
    const VARIANT& v = Deref(*p);
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    if (v.vt == (VT_BYREF | VT_DISPATCH) && v.ppdispVal) return *v.ppdispVal;
    return nullptr;
}

IUnknown* VariantUnknown(const VARIANT* p)
{
    if (!p) return nullptr;
    const VARIANT& v = Deref(*p);
    if (v.vt == VT_UNKNOWN) return v.punkVal;
    return VariantDispatch(&v);
}

}  // namespace platform::com
