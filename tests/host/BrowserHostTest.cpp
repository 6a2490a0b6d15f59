// The browser host on a real Chromium and vantro-devserver, with a subscriber in place of a
// helper: the events it sees, the document calls it makes, tabs, cookies, the explorer-bar
// host and the window picture.
#include "host/BrowserWindow.h"
#include "host/ModuleResources.h"
#include "platform/text/Text.h"
#include "platform/window/Gdi.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <fstream>

using namespace host;
using namespace std::chrono_literals;
using vantro::test::DevServerProcess;
using vantro::test::TestEnvironment;

namespace {

// Runs the browser host against pages from the local test server and compares what a subscriber
// sees and does with what the page itself reports. Most tests open a tab, hang a recorder on its
// browser, set the recorder's callbacks and load a page. The work on the document is then done
// inside a callback, while the event is being delivered, and its results go into locals that are
// checked once the load has finished. Scripts evaluated in the page supply the expected values.
struct Event {
    DISPID id;
    bool top;  // the event names the tab's own browser, not a frame's
    std::wstring url;
};

// A subscriber to the tab browser's events, as a helper is one.
class Recorder {
public:
    // The sink lets two kinds of event through. For each it records first, then decides on
    // cancelling, then runs the callback for the top browser, so a callback already finds its own
    // event in Events().
    explicit Recorder(CTab& tab) : m_tab(tab)
    {
        m_sink = platform::com::CDispatchSink::Create(
            DIID_DWebBrowserEvents2, [this](DISPID id, DISPPARAMS* params, VARIANT*) {
                if (id != DISPID_BEFORENAVIGATE2 && id != DISPID_DOCUMENTCOMPLETE) return S_OK;
                IDispatch* source = platform::com::VariantDispatch(platform::com::DispatchArgument(params, 0));
                // COM promises equal pointers for one object only when both are asked for
                // IUnknown. Comparing the IDispatch and IWebBrowser2 pointers directly could call
                // the same browser two different ones.
                CComQIPtr<IUnknown> a(source), b(static_cast<IWebBrowser2*>(m_tab.Browser()));
                std::wstring url = platform::com::VariantText(platform::com::DispatchArgument(params, 1));
                {
                    // The lock covers the push alone. The callbacks below run without it, so they
                    // may call Events() or Clear(), which take the same non-recursive mutex.
                    std::lock_guard lock(m_mutex);
                    m_events.push_back({id, a.Get() == b.Get(), url});
                }
                // An empty m_cancel has to be ruled out first, because find() reports an empty
                // text at position 0 of every address. Argument 6 of BeforeNavigate2 is Cancel,
                // passed by reference, so writing through pboolVal is what stops the navigation.
                if (id == DISPID_BEFORENAVIGATE2 && !m_cancel.empty() && url.find(m_cancel) != std::wstring::npos)
                    *platform::com::DispatchArgument(params, 6)->pboolVal = VARIANT_TRUE;
                if (id == DISPID_BEFORENAVIGATE2 && a.Get() == b.Get() && m_onTopBeforeNavigate) m_onTopBeforeNavigate(source);
                if (id == DISPID_DOCUMENTCOMPLETE && a.Get() == b.Get() && m_onTopComplete) m_onTopComplete(source);
                return S_OK;
            });
        EXPECT_EQ(AtlAdvise(static_cast<IWebBrowser2*>(tab.Browser()), m_sink, DIID_DWebBrowserEvents2, &m_cookie), S_OK);
    }
    ~Recorder()
    {
        // The sink's handler holds this recorder's address, so the subscription has to end before
        // the recorder does. A tab that no longer has a browser has nothing to unsubscribe from.
        if (m_tab.Browser()) AtlUnadvise(static_cast<IWebBrowser2*>(m_tab.Browser()), DIID_DWebBrowserEvents2, m_cookie);
    }
    std::vector<Event> Events()
    {
        std::lock_guard lock(m_mutex);
        // Hands out a copy made under the lock, so a test can walk the list while further events
        // are being added.
        return m_events;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    // A navigation whose address contains this text is cancelled, in frames as well as in the top
    // page; empty cancels nothing.
    std::wstring m_cancel;
    // Runs inside the event, before the navigation goes on, for the tab's own browser and not for
    // frames. It is called after m_cancel has been applied, so it also runs for a navigation that
    // was just cancelled.
    std::function<void(IDispatch*)> m_onTopBeforeNavigate;
    std::function<void(IDispatch*)> m_onTopComplete;

private:
    CTab& m_tab;
    CComPtr<platform::com::CDispatchSink> m_sink;
    DWORD m_cookie = 0;
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// The order of the members matters: the server needs the environment's root, and destruction runs
// backwards, so the window goes first, then the server, then the environment with its files.
struct Fixture {
    TestEnvironment env;
    DevServerProcess server{env.root()};
    CBrowserWindow window{BrowserOptionsFromEnvironment(false)};

    std::string Shop(const std::string& path) const
    {
        return "http://www.kettleworld.test:" + std::to_string(server.port()) + path;
    }
    std::string Product() const { return Shop("/kettleworld/product/blue-kettle-xl-2000.html"); }

    // Navigates and waits until the page and its handlers are done.
    bool Load(CTab& tab, const std::string& url)
    {
        // The count is taken before navigating, so that a document completed earlier, even one
        // with the same address, does not pass for this one. The address must be spelled as the
        // tab reports it, since the two are compared as whole strings.
        size_t before = tab.CompletedDocuments().size();
        tab.Navigate(url);
        return tab.WaitForDocument(before, [&](const std::string& done) { return done == url; }, 60s);
    }
};

// Expects the dispatch of a browser, as the events pass it. The result is null when the document
// does not offer IHTMLDocument2, which callers can assert on.
CComPtr<IHTMLDocument2> DocumentOf(IDispatch* browserDispatch)
{
    CComQIPtr<IWebBrowser2> browser(browserDispatch);
    CComPtr<IDispatch> document;
    browser->get_Document(&document);
    return CComQIPtr<IHTMLDocument2>(document);
}

}  // namespace

// The product page holds one frame, so a load gives four events nested like brackets: page begins,
// frame begins, frame completes, page completes. The browser named in each event tells the two
// levels apart.
TEST(BrowserHost, AnnouncesPageAndFrameNavigationsWithTheirOwnBrowsers)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    ASSERT_TRUE(f.Load(*tab, f.Product()));
    auto events = recorder.Events();
    std::wstring page = platform::Utf8ToWide(f.Product());
    std::wstring frame = platform::Utf8ToWide(f.Shop("/kettleworld/banner.html"));
    // An ASSERT and not an EXPECT, because the checks below index four entries and would read past
    // the end of a shorter list.
    ASSERT_EQ(events.size(), 4u);
    // The blank page the tab started with was not the user's document.
    EXPECT_EQ(tab->CompletedDocuments(), std::vector<std::string>{f.Product()});
    EXPECT_EQ(events[0].id, DISPID_BEFORENAVIGATE2);
    EXPECT_TRUE(events[0].top);
    EXPECT_EQ(events[0].url, page);
    EXPECT_EQ(events[1].id, DISPID_BEFORENAVIGATE2);
    EXPECT_FALSE(events[1].top);
    EXPECT_EQ(events[1].url, frame);
    EXPECT_EQ(events[2].id, DISPID_DOCUMENTCOMPLETE);
    EXPECT_FALSE(events[2].top);
    EXPECT_EQ(events[3].id, DISPID_DOCUMENTCOMPLETE);
    EXPECT_TRUE(events[3].top);
    EXPECT_EQ(events[3].url, page);

