// Connection points: a source object's IConnectionPointContainer hands out one
// IConnectionPoint per event interface; Advise subscribes a sink and returns a cookie that
// Unadvise takes back. CConnectionPoint is a ready implementation for event sources (the
// fake browser, the browser host, page elements), and AtlAdvise/AtlUnadvise are the
// subscriber's shortcuts.
#pragma once

#include "platform/com/Dispatch.h"

#include <map>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <ocidl.h>
#else
struct IConnectionPoint;
struct IConnectionPointContainer;
struct IEnumConnections;  // the core's points do not enumerate their connections

// The connection points of a container, one after the other.
struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("B196B285-BAB4-101A-B69C-00AA00341D07");

    // Up to cConnections points, each with a reference added; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    // S_FALSE when fewer than cConnections were left to skip.
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    // A second enumerator at the same place.
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");

    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // The sink is asked for the connection's interface; CONNECT_E_CANNOTCONNECT if it has
    // none. Cookies are never 0.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not subscribed.
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // CONNECT_E_NOCONNECTION when the object fires no such events.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

inline constexpr IID IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;
#endif

// Finds the container's connection point for iid and subscribes sink to it.
HRESULT AtlAdvise(IUnknown* container, IUnknown* sink, REFIID iid, DWORD* cookie);
// Unsubscribes cookie from the container's connection point for iid.
HRESULT AtlUnadvise(IUnknown* container, REFIID iid, DWORD cookie);

namespace platform::com {

// A container's answer to EnumConnectionPoints: an enumerator over the points that its
// FindConnectionPoint hands out for the event interfaces given (each held with a reference,
// so the container lives as long as the enumerator).
HRESULT EnumerateConnectionPoints(IConnectionPointContainer* container, const std::vector<IID>& eventIids,
                                  IEnumConnectionPoints** ppEnum);

// One connection point of a source. It lives inside its container and delegates its
// reference count to it (the container must outlive every reference handed out, which is
// so when the container's own count keeps it alive). Firing takes a snapshot of the sinks,
// so a handler may Advise or Unadvise while an event is delivered.
class CConnectionPoint final : public IConnectionPoint {
public:
    CConnectionPoint(IConnectionPointContainer* container, const IID& iid) : m_container(container), m_iid(iid) {}
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;
    ~CConnectionPoint() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_container->AddRef(); }
    ULONG Release() override { return m_container->Release(); }

    HRESULT GetConnectionInterface(IID* piid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const IID& Iid() const { return m_iid; }
    size_t SinkCount() const;
    // Calls Invoke(id, arguments in declaration order) on every sink subscribed when the
    // call starts. By-reference arguments let the sinks write back (e.g. a Cancel flag).
    void Fire(DISPID id, const std::vector<CComVariant>& arguments);
    // Drops every subscription (when the source goes away).
    void Clear();

private:
    IConnectionPointContainer* m_container;  // not owned
    IID m_iid;
    mutable std::mutex m_lock;
    DWORD m_nextCookie = 1;
    std::map<DWORD, CComPtr<IUnknown>> m_sinks;  // the sink as asked for m_iid
};

}  // namespace platform::com
