/*
 * Drives a real Chromium page against a small web server inside the test process, and checks the
 * Base64, PNG and resource address helpers beside it. A Fixture starts its own site and browser,
 * wires the page's callbacks to a Recorder and starts the page before a test navigates. The test
 * then waits until the main frame's load is recorded, and only after that reads the records or
 * questions the page. The Recorder's lists are filled by callbacks and read by the test, so both
 * sides hold its mutex.
 */
#include "host/Base64.h"
#include "host/ChromiumPage.h"
#include "host/PngImage.h"
#include "host/ResourceUrls.h"

#include <gtest/gtest.h>
#include <httplib.h>


#include <condition_variable>
#include <thread>

using namespace host;
using namespace std::chrono_literals;
using platform::cdp::CCdpConnection;

namespace {

// A small local site: a page with a frame, the frame, and a redirect.
class Site {
public:
    Site() {
        m_server.Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><h1>Page</h1><iframe src='/frame'></iframe></body></html>", "text/html");
        });
        m_server.Get("/frame", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>frame</body></html>", "text/html");
        });
        m_server.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/frame"); });
        m_server.Get("/cookie", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Set-Cookie", "VantroId=abc123; Path=/");
            r.set_content("<html><body>set</body></html>", "text/html");
        });
        // Binding comes first and yields the port, so Url() is right as soon as the constructor
        // returns. Listening blocks until the server is stopped and therefore gets a thread of its
        // own.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // The server has to be stopped before the join, which would otherwise wait for a listen call
    // that does not return. Without the join, destroying the running thread object would end the
    // program.
    ~Site() {
        m_server.stop();
        m_thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Records what the page reports and lets every document request through.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<DocumentRequest> requests;
    std::vector<std::pair<std::string, bool>> loaded;  // url, main frame

    // The condition looks through all loads recorded so far, so a page that finished before this
    // call is found at once. A subframe with the same address does not count. After 30 s without a
    // match the answer is false.
    bool WaitLoaded(const std::string& url) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 30s, [&] {
            for (auto& l : loaded)
                if (l.first == url && l.second) return true;
            return false;
        });
    }
};

// With block set, document requests for an address containing /frame are failed and all others
// continue; without it every one continues.
struct Fixture {
    Site site;
    std::shared_ptr<CCdpConnection> browser = CCdpConnection::Launch();
    std::unique_ptr<CChromiumPage> page;
    Recorder recorder;

    explicit Fixture(bool block = false) {
        page = std::make_unique<CChromiumPage>(browser, browser->CreateTarget());
        PageCallbacks callbacks;
        // Each announced request is answered with either FailRequest or ContinueRequest. The inner
        // block releases the mutex before that, so the page is not called while the recorder is
        // locked.
        callbacks.onDocumentRequest = [this, block](const DocumentRequest& r) {
            {
                std::lock_guard lock(recorder.mutex);
                recorder.requests.push_back(r);
            }
            if (block && r.url.find("/frame") != std::string::npos)
                page->FailRequest(r.requestId);
            else
                page->ContinueRequest(r.requestId);
        };
        callbacks.onFrameLoaded = [this](const std::string&, const std::string& url, bool main) {
            std::lock_guard lock(recorder.mutex);
            recorder.loaded.emplace_back(url, main);
            recorder.cv.notify_all();
        };
        callbacks.resolveResource = [](const std::string& module, const std::string& name) -> std::optional<PageResource> {
            // Only this one pair of module and name has a resource. The screenshot test relies on
            // the empty answer for 999 to get a broken image.
            if (module != "Vantro.dll" || name != "205") return std::nullopt;
            // A 1x1 PNG.
            return PageResource{"image/png",
                                DecodeBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")};
        };
        // Starting comes after all callbacks are set and before any Navigate, so the first
        // document request is already recorded.
        page->Start(callbacks);
    }
};

}  // namespace