    CComBSTR location;
    // The call runs on the tab's thread, and Invoke returns once it is done, so the location can
    // be read on the next line.
    tab->Thread().Invoke([&] { tab->Browser()->get_LocationURL(&location); });
    EXPECT_EQ(platform::com::BstrText(location), page);
    SHANDLE_PTR frameWindow = 0;
    tab->Browser()->get_HWND(&frameWindow);
    // The handle the browser gives is the window's frame, not a window of the tab's own.
    EXPECT_EQ(reinterpret_cast<HWND>(frameWindow), f.window.Frame());

    // A cancelled navigation leaves the page where it was.
    recorder.m_cancel = L"/teapotcorner/";
    recorder.Clear();
    tab->Navigate(f.Shop("/teapotcorner/"));
    bool sawCancelled = false;
    // A cancelled navigation completes no document that could be waited for, so the recorder is
    // polled instead: 3000 rounds of 10 ms, about 30 seconds at most.
    for (int i = 0; i < 3000 && !sawCancelled; ++i) {
        for (auto& e : recorder.Events()) sawCancelled |= e.url.find(L"/teapotcorner/") != std::wstring::npos;
        if (!sawCancelled) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(sawCancelled);
    // The recorder stores an event before it sets Cancel, so having seen the event does not yet
    // mean that the navigation has been stopped. The tab is synchronised before its location is
    // checked.
    tab->Sync();
    CComBSTR after;
    tab->Thread().Invoke([&] { tab->Browser()->get_LocationURL(&after); });
    EXPECT_EQ(platform::com::BstrText(after), page);
    EXPECT_EQ(tab->CompletedDocuments().back(), f.Product());
}

TEST(BrowserHost, DocumentCallsWorkInTheRealPage)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    // An ASSERT in the callback leaves the callback and not the test. The starting values are
    // therefore ones the checks after the load reject: S_OK where an error is due, false, a zero
    // height and null pointers.
    struct Seen {
        std::wstring bodyStart;
        CComBSTR compat, tag, display, css, bodyWide;
        std::shared_ptr<const std::string> bodyUtf8;
        LONG height = 0;
        HRESULT badPosition = S_OK;
        bool missingIsNull = false;
    } seen;
    recorder.m_onTopComplete = [&](IDispatch* source) {
        CComPtr<IHTMLDocument2> doc = DocumentOf(source);
        ASSERT_TRUE(doc);
        CComPtr<IHTMLElement> body;
        ASSERT_EQ(doc->get_body(&body), S_OK);
        CComBSTR html;
        body->get_innerHTML(&html);
        // Eight characters are just the length of "<header>", the tag the product page's body
        // starts with.
        seen.bodyStart = platform::com::BstrText(html).substr(0, 8);
        CComQIPtr<IHTMLDocument5>(doc)->get_compatMode(&seen.compat);
        CComPtr<IHTMLStyleSheet> sheet;
        ASSERT_EQ(doc->createStyleSheet(CComBSTR(L""), -1, &sheet), S_OK);
        sheet->put_cssText(CComBSTR(L"#made { color: red; background: url(res://Vantro.dll/205) }"));
        sheet->get_cssText(&seen.css);
        // Inserted scripts run when they carry defer, as in the old browser; others do not.
        body->insertAdjacentHTML(CComBSTR(L"beforeEnd"),
                                 CComBSTR(L"<br><script type=\"text/javascript\" defer=\"true\">window.ranDeferred = 1;</script>"
                                 L"<script>window.ranPlain = 1;</script>"));
        // "inside" is none of the four position names, so the call has to be refused with
        // E_INVALIDARG.
        seen.badPosition = body->insertAdjacentHTML(CComBSTR(L"inside"), CComBSTR(L"<b>x</b>"));
        CComPtr<IHTMLElement> div;
        ASSERT_EQ(doc->createElement(CComBSTR(L"div"), &div), S_OK);
        CComPtr<IHTMLDOMNode> bodyNode, divNode;
        body.QueryInterface(&bodyNode);
        div.QueryInterface(&divNode);
        // The element must be in the document before it is looked up by id further down; a created
        // element that was not appended would not be found.
        ASSERT_EQ(bodyNode->appendChild(divNode, nullptr), S_OK);
        div->put_id(CComBSTR(L"made"));
        div->put_innerHTML(CComBSTR(L"<span>made &amp; shown</span>"));
        CComQIPtr<IHTMLDocument3> doc3(doc);
        CComPtr<IHTMLElement> found, missing, root;
        doc3->getElementById(CComBSTR(L"made"), &found);
        ASSERT_TRUE(found);
        found->get_tagName(&seen.tag);
        CComPtr<IHTMLStyle> style;
        found->get_style(&style);
        style->put_display(CComBSTR(L"none"));
        style->get_display(&seen.display);
        doc3->getElementById(CComBSTR(L"no-such-element"), &missing);
        // For an unknown id the out pointer stays null, which is how a caller learns that there is
        // no such element.
        seen.missingIsNull = !missing;
        doc3->get_documentElement(&root);
        CComQIPtr<IHTMLElement2>(root)->get_clientHeight(&seen.height);
        // The markup in UTF-8 is the wide markup's text, resource addresses given back too.
        body->insertAdjacentHTML(CComBSTR(L"beforeEnd"), CComBSTR(L"<p>Gr\u00f6\u00dfe \u212a <img src='res://Vantro.dll/205'></p>"));
        // Nothing changes the page between the wide read here and the UTF-8 read below, so the two
        // texts can be compared as wholes.
        body->get_innerHTML(&seen.bodyWide);
        CComQIPtr<IHTMLElementMarkupUtf8> utf8(body);
        ASSERT_TRUE(utf8);
        ASSERT_EQ(utf8->get_innerHTMLUtf8(&seen.bodyUtf8), S_OK);
    };
    ASSERT_TRUE(f.Load(*tab, f.Product()));
    EXPECT_EQ(seen.bodyStart, L"<header>");
    EXPECT_EQ(seen.compat, L"CSS1Compat");
    EXPECT_EQ(seen.badPosition, E_INVALIDARG);
    EXPECT_EQ(seen.tag, L"DIV");
    EXPECT_EQ(seen.display, L"none");
    EXPECT_TRUE(seen.missingIsNull);
    EXPECT_GT(seen.height, 100);
    EXPECT_NE(platform::com::BstrText(seen.css).find(L"res://Vantro.dll/205"), std::wstring::npos);
    ASSERT_TRUE(seen.bodyUtf8);
    EXPECT_EQ(*seen.bodyUtf8, platform::WideToUtf8(platform::com::BstrView(seen.bodyWide)));
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the letter e is one. The text has characters of two and of three bytes in UTF-8, and the
    // single quotes around the address come back as double ones.
    EXPECT_NE(seen.bodyUtf8->find("Gr\xc3\xb6\xc3\x9f" "e \xe2\x84\xaa <img src=\"res://Vantro.dll/205\">"), std::string::npos);
    Json ran = tab->Page().Evaluate("[window.ranDeferred || 0, window.ranPlain || 0, "
                                    "document.getElementById('made').textContent]");
    // The deferred script ran and the plain one did not. The entity &amp; was parsed as markup, so
    // the element's text has a bare ampersand.
    EXPECT_EQ(ran, Json::array({1, 0, "made & shown"}));
}

// Every script that runs adds a word to window.ran, so the list shows which ones ran, how often
// and in what order.
TEST(BrowserHost, InsertedDeferredScriptsRunOnceWhereverTheMarkupGoes)
{
    Fixture f;
    // The page's own deferred script ran at its load and must not run again.
    std::ofstream(f.env.root() / "places.html")
        << "<!DOCTYPE html><html><body><script>window.ran = [];</script>"
           "<script defer src='data:text/javascript,window.ran.push(\"page\")'></script>"
           "<div id='box'><i>first</i><i>last</i></div></body></html>";
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    const wchar_t* places[] = {L"beforeBegin", L"afterBegin", L"beforeEnd", L"afterEnd"};
    recorder.m_onTopComplete = [&](IDispatch* source) {
        CComQIPtr<IHTMLDocument3> doc3(DocumentOf(source));
        CComPtr<IHTMLElement> box, detached;
        ASSERT_EQ(doc3->getElementById(CComBSTR(L"box"), &box), S_OK);
        for (const wchar_t* place : places) {
            // A script deep in the markup, one beside it without defer, one of another kind.
            std::wstring markup = L"<p><b><script defer>window.ran.push('" + std::wstring(place) + L"');</script></b></p>"
                                  L"<script>window.ran.push('plain');</script>"
                                  L"<svg><script defer>window.ran.push('svg');</script></svg>";
            // Each of the four rounds offers three scripts, and one of them should run: the
            // deferred one nested in the paragraph, which pushes the name of its place.
            EXPECT_EQ(box->insertAdjacentHTML(CComBSTR(place), CComBSTR(markup.c_str())), S_OK);
        }
        // Markup put into an element outside the document stays inert.
        ASSERT_EQ(CComQIPtr<IHTMLDocument2>(DocumentOf(source))->createElement(CComBSTR(L"div"), &detached), S_OK);
        // The call itself succeeds; it is the script that must not run, since the div was created
        // but not appended anywhere.
        EXPECT_EQ(detached->insertAdjacentHTML(CComBSTR(L"beforeEnd"), CComBSTR(L"<script defer>window.ran.push('detached');</script>")), S_OK);
    };
    ASSERT_TRUE(f.Load(*tab, f.Shop("/places.html")));
    Json ran = tab->Page().Evaluate("window.ran");
    // Comparing the whole list catches several failures at once: a second "page" would mean that
    // the page's own script ran again, and "plain", "svg" or "detached" would mean that a script
    // ran which should not.
    EXPECT_EQ(ran, Json::array({"page", "beforeBegin", "afterBegin", "beforeEnd", "afterEnd"}));
}

// Each case loads the page anew, changes it after the load and then reads the body's markup
// through the host. The answer must equal what the page reports after the change, so an outdated
// copy shows up as a difference.
TEST(BrowserHost, BodyMarkupReadAheadIsHandedOutOnlyWhileTheDocumentIsUnchanged)
{
    Fixture f;
    // Templates hold trees of their own, outside the document's; the frame keeps the page
    // loading after it is parsed.
    std::ofstream(f.env.root() / "ahead.html")
        << "<!DOCTYPE html><html><head><title>ahead</title></head><body><h1 id=\"title\">Blue kettle</h1>"
           "<p id=\"p\">Gr\xc3\xb6\xc3\x9f" "e</p><template id=\"t\"><b>inside</b><template><i>deeper</i></template></template>"
           "<iframe src=\"/kettleworld/banner.html\"></iframe></body></html>";
    const std::string url = f.Shop("/ahead.html");
    struct Case {
        const char* name;
        bool wanted;  // the subscriber asks for the read ahead during BeforeNavigate2
        const char* change;  // made in the page once it has loaded, before the read
        bool copyDropped = false;  // the subscriber asks for the copy, then no longer
    };
    // The template cases matter because a template's content is a tree of its own: an observer on
    // the document hears nothing of changes in it, and a template nested in another has yet
    // another tree. The empty changes cover the paths where the markup stays as it was.
    const Case cases[] = {
        {"nothing changed", true, ""},
        {"copy no longer wanted", true, "", true},
        {"not asked for", false, ""},
        {"text", true, "document.getElementById('title').firstChild.data += ' XL';"},
        {"attribute", true, "document.getElementById('p').setAttribute('class', 'new');"},
        {"element added", true, "document.body.append(document.createElement('hr'));"},
        {"element removed", true, "document.getElementById('p').remove();"},
        {"template content", true, "document.getElementById('t').content.append('more');"},
        {"nested template content", true,
         "document.getElementById('t').content.querySelector('template').content.append('more');"},
        {"body replaced", true, "document.body = document.createElement('body'); document.body.innerHTML = '<p>new</p>';"},
        {"changed and changed back", true,
         "const p = document.getElementById('p'); p.setAttribute('hidden', ''); p.removeAttribute('hidden');"},
    };
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            bool watched = false, watchEnded = false;
            HRESULT hr = E_FAIL;
            std::string markup, expected, original;
            std::shared_ptr<const std::string> copy;
            int copies = 0;
        } seen;
        // Runs while the navigation is only being announced, so the request is in before the
        // document exists. In the case that does not ask, returning early leaves the tab without a
        // read ahead.
        recorder.m_onTopBeforeNavigate = [&](IDispatch* source) {
            if (!c.wanted) return;
            CComQIPtr<IBodyMarkupReadAhead> ahead(source);
            ASSERT_TRUE(ahead);
            EXPECT_EQ(ahead->ReadBodyMarkupAhead(), S_OK);
            EXPECT_EQ(ahead->WhenBodyMarkupReadAhead([&](std::shared_ptr<const std::string> copy) {
                seen.copy = std::move(copy);
                // Counted, so that a copy delivered twice would be noticed as well as one that
                // never came.
                ++seen.copies;
            }), S_OK);
            // A null callback withdraws the one just registered. The read ahead itself goes on,
            // which is why the page is still expected to be watched in this case.
            if (c.copyDropped) ahead->WhenBodyMarkupReadAhead(nullptr);
        };
        recorder.m_onTopComplete = [&](IDispatch* source) {
            // The order of these steps is what makes the case: first whether the page is being
            // watched, then its markup before the change, then the change, the host's read and the
            // page's markup after it. The double negation turns a missing or an object value into
            // a plain boolean.
            seen.watched = tab->Page().Evaluate("!!globalThis.__vantroMarkupAhead") == Json(true);
            seen.original = tab->Page().Evaluate("document.body.innerHTML").get<std::string>();
            // The trailing "true" gives the script a simple value to return, whatever the change
            // ends with, and makes a valid script of an empty change.
            tab->Page().Evaluate(std::string(c.change) + " true");
            CComPtr<IHTMLElement> body;
            ASSERT_EQ(DocumentOf(source)->get_body(&body), S_OK);
            CComQIPtr<IHTMLElementMarkupUtf8> utf8(body);
            ASSERT_TRUE(utf8);
            std::shared_ptr<const std::string> markup;
            seen.hr = utf8->get_innerHTMLUtf8(&markup);
            if (markup) seen.markup = *markup;
            seen.expected = tab->Page().Evaluate("document.body.innerHTML").get<std::string>();
            // Reading the body ends the watch: the object the host kept in the page must be gone
            // afterwards, whether or not the markup had changed.
            seen.watchEnded = tab->Page().Evaluate("globalThis.__vantroMarkupAhead === undefined") == Json(true);
        };
        // The index of the case goes into the query, so the case at index 3 loads
        // "/ahead.html?case=3". Each load thus waits for an address of its own, while the server's
        // file stays the same.
        ASSERT_TRUE(f.Load(*tab, url + "?case=" + std::to_string(&c - cases)));
        // The copy is handed over on the tab's thread once it is in: before DocumentComplete or
        // just after. It is the markup as the page had it then, whatever changed later.
        tab->Page().Evaluate("0");
        // An empty task: once the tab's thread has got to it, a copy that was already queued there
        // has been delivered.
        tab->Thread().Invoke([] {});
        // Two of the eleven cases expect no copy, the one that withdraws its callback and the one
        // that never asks; the other nine expect exactly one.
        EXPECT_EQ(seen.copies, c.wanted && !c.copyDropped ? 1 : 0);
        if (seen.copy) EXPECT_EQ(*seen.copy, seen.original);
        EXPECT_EQ(seen.watched, c.wanted);
        EXPECT_EQ(seen.hr, S_OK);
        EXPECT_EQ(seen.markup, seen.expected);
        EXPECT_TRUE(seen.watchEnded);
    }
    // Both callbacks refer to locals of the last round, which are gone by now, so they are cleared
    // before the tab can raise another event.
    recorder.m_onTopBeforeNavigate = nullptr;
    recorder.m_onTopComplete = nullptr;
}

