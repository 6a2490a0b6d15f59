/*
 * Checks InternetGetCookie against a small cookie store that knows one cookie at one address: the
 * text copied, the length handed back, and the calls that must fail for lack of room, a wrong
 * address or a missing store.
 */
#include "platform/browser/Browser.h"

#include <gtest/gtest.h>

namespace {

class CStore final : public ICookieStore, public platform::com::CObjectRoot {
public:
    explicit CStore(IUnknown* outer) : CObjectRoot(outer) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    HRESULT GetCookie(const std::wstring& url, const std::wstring& name, std::wstring* cookie) override
    {
        cookie->clear();
        if (url != L"http://site.test/tracking/" || name != L"Id") return S_FALSE;
        *cookie = L"Id=abc";
        return S_OK;
    }

protected:
    void* GetInterface(REFIID riid) override { return riid == ICookieStore::iid ? static_cast<ICookieStore*>(this) : nullptr; }
};

TEST(InternetGetCookie, CopiesNameAndValueWhenThereIsRoom)
{
    auto store = platform::com::MakeComObject<CStore, ICookieStore>();
    wchar_t buffer[16];
    DWORD size = 16;
    ASSERT_TRUE(InternetGetCookie(store, L"http://site.test/tracking/", L"Id", buffer, &size));
    EXPECT_STREQ(buffer, L"Id=abc");
    // The size goes in as the buffer's room, 16 characters, and comes back as 6, the length of
    // "Id=abc" without its terminating zero.
    EXPECT_EQ(size, 6u);

    size = 6;  // no room for the terminating zero
    EXPECT_FALSE(InternetGetCookie(store, L"http://site.test/tracking/", L"Id", buffer, &size));
    EXPECT_EQ(size, 6u);
    size = 16;
    EXPECT_FALSE(InternetGetCookie(store, L"http://site.test/other/", L"Id", buffer, &size));
    EXPECT_FALSE(InternetGetCookie(nullptr, L"http://site.test/tracking/", L"Id", buffer, &size));
}

}  // namespace
