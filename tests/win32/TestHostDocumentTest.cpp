// The test host's document and browser objects through the platform's own interfaces: what the
// add-on's calls do to the page, click events, and the browser's events and methods.
#include "host/testhost/Browser.h"
#include "host/testhost/HtmlDocument.h"

#include <exdispid.h>
#include <mshtmdid.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testhost;

namespace {

// Owns one string allocated by SysAllocString and frees it at the end of its scope. Built from
// nullptr it holds null, which SysFreeString accepts, so &value can serve as the out-parameter of
// a getter. Hand over the address only while value is null, or the old string leaks. Don't copy an
// instance: both destructors would free the same string.
struct CBstr {
    explicit CBstr(const wchar_t* text) : value(SysAllocString(text)) {}
    ~CBstr() { SysFreeString(value); }
    // Copies the text out before freeing the string. Setting value to null keeps the destructor
    // from freeing it twice and lets the object receive another result.
    std::wstring Take()
    {
        std::wstring text = FromBstr(value);
        SysFreeString(value);
        value = nullptr;
        return text;
    }
    BSTR value;
};

// Takes the getter as a member pointer, so get_tagName and get_id share one helper. The check is
// non-fatal: after a failed call the test goes on with whatever value holds.
std::wstring Read(HRESULT (STDMETHODCALLTYPE IHTMLElement::*get)(BSTR*), IHTMLElement* element)
{
    CBstr text(nullptr);
    EXPECT_EQ((element->*get)(&text.value), S_OK);
    return text.Take();
}

// Loads a page from markup and puts a document object on it. The followLink callback holds this,
// so a fixture must stay where it was built. The destructor body unloads the page while followed
// and document still exist, since members go only afterwards.
struct Fixture {
    explicit Fixture(const wchar_t* markup, const wchar_t* url = L"http://shop.test/a/page.html")
    {
        page = LoadPage(url, markup);
        page->viewportHeight = 400;
        page->followLink = [this](const std::wstring& target) { followed.push_back(target); };
        document = Make<CHtmlDocument>(page);
    }
    ~Fixture() { page->Unload(); }
    // A missing id also answers S_OK and leaves the pointer null, so the check here does not catch
    // it. Callers that use the result with -> need an id that exists in the tree.
    ComPtr<IHTMLElement> ById(const wchar_t* id)
    {
        ComPtr<IHTMLElement> element;
        CBstr name(id);
        EXPECT_EQ(document->getElementById(name.value, element.GetAddressOf()), S_OK);
        return element;
    }
    // Writes the tree back as markup, without the body tag itself. Attribute values come back
    // quoted, so id=t in the source is id="t" in the expected text.
    std::wstring Body() const { return dom::InnerHtml(*page->tree.body); }