TEST(ChromiumPage, AnnouncesEveryDocumentRequestOfPageAndFrameBeforeItIsFetched) {
    Fixture f;
    f.page->Navigate(f.site.Url("/page"));
    ASSERT_TRUE(f.recorder.WaitLoaded(f.site.Url("/page")));
    std::lock_guard lock(f.recorder.mutex);
    // The order is fixed by the page itself: the frame's address becomes known only once the
    // page's markup has arrived.
    ASSERT_EQ(f.recorder.requests.size(), 2u);
    EXPECT_EQ(f.recorder.requests[0].url, f.site.Url("/page"));
    EXPECT_TRUE(f.recorder.requests[0].mainFrame);
    EXPECT_EQ(f.recorder.requests[1].url, f.site.Url("/frame"));
    EXPECT_FALSE(f.recorder.requests[1].mainFrame);
    EXPECT_NE(f.recorder.requests[1].frameId, f.page->MainFrameId());
    // The frame's document completed before the page's own.
    ASSERT_GE(f.recorder.loaded.size(), 2u);
    EXPECT_EQ(f.recorder.loaded.back().first, f.site.Url("/page"));
    // An empty frame id stands for the main frame.
    EXPECT_EQ(f.page->FrameUrl(""), f.site.Url("/page"));
}

// The first half shows that a page still finishes loading when its frame's request is failed. The
// second follows /moved to /frame: the load is reported under the final address, while the only
// request announced is the one for /moved.
TEST(ChromiumPage, ARedirectIsNotAnnouncedAgainAndAFailedRequestLoadsNothing) {
    Fixture f(/*block=*/true);
    f.page->Navigate(f.site.Url("/page"));
    ASSERT_TRUE(f.recorder.WaitLoaded(f.site.Url("/page")));
    // A frame that had loaded would answer "frame". The optional chaining turns a missing document
    // or body into an empty text instead of a script error.
    EXPECT_EQ(f.page->Evaluate("document.querySelector('iframe').contentDocument?.body?.innerText ?? ''"), "");

    Fixture g;
    g.page->Navigate(g.site.Url("/moved"));
    ASSERT_TRUE(g.recorder.WaitLoaded(g.site.Url("/frame")));
    std::lock_guard lock(g.recorder.mutex);
    ASSERT_EQ(g.recorder.requests.size(), 1u);
    EXPECT_EQ(g.recorder.requests[0].url, g.site.Url("/moved"));
}

TEST(ChromiumPage, ServesModuleResourcesAndReadsCookiesAndScreenshots) {
    Fixture f;
    f.page->Navigate(f.site.Url("/cookie"));
    ASSERT_TRUE(f.recorder.WaitLoaded(f.site.Url("/cookie")));
    // The cookie was set by /cookie with Path=/, so it also applies to /tracking/, an address the
    // site does not serve. The other host below gets none.
    EXPECT_EQ(f.page->Cookies(f.site.Url("/tracking/")), "VantroId=abc123");
    EXPECT_EQ(f.page->Cookies("http://127.0.0.2/"), "");

    auto isModule = [](const std::string& module) { return module == "Vantro.dll"; };
    std::string markup =
        RewriteResourceUrlsInMarkup("<img id=ok src='res://Vantro.dll/205'><img id=missing src='RES://Vantro.dll/999'>", isModule);
    EXPECT_EQ(RestoreResourceUrlsInMarkup(markup),
              "<img id=ok src='res://Vantro.dll/205'><img id=missing src='res://Vantro.dll/999'>");
    // The markup travels as an argument, so its quotes need no escaping inside the script's
    // source.
    f.page->CallFunction("function(html) { document.body.insertAdjacentHTML('beforeend', html); }", {markup});
    // A failed decode is turned into -1, so one broken image does not reject the whole
    // Promise.all. The results keep document order: 1 is the width of the 1x1 PNG for 205, and -1
    // stands for the missing 999.
    Json sizes = f.page->Evaluate(
        "Promise.all([...document.images].map(i => i.decode().then(() => i.naturalWidth, () => -1)))");
    EXPECT_EQ(sizes, Json::array({1, -1}));

    std::string png = f.page->CaptureScreenshot();
    // A PNG file begins with an 8-byte signature that has the letters PNG at positions 1 to 3.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Lengths 0 to 4 pass through every remainder of a division by 3, and so through each form of
// padding. The last text is given its length explicitly, because it begins with a zero byte at
// which a plain literal would end.
TEST(Base64, RoundTripsEveryLength) {
    for (std::string s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)})
        EXPECT_EQ(DecodeBase64(EncodeBase64(s)), s);
    EXPECT_EQ(EncodeBase64("Man"), "TWFu");
    EXPECT_EQ(EncodeBase64("Ma"), "TWE=");
}

