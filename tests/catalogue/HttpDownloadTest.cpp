// HttpDownload against vantro-devserver.
#include "addon/catalogue/HttpDownload.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantro;
using namespace vantro::test;

namespace {

// Each char becomes one wchar_t with no decoding, so the result is right only for ASCII, which the
// server address and the paths used here are.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class HttpDownloadTest : public ::testing::Test {
protected:
    // Downloads path with the limit into a buffer of limit + 1 bytes filled with 'X'.
    bool Download(const std::string& path, std::uint32_t limit, std::string& body)
    {
        // The extra byte is room for the terminator. The 'X' filling cannot pass for one, so a
        // terminator that was not written, or was written in the wrong place, fails the check of
        // buffer[read].
        std::vector<char> buffer(limit + 1, 'X');
        std::uint32_t read = 0;
        bool ok = HttpDownload(buffer.data(), read, Wide(server.url() + path), limit);
        if (ok) {
            EXPECT_LE(read, limit);
            EXPECT_EQ(buffer[read], '\0');
            // body is assigned only on success; after a failure the caller's string keeps its
            // earlier value.
            body.assign(buffer.data(), read);
        }
        return ok;
    }

    TestEnvironment env;
    // Members are built in this order and destroyed in reverse: the server needs the folder's path
    // at construction and is gone before the folder object.
    TempDir root{"download"};
    DevServerProcess server{root.path()};
};

TEST_F(HttpDownloadTest, BodiesUpToTheLimit)
{
    // Reaching the limit is no failure: of the 11 characters of "2.0.1234567" the first 7 arrive
    // and the call still returns true. Line ends come through unchanged.
    struct Case {
        const char* content;
        std::uint32_t limit;
        const char* expected;
    } cases[] = {
        {"", 7, ""},
        {"2.0\n", 7, "2.0\n"},
        {"2.0\r\n", 7, "2.0\r\n"},
        {"2.0.1234567", 7, "2.0.123"},
        {"1234567", 7, "1234567"},
        {"12345678", 7, "1234567"},
    };
    for (const auto& c : cases) {
        WriteFile(root / "ie-version.txt", c.content);
        std::string body = "unset";
        ASSERT_TRUE(Download("/ie-version.txt", c.limit, body)) << c.content;
        EXPECT_EQ(body, c.expected);
    }

    // A catalogue file larger than the buffer is cut at the limit.
    std::string big(4194304 + 1000, 'a');
    // With a limit of 4194303 the buffer is exactly 4194304 bytes, while the file has 1000 more.
    for (std::size_t i = 0; i < big.size(); i += 100)
        big[i] = '\n';
    WriteFile(root / "prices.txt", big);
    std::string body;
    ASSERT_TRUE(Download("/prices.txt", 4194303, body));
    EXPECT_EQ(body, big.substr(0, 4194303));
}

TEST_F(HttpDownloadTest, FailuresGiveFalse)
{
    WriteFile(root / "prices.txt", "a|b|c|d|e|f\n");
    std::string body;
    EXPECT_FALSE(Download("/missing.txt", 100, body));
    // The file exists and was written above, so these failures come from the injected fault alone.
    // A redirect counts as a failure, and so does a body that breaks off early.
    for (const char* fault : {"status:500", "status:404", "status:302", "truncate"}) {
        server.SetFault("/prices.txt", fault);
        EXPECT_FALSE(Download("/prices.txt", 100, body)) << fault;
    }
    // An empty body is a success with zero bytes, unlike the faults above.
    server.SetFault("/prices.txt", "empty");
    EXPECT_TRUE(Download("/prices.txt", 100, body));
    EXPECT_EQ(body, "");

    // Eight bytes hold the limit of 7 and the terminator.
    std::vector<char> buffer(8, 0);
    std::uint32_t read = 0;
    ClosedPort closed;
    EXPECT_FALSE(HttpDownload(buffer.data(), read, Wide("http://" + closed.hostPort() + "/x"), 7));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(HttpDownload(buffer.data(), read, L"not a url", 7));
    for (const wchar_t* placeholder : {L"http://update.vantro.example/prices.txt", L"http://EXAMPLE./x",
                                       L"http://host.invalid:8080/coupons.txt"})
        EXPECT_FALSE(HttpDownload(buffer.data(), read, placeholder, 7)) << placeholder;
}

TEST_F(HttpDownloadTest, IdentifiesItselfAndAsksPastCaches)
{
    std::string headers;
    // This path answers with the request's own headers as the body, one to a line.
    ASSERT_TRUE(Download("/__devserver/headers", 4000, headers));
    EXPECT_NE(headers.find("User-Agent: HTTP Downloader\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Cache-Control: no-cache\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Pragma: no-cache\n"), std::string::npos) << headers;
}

} // namespace