// The page can call the binding the copy comes through, but without the token of the host's
// script what it hands over is no copy: the body is read as the page has it.
TEST(BrowserHost, ACopyThePageHandsOverItselfIsNotTaken)
{
    // The page calls the binding with three tokens, once while its head is parsed and again at
    // DOMContentLoaded. Its forged copies claim another body and another compatibility mode, so
    // accepting one would show in the markup, the copy and the mode.
    Fixture f;
    std::ofstream(f.env.root() / "forged.html")
        << "<!DOCTYPE html><html><head><title>forged</title><script>"
           "const forge = () => { for (const token of ['0123456789abcdef0123456789abcdef', '', 'x\\n'])"
           " window.__vantroMarkupCopy(token + '\\n{\"ids\":{},\"mode\":\"BackCompat\"}\\n<p>forged</p>'); };"
           "forge(); document.addEventListener('DOMContentLoaded', forge);"
           "</script></head><body><p id=\"p\">real</p></body></html>";
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    std::shared_ptr<const std::string> copy;
    recorder.m_onTopBeforeNavigate = [&](IDispatch* source) {
        CComQIPtr<IBodyMarkupReadAhead> ahead(source);
        ASSERT_TRUE(ahead);
        EXPECT_EQ(ahead->ReadBodyMarkupAhead(), S_OK);
        // The copy is kept in a local of the test, since it may arrive before or after the read in
        // DocumentComplete and is compared with that read at the end.
        ahead->WhenBodyMarkupReadAhead([&](std::shared_ptr<const std::string> markup) { copy = std::move(markup); });
    };
    std::shared_ptr<const std::string> markup;
    CComBSTR mode;
    recorder.m_onTopComplete = [&](IDispatch* source) {
        CComPtr<IHTMLElement> body;
        ASSERT_EQ(DocumentOf(source)->get_body(&body), S_OK);
        ASSERT_EQ(CComQIPtr<IHTMLElementMarkupUtf8>(body)->get_innerHTMLUtf8(&markup), S_OK);
        CComQIPtr<IHTMLDocument5>(DocumentOf(source))->get_compatMode(&mode);
    };
    ASSERT_TRUE(f.Load(*tab, f.Shop("/forged.html")));
    tab->Page().Evaluate("0");
    tab->Thread().Invoke([] {});
    ASSERT_TRUE(markup);
    EXPECT_EQ(*markup, "<p id=\"p\">real</p>");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, *markup);
    // Compares the two shared pointers, not their texts: the read must return the very string that
    // was delivered as the copy.
    EXPECT_EQ(copy, markup) << "the copy read ahead is handed out itself";
    // The page's doctype puts it in standards mode; BackCompat here would mean that the forged
    // header had been believed.
    EXPECT_EQ(platform::com::BstrText(mode), L"CSS1Compat");
    recorder.m_onTopBeforeNavigate = nullptr;
    recorder.m_onTopComplete = nullptr;
}

