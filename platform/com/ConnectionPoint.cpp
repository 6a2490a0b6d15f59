#include "platform/com/ConnectionPoint.h"


namespace {

// The connection point of container for iid.
HRESULT FindContainerPoint(IUnknown* container, REFIID iid, CComPtr<IConnectionPoint>& cp)
{
    CComQIPtr<IConnectionPointContainer> cpc(container);
    if (!cpc) return E_NOINTERFACE;
    HRESULT hr = cpc->FindConnectionPoint(iid, &cp);
    if (FAILED(hr)) return hr;
    if (!cp) return E_FAIL;
    return S_OK;
}

}  // namespace

HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, REFIID iid, DWORD* cookie)
{
    if (!container || !sink || !cookie) return E_INVALIDARG;
    *cookie = 0;
    CComPtr<IConnectionPoint> cp;
    HRESULT hr = FindContainerPoint(container, iid, cp);
    if (FAILED(hr)) return hr;
    return cp->Advise(sink, cookie);
}

HRESULT AtlUnadvise(IUnknown* container, REFIID iid, DWORD cookie)
{
    if (!container) return E_INVALIDARG;
    CComPtr<IConnectionPoint> cp;
    HRESULT hr = FindContainerPoint(container, iid, cp);
    if (FAILED(hr)) return hr;
    return cp->Unadvise(cookie);
}

namespace platform::com {

HRESULT CConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CConnectionPoint::GetConnectionInterface(IID* piid)
{
    if (!piid) return E_POINTER;
    *piid = m_iid;
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC) return E_POINTER;
    *ppCPC = m_container;
    m_container->AddRef();
    return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    CComPtr<IUnknown> sink;
    if (FAILED(pUnkSink->QueryInterface(m_iid, reinterpret_cast<void**>(&sink))) || !sink)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> guard(m_lock);
    DWORD cookie = m_nextCookie++;
    if (m_nextCookie == 0) m_nextCookie = 1;
    m_sinks.emplace(cookie, std::move(sink));
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD dwCookie)
{
    CComPtr<IUnknown> released;  // released outside the lock: the sink may call back
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_sinks.find(dwCookie);
        if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
        released = std::move(it->second);
        m_sinks.erase(it);
    }
    return S_OK;
}

HRESULT CConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return E_NOTIMPL;
}

size_t CConnectionPoint::SinkCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sinks.size();
}

void CConnectionPoint::Fire(DISPID id, const std::vector<CComVariant>& arguments)
{
    std::vector<CComPtr<IUnknown>> sinks;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [cookie, sink] : m_sinks) sinks.push_back(sink);
    }
    std::vector<VARIANT> reversed = PlatformArgumentOrder(arguments);
    for (auto& sink : sinks) {
        CComQIPtr<IDispatch> dispatch(sink.Get());
        if (!dispatch) continue;
        DISPPARAMS params = {};
        params.rgvarg = reversed.empty() ? nullptr : reversed.data();
        params.cArgs = static_cast<UINT>(reversed.size());
        CComVariant result;
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }
}

void CConnectionPoint::Clear()
{
    std::map<DWORD, CComPtr<IUnknown>> released;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        released.swap(m_sinks);
    }
}

}  // namespace platform::com
