/*
 * Connects event sources to their sinks and delivers events to them. A subscriber goes through the
 * container to the point for an interface, where Advise stores the sink under a cookie and
 * Unadvise removes it by that cookie. Fire copies the sink list and calls the sinks from the copy.
 * The map of sinks and the cookie counter are shared between threads under m_lock, which is let go
 * before a sink is invoked or released. A separate enumerator walks a fixed list of points.
 */
#include "platform/com/ConnectionPoint.h"

#include <algorithm>


namespace {

// The connection point of container for iid.
HRESULT FindContainerPoint(IUnknown* container, REFIID iid, CComPtr<IConnectionPoint>& cp)
{
    CComQIPtr<IConnectionPointContainer> cpc(container);
    if (!cpc) return E_NOINTERFACE;
    HRESULT hr = cpc->FindConnectionPoint(iid, &cp);
    if (FAILED(hr)) return hr;
    // A success code with no point becomes a failure, so callers may use cp without a further
    // test.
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
    // Cookies are counted per point, so iid must be the one given to AtlAdvise.
    return cp->Unadvise(cookie);
}

namespace platform::com {

HRESULT CConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        // The reference lands on the container, since the point has no count of its own.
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
    // Asked before the lock is taken, so the sink's own code does not run under m_lock. The
    // pointer kept is the one returned for m_iid, though it is held as IUnknown.
    if (FAILED(pUnkSink->QueryInterface(m_iid, reinterpret_cast<void**>(&sink))) || !sink)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> guard(m_lock);
    DWORD cookie = m_nextCookie++;
    // After cookie 4294967295 the counter wraps to 0 and is moved on to 1, which keeps 0 free to
    // mean no subscription.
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
        // Moving the reference out leaves an empty pointer in the map, so the erase below releases
        // nothing under the lock.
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
    // The copies hold references: a sink that is unsubscribed during delivery stays alive and
    // still gets this event.
    std::vector<CComPtr<IUnknown>> sinks;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [cookie, sink] : m_sinks) sinks.push_back(sink);
    }
    // IDispatch takes its arguments last first: for (a, b), rgvarg[0] is b. The one array serves
    // the whole round of sinks.
    std::vector<VARIANT> reversed = PlatformArgumentOrder(arguments);
    for (auto& sink : sinks) {
        CComQIPtr<IDispatch> dispatch(sink.Get());
        if (!dispatch) continue;
        DISPPARAMS params = {};
        params.rgvarg = reversed.empty() ? nullptr : reversed.data();
        params.cArgs = static_cast<UINT>(reversed.size());
        CComVariant result;
        // The returned code is not looked at, so a sink that fails does not keep the event from
        // those after it.
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }
}

void CConnectionPoint::Clear()
{
    // Declared outside the locked block, so the sinks are released after the lock is gone. The
    // cookie counter is not reset.
    std::map<DWORD, CComPtr<IUnknown>> released;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        released.swap(m_sinks);
    }
}

}  // namespace platform::com

namespace platform::com {

namespace {

// Walks its own list of points, with m_next as the index of the next one to hand out; it stays
// between 0 and the list's size.
class CEnumConnectionPoints final : public IEnumConnectionPoints, public CObjectRoot {
public:
    CEnumConnectionPoints(IUnknown* outer, std::vector<CComPtr<IConnectionPoint>> points, size_t next)
        : CObjectRoot(outer), m_points(std::move(points)), m_next(next)
    {
    }
    VANTRO_COM_DELEGATING_UNKNOWN

    HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) override
    {
        if (pcFetched) *pcFetched = 0;
        // Without pcFetched the caller could not learn how many of several points arrived, so it
        // may be null for at most one.
        if (!ppCP || (cConnections > 1 && !pcFetched)) return E_POINTER;
        ULONG fetched = 0;
        // With 3 points and m_next at 2, a request for 2 copies one, leaves m_next at 3 and
        // returns S_FALSE.
        for (; fetched < cConnections && m_next < m_points.size(); ++fetched) m_points[m_next++].CopyTo(&ppCP[fetched]);
        if (pcFetched) *pcFetched = fetched;
        return fetched == cConnections ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG cConnections) override
    {
        size_t left = m_points.size() - m_next;
        // Stops at the end: skipping 5 with 2 left moves by 2 and gives S_FALSE.
        m_next += std::min<size_t>(left, cConnections);
        return cConnections <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumConnectionPoints** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        // The clone gets its own copy of the list and position, so the two then advance
        // independently.
        return CreateComObject<CEnumConnectionPoints>(nullptr, IidOf<IEnumConnectionPoints>(),
                                                      reinterpret_cast<void**>(ppEnum), m_points, m_next);
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IidOf<IEnumConnectionPoints>() ? static_cast<IEnumConnectionPoints*>(this) : nullptr;
    }

private:
    std::vector<CComPtr<IConnectionPoint>> m_points;
    size_t m_next;
};

}  // namespace

HRESULT EnumerateConnectionPoints(IConnectionPointContainer* container, const std::vector<IID>& eventIids,
                                  IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (!container) return E_POINTER;
    std::vector<CComPtr<IConnectionPoint>> held;
    for (const IID& iid : eventIids) {
        CComPtr<IConnectionPoint> point;
        // An interface the container has no point for is left out instead of failing the call; the
        // rest keep the order of eventIids.
        if (SUCCEEDED(container->FindConnectionPoint(iid, &point)) && point) held.push_back(std::move(point));
    }
    return CreateComObject<CEnumConnectionPoints>(nullptr, IidOf<IEnumConnectionPoints>(),
                                                  reinterpret_cast<void**>(ppEnum), std::move(held), size_t(0));
}

}  // namespace platform::com
