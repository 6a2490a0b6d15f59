// IDispatch and the dispatch call's arguments, and CDispatchSink: a dispatch object whose
// Invoke calls a handler, used to receive events from a connection point.
#pragma once

#include "platform/com/ObjectRoot.h"
#include "platform/com/Variant.h"

#include <functional>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <oaidl.h>
#else
struct ITypeInfo;  // type information is not provided by the core

// Arguments of a call, in the platform's order: rgvarg[0] is the LAST argument.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What a failed Invoke tells about the exception; the caller frees the BSTRs.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

static_assert(sizeof(void*) != 8 || (sizeof(DISPPARAMS) == 24 && sizeof(EXCEPINFO) == 64));
static_assert(sizeof(void*) != 8 || (offsetof(EXCEPINFO, bstrSource) == 8 && offsetof(EXCEPINFO, scode) == 56));

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

struct IDispatch : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("00020400-0000-0000-C000-000000000046");

    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_NULL = GUID_NULL;
#endif

// The IDispatch calls of an object that nothing scripts (callers use its interfaces
// directly): no type information, no names, and Invoke knows no member. Written in the class
// body.
#define VANTRO_COM_UNSCRIPTED_DISPATCH                                                                    \
    HRESULT GetTypeInfoCount(UINT* pctinfo) override                                                      \
    {                                                                                                     \
        if (pctinfo) *pctinfo = 0;                                                                        \
        return S_OK;                                                                                      \
    }                                                                                                     \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override                                         \
    {                                                                                                     \
        if (ppTInfo) *ppTInfo = nullptr;                                                                  \
        return E_NOTIMPL;                                                                                 \
    }                                                                                                     \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }          \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override          \
    {                                                                                                     \
        return DISP_E_MEMBERNOTFOUND;                                                                     \
    }

namespace platform::com {

// The index-th argument in declaration order (0 = first), or null when there are fewer.
inline VARIANT* DispatchArgument(DISPPARAMS* params, UINT index)
{
    if (!params || !params->rgvarg || index >= params->cArgs) return nullptr;
    return &params->rgvarg[params->cArgs - 1 - index];
}

// The arguments given in declaration order as DISPPARAMS wants them (last first), as shallow
// copies: the CComVariants keep owning what they hold.
std::vector<VARIANT> PlatformArgumentOrder(const std::vector<CComVariant>& arguments);

// A dispatch object whose Invoke hands (DISPID, arguments) to a handler. It answers IUnknown,
// IDispatch and the event interface it is made for, so a connection point accepts it.
// Disconnect() drops the handler: a source that still holds the sink after its owner is
// gone then reaches nothing. The handler's result is Invoke's; unknown members should
// answer S_OK (events are accepted and ignored) or DISP_E_MEMBERNOTFOUND.
class CDispatchSink final : public IDispatch, public CObjectRoot {
public:
    using Handler = std::function<HRESULT(DISPID id, DISPPARAMS* params, VARIANT* result)>;

    CDispatchSink(IUnknown* outer, const IID& eventIid, Handler handler)
        : CObjectRoot(outer), m_eventIid(eventIid), m_handler(std::move(handler))
    {
    }
    static CComPtr<CDispatchSink> Create(const IID& eventIid, Handler handler);

    VANTRO_COM_DELEGATING_UNKNOWN

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override;

    void Disconnect();
    const IID& EventIid() const { return m_eventIid; }

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IDispatch || riid == m_eventIid) return static_cast<IDispatch*>(this);
        return nullptr;
    }

private:
    IID m_eventIid;
    std::mutex m_lock;
    Handler m_handler;
};

}  // namespace platform::com
