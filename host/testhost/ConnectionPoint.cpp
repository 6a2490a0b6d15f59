/*
 * Keeps the dispatch sinks subscribed to one event interface and calls them when an event is
 * fired. Advise stores a sink under a new cookie, Unadvise finds it again by that cookie, and Fire
 * works on a copy of the list. The container is held without a reference, so a request for it
 * fails once Detach has cleared the pointer.
 */
#include "host/testhost/ConnectionPoint.h"

namespace testhost {

void* CConnectionPoint::Find(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint)
        return static_cast<IConnectionPoint*>(this);
    return nullptr;
}

HRESULT CConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = nullptr;
    if (!m_container)
        return E_UNEXPECTED;
    return Give(m_container, container);
}

HRESULT CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // The event interface itself, else plain IDispatch: the browser calls Invoke either way.
    ComPtr<IDispatch> dispatch;
    // GetAddressOf empties the pointer before each query, so the second one starts clean. A sink
    // that fails both is turned away with the cookie still 0.
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(dispatch.GetAddressOf()))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.GetAddressOf()))))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = m_nextCookie++;
    m_sinks.emplace_back(*cookie, dispatch);
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == cookie) {
            // Moved out first because Release may run the sink's own code, which must not happen
            // in the middle of the erase.
            ComPtr<IDispatch> sink = std::move(it->second);
            m_sinks.erase(it);
            return S_OK;  // the sink is released after it left the list
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT CConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (connections)
        *connections = nullptr;
    return E_NOTIMPL;
}

bool CConnectionPoint::Fire(DISPID dispid, DISPPARAMS& params)
{
    bool answeredFalse = false;
    auto sinks = m_sinks;  // a sink may unadvise while it is called
    for (auto& [cookie, sink] : sinks) {
        EXCEPINFO error = {};
        UINT badArgument = 0;
        VARIANT result;
        VariantInit(&result);
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &error, &badArgument);
        // A sink that leaves the result empty does not count as false, and the remaining sinks are
        // still called after one has cancelled.
        answeredFalse = answeredFalse || (V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_FALSE);
        SysFreeString(error.bstrSource);
        SysFreeString(error.bstrDescription);
        SysFreeString(error.bstrHelpFile);
        VariantClear(&result);
    }
    return answeredFalse;
}

} // namespace testhost
