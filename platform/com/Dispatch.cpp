#include "platform/com/Dispatch.h"

#include <algorithm>

namespace platform::com {

HRESULT InvokeWithArguments(IDispatch* target, DISPID id, std::vector<VARIANT> arguments, VARIANT* result, WORD flags)
{
    if (!target) return E_POINTER;
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params;
    params.rgvarg = arguments.empty() ? nullptr : arguments.data();
    params.cArgs = static_cast<UINT>(arguments.size());
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

CComPtr<CDispatchSink> CDispatchSink::Create(const IID& eventIid, Handler handler)
{
    CComPtr<IDispatch> dispatch;
    CreateComObject<CDispatchSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch), eventIid,
                                   std::move(handler));
    return CComPtr<CDispatchSink>(static_cast<CDispatchSink*>(dispatch.Get()));
}

HRESULT CDispatchSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*)
{
    // The handler is copied out of the lock: it may fire further events into this sink.
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        handler = m_handler;
    }
    if (!handler) return S_OK;
    return handler(id, params, result);
}

void CDispatchSink::Disconnect()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = nullptr;
}

}  // namespace platform::com
