// IDispatch and the dispatch call's arguments, and CDispatchSink: a dispatch object whose
// Invoke calls a handler, used to receive events from a connection point.
#pragma once

#include "platform/com/ObjectRoot.h"
#include "platform/com/Variant.h"

#include <functional>
#include <mutex>
#include <vector>

struct ITypeInfo;  // type information is not provided by the core

// Arguments of a call, in the platform's order: rgvarg[0] is the LAST argument.
struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    std::wstring bstrSource;
    std::wstring bstrDescription;
    HRESULT scode = S_OK;
};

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
    virtual HRESULT GetIDsOfNames(REFIID riid, const wchar_t** names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_NULL = GUID_NULL;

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
    HRESULT GetIDsOfNames(REFIID, const wchar_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }    \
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

// Calls Invoke with the arguments given in declaration order (reversed into DISPPARAMS).
HRESULT InvokeWithArguments(IDispatch* target, DISPID id, std::vector<VARIANT> arguments,
                            VARIANT* result = nullptr, WORD flags = DISPATCH_METHOD);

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
    HRESULT GetIDsOfNames(REFIID, const wchar_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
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