    PagePtr page;
    ComPtr<CHtmlDocument> document;
    std::vector<std::wstring> followed;
};

// One position word, the answer expected for it and the whole body afterwards. For a refused word
// the body is the unchanged markup.
struct AdjacentCase {
    const wchar_t* where;
    HRESULT result;
    const wchar_t* body;
};

// The position is relative to the div with id t: outside it for the begin and end of the element,
// inside it for the other two. The mixed spelling of the words shows that case does not matter.
TEST(TestHostDocument, InsertAdjacentHtmlAtEachPlace)
{
    const AdjacentCase cases[] = {
        {L"beforeBegin", S_OK, L"<p>a</p><i>n</i><div id=\"t\">x</div><p>b</p>"},
        {L"AFTERBEGIN", S_OK, L"<p>a</p><div id=\"t\"><i>n</i>x</div><p>b</p>"},
        {L"beforeend", S_OK, L"<p>a</p><div id=\"t\">x<i>n</i></div><p>b</p>"},
        {L"afterEnd", S_OK, L"<p>a</p><div id=\"t\">x</div><i>n</i><p>b</p>"},
        {L"middle", E_INVALIDARG, L"<p>a</p><div id=\"t\">x</div><p>b</p>"},
    };
    // Each row gets its own page, because a successful insertion changes the tree.
    for (const auto& c : cases) {
        Fixture f(L"<body><p>a</p><div id=t>x</div><p>b</p>");
        CBstr where(c.where), html(L"<i>n</i>");
        EXPECT_EQ(f.ById(L"t")->insertAdjacentHTML(where.value, html.value), c.result) << c.where;
        EXPECT_EQ(f.Body(), c.body) << c.where;
    }
}

TEST(TestHostDocument, ElementsKeepTheirIdentityAndMoveWithAppendChild)
{
    Fixture f(L"<!DOCTYPE html><body><div id=outer><span id=inner>x</span></div>");
    ComPtr<IUnknown> first, second;
    // COM identity is defined on IUnknown only: two separate lookups of one element must give the
    // same IUnknown pointer. Both references are held at once, so a reused address cannot make
    // them look equal.
    f.ById(L"outer").As(&first);
    f.ById(L"outer").As(&second);
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(f.ById(L"missing"));

    ComPtr<IHTMLElement> body, div;
    CBstr tag(L"div"), id(L"vantro");
    ASSERT_EQ(f.document->get_body(body.GetAddressOf()), S_OK);
    ASSERT_EQ(f.document->createElement(tag.value, div.GetAddressOf()), S_OK);
    EXPECT_FALSE(f.ById(L"vantro"));  // not in the tree yet
    ComPtr<IHTMLDOMNode> bodyNode, divNode, outerNode;
    body.As(&bodyNode);
    div.As(&divNode);
    // The id and the inner markup are set after the append, and the body still shows them. The
    // object therefore works on the node in the tree, not on a copy taken when it was inserted.
    // The null second argument says the caller doesn't want the appended node back.
    ASSERT_EQ(bodyNode->appendChild(divNode.Get(), nullptr), S_OK);
    div->put_id(id.value);
    CBstr inner(L"<b>offers</b>");
    div->put_innerHTML(inner.value);
    // The tag name is upper case here although the element was created as "div" and is written
    // back in lower case.
    EXPECT_EQ(Read(&IHTMLElement::get_tagName, div.Get()), L"DIV");
    EXPECT_EQ(f.Body(), L"<div id=\"outer\"><span id=\"inner\">x</span></div><div id=\"vantro\"><b>offers</b></div>");

    // An element cannot go into itself or below itself.
    f.ById(L"outer").As(&outerNode);
    ComPtr<IHTMLDOMNode> innerNode;
    f.ById(L"inner").As(&innerNode);
    EXPECT_EQ(innerNode->appendChild(outerNode.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(outerNode->appendChild(outerNode.Get(), nullptr), E_INVALIDARG);
}

TEST(TestHostDocument, StyleSheetsGoIntoTheHeadInTheirOrder)
{
    Fixture f(L"<html><head><title>T</title><style>p{}</style></head><body>x");
    // ASSERT_EQ needs a function returning void, and a failure leaves only this lambda, not the
    // whole test.
    auto add = [&](LONG index, const wchar_t* css) {
        ComPtr<IHTMLStyleSheet> sheet;
        CBstr href(L""), text(css);
        ASSERT_EQ(f.document->createStyleSheet(href.value, index, sheet.GetAddressOf()), S_OK);
        ASSERT_EQ(sheet->put_cssText(text.value), S_OK);
    };
    // The index counts style sheets, not children of the head. With p{} present, -1 appends and
    // gives p, vantro; 0 then goes before p but still after the title; 99 lies beyond the three
    // sheets and appends again, giving first, p, vantro, last.
    add(-1, L"#vantro{}");
    add(0, L"#first{}");
    add(99, L"#last{}");
    // The sheet from the markup has no type attribute while created ones carry text/css, which
    // tells them apart in the expected text.
    EXPECT_EQ(dom::InnerHtml(*f.page->tree.head),
              L"<title>T</title><style type=\"text/css\">#first{}</style><style>p{}</style>"
              L"<style type=\"text/css\">#vantro{}</style><style type=\"text/css\">#last{}</style>");
}

TEST(TestHostDocument, CompatibilityModeAndHeights)
{
    // The doctype alone decides the mode: the paragraph is the same in both pages.
    for (const auto& [markup, mode] : {std::pair{L"<p>x", L"BackCompat"}, std::pair{L"<!DOCTYPE html><p>x", L"CSS1Compat"}}) {
        Fixture f(markup);
        CBstr text(nullptr);
        ASSERT_EQ(f.document->get_compatMode(&text.value), S_OK);
        EXPECT_EQ(text.Take(), mode);
    }
    Fixture f(L"<body><div id=d>x</div>");
    ComPtr<IHTMLElement> root;
    ComPtr<IHTMLElement2> root2, div2;
    ASSERT_EQ(f.document->get_documentElement(root.GetAddressOf()), S_OK);
    root.As(&root2);
    // Starts at a value no height can have, so a call that answers S_OK without writing is
    // noticed.
    LONG height = -1;
    // The root element reports the viewport height the fixture set, 400. The div below answers 0,
    // and since height still holds 400 at that point, the 0 must have been written by the second
    // call.
    EXPECT_EQ(root2->get_clientHeight(&height), S_OK);
    EXPECT_EQ(height, 400);
    f.ById(L"d").As(&div2);
    EXPECT_EQ(div2->get_clientHeight(&height), S_OK);
    EXPECT_EQ(height, 0);
}

TEST(TestHostDocument, InlineDisplayIsTheStyleAttribute)
{
    Fixture f(L"<body><div id=d style=\"color: red\">x</div>");
    ComPtr<IHTMLStyle> style;
    ASSERT_EQ(f.ById(L"d")->get_style(style.GetAddressOf()), S_OK);
    CBstr none(L"none"), empty(L""), read(nullptr);
    // Setting display adds one declaration and leaves color alone. The attribute is written anew,
    // so "color: red" gains its closing semicolon and keeps it after the display declaration is
    // taken out again.
    style->put_display(none.value);
    EXPECT_EQ(f.Body(), L"<div id=\"d\" style=\"color: red; display: none;\">x</div>");
    style->get_display(&read.value);
    EXPECT_EQ(read.Take(), L"none");
    style->put_display(empty.value);
    EXPECT_EQ(f.Body(), L"<div id=\"d\" style=\"color: red;\">x</div>");
}

// An error code keeps a caller from mistaking a member that does nothing for one that found an
// empty collection or title.
TEST(TestHostDocument, MethodsNobodyCarriesOutAnswerNotImplemented)
{
    Fixture f(L"<body>x");
    ComPtr<IHTMLElementCollection> all;
    EXPECT_EQ(f.document->get_all(all.GetAddressOf()), E_NOTIMPL);
    ComPtr<IHTMLElement> body;
    f.document->get_body(body.GetAddressOf());
    CBstr title(nullptr);
    EXPECT_EQ(body->get_title(&title.value), E_NOTIMPL);
}

// A sink that hands each call to a function, as a helper's sink would take it.
class CRecordingSink final : public IDispatch {
public:
    using Handler = std::function<void(DISPID, DISPPARAMS*)>;
    explicit CRecordingSink(Handler handler) : m_handler(std::move(handler)) {}
    TESTHOST_IUNKNOWN

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names are not resolved, so an event source has to call Invoke with the numeric id.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Runs the handler before returning, so what it writes is visible to the source at once. The
    // result is S_OK whatever the handler does; its answer travels through the event object or a
    // by-reference argument. A failed ASSERT inside the handler leaves only the handler.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        m_handler(id, params);
        return S_OK;
    }

private:
    // Both ids lead to the same pointer, as IDispatch derives from IUnknown. Other ids get null,
    // the ids of the event interfaces included.
    void* Find(REFIID riid) { return riid == IID_IUnknown || riid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }
    Handler m_handler;
};

// Connects a new sink to the element's connection point for the given events. The local reference
// to the sink ends with this function, so from then on the connection keeps it alive. The point
// goes back to the caller, who would need it together with the cookie to call Unadvise.
DWORD Subscribe(IHTMLElement* element, REFIID events, const CRecordingSink::Handler& handler, ComPtr<IConnectionPoint>& point)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IHTMLElement>(element).As(&container);
    EXPECT_EQ(container->FindConnectionPoint(events, point.GetAddressOf()), S_OK);
    auto sink = Make<CRecordingSink>(handler);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    return cookie;
}

// What the inner handler does, and what must follow: the handlers in the order they run, and the
// links followed. The name only labels failures.
struct ClickCase {
    const char* name;
    bool cancelInner;   // the inner handler sets returnValue false
    bool stopBubble;    // the inner handler sets cancelBubble
    std::vector<std::wstring> heard;
    std::vector<std::wstring> followed;
};

// The click lands on the b element, which has no handler, and climbs to the link and then the
// outer div. The two switches are independent: setting returnValue to false stops the link but not
// the bubbling, and cancelBubble stops the bubbling but not the link.
TEST(TestHostDocument, ClicksBubbleToTheParentsAndFollowTheLinkUnlessCancelled)
{
    const ClickCase cases[] = {
        {"followed", false, false, {L"inner", L"outer"}, {L"http://shop.test/a/next.html"}},
        {"cancelled", true, false, {L"inner", L"outer"}, {}},
        {"bubble_stopped", false, true, {L"inner"}, {L"http://shop.test/a/next.html"}},
    };
    for (const auto& c : cases) {
        Fixture f(L"<body><div id=outer><a id=inner href=\"next.html\"><b id=label>go</b></a></div>");
        std::vector<std::wstring> heard;
        auto handler = [&](const wchar_t* name, bool inner) {
            // name and inner are copied because they end when the outer lambda returns. heard and
            // c are taken by reference and outlive the click.
            return [&, name, inner](DISPID id, DISPPARAMS* params) {
                ASSERT_EQ(id, DISPID_HTMLELEMENTEVENTS2_ONCLICK);
                ASSERT_EQ(params->cArgs, 1u);
                ASSERT_EQ(V_VT(&params->rgvarg[0]), VT_DISPATCH);
                ComPtr<IHTMLEventObj> event;
                ASSERT_EQ(V_DISPATCH(&params->rgvarg[0])->QueryInterface(IID_IHTMLEventObj, reinterpret_cast<void**>(event.GetAddressOf())), S_OK);
                ComPtr<IHTMLElement> source;
                // The source stays the clicked label in both handlers, not the element whose
                // handler is running.
                event->get_srcElement(source.GetAddressOf());
                EXPECT_EQ(Read(&IHTMLElement::get_id, source.Get()), L"label");
                heard.push_back(name);
                if (inner && c.cancelInner) {
                    VARIANT no;
                    V_VT(&no) = VT_I2;  // as the add-on answers: a 16-bit 0
                    V_I2(&no) = 0;
                    event->put_returnValue(no);
                }
                if (inner && c.stopBubble)
                    event->put_cancelBubble(VARIANT_TRUE);
            };
        };
        ComPtr<IConnectionPoint> innerPoint, outerPoint;
        Subscribe(f.ById(L"inner").Get(), DIID_HTMLElementEvents2, handler(L"inner", true), innerPoint);
        Subscribe(f.ById(L"outer").Get(), DIID_HTMLElementEvents2, handler(L"outer", false), outerPoint);
        // An element offers no connection point for the browser's events, so asking for one must
        // fail instead of giving a point that never fires.
        ComPtr<IConnectionPoint> other;
        ComPtr<IConnectionPointContainer> container;
        f.ById(L"outer").As(&container);
        EXPECT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, other.GetAddressOf()), CONNECT_E_NOCONNECTION);