// The host may answer an id from what it learned with the body's markup, without asking the page.
// Each case changes the page around that moment and checks that the host's answers for both ids
// still match the page's.
TEST(BrowserHost, ElementsByIdAreAnsweredAsThePageHasThemWhenItChangesAfterTheReadAhead)
{
    Fixture f;
    std::ofstream(f.env.root() / "ids.html")
        << "<!DOCTYPE html><html><head><title>ids</title></head><body><p id=\"p\">text</p>"
           "<template id=\"t\"><b>inside</b></template></body></html>";
    const std::string url = f.Shop("/ids.html");
    struct Case {
        const char* name;
        const char* before;  // made in the page before the body's markup is read
        const char* after;  // made by the page on its own after the read, before the ids are asked
        const wchar_t* write;  // written by the host after the read, before the ids are asked
    };
    const Case cases[] = {
        {"nothing changed", "", "", nullptr},
        {"element added", "", "document.body.insertAdjacentHTML('beforeend', '<i id=late></i>');", nullptr},
        {"id given", "", "document.getElementById('p').id = 'late';", nullptr},
        {"element removed", "", "document.getElementById('p').remove();", nullptr},
        {"id taken away", "", "document.getElementById('p').removeAttribute('id');", nullptr},
        {"inside a template only", "", "document.getElementById('t').content.append(Object.assign("
                                         "document.createElement('i'), {id: 'late'}));", nullptr},
        {"added before the read", "document.body.append(Object.assign(document.createElement('i'), {id: 'late'}));", "",
         nullptr},
        {"written by the host", "", "", L"<i id=\"late\"></i>"},
    };
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    recorder.m_onTopBeforeNavigate = [&](IDispatch* source) {
        // Asked for at every top navigation, the learning load included, so each document's body
        // is read ahead.
        if (CComQIPtr<IBodyMarkupReadAhead> ahead{source}) ahead->ReadBodyMarkupAhead();
    };
    const wchar_t* ids[] = {L"late", L"p"};
    // The first document's questions teach the host which ids to ask about along with the read.
    recorder.m_onTopComplete = [&](IDispatch* source) {
        CComQIPtr<IHTMLDocument3> doc3(DocumentOf(source));
        for (const wchar_t* id : ids) {
            CComPtr<IHTMLElement> element;
            // The answer is dropped; asking is what counts, as it makes the host include these ids
            // in later reads.
            doc3->getElementById(CComBSTR(id), &element);
        }
    };
    ASSERT_TRUE(f.Load(*tab, url + "?learn"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            // Has three states: empty when the host does not know, false when it knows that the
            // element is missing, true when it knows that it exists.
            std::optional<bool> knownAfterRead;
            bool markupRight = false;
            bool found[2] = {};
            bool expected[2] = {};
        } seen;
        recorder.m_onTopComplete = [&](IDispatch* source) {
            CComPtr<IHTMLDocument2> doc = DocumentOf(source);
            // Straight through the protocol, as a task of the page's own would change it (its
            // microtasks, the document's observers among them, run at its end); then until the
            // host has taken in what the page sent up to there, events and all.
            auto pageChanges = [&](const char* change) {
                if (!*change) return;
                platform::cdp::CCdpSession& session = tab->Page().Session();
                // The change is wrapped in an async function that awaits once, and awaitPromise
                // holds the reply until that has resolved. By then the observers' microtasks set
                // off by the change have had their turn.
                session.Call("Runtime.evaluate", {{"expression", "(async () => { " + std::string(change) + " await null; })()"},
                                                  {"awaitPromise", true}});
                std::promise<void> received;
                session.Post("Runtime.evaluate", {{"expression", "0"}},
                             [&](const Json&, const std::string&) { received.set_value(); });
                // Call order matters here: the answer to this second evaluation comes after
                // whatever the page sent because of the change. The wait also keeps the promise
                // alive for the callback, which holds it by reference.
                received.get_future().wait();
            };
            pageChanges(c.before);
            CComPtr<IHTMLElement> body;
            ASSERT_EQ(doc->get_body(&body), S_OK);
            std::shared_ptr<const std::string> markup;
            ASSERT_EQ(CComQIPtr<IHTMLElementMarkupUtf8>(body)->get_innerHTMLUtf8(&markup), S_OK);
            ASSERT_TRUE(markup);
            // The page is asked over the session here, not through Page().Evaluate, which this
            // callback first uses after the host has answered both ids.
            seen.markupRight = *markup == tab->Page().Session().Call(
                "Runtime.evaluate", {{"expression", "document.body.innerHTML"}, {"returnByValue", true}})["result"]["value"];
            // Read before the second change. With "element added" the value is still false here,
            // because "late" does not exist until the next line. With "added before the read" it
            // is empty, as a page that had changed before the read leaves the host without
            // knowledge of its ids.
            seen.knownAfterRead = tab->Page().KnownElementById("", "late");
            pageChanges(c.after);
            // The one case with a write goes through the host's own call, so the host has to take
            // account of its own change as well as of the page's.
            if (c.write) body->insertAdjacentHTML(CComBSTR(L"beforeEnd"), CComBSTR(c.write));
            CComQIPtr<IHTMLDocument3> doc3(doc);
            for (size_t i = 0; i < std::size(ids); ++i) {
                CComPtr<IHTMLElement> element;
                ASSERT_EQ(doc3->getElementById(CComBSTR(ids[i]), &element), S_OK);
                seen.found[i] = element != nullptr;
            }
            // A second loop, run after the host has answered for both ids, so that no evaluation
            // by the test comes between the change and those answers.
            for (size_t i = 0; i < std::size(ids); ++i)
                seen.expected[i] = tab->Page().Evaluate("document.getElementById('" + platform::WideToUtf8(ids[i]) +
                                                        "') !== null") == Json(true);
        };
        ASSERT_TRUE(f.Load(*tab, url + "?case=" + std::to_string(&c - cases)));
        // Unchanged at the read: the page told along which of the ids exist.
        if (!*c.before) EXPECT_EQ(seen.knownAfterRead, std::optional<bool>(false));
        else EXPECT_EQ(seen.knownAfterRead, std::nullopt);
        EXPECT_TRUE(seen.markupRight);
        for (size_t i = 0; i < std::size(ids); ++i) {
            SCOPED_TRACE(platform::WideToUtf8(ids[i]));
            EXPECT_EQ(seen.found[i], seen.expected[i]);
        }
    }
    recorder.m_onTopBeforeNavigate = nullptr;
    recorder.m_onTopComplete = nullptr;
}

