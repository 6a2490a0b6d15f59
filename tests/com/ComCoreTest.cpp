/*
 * Exercises the COM layer with small objects made for the purpose: GUID text, reference counts,
 * aggregation, class factories and connection points. CCounter is the plain object, COuter
 * aggregates one, and CSource offers a single connection point to which sinks are advised.
 * CCounter and COuter keep a shared count of living objects, which the lifetime tests set to zero
 * at the start and expect to be zero again once the last reference is gone. Events run from Fire
 * on the point through a CDispatchSink into a lambda of the test.
 */
#include "platform/com/Com.h"

#include <gtest/gtest.h>

using platform::com::CConnectionPoint;
using platform::com::CDispatchSink;
using platform::com::CObjectRoot;
using platform::com::CreateComObject;
using platform::com::GuidFromString;
using platform::com::GuidToString;
using platform::com::IsSameObject;
using platform::com::MakeGuid;

namespace {

constexpr GUID kSample = MakeGuid("6B29FC40-CA47-1067-B31D-00DD010662DA");

TEST(Guid, TextFormsRoundTrip)
{
    EXPECT_EQ(GuidToString(kSample), L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(GuidToString(kSample, false), L"6B29FC40-CA47-1067-B31D-00DD010662DA");
    EXPECT_EQ(GuidFromString(std::wstring_view(L"{6b29fc40-ca47-1067-b31d-00dd010662da}")), kSample);
    EXPECT_EQ(GuidFromString(std::string_view("6B29FC40-CA47-1067-B31D-00DD010662DA")), kSample);
    // The last two digits of the text land in the last byte of Data4.
    EXPECT_EQ(kSample.Data4[7], 0xDA);

    // The braced form has 38 characters, 36 for the GUID and 2 braces, and the terminator makes
    // 39. The function returns that count, or 0 when the buffer is one too small.
    wchar_t buffer[39];
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_STREQ(buffer, L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);
    CLSID parsed;
    // This reads the buffer again after the call that failed, so that call must have left the text
    // alone.
    EXPECT_EQ(CLSIDFromString(buffer, &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
    // CLSIDFromString insists on the braces, whereas GuidFromString above takes both forms.
    EXPECT_EQ(CLSIDFromString(L"6B29FC40-CA47-1067-B31D-00DD010662DA", &parsed), CO_E_CLASSSTRING);
}

TEST(Guid, MalformedTextGivesNoValue)
{
    // One flaw each: no text, a missing closing brace, a digit too few, a letter that is no hex
    // digit, a wrong separator, a leading blank and the wrong kind of bracket.
    for (const wchar_t* text : {L"", L"{6B29FC40-CA47-1067-B31D-00DD010662DA", L"6B29FC40-CA47-1067-B31D-00DD010662D",
                                L"6B29FC40-CA47-1067-B31D-00DD010662DG", L"6B29FC40+CA47-1067-B31D-00DD010662DA",
                                L" 6B29FC40-CA47-1067-B31D-00DD010662DA", L"(6B29FC40-CA47-1067-B31D-00DD010662DA)"})
        EXPECT_FALSE(GuidFromString(std::wstring_view(text))) << text;
}

// A test interface and object.
struct ICounter : IUnknown {
    static constexpr IID iid = MakeGuid("11111111-2222-3333-4444-555555555555");
    virtual int Next() = 0;
};

// Counts the living CCounter and COuter objects together, so an outer object with its inner one
// counts as 2.
int g_alive = 0;

class CCounter final : public ICounter, public CObjectRoot {
public:
    // outer is null for an object that stands alone; otherwise it is the controlling object whose
    // identity and lifetime this one shares.
    explicit CCounter(IUnknown* outer) : CObjectRoot(outer) { ++g_alive; }
    ~CCounter() override { --g_alive; }
    VANTRO_COM_DELEGATING_UNKNOWN
    int Next() override { return ++m_value; }

protected:
    // The pointer is returned without a reference of its own; CObjectRoot adds it. Null means the
    // interface is not supported.
    void* GetInterface(REFIID riid) override { return riid == ICounter::iid ? static_cast<ICounter*>(this) : nullptr; }

private:
    int m_value = 0;
};

// An outer object that aggregates a CCounter and exposes its ICounter as its own.
struct IOuter : IUnknown {
    static constexpr IID iid = MakeGuid("99999999-2222-3333-4444-555555555555");
};

class COuter final : public IOuter, public CObjectRoot {
public:
    explicit COuter(IUnknown* outer) : CObjectRoot(outer) { ++g_alive; }
    ~COuter() override
    {
        // This drops the only reference to the inner object itself, so the CCounter goes together
        // with its outer object.
        m_inner.Release();
        --g_alive;
    }
    VANTRO_COM_DELEGATING_UNKNOWN
    CComPtr<IUnknown> m_inner;

protected:
    HRESULT FinalConstruct() override
    {
        // An aggregated object may be asked only for IUnknown. The pointer obtained is the inner
        // object's own IUnknown, which does not forward to the outer one, so the outer object can
        // hold it without keeping itself alive.
        return CreateComObject<CCounter>(ControllingUnknown(), IID_IUnknown, reinterpret_cast<void**>(&m_inner));
    }
    void* GetInterface(REFIID riid) override
    {
        if (riid == IOuter::iid) return static_cast<IOuter*>(this);
        if (riid == ICounter::iid) {
            // Answer through the inner object (which adds the reference on us), then drop
            // the extra reference that the root will add again.
            void* p = nullptr;
            // Asking the inner object's own IUnknown matters: a query through ICounter would be
            // forwarded to this object and come straight back here.
            if (SUCCEEDED(m_inner->QueryInterface(riid, &p))) {
                static_cast<IUnknown*>(p)->Release();
                return p;
            }
        }
        return nullptr;
    }
};

TEST(Object, ReferenceCountAndSmartPointers)
{
    g_alive = 0;
    {
        CComPtr<ICounter> counter;
        ASSERT_EQ(CreateComObject<CCounter>(nullptr, ICounter::iid, reinterpret_cast<void**>(&counter)), S_OK);
        EXPECT_EQ(g_alive, 1);
        CComPtr<ICounter> copy = counter;
        CComQIPtr<IUnknown> identity(counter.Get());
        ASSERT_TRUE(identity);
        // A failed query leaves the smart pointer empty instead of raising an error.
        CComQIPtr<IOuter> none(counter.Get());
        EXPECT_FALSE(none);
        EXPECT_TRUE(counter.IsEqualObject(identity));
        // Both pointers lead to one object, so the second call continues the first one's count.
        EXPECT_EQ(copy->Next(), 1);
        EXPECT_EQ(counter->Next(), 2);
        // Detach gives up the reference without releasing it, so it has to be released by hand.
        // The object survives that because counter and identity still hold it.
        ICounter* raw = copy.Detach();
        raw->Release();
        EXPECT_EQ(g_alive, 1);
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(Object, AggregatedObjectSharesOuterIdentityAndLifetime)
{
    g_alive = 0;
    CComPtr<IOuter> outer;
    ASSERT_EQ(CreateComObject<COuter>(nullptr, IOuter::iid, reinterpret_cast<void**>(&outer)), S_OK);
    // The outer object and the CCounter made in its FinalConstruct.
    EXPECT_EQ(g_alive, 2);
    CComQIPtr<ICounter> counter(outer.Get());
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Next(), 1);
    // The inner object's interface answers the outer identity and the outer interfaces.
    CComQIPtr<IOuter> back(counter.Get());
    // The query through the inner interface goes to the outer object, which answers with the very
    // pointer the test began with.
    EXPECT_EQ(back.Get(), outer.Get());
    EXPECT_TRUE(IsSameObject(counter, outer));
    outer.Release();
    back.Release();
    EXPECT_EQ(g_alive, 2);  // counter still holds the outer object
    // The reference held through ICounter was counted on the outer object, so this last release
    // destroys both.
    counter.Release();
    EXPECT_EQ(g_alive, 0);
}

TEST(Object, AggregationAsksForIUnknownOnly)
{
    g_alive = 0;
    CComPtr<IOuter> outer;
    ASSERT_EQ(CreateComObject<COuter>(nullptr, IOuter::iid, reinterpret_cast<void**>(&outer)), S_OK);
    // Starting from a value that is not null shows that the failed call clears the output.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateComObject<CCounter>(outer, ICounter::iid, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    // The object does not offer this interface, so it has to be destroyed again on the way out;
    // the count at the end would reveal one left behind.
    EXPECT_EQ(CreateComObject<CCounter>(nullptr, IOuter::iid, &p), E_NOINTERFACE);
    outer.Release();
    EXPECT_EQ(g_alive, 0);
}

TEST(ClassFactory, CreatesAndCountsServerLocks)
{
    g_alive = 0;
    // The lock count lives outside the factory, which only receives its address. Two locks and one
    // unlock leave 1.
    std::atomic<long> locks{0};
    auto factory = platform::com::CClassFactory::For<CCounter>(&locks);
    ASSERT_TRUE(factory);
    CComPtr<ICounter> counter;
    EXPECT_EQ(factory->CreateInstance(nullptr, ICounter::iid, reinterpret_cast<void**>(&counter)), S_OK);
    EXPECT_EQ(counter->Next(), 1);
    void* p = nullptr;
    // With an outer object given, asking for anything but IUnknown is refused, as in
    // CreateComObject.
    EXPECT_EQ(factory->CreateInstance(counter, ICounter::iid, &p), CLASS_E_NOAGGREGATION);
    factory->LockServer(TRUE);
    factory->LockServer(TRUE);
    factory->LockServer(FALSE);
    EXPECT_EQ(locks.load(), 1);
    counter.Release();
    EXPECT_EQ(g_alive, 0);
}

// A source with one connection point.
struct IEvents : IDispatch {
    static constexpr IID iid = MakeGuid("22222222-2222-3333-4444-555555555555");
};

class CSource final : public IConnectionPointContainer, public CObjectRoot {
public:
    explicit CSource(IUnknown* outer) : CObjectRoot(outer), m_point(this, IEvents::iid) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        // Both interfaces are offered as candidates, although FindConnectionPoint knows only the
        // first; the enumeration must leave out the other.
        return platform::com::EnumerateConnectionPoints(this, {IEvents::iid, ICounter::iid}, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        *ppCP = nullptr;
        if (riid != IEvents::iid) return CONNECT_E_NOCONNECTION;
        *ppCP = &m_point;
        // The caller receives a reference of its own and has to release it.
        m_point.AddRef();
        return S_OK;
    }
    CConnectionPoint m_point;

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }
};

TEST(ConnectionPoint, AdviseFireUnadvise)
{
    auto source = platform::com::MakeComObject<CSource, IConnectionPointContainer>();
    // The cast is valid because the object was created as a CSource just above; it is needed to
    // reach m_point, which the interface does not show.
    auto* impl = static_cast<CSource*>(source.Get());
    std::vector<std::pair<DISPID, std::wstring>> seen;
    auto sink = CDispatchSink::Create(IEvents::iid, [&](DISPID id, DISPPARAMS* params, VARIANT*) {
        // Index 0 is the first argument in the order given to Fire, although DISPPARAMS stores
        // arguments last to first.
        VARIANT* first = platform::com::DispatchArgument(params, 0);
        VARIANT* second = platform::com::DispatchArgument(params, 1);
        seen.emplace_back(id, platform::com::VariantText(first));
        // The type is checked before the pointer is used, because only a by-reference boolean
        // carries a valid pboolVal. Writing through it is how a handler answers the source: flag
        // in the test changes.
        if (second && second->vt == (VT_BYREF | VT_BOOL)) *second->pboolVal = VARIANT_TRUE;
        return S_OK;
    });

    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(source, static_cast<IDispatch*>(sink.Get()), IEvents::iid, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    DWORD second = 0;
    // The same sink may be connected twice. Each connection has its own cookie, and a cookie works
    // for one Unadvise only.
    ASSERT_EQ(AtlAdvise(source, static_cast<IDispatch*>(sink.Get()), IEvents::iid, &second), S_OK);
    EXPECT_NE(second, cookie);
    EXPECT_EQ(AtlUnadvise(source, IEvents::iid, second), S_OK);
    EXPECT_EQ(AtlUnadvise(source, IEvents::iid, second), CONNECT_E_NOCONNECTION);
    DWORD other = 0;
    EXPECT_EQ(AtlAdvise(source, static_cast<IDispatch*>(sink.Get()), ICounter::iid, &other), CONNECT_E_NOCONNECTION);

    VARIANT_BOOL flag = VARIANT_FALSE;
    impl->m_point.Fire(250, {CComVariant(L"a"), platform::com::MakeByRef(&flag)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 250);
    EXPECT_EQ(seen[0].second, L"a");
    EXPECT_EQ(flag, VARIANT_TRUE);

    // Disconnect silences the handler but does not remove the connection, so the cookie is still
    // valid for the Unadvise below.
    sink->Disconnect();
    impl->m_point.Fire(259, {CComVariant(L"b")});
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(AtlUnadvise(source, IEvents::iid, cookie), S_OK);
    EXPECT_EQ(impl->m_point.SinkCount(), 0u);
}

TEST(ConnectionPoint, TheContainerEnumeratesThePointsItHasAndTheyWork)
{
    auto source = platform::com::MakeComObject<CSource, IConnectionPointContainer>();
    auto* impl = static_cast<CSource*>(source.Get());
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(source->EnumConnectionPoints(&points), S_OK);

    // Only the point for IEvents exists; the ICounter one is not found and not listed.
    IConnectionPoint* got[2] = {};
    // The odd starting value shows that Next really stores the count: two were asked for and one
    // was delivered, hence S_FALSE.
    ULONG fetched = 7;
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    CComPtr<IConnectionPoint> first;
    // Next has already added the reference; Attach takes it over without adding another, so it is
    // released exactly once.
    first.Attach(got[0]);
    IID iid{};
    ASSERT_EQ(first->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IEvents::iid);
    // The single point has been handed out, so nothing is left. A null count is allowed when one
    // item is asked for.
    EXPECT_EQ(points->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(points->Next(2, got, nullptr), E_POINTER) << "more than one needs the count";

    CComPtr<IEnumConnectionPoints> again;
    ASSERT_EQ(points->Clone(&again), S_OK);
    EXPECT_EQ(again->Next(1, got, nullptr), S_FALSE) << "the clone starts where the original is";
    // The original and its clone move independently, so each needs its own Reset. With one point,
    // the first Skip succeeds and the second runs off the end.
    EXPECT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Skip(1), S_OK);
    EXPECT_EQ(points->Skip(1), S_FALSE);
    EXPECT_EQ(again->Reset(), S_OK);
    CComPtr<IConnectionPoint> viaClone;
    ASSERT_EQ(again->Next(1, &viaClone, nullptr), S_OK);

    // A sink advised through an enumerated point gets the events.
    int calls = 0;
    auto sink = CDispatchSink::Create(IEvents::iid, [&](DISPID, DISPPARAMS*, VARIANT*) {
        ++calls;
        return S_OK;
    });
    DWORD cookie = 0;
    ASSERT_EQ(viaClone->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), S_OK);
    impl->m_point.Fire(1, {});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(viaClone->Unadvise(cookie), S_OK);
    IEnumConnections* connections = nullptr;
    EXPECT_EQ(viaClone->EnumConnections(&connections), E_NOTIMPL);
    EXPECT_EQ(connections, nullptr);
}

TEST(ConnectionPoint, SinkWithoutTheInterfaceCannotConnect)
{
    g_alive = 0;
    auto source = platform::com::MakeComObject<CSource, IConnectionPointContainer>();
    CComPtr<ICounter> notASink;
    CreateComObject<CCounter>(nullptr, ICounter::iid, reinterpret_cast<void**>(&notASink));
    // The value 5 must be replaced by 0, so that a failed Advise leaves no number that looks like
    // a cookie.
    DWORD cookie = 5;
    EXPECT_EQ(AtlAdvise(source, notASink, IEvents::iid, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
}

TEST(ConnectionPoint, HandlerMayUnadviseWhileFiring)
{
    auto source = platform::com::MakeComObject<CSource, IConnectionPointContainer>();
    auto* impl = static_cast<CSource*>(source.Get());
    DWORD cookie = 0;
    int calls = 0;
    // cookie is captured by reference, since AtlAdvise fills it in only after the sink exists.
    auto sink = CDispatchSink::Create(IEvents::iid, [&](DISPID, DISPPARAMS*, VARIANT*) {
        ++calls;
        // This removes the connection while Fire is still delivering to it, so Fire must not
        // depend on its list staying the same. The second Fire then finds nobody and the count
        // stays at 1.
        AtlUnadvise(source, IEvents::iid, cookie);
        return S_OK;
    });
    ASSERT_EQ(AtlAdvise(source, static_cast<IDispatch*>(sink.Get()), IEvents::iid, &cookie), S_OK);
    impl->m_point.Fire(1, {});
    impl->m_point.Fire(1, {});
    EXPECT_EQ(calls, 1);
}

}  // namespace
