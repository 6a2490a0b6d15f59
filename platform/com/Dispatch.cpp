#include "platform/com/Dispatch.h"

namespace platform::com {

std::vector<VARIANT> PlatformArgumentOrder(const std::vector<CComVariant>& arguments)
{
    // Shallow copies: the CComVariants keep owning what they hold.
    return std::vector<VARIANT>(arguments.rbegin(), arguments.rend());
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
