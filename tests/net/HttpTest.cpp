// The blocking HTTP GET against the development server: status, the body cut at the byte
// limit, what is sent, and the requests that get no answer.
#include "platform/http/Http.h"

#ifdef _WIN32
#include <windows.h>
#include <wininet.h>
#endif

#include <gtest/gtest.h>

#include "tests/net/DevServer.h"

namespace {

using platform::http::Get;
using platform::http::GetOptions;
using vantro::test::DevServerTest;

// Adds nothing to the base fixture; the suite gets its own name and inherits the skip when no
// server URL is set, so the test bodies can rely on m_url.
class HttpGet : public DevServerTest {};

TEST_F(HttpGet, StatusAndBodyUpToTheLimit)
{
    const std::string& file = Served("update.bin");
    // The short-limit cases below only prove a cut if the file is longer than their limits; the
    // fixture makes it 300000 bytes.
    ASSERT_GT(file.size(), 100000u);
    struct Case {
        const char* path;
        std::size_t limit;
        long status;
        std::size_t bytes;
        bool cut;
    };
    // A limit equal to the size is not a cut: 300000 of 300000 bytes gives cut false, while 1000
    // gives the first 1000 bytes and cut true. A limit of 0 still reports status 200, with an
    // empty body. npos marks a body that is not compared, here the server's 404 page.
    const Case cases[] = {
        {"/update.bin", 1u << 20, 200, file.size(), false},
        {"/update.bin", file.size(), 200, file.size(), false},
        {"/update.bin", 1000, 200, 1000, true},
        {"/update.bin", 0, 200, 0, true},
        {"/no-such-file.bin", 1u << 20, 404, std::string::npos, false},
    };
    for (const Case& c : cases) {
        GetOptions options;
        options.byteLimit = c.limit;
        const auto answer = Get(Url(c.path), options);
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        EXPECT_TRUE(answer.answered) << answer.error;
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.cut, c.cut);
        if (c.bytes != std::string::npos)
            EXPECT_EQ(answer.body, file.substr(0, c.bytes));
    }
}

TEST_F(HttpGet, AsksForAFreshCopyAndSendsNoCookies)
{
#ifdef _WIN32
    // A cookie the platform's store holds for the server.
    const std::wstring url = std::wstring(m_url.begin(), m_url.end()) + L"/__devserver/headers";
    // The expiry date makes the cookie persistent instead of lasting only for this process. Its
    // value is what the search for "secret" in the echoed headers looks for.
    ASSERT_TRUE(InternetSetCookieW(url.c_str(), nullptr, L"session=secret; expires=Sat, 01-Jan-2050 00:00:00 GMT"));
#endif
    const auto answer = Get(Url("/__devserver/headers"));
    ASSERT_TRUE(answer.answered) << answer.error;
    EXPECT_NE(answer.body.find("Cache-Control: no-cache"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("Pragma: no-cache"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("User-Agent: HTTP Downloader"), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find("secret"), std::string::npos) << answer.body;

    // With keepBody off, the request still counts as answered with status 200, but the 300000
    // bytes are not handed back.
    GetOptions dropped;
    dropped.keepBody = false;
    const auto unread = Get(Url("/update.bin"), dropped);
    EXPECT_TRUE(unread.answered);
    EXPECT_EQ(unread.status, 200);
    EXPECT_TRUE(unread.body.empty());
}

TEST_F(HttpGet, RequestsThatGetNoAnswer)
{
    GetOptions httpOnly;
    httpOnly.httpsToo = false;
    struct Case {
        std::string url;
        GetOptions options;
    };
    // Unlike the 404 above, which counts as answered, each of these must leave answered false, an
    // error text and an empty body.
    const Case cases[] = {
        {"http://127.0.0.1:1/nobody-listens", {}},
        {"file:///C:/windows/win.ini", {}},
        {"ftp://127.0.0.1/x", {}},
        {"https://127.0.0.1:1/x", httpOnly},
        {"not a url", {}},
    };
    for (const Case& c : cases) {
        const auto answer = Get(c.url, c.options);
        EXPECT_FALSE(answer.answered) << c.url;
        EXPECT_FALSE(answer.error.empty()) << c.url;
        EXPECT_TRUE(answer.body.empty()) << c.url;
    }
}

// A plain TEST without the fixture, so it runs even when there is no development server.
TEST(HttpHost, OfAUrl)
{
    // The host comes back in lower case without port or user info, but a trailing dot stays. Text
    // that is no URL gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"http://Shop.Example:8080/path?q=1", "shop.example"},
        {"https://user:pw@www.test.invalid./x", "www.test.invalid."},
        {"http://127.0.0.1/", "127.0.0.1"},
        {"no url", ""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(platform::http::HostOf(url), host) << url;
}

} // namespace