        ClickElement(f.page, dom::FindById(*f.page->tree.root, L"label"));
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_EQ(f.followed, c.followed) << c.name;
    }
}

// The browser object's host, noting what the browser asks of it.
class CNotingHost final : public IBrowserHost {
public:
    void RequestNavigate(const std::wstring& url, LONG flags) override { navigations.emplace_back(url, flags); }
    HWND FrameWindow() const override { return nullptr; }
    IDispatch* CurrentDocument() const override { return nullptr; }
    std::wstring CurrentUrl() const override { return L"http://shop.test/"; }
    std::wstring CurrentTitle() const override { return L""; }
    HRESULT ShowBar(const CLSID& clsid, bool show) override
    {
        // The class id is kept as text so that it compares directly with the string a test passed
        // in.
        bars.emplace_back(GuidText(clsid), show);
        return S_OK;
    }
    std::wstring StatusText() const override { return status; }
    void SetStatusText(const std::wstring& text) override { status = text; }
    void Quit() override { quit = true; }

    std::vector<std::pair<std::wstring, LONG>> navigations;
    std::vector<std::pair<std::wstring, bool>> bars;
    std::wstring status;
    bool quit = false;
};

TEST(TestHostBrowser, EventsCarryTheArgumentsAsInternetExplorerPassesThem)
{
    CNotingHost host;
    auto browser = Make<CWebBrowser>(host);
    ComPtr<IConnectionPoint> point;
    ComPtr<IConnectionPointContainer> container;
    browser.As(&container);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.GetAddressOf()), S_OK);
    std::vector<DISPID> heard;
    // The sink sees this by reference, so one subscription covers both the allowed and the
    // cancelled navigation.
    bool cancel = false;
    auto sink = Make<CRecordingSink>([&](DISPID id, DISPPARAMS* params) {
        heard.push_back(id);
        VARIANT* args = params->rgvarg;  // in reverse order
        if (id == DISPID_BEFORENAVIGATE2) {
            // Reversed order puts the browser object at 6, the address at 5, the flags at 4 and
            // the cancel flag at 0.
            ASSERT_EQ(params->cArgs, 7u);
            EXPECT_EQ(V_VT(&args[6]), VT_DISPATCH);
            for (int k = 1; k <= 5; ++k)
                EXPECT_EQ(V_VT(&args[k]), VT_VARIANT | VT_BYREF) << k;
            EXPECT_EQ(VariantText(&args[5]), L"http://shop.test/p.html");
            EXPECT_EQ(V_VT(V_VARIANTREF(&args[4])), VT_I4);
            ASSERT_EQ(V_VT(&args[0]), VT_BOOL | VT_BYREF);
            // The sink cancels by writing through the reference, and FireBeforeNavigate2 reports
            // that as its result: false for the first call, true for the second.
            if (cancel)
                *V_BOOLREF(&args[0]) = VARIANT_TRUE;
        } else if (id == DISPID_DOCUMENTCOMPLETE || id == DISPID_NAVIGATECOMPLETE2) {
            ASSERT_EQ(params->cArgs, 2u);
            // Interface pointers of one object may differ, so sender and browser are compared by
            // their IUnknown.
            ComPtr<IUnknown> source, self;
            V_DISPATCH(&args[1])->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(source.GetAddressOf()));
            browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(self.GetAddressOf()));
            EXPECT_TRUE(source == self);
            EXPECT_EQ(V_VT(&args[0]), VT_VARIANT | VT_BYREF);
            EXPECT_EQ(VariantText(&args[0]), L"http://shop.test/p.html");
        }
    });
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);

    EXPECT_FALSE(browser->FireBeforeNavigate2(L"http://shop.test/p.html", 0));
    cancel = true;
    EXPECT_TRUE(browser->FireBeforeNavigate2(L"http://shop.test/p.html", 0));
    browser->FireNavigateComplete2(L"http://shop.test/p.html");
    browser->FireDocumentComplete(L"http://shop.test/p.html");
    EXPECT_EQ(heard, (std::vector<DISPID>{DISPID_BEFORENAVIGATE2, DISPID_BEFORENAVIGATE2, DISPID_NAVIGATECOMPLETE2,
                                          DISPID_DOCUMENTCOMPLETE}));
    // A cookie works once; the second Unadvise finds no connection. The event fired after it must
    // not arrive, so the count stays at four: two before navigation, one navigated, one completed.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    browser->FireDocumentComplete(L"http://shop.test/p.html");
    EXPECT_EQ(heard.size(), 4u);
    browser->Disconnect();
}

