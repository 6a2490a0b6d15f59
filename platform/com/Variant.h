// VARIANT, the tagged value of dispatch calls, and CComVariant, the RAII holder of one.
//
// VARIANT is the platform's plain struct (24 bytes on 64-bit): the type in vt, three reserved
// words, then a 16-byte union. What it owns depends on vt: a VT_BSTR owns its BSTR, a
// VT_UNKNOWN or VT_DISPATCH one reference; a by-reference variant (VT_BYREF | type) points at
// the caller's storage and owns nothing. VariantInit empties one, VariantClear frees what it
// owns, VariantCopy makes an owning copy. As with BSTR, an out-parameter VARIANT* is filled by
// the callee and cleared by the caller; a VARIANT passed by value stays the caller's.
//
// On Windows VARIANT and the Variant* calls are the real ones of <oaidl.h>/<oleauto.h>;
// CComVariant and the readers in platform::com are ours on both builds.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <oaidl.h>
#else
struct IDispatch;

typedef std::uint16_t VARTYPE;
typedef std::int16_t VARIANT_BOOL;
typedef std::uint8_t BYTE;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint16_t USHORT;
typedef HRESULT SCODE;
typedef double DATE;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecVal;  // the widest member: a record and its type information
    };
};

typedef VARIANT VARIANTARG;

// The platform's layout on 64-bit: what the add-on hands a real host must look the same.
static_assert(sizeof(void*) != 8 || sizeof(VARIANT) == 24);
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, byref) == 8);

void VariantInit(VARIANTARG* v);
// Frees what v owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE (v unchanged) for a type this
// build does not know.
HRESULT VariantClear(VARIANTARG* v);
// Clears dest, then makes it an owning copy of src (a new BSTR, one more reference); a
// by-reference variant is copied as the pointer it is.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
#endif

// The owner of one VARIANT, as ATL's: derived from it with nothing added, so a CComVariant is
// a VARIANT wherever one is asked for (an array of them is an array of VARIANTs).
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other)
    {
        VariantInit(this);
        InternalCopy(&other);
    }
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant(CComVariant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    CComVariant(LPCOLESTR text);
    CComVariant(const CComBSTR& text);
    CComVariant(bool value);
    CComVariant(short value);
    CComVariant(int value, VARTYPE type = VT_I4);   // VT_I4, VT_INT or VT_ERROR
    CComVariant(long value, VARTYPE type = VT_I4);  // VT_I4 or VT_ERROR
    CComVariant(unsigned int value, VARTYPE type = VT_UI4);
    CComVariant(IDispatch* value);  // one reference added
    CComVariant(IUnknown* value);   // one reference added
    ~CComVariant() { Clear(); }

    CComVariant& operator=(const CComVariant& other)
    {
        if (this != &other) InternalCopy(&other);
        return *this;
    }
    CComVariant& operator=(const VARIANT& other)
    {
        if (static_cast<VARIANT*>(this) != &other) InternalCopy(&other);
        return *this;
    }
    CComVariant& operator=(CComVariant&& other) noexcept
    {
        if (this != &other) {
            Clear();
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }
    // (mingw-w64 declares VariantCopy's source without const.)
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, const_cast<VARIANT*>(src)); }
    // Takes over src's value (src is left VT_EMPTY) / hands the value over to dest (which is
    // cleared first) and leaves this one VT_EMPTY.
    HRESULT Attach(VARIANT* src);
    HRESULT Detach(VARIANT* dest);

private:
    void InternalCopy(const VARIANT* src);
};

static_assert(sizeof(CComVariant) == sizeof(VARIANT));

namespace platform::com {

// By-reference variants pointing at the caller's storage (they own nothing).
VARIANT MakeByRef(VARIANT* target);
VARIANT MakeByRef(VARIANT_BOOL* target);  // VT_BOOL
VARIANT MakeByRef(LONG* target);
VARIANT MakeByRefI2(SHORT* target);  // SHORT and VARIANT_BOOL are one C++ type
VARIANT MakeByRef(BSTR* target);
VARIANT MakeByRef(IDispatch** target);

// The variant itself, or the one a VT_BYREF | VT_VARIANT points at.
const VARIANT& Deref(const VARIANT& v);

// Readers that look through VT_BYREF; null or a value of another type gives the default.
std::wstring VariantText(const VARIANT* v);                // VT_BSTR
LONG VariantLong(const VARIANT* v, LONG fallback = 0);      // VT_I2, VT_I4, VT_UI4, VT_BOOL, VT_ERROR
bool VariantBool(const VARIANT* v, bool fallback = false);  // VT_BOOL, or a number not 0
IDispatch* VariantDispatch(const VARIANT* v);               // VT_DISPATCH; not AddRef'd
IUnknown* VariantUnknown(const VARIANT* v);                 // VT_UNKNOWN or VT_DISPATCH; not AddRef'd

}  // namespace platform::com