// After writing markup the host can tell for some ids that the element exists without asking the
// page. Each case checks which ids it claims, and that the elements it hands out are those the
// page's own lookup finds.
TEST(BrowserHost, ElementsTheHostJustWroteAreHandedOutAtOnceAndAreThePagesOwn)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    // Markup written into a new element of the body; each id is then asked for. Where the
    // host answers without asking the page, the element must be the page's own.
    struct Case {
        const wchar_t* markup;
        const char* atOnce;  // the ids answered without asking the page
    };
    // How the page parses decides the cases. A cell outside a table loses its tag, so its id x
    // never exists, while an upper-case ID attribute counts. An id in a comment or a template is
    // not an element of the document. Of two id attributes on one tag the first wins, so x exists
    // and y does not. The entity in x&#121; stands for the letter y, which makes that id "xy", so
    // only the second div answers to y. Ids the host does not claim are left to the page.
    const Case cases[] = {
        {L"<a id=\"x\" href=\"#\">x</a><span id=\"y\">y</span>", "xy"},
        {L"<table><tr><td id=\"x\"><b id=\"y\">y</b></td></tr></table>", "y"},
        {L"<td id=\"x\">x</td><p ID=\"y\">", "y"},
        {L"<div id=\"y\"></div><!-- <a id=\"x\"> -->", ""},
        {L"<div id=\"y\"><template><a id=\"x\"></a></template></div>", ""},
        {L"<div id=\"x\" id=\"y\"></div>", "x"},
        {L"<div id=\"x&#121;\"></div><div id=\"y\">", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.markup));
        std::string atOnce, found, truth, tags;
        recorder.m_onTopComplete = [&](IDispatch* source) {
            CComPtr<IHTMLDocument2> doc = DocumentOf(source);
            CComQIPtr<IHTMLDocument3> doc3(doc);
            CComPtr<IHTMLElement> body, panel;
            doc->get_body(&body);
            doc->createElement(CComBSTR(L"div"), &panel);
            CComBSTR id;
            body->get_id(&id);  // the page answers: where body and panel stand is known from here
            CComQIPtr<IHTMLDOMNode>(body)->appendChild(CComQIPtr<IHTMLDOMNode>(panel), nullptr);
            panel->put_innerHTML(CComBSTR(c.markup));
            for (const char* name : {"x", "y"}) {
                // Asked before the lookup of the same id, so it shows what the host could tell by
                // itself at that moment.
                if (tab->Page().MakesElementOfId("", name)) atOnce += name;
                CComPtr<IHTMLElement> element;
                ASSERT_EQ(doc3->getElementById(CComBSTR(platform::Utf8ToWide(name).c_str()), &element), S_OK);
                if (!element) continue;
                found += name;
                CComBSTR tag;
                element->get_tagName(&tag);
                tags += platform::WideToUtf8(platform::com::BstrText(tag)) + " ";
            }
            // The page's own answers are collected after the host's, so that asking the page
            // cannot help the host with them.
            for (const char* name : {"x", "y"})
                if (tab->Page().Evaluate("document.getElementById('" + std::string(name) + "') !== null") == Json(true))
                    truth += name;
            // Adds the page's tag names behind a bar in the same form, each followed by a space.
            // For the first case the whole string is "A SPAN | A SPAN ".
            tags += "| " + tab->Page().Evaluate("['x', 'y'].map((i) => document.getElementById(i)).filter((e) => e)"
                                                ".map((e) => e.tagName + ' ').join('')").get<std::string>();
        };
        ASSERT_TRUE(f.Load(*tab, f.Product() + "?case=" + std::to_string(&c - cases)));
        EXPECT_EQ(atOnce, c.atOnce);
        EXPECT_EQ(found, truth);
        // The elements handed out are the ones the page finds: "B SPAN | B SPAN " and the like.
        size_t bar = tags.find("| ");
        ASSERT_NE(bar, std::string::npos);
        // In "A SPAN | A SPAN " the bar is at position 7: the first seven characters are the
        // host's half, and the page's half begins at 9, past the bar and its space. With no
        // element found both halves are empty and equal.
        EXPECT_EQ(tags.substr(0, bar), tags.substr(bar + 2));
    }
    recorder.m_onTopComplete = nullptr;
}