TEST(TestHostBrowser, NavigateAndShowBrowserBarTakeTheirVariants)
{
    CNotingHost host;
    auto browser = Make<CWebBrowser>(host);
    VARIANT url, flags, none;
    V_VT(&url) = VT_BSTR;
    V_BSTR(&url) = SysAllocString(L"http://deals.test/?storeid=1");
    V_VT(&flags) = VT_I4;
    V_I4(&flags) = navOpenInNewTab;
    V_VT(&none) = VT_I4;
    V_I4(&none) = 0;
    // The host must receive the text and the flags unwrapped from their variants. The arguments
    // not under test are passed as integer zeros.
    EXPECT_EQ(browser->Navigate2(&url, &flags, &none, &none, &none), S_OK);
    VariantClear(&url);
    VARIANT empty;
    VariantInit(&empty);
    // A variant without an address is refused before it reaches the host, so only the first
    // navigation is recorded.
    EXPECT_EQ(browser->Navigate2(&empty, &none, &none, &none, &none), E_INVALIDARG);
    ASSERT_EQ(host.navigations.size(), 1u);
    EXPECT_EQ(host.navigations[0], (std::pair<std::wstring, LONG>{L"http://deals.test/?storeid=1", navOpenInNewTab}));

    const wchar_t* band = L"{B2D1F8E3-6C40-4D9F-8A32-7E5C8B9F4D21}";
    VARIANT clsid, show;
    V_VT(&clsid) = VT_BSTR;
    V_BSTR(&clsid) = SysAllocString(band);
    V_VT(&show) = VT_BOOL;
    V_BOOL(&show) = 1;  // the add-on passes 1, not VARIANT_TRUE
    // A nonzero value other than VARIANT_TRUE still counts as show.
    EXPECT_EQ(browser->ShowBrowserBar(&clsid, &show, &none), S_OK);
    V_BOOL(&show) = VARIANT_FALSE;
    EXPECT_EQ(browser->ShowBrowserBar(&clsid, &show, &none), S_OK);
    // Leaving out the show argument means show, which is the third entry expected in bars.
    EXPECT_EQ(browser->ShowBrowserBar(&clsid, nullptr, nullptr), S_OK);
    // Clearing comes before the next assignment because V_BSTR only overwrites the pointer and
    // would leak the old string.
    VariantClear(&clsid);
    V_VT(&clsid) = VT_BSTR;
    V_BSTR(&clsid) = SysAllocString(L"not a class id");
    // Text that doesn't parse as a class id is refused and adds nothing to bars, which stays at
    // three entries.
    EXPECT_EQ(browser->ShowBrowserBar(&clsid, &show, &none), E_INVALIDARG);
    VariantClear(&clsid);
    EXPECT_EQ(host.bars, (std::vector<std::pair<std::wstring, bool>>{{band, true}, {band, false}, {band, true}}));

    ComPtr<IWebBrowser2> served;
    ComPtr<IServiceProvider> services;
    browser.As(&services);
    ASSERT_EQ(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(served.GetAddressOf())), S_OK);
    // The cast picks the browser's IWebBrowser2 pointer, so both sides are the same interface and
    // can be compared directly.
    EXPECT_TRUE(ComPtr<IWebBrowser2>(static_cast<IWebBrowser2*>(browser.Get())) == served);
    EXPECT_EQ(browser->GoBack(), E_NOTIMPL);
    browser->Disconnect();
    CBstr location(nullptr);
    // After Disconnect the browser no longer answers for its host, although the host object still
    // exists and has an address to give.
    EXPECT_EQ(browser->get_LocationURL(&location.value), E_FAIL);
}

} // namespace
