#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"

VARIANT::VARIANT(IUnknown* p) : vt(VT_UNKNOWN), lVal(0)
{
    punkVal = p;
    if (p) p->AddRef();
}

VARIANT::VARIANT(IDispatch* p) : vt(VT_DISPATCH), lVal(0)
{
    pdispVal = p;
    if (p) p->AddRef();
}

VARIANT::VARIANT(const VARIANT& other) : vt(other.vt), lVal(0), bstrVal(other.bstrVal)
{
    byref = other.byref;
    if (vt == VT_UNKNOWN && punkVal) punkVal->AddRef();
    if (vt == VT_DISPATCH && pdispVal) pdispVal->AddRef();
}

VARIANT::VARIANT(VARIANT&& other) noexcept : vt(other.vt), lVal(0), bstrVal(std::move(other.bstrVal))
{
    byref = other.byref;
    other.vt = VT_EMPTY;
    other.byref = nullptr;
}

VARIANT& VARIANT::operator=(const VARIANT& other)
{
    if (this != &other) {
        VARIANT copy(other);
        *this = std::move(copy);
    }
    return *this;
}

VARIANT& VARIANT::operator=(VARIANT&& other) noexcept
{
    if (this != &other) {
        Clear();
        vt = other.vt;
        byref = other.byref;
        bstrVal = std::move(other.bstrVal);
        other.vt = VT_EMPTY;
        other.byref = nullptr;
        other.bstrVal.clear();
    }
    return *this;
}

void VARIANT::Clear()
{
    if (vt == VT_UNKNOWN && punkVal) punkVal->Release();
    if (vt == VT_DISPATCH && pdispVal) pdispVal->Release();
    vt = VT_EMPTY;
    byref = nullptr;
    lVal = 0;
    bstrVal.clear();
}

namespace {
VARIANT MakeByRef(VARTYPE type, void* target)
{
    VARIANT v;
    v.vt = static_cast<VARTYPE>(VT_BYREF | type);
    v.byref = target;
    return v;
}
}  // namespace

VARIANT VARIANT::ByRef(VARIANT* target) { return MakeByRef(VT_VARIANT, target); }
VARIANT VARIANT::ByRef(VARIANT_BOOL* target) { return MakeByRef(VT_BOOL, target); }
VARIANT VARIANT::ByRef(LONG* target) { return MakeByRef(VT_I4, target); }
VARIANT VARIANT::ByRefI2(SHORT* target) { return MakeByRef(VT_I2, target); }
VARIANT VARIANT::ByRef(std::wstring* target) { return MakeByRef(VT_BSTR, target); }
VARIANT VARIANT::ByRef(IDispatch** target) { return MakeByRef(VT_DISPATCH, target); }

std::wstring VARIANT::AsString() const
{
    const VARIANT& v = Deref();
    if (v.vt == VT_BSTR) return v.bstrVal;
    if (v.vt == (VT_BYREF | VT_BSTR) && v.pbstrVal) return *v.pbstrVal;
    return {};
}

LONG VARIANT::AsLong(LONG fallback) const
{
    const VARIANT& v = Deref();
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_ERROR: return v.lVal;
    case VT_UI4: return static_cast<LONG>(v.ulVal);
    case VT_BOOL: return v.boolVal;
    case VT_BYREF | VT_I2: return v.piVal ? *v.piVal : fallback;
    case VT_BYREF | VT_I4: return v.plVal ? *v.plVal : fallback;
    case VT_BYREF | VT_BOOL: return v.pboolVal ? *v.pboolVal : fallback;
    default: return fallback;
    }
}

bool VARIANT::AsBool(bool fallback) const
{
    const VARIANT& v = Deref();
    switch (v.vt) {
    case VT_BOOL: return v.boolVal != VARIANT_FALSE;
    case VT_BYREF | VT_BOOL: return v.pboolVal ? *v.pboolVal != VARIANT_FALSE : fallback;
    case VT_I2:
    case VT_I4:
    case VT_UI4:
    case VT_BYREF | VT_I2:
    case VT_BYREF | VT_I4: return v.AsLong() != 0;
    default: return fallback;
    }
}

IDispatch* VARIANT::AsDispatch() const
{
    const VARIANT& v = Deref();
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    if (v.vt == (VT_BYREF | VT_DISPATCH) && v.ppdispVal) return *v.ppdispVal;
    return nullptr;
}

IUnknown* VARIANT::AsUnknown() const
{
    const VARIANT& v = Deref();
    if (v.vt == VT_UNKNOWN) return v.punkVal;
    if (IDispatch* d = AsDispatch()) return d;
    return nullptr;
}