// Writes to the page are queued and their failures are reported later, by a call that needs an
// answer. The first page provokes a refused write; the second shows that neither the failure nor
// an element left over from the first page gets in the way of a new document.
TEST(BrowserHost, WritesReachThePageInOrderAndAFailedOneStopsOnlyTheRestOfItsDocument)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    struct Seen {
        HRESULT afterFailure = S_OK, nextCall = S_OK, oldElement = S_OK, newDocument = E_FAIL;
        CComBSTR firstId, secondId;
    } seen;
    CComPtr<IHTMLElement> kept;  // an element of the first page, used on the second
    int pages = 0;
    recorder.m_onTopComplete = [&](IDispatch* source) {
        CComPtr<IHTMLDocument2> doc = DocumentOf(source);
        CComQIPtr<IHTMLDocument3> doc3(doc);
        if (++pages == 2) {
            // The first page's element is gone with its document; its handle's release is
            // queued ahead of this document's own calls and hinders none of them.
            CComBSTR text;
            // The element belongs to a document that has been replaced, so the call is expected to
            // fail and not to answer from the new page.
            seen.oldElement = kept->get_innerHTML(&text);
            kept = nullptr;
            CComPtr<IHTMLElement> body;
            doc->get_body(&body);
            seen.newDocument = body->get_innerHTML(&text);
            return;
        }
        CComPtr<IHTMLElement> body, first, second, root;
        doc->get_body(&body);
        doc->createElement(CComBSTR(L"div"), &first);
        doc->createElement(CComBSTR(L"div"), &second);
        doc3->get_documentElement(&root);
        CComQIPtr<IHTMLDOMNode> bodyNode(body), firstNode(first), secondNode(second), rootNode(root);
        // This append and the id after it stand ahead of the refused write, so they must reach the
        // page in spite of it.
        bodyNode->appendChild(firstNode, nullptr);
        first->put_id(CComBSTR(L"first"));
        // The page refuses to put the document element inside the body; the writes queued
        // after it do not happen, and the next call that answers says so.
        bodyNode->appendChild(rootNode, nullptr);
        bodyNode->appendChild(secondNode, nullptr);
        second->put_id(CComBSTR(L"second"));
        CComPtr<IHTMLElement> found;
        // Reports the failure of the earlier append, although an element with this id is in the
        // page by now. The error is delivered once: get_id on the next line succeeds again, and
        // answers "first".
        seen.afterFailure = doc3->getElementById(CComBSTR(L"first"), &found);
        seen.nextCall = first->get_id(&seen.firstId);
        second->get_id(&seen.secondId);
        // Holds the first page's body beyond its document, for the second load to try.
        kept = body;
    };
    ASSERT_TRUE(f.Load(*tab, f.Product()));
    EXPECT_EQ(seen.afterFailure, E_FAIL);
    EXPECT_EQ(seen.nextCall, S_OK);
    EXPECT_EQ(seen.firstId, L"first");
    // The div was created before the failure, but its put_id came after it and was skipped, so the
    // id is empty. The append was skipped too, which the page confirms below.
    EXPECT_EQ(seen.secondId, L"");
    EXPECT_EQ(tab->Page().Evaluate("[!!document.getElementById('first'), !!document.getElementById('second')]"),
              Json::array({true, false}));

    ASSERT_TRUE(f.Load(*tab, f.Shop("/kettleworld/")));
    EXPECT_EQ(seen.oldElement, E_FAIL);
    EXPECT_EQ(seen.newDocument, S_OK);
}

