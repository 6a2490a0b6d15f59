// A connection point of a container: the dispatch sinks subscribed to one event interface.
#pragma once

#include "host/testhost/Com.h"

#include <utility>
#include <vector>

namespace testhost {

// One connection point of a container: dispatch sinks by cookie, called with Fire.
class CConnectionPoint final : public IConnectionPoint {
public:
    CConnectionPoint(IConnectionPointContainer* container, REFIID iid) : m_container(container), m_iid(iid) {}
    TESTHOST_IUNKNOWN

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    // Calls every sink (those of the moment the call starts) with the event. Answers whether
    // one of them returned false (VT_BOOL), as an element's event handler does to cancel.
    bool Fire(DISPID dispid, DISPPARAMS& params);
    size_t SinkCount() const { return m_sinks.size(); }
    // The container is going: the point no longer leads back to it.
    void Detach() { m_container = nullptr; }

private:
    void* Find(REFIID riid);

    IConnectionPointContainer* m_container;  // not owned: the container owns this point
    IID m_iid;
    DWORD m_nextCookie = 1;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> m_sinks;
};

} // namespace testhost
