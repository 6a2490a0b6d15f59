/*
 * Drives CCdpConnection against a real browser process, from launch to shutdown. Page bundles a
 * launched connection, a new target and the session attached to it; tests about page content
 * evaluate script through that session, and those about the process work on the connection itself.
 * Events are awaited through a CEventWaiter, which has to exist before the command that triggers
 * the event. The remaining tests cover failure: unknown methods, a killed browser, a missing
 * executable and a call that gets no answer.
 */
#include "platform/cdp/CdpConnection.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

using namespace platform::cdp;

namespace {

// Signal 0 delivers nothing and only checks the process. An error other than ESRCH, such as a
// missing permission, still means it exists. So does a child that has exited but was not waited
// for, which makes this a test of reaping too.
bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// One page target with its session, navigated to a data: address.
struct Page {
    std::shared_ptr<CCdpConnection> browser = CCdpConnection::Launch();
    std::shared_ptr<CCdpSession> session;

    Page() {
        session = browser->Attach(browser->CreateTarget());
        // The browser sends page events only after this command, so without it Load would wait for
        // a load event that never comes.
        session->Call("Page.enable");
    }
    void Load(const std::string& html) {
        // The waiter is set up before the navigation starts, so a page that loads at once cannot
        // slip past it.
        CEventWaiter loaded(*browser, "Page.loadEventFired", session->SessionId());
        session->Call("Page.navigate", {{"url", "data:text/html," + html}});
        loaded.Wait();
    }
};

}  // namespace

TEST(CdpConnection, EvaluatesScriptInALoadedPage) {
    Page page;
    // The text is part of a URL, so a blank is written as %20; the page shows it as "one two".
    page.Load("<title>Hello</title><p id=x>one%20two</p>");
    EXPECT_EQ(page.session->Evaluate("document.title"), "Hello");
    EXPECT_EQ(page.session->Evaluate("document.getElementById('x').textContent"), "one two");
    // The promise is awaited and its value, not the promise object, is returned.
    EXPECT_EQ(page.session->Evaluate("Promise.resolve(6 * 7)"), 42);
    EXPECT_TRUE(page.session->Evaluate("undefined").is_null());
    EXPECT_THROW(page.session->Evaluate("throw new Error('boom')"), CCdpError);
}

TEST(CdpConnection, ErrorAnswersAndEventsReachTheirCallers) {
    Page page;
    try {
        page.browser->Call("No.suchMethod");
        FAIL() << "an unknown method must fail";
    } catch (const CCdpError& e) {
        EXPECT_NE(std::string(e.what()).find("No.suchMethod"), std::string::npos);
        EXPECT_NE(e.Code(), 0);
    }
    // Subscribers filter by method and session; an unsubscribed handler hears nothing more.
    std::atomic<int> mine{0}, other{0};
    // The counters are atomic because handlers may run on a thread other than the test's.
    int id = page.browser->Subscribe("Runtime.consoleAPICalled", [&](auto&, auto&, auto&) { ++mine; },
                                     page.session->SessionId());
    int otherId = page.browser->Subscribe("Runtime.consoleAPICalled", [&](auto&, auto&, auto&) { ++other; }, "");
    CEventWaiter console(*page.browser, "Runtime.consoleAPICalled", page.session->SessionId());
    page.session->Call("Runtime.enable");
    page.session->Evaluate("console.log('first')");
    Json event = console.Wait();
    EXPECT_EQ(event["args"][0]["value"], "first");
    page.browser->Unsubscribe(id);
    // The count is taken after unsubscribing and compared again once the second message has
    // certainly arrived.
    int seen = mine;
    EXPECT_GE(seen, 1);
    page.session->Evaluate("console.log('second')");
    // The predicate passes over other console events. Waiting for this one matters: without it the
    // counter could look unchanged merely because the event was still on its way.
    console.Wait([](const Json& e) { return e["args"][0]["value"] == "second"; });
    EXPECT_EQ(mine, seen);
    EXPECT_EQ(other, 0);  // "" means events of the browser itself, not of a page session
    page.browser->Unsubscribe(otherId);

    std::promise<Json> posted;
    // Post returns without the answer; the promise carries it from the callback back to the test.
    page.session->Post("Runtime.evaluate", {{"expression", "1+1"}, {"returnByValue", true}},
                       [&](const Json& result, const std::string& error) { posted.set_value(result); });
    EXPECT_EQ(posted.get_future().get()["result"]["value"], 2);
}

TEST(CdpConnection, CloseReapsTheBrowserAndRemovesItsProfile) {
    auto browser = CCdpConnection::Launch();
    // Both values are read while the browser is still open, as they are needed after Close.
    pid_t pid = browser->Pid();
    std::string profile = browser->ProfileDir();
    ASSERT_TRUE(std::filesystem::exists(profile));
    browser->Close();
    EXPECT_FALSE(ProcessExists(pid));
    // A negative number addresses the whole process group that the browser leads, so helper
    // processes count as well.
    EXPECT_FALSE(kill(-pid, 0) == 0) << "a helper process of the browser survived";
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_THROW(browser->Call("Browser.getVersion"), CCdpError);
    browser->Close();  // twice is harmless
}

TEST(CdpConnection, ABrowserThatDiesFailsCallsInsteadOfHanging) {
    // A killed browser cannot tidy up after itself: what it kept in the temporary folder (the
    // profile, its singleton socket) must go with the connection.
    char temp[] = "/tmp/cdp-test-XXXXXX";
    ASSERT_NE(mkdtemp(temp), nullptr);
    const char* oldTemp = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string restore = oldTemp ? oldTemp : "";
    // This must come before Launch so that the browser and its profile use the folder being
    // inspected.
    setenv("TMPDIR", temp, 1);
    auto browser = CCdpConnection::Launch();
    pid_t pid = browser->Pid();
    kill(-pid, SIGKILL);
    // The reader notices the closed pipe; calls then fail at once rather than time out.
    for (int i = 0; i < 200 && browser->IsAlive(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(browser->IsAlive());
    EXPECT_THROW(browser->Call("Browser.getVersion", Json::object(), "", 60s), CCdpError);
    // The killed browser remains a process entry until it is waited for, so Close still has work
    // to do before the next check can hold.
    browser->Close();
    EXPECT_FALSE(ProcessExists(pid));
    if (oldTemp) setenv("TMPDIR", restore.c_str(), 1); else unsetenv("TMPDIR");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    std::filesystem::remove_all(temp);
}

TEST(CdpConnection, AMissingExecutableIsAClearError) {
    LaunchOptions options;
    options.executable = "/nonexistent/chromium";
    options.startTimeout = 10s;
    EXPECT_THROW(CCdpConnection::Launch(options), CCdpError);
}

TEST(CdpConnection, ACallWithoutAnswerTimesOutAndTheConnectionGoesOn)
{
    Page page;
    page.Load("<p>waiting</p>");
    // The promise never settles, so only the limit of 300 ms can end this call.
    EXPECT_THROW(page.session->Call("Runtime.evaluate", {{"expression", "new Promise(() => {})"}, {"awaitPromise", true}},
                                    300ms),
                 CCdpTimeout);
    EXPECT_EQ(page.session->Evaluate("1 + 2"), 3);
}