// A subscriber listens on a link, a click lands on an element inside it, and the subscriber's
// false return value must keep the browser from following the link.
TEST(BrowserHost, ElementClicksReachSubscribersWhoMayStopThem)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    ASSERT_TRUE(f.Load(*tab, f.Product()));
    std::atomic<int> clicks{0};
    CComBSTR sourceTag;
    auto sink = platform::com::CDispatchSink::Create(DIID_HTMLElementEvents2, [&](DISPID id, DISPPARAMS* params, VARIANT*) {
        if (id != DISPID_HTMLELEMENTEVENTS2_ONCLICK) return S_OK;
        CComQIPtr<IHTMLEventObj> event(platform::com::VariantDispatch(platform::com::DispatchArgument(params, 0)));
        CComPtr<IHTMLElement> source;
        event->get_srcElement(&source);
        // The source is the element that was hit, not the one subscribed to: the click on the
        // inner bold text gives B, though the sink sits on the link.
        if (source) source->get_tagName(&sourceTag);
        // A zero of type SHORT is what VARIANT_FALSE holds, so this returns false to the page and
        // cancels the link's default action.
        event->put_returnValue(CComVariant(SHORT(0)));
        // Raised last: the test's thread waits for this count and reads the tag afterwards, so the
        // tag has to be stored before the count changes.
        ++clicks;
        return S_OK;
    });
    DWORD cookie = 0;
    tab->Thread().Invoke([&] {
        CComPtr<IDispatch> document;
        tab->Browser()->get_Document(&document);
        CComPtr<IHTMLElement> link;
        CComQIPtr<IHTMLDocument3>(document)->getElementById(CComBSTR(L"banner"), &link);
        // The product page's "More from" link has no id: give it one to subscribe to.
        CComPtr<IHTMLElement> body;
        CComQIPtr<IHTMLDocument2>(document)->get_body(&body);
        body->insertAdjacentHTML(CComBSTR(L"beforeEnd"), CComBSTR(L"<a id=\"away\" href=\"/kettleworld/\"><b>away</b></a>"));
        CComPtr<IHTMLElement> away;
        CComQIPtr<IHTMLDocument3>(document)->getElementById(CComBSTR(L"away"), &away);
        ASSERT_EQ(AtlAdvise(away, sink, DIID_HTMLElementEvents2, &cookie), S_OK);
    });
    // Taken before the click. A followed link would complete a document beyond this count, and the
    // one-second wait below has to run out without seeing one.
    size_t before = tab->CompletedDocuments().size();
    ASSERT_TRUE(tab->Click("#away b"));
    EXPECT_TRUE(vantro::test::WaitUntil([&] { return clicks > 0; }));
    // Gives a second delivery of the same click the chance to arrive before the count is compared
    // with exactly 1.
    tab->Sync();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sourceTag, L"B");
    // The subscriber returned false: the link was not followed.
    EXPECT_FALSE(tab->WaitForDocument(before, {}, 1s));
    EXPECT_EQ(tab->CompletedDocuments().size(), before);
}

