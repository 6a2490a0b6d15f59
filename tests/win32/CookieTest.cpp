// The cookie call on the platform's own store (WinINet's): one cookie of the URL by name,
// with the room the caller has.
#include "platform/browser/Cookies.h"

#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One stored name is the beginning of another (partner and partnerid) and "part" begins both, so a
// lookup that matched a mere prefix would return the wrong cookie or find one where none is
// expected.
TEST(Cookies, OneCookieOfTheUrlByName)
{
    const wchar_t* url = L"http://cookies.vantro.test/";
    ASSERT_TRUE(InternetSetCookieW(url, L"first", L"one; expires=Sat, 01-Jan-2050 00:00:00 GMT"));
    ASSERT_TRUE(InternetSetCookieW(url, L"partnerid", L"p-42; expires=Sat, 01-Jan-2050 00:00:00 GMT"));
    ASSERT_TRUE(InternetSetCookieW(url, L"partner", L"short; expires=Sat, 01-Jan-2050 00:00:00 GMT"));

    struct Case {
        const wchar_t* name;
        const wchar_t* cookie;  // null: none
    };
    const Case cases[] = {
        {L"partnerid", L"partnerid=p-42"},
        {L"partner", L"partner=short"},
        {L"first", L"first=one"},
        {L"part", nullptr},
        {L"missing", nullptr},
    };
    for (const Case& c : cases) {
        wchar_t data[64] = {};
        DWORD size = 64;
        // size goes in as the buffer's room in characters and comes back as the length without the
        // terminating null, which is 14 for "partnerid=p-42".
        const BOOL found = InternetGetCookie(nullptr, url, c.name, data, &size);
        EXPECT_EQ(found != FALSE, c.cookie != nullptr) << c.name;
        if (c.cookie) {
            EXPECT_STREQ(data, c.cookie);
            EXPECT_EQ(size, std::wcslen(c.cookie));
        }
    }
    wchar_t none[64] = {};
    DWORD room = 64;
    // The cookies were set for the first host without a domain, so a different host must not see
    // them.
    EXPECT_FALSE(InternetGetCookie(nullptr, L"http://other.vantro.test/", L"partnerid", none, &room));
}

TEST(Cookies, TooLittleRoomSaysHowMuchIsNeeded)
{
    const wchar_t* url = L"http://room.vantro.test/";
    ASSERT_TRUE(InternetSetCookieW(url, L"partnerid", L"p-42; expires=Sat, 01-Jan-2050 00:00:00 GMT"));
    wchar_t data[8] = {};
    DWORD size = 8;
    EXPECT_FALSE(InternetGetCookie(nullptr, url, L"partnerid", data, &size));
    // The failed call reports the 14 characters of the text without its null, so the caller adds
    // one and offers 15 on the next call.
    EXPECT_EQ(size, 14u);  // "partnerid=p-42"
    size = 15;
    wchar_t enough[15] = {};
    EXPECT_TRUE(InternetGetCookie(nullptr, url, L"partnerid", enough, &size));
    EXPECT_STREQ(enough, L"partnerid=p-42");
}

} // namespace