TEST(PngImage, DecodesAScreenshotAndRefusesOtherBytes) {
    ArgbImage image;
    ASSERT_TRUE(DecodePng(DecodeBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="), image));
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 1);
    // The same image is used again, so the width of 1 from the first decode must be reset to 0
    // when the bytes are refused.
    EXPECT_FALSE(DecodePng("not a picture", image));
    EXPECT_EQ(image.width, 0);
    EXPECT_FALSE(DecodePng("", image));
}

TEST(ChromiumPage, LongAnswersArriveAsThePageHasThem) {
    Fixture f;
    f.page->Navigate(f.site.Url("/frame"));
    ASSERT_TRUE(f.recorder.WaitLoaded(f.site.Url("/frame")));
    std::string umlauts;
    // One round adds 2 + 3 + 3 + 4 + 4 = 16 bytes, 320,000 in all, but only 11 UTF-16 units in the
    // page. A length counted in one measure and used in the other would show here.
    for (int i = 0; i < 20000; ++i) umlauts += "\xC3\xA4<b>\xE2\x82\xAC</b>\xF0\x9F\x98\x80";  // ä, €, 😀
    struct Case {
        const char* name;
        const char* function;  // answers a text; the text is also set as the body's markup
        std::string expected;  // empty: whatever the page's own answer (read plainly) is
    } cases[] = {
        {"short", "function() { return 'k\\u00e4ttle'; }", "k\xC3\xA4ttle"},
        {"long ASCII markup", "function() { document.body.innerHTML = '<p class=\"pad\">kettle teapot</p>'.repeat(5000);"
                              " return document.body.innerHTML; }", ""},
        {"long markup beyond ASCII", "function() { document.body.innerHTML = '\\u00e4<b>\\u20ac</b>\\u{1F600}'.repeat(20000);"
                                     " return document.body.innerHTML; }", umlauts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json answer = f.page->Run("", PageCall{c.function});
        ASSERT_TRUE(answer.is_string());
        // The page is asked only after Run, since the function under test is what sets the body's
        // markup. For the ASCII case that is 5000 times 32 characters.
        std::string expected = c.expected.empty() ? f.page->Evaluate("document.body.innerHTML").get<std::string>() : c.expected;
        // The sizes are compared on their own, and the texts only as a truth value, so that a
        // mismatch does not print hundreds of thousands of characters.
        EXPECT_EQ(answer.get<std::string>().size(), expected.size());
        EXPECT_TRUE(answer.get<std::string>() == expected);
    }
    // A lone surrogate, which UTF-8 cannot carry, arrives as U+FFFD instead of spoiling the answer.
    EXPECT_EQ(f.page->Run("", PageCall{"function() { return 'a\\ud800b'; }"}), "a\xEF\xBF\xBD" "b");
    // The same rule for a long answer: the lone surrogate at its very end becomes three bytes,
    // which makes 100,003 in all.
    EXPECT_EQ(f.page->Run("", PageCall{"function() { return 'x'.repeat(100000) + '\\udc00'; }"}),
              std::string(100000, 'x') + "\xEF\xBF\xBD");
}