TEST(BrowserHost, TabsCookiesAndTheWindowPicture)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    std::string tracking = "http://www.vantro.test:" + std::to_string(f.server.port()) + "/tracking/";
    ASSERT_TRUE(f.Load(*tab, tracking));
    wchar_t cookie[256];
    DWORD size = 256;
    std::wstring trackingUrl = platform::Utf8ToWide(tracking);
    BOOL got = FALSE;
    tab->Thread().Invoke([&] {
        // Runs on the tab's thread with the tab's browser as the first argument, so the cookie
        // asked for is the one this browser got from the page just loaded. The answer has the form
        // name=value.
        got = InternetGetCookie(static_cast<IWebBrowser2*>(tab->Browser()), trackingUrl.c_str(), L"VantroId", cookie, &size);
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(std::wstring(cookie), L"VantroId=partner-4711");

    // Navigate2 with navOpenInNewTab opens the address in a second tab of the same window.
    tab->Thread().Invoke([&] {
        CComVariant url(platform::com::ToBstr(platform::Utf8ToWide(f.Product()))), flags(static_cast<int>(navOpenInNewTab)),
            none(0);
        // Only the address and the flags carry anything; the other three arguments all point to
        // the same zero variant.
        EXPECT_EQ(tab->Browser()->Navigate2(&url, &flags, &none, &none, &none), S_OK);
    });
    CTab* second = nullptr;
    // The second tab may appear after Navigate2 has returned, so the window's list is polled.
    // Whether it came is judged by the pointer below, not by the result of the wait.
    vantro::test::WaitUntil([&] {
        auto tabs = f.window.Tabs();
        // The list is indexed only when it has two entries; otherwise the pointer stays null and
        // the polling goes on.
        second = tabs.size() == 2 ? tabs[1] : nullptr;
        return second != nullptr;
    });
    ASSERT_TRUE(second);
    // Counts from 0, because the new tab may have completed its page before the test got hold of
    // it.
    ASSERT_TRUE(second->WaitForDocument(0, [&](const std::string& url) { return url == f.Product(); }, 60s));
    EXPECT_EQ(tab->CompletedDocuments().back(), tracking);
    SHANDLE_PTR a = 0, b = 0;
    tab->Browser()->get_HWND(&a);
    second->Browser()->get_HWND(&b);
    // Both tabs report the same handle, as they share one frame window.
    EXPECT_EQ(a, b);

    vantro::test::TempDir out;
    std::string png = (out / "window.png").string();
    ASSERT_TRUE(f.window.Screenshot(png));
    // Draws the window tree afresh into memory, so size and colours can be checked without
    // decoding the file written above.
    platform::Bitmap picture = platform::RenderWindowTree(f.window.Frame());
    EXPECT_EQ(picture.width, f.window.Options().width);
    EXPECT_EQ(picture.height, f.window.Options().height);
    // The page's blue shop header lies below the address line and the tab strip, the status
    // bar at the bottom.
    std::uint32_t header = picture.At(50, 70) & 0xffffff;
    // The mask on the line above drops the pixel's top byte, so the three colour bytes are
    // compared and nothing else.
    EXPECT_EQ(header, 0x1f6fb2u);
    // A lower bound, enough to tell a real picture from an empty file; the exact size depends on
    // how the image compresses.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

// A Windows module name has to find its shared library: "Vantro.dll" in any case of letters stands
// for "libvantro.so". The whole stem must agree, so "libvantro2.so" is refused although it begins
// alike, and an empty name matches nothing. Asking an unknown module for a resource gives an empty
// result.
TEST(ModuleResources, ModuleNamesMatchTheirPlatformFileNames)
{
    EXPECT_TRUE(ModuleNameMatches("Vantro.dll", "libvantro.so"));
    EXPECT_TRUE(ModuleNameMatches("Vantro.dll", "Vantro.dll"));
    EXPECT_TRUE(ModuleNameMatches("VANTRO.DLL", "libvantro.so"));
    EXPECT_FALSE(ModuleNameMatches("Vantro.dll", "libvantro2.so"));
    EXPECT_FALSE(ModuleNameMatches("", "libvantro.so"));
    EXPECT_FALSE(LoadModuleResource("Nothing.dll", "205"));
}

TEST(BrowserHost, GoingBackAnnouncesThePageReturnedToWithItsEvents)
{
    Fixture f;
    CTab* tab = f.window.OpenTab("");
    Recorder recorder(*tab);
    ASSERT_TRUE(f.Load(*tab, f.Product()));
    ASSERT_TRUE(f.Load(*tab, f.Shop("/kettleworld/")));
    // Drops the events of both loads, so that what is recorded from here on belongs to the step
    // back.
    recorder.Clear();
    size_t before = tab->CompletedDocuments().size();
    // The comma makes the expression's value a plain true, since history.back() itself returns
    // nothing.
    tab->Page().Evaluate("history.back(), true");
    ASSERT_TRUE(tab->WaitForDocument(before, [&](const std::string& done) { return done == f.Product(); }, 30s));
    std::vector<std::pair<DISPID, std::wstring>> top;
    for (const Event& e : recorder.Events())
        if (e.top) top.emplace_back(e.id, e.url);
    const std::wstring product = platform::Utf8ToWide(f.Product());
    // The frame's events were filtered out above. The page returned to must announce itself once,
    // beginning and completion in that order, just as it does at a first load.
    EXPECT_EQ(top, (std::vector<std::pair<DISPID, std::wstring>>{{DISPID_BEFORENAVIGATE2, product},
                                                                {DISPID_DOCUMENTCOMPLETE, product}}));
}
