/*
 * Pins down how the fake document and the fake browser behave, since code tested against them
 * relies on it. The document tests build a page from markup, change it through the COM interfaces
 * and compare the body written out again. The browser tests subscribe a sink, load pages into the
 * top-level browser and its frames, and check which events arrive and for which object. Each test
 * makes its own document or browser, so they can run in any order. The sinks write into local
 * variables of their test.
 */
#include "platform/browser/fake/FakeBrowser.h"

#include <gtest/gtest.h>

using namespace platform::browser::fake;
using platform::com::CDispatchSink;
using platform::com::DispatchArgument;
using platform::com::IsSameObject;

namespace {

TEST(FakeDom, MarkupRoundTripsAndIdsAreFound)
{
    // The input is loose on purpose: an upper-case tag, an id without quotes, a class in single
    // quotes. It is written out with lower-case tags and double quotes, br and img get no closing
    // tag, and the "<b" inside the script stays text instead of opening an element.
    auto doc = CFakeDocument::Create(L"http://shop.test/p", L"<DIV id=a class='x'>Hi <b>there</b><br>"
                                                            L"<img src=\"p.png\"></div><!-- c --><script>if (a<b) x();</script>");
    CComBSTR html;
    ASSERT_EQ(doc->Body()->get_innerHTML(&html), S_OK);
    EXPECT_EQ(html, L"<div id=\"a\" class=\"x\">Hi <b>there</b><br><img src=\"p.png\"></div><!-- c -->"
                    L"<script>if (a<b) x();</script>");
    CComPtr<IHTMLElement> found;
    ASSERT_EQ(doc->getElementById(CComBSTR(L"a"), &found), S_OK);
    ASSERT_TRUE(found);
    CComBSTR tag;
    found->get_tagName(&tag);
    // The tag name is reported in upper case, although the markup is written out in lower case.
    EXPECT_EQ(tag, L"DIV");
    CComPtr<IHTMLElement> missing;
    // An id that is not found still gives S_OK, with a null pointer. Callers have to test the
    // pointer, not the result code.
    EXPECT_EQ(doc->getElementById(CComBSTR(L"nope"), &missing), S_OK);
    EXPECT_FALSE(missing);
}

TEST(FakeDom, UnbalancedMarkupIsClosedLikeABrowser)
{
    // Traced: "</p>" first closes the span still open inside the paragraph, "</i>" has nothing to
    // close and is dropped, and the unfinished "<div" at the end still becomes an empty element.
    auto doc = CFakeDocument::Create(L"u", L"<p>one<span>two</p>three</i><div");
    CComBSTR html;
    doc->Body()->get_innerHTML(&html);
    EXPECT_EQ(html, L"<p>one<span>two</span></p>three<div></div>");
}

TEST(FakeDom, InsertAdjacentHtmlPositions)
{
    auto doc = CFakeDocument::Create(L"u", L"<p id=t>x</p>");
    CFakeElement* t = doc->FindById(L"t");
    ASSERT_NE(t, nullptr);
    // beforeBegin and afterEnd add siblings around the paragraph, afterBegin and beforeEnd add
    // content inside it, so "x" ends as "2x3" between the i and u elements.
    EXPECT_EQ(t->insertAdjacentHTML(CComBSTR(L"beforeBegin"), CComBSTR(L"<i>1</i>")), S_OK);
    // The position is matched without regard to case.
    EXPECT_EQ(t->insertAdjacentHTML(CComBSTR(L"AFTERBEGIN"), CComBSTR(L"2")), S_OK);
    EXPECT_EQ(t->insertAdjacentHTML(CComBSTR(L"beforeEnd"), CComBSTR(L"3")), S_OK);
    EXPECT_EQ(t->insertAdjacentHTML(CComBSTR(L"afterEnd"), CComBSTR(L"<u>4</u>")), S_OK);
    // An unknown position is refused and changes nothing: no 5 appears in the markup below.
    EXPECT_EQ(t->insertAdjacentHTML(CComBSTR(L"middle"), CComBSTR(L"5")), E_INVALIDARG);
    CComBSTR html;
    doc->Body()->get_innerHTML(&html);
    EXPECT_EQ(html, L"<i>1</i><p id=\"t\">2x3</p><u>4</u>");
}

TEST(FakeDom, CreatedElementAppendedAndStyled)
{
    auto doc = CFakeDocument::Create(L"u", L"<p>page</p>");
    CComPtr<IHTMLElement> div;
    ASSERT_EQ(doc->createElement(CComBSTR(L"div"), &div), S_OK);
    // appendChild belongs to IHTMLDOMNode, so both elements are asked for that interface first.
    CComQIPtr<IHTMLDOMNode> bodyNode(static_cast<IHTMLElement*>(doc->Body()));
    CComQIPtr<IHTMLDOMNode> divNode(div.Get());
    ASSERT_TRUE(bodyNode && divNode);
    // The element is appended while still empty. The id, content and style set afterwards must
    // show in the page through the same object, which they would not if a copy had been inserted.
    EXPECT_EQ(bodyNode->appendChild(divNode, nullptr), S_OK);
    div->put_id(CComBSTR(L"panel"));
    div->put_innerHTML(CComBSTR(L"<a id=inner href=#>x</a>"));
    CComPtr<IHTMLStyle> style;
    ASSERT_EQ(div->get_style(&style), S_OK);
    style->put_display(CComBSTR(L"none"));
    // The second value replaces the first, so the style attribute below holds a single display
    // entry.
    style->put_display(CComBSTR(L"block"));
    CComBSTR display;
    style->get_display(&display);
    EXPECT_EQ(display, L"block");
    CComBSTR html;
    doc->Body()->get_innerHTML(&html);
    EXPECT_EQ(html, L"<p>page</p><div id=\"panel\" style=\"display: block;\"><a id=\"inner\" href=\"#\">x</a></div>");
    // Elements that came in through put_innerHTML are found by id as well, not just those of the
    // first markup.
    EXPECT_NE(doc->FindById(L"inner"), nullptr);
    // An element cannot become its own descendant.
    CComQIPtr<IHTMLDOMNode> htmlNode(static_cast<IHTMLElement*>(doc->Root()));
    EXPECT_EQ(divNode->appendChild(htmlNode, nullptr), E_INVALIDARG);
}

TEST(FakeDom, DocumentAnswersModeSheetsAndHeight)
{
    auto doc = CFakeDocument::Create(L"http://a.test/", L"");
    CComBSTR mode;
    EXPECT_EQ(doc->get_compatMode(&mode), S_OK);
    EXPECT_EQ(mode, L"CSS1Compat");
    // Without a value the property fails, which lets tests play a document that cannot tell its
    // mode.
    doc->SetCompatMode(std::nullopt);
    EXPECT_TRUE(FAILED(doc->get_compatMode(&mode)));
    doc->SetViewportHeight(400);
    CComPtr<IHTMLElement> root;
    // The viewport's height is read from the root element, through IHTMLElement2.
    doc->get_documentElement(&root);
    CComQIPtr<IHTMLElement2> root2(root.Get());
    LONG height = 0;
    root2->get_clientHeight(&height);
    EXPECT_EQ(height, 400);
    CComPtr<IHTMLStyleSheet> sheet;
    ASSERT_EQ(doc->createStyleSheet(CComBSTR(L""), -1, &sheet), S_OK);
    sheet->put_cssText(CComBSTR(L"#a { color: red }"));
    ASSERT_EQ(doc->StyleSheets().size(), 1u);
    EXPECT_EQ(doc->StyleSheets()[0]->CssText(), L"#a { color: red }");
    doc->RemoveBody();
    CComPtr<IHTMLElement> body;
    // S_FALSE counts as success for SUCCEEDED(), yet the body is null. Only a test of the pointer
    // notices a page without a body.
    EXPECT_EQ(doc->get_body(&body), S_FALSE);
    EXPECT_FALSE(body);
}

TEST(FakeDom, ClickReachesSubscribersWithASettableReturnValue)
{
    auto doc = CFakeDocument::Create(L"u", L"<a id=c href=x>c</a>");
    CFakeElement* link = doc->FindById(L"c");
    // With no subscriber nobody sets a return value, and the click reports an empty variant.
    EXPECT_EQ(link->Click().vt, VT_EMPTY);
    int clicks = 0;
    auto sink = CDispatchSink::Create(DIID_HTMLElementEvents2, [&](DISPID id, DISPPARAMS* params, VARIANT*) {
        if (id != DISPID_HTMLELEMENTEVENTS2_ONCLICK) return S_OK;
        ++clicks;
        CComQIPtr<IHTMLEventObj> event(platform::com::VariantDispatch(DispatchArgument(params, 0)));
        // The value is kept in the type it was put in: a SHORT goes in and VT_I2 comes out below,
        // not VT_BOOL.
        event->put_returnValue(CComVariant(SHORT(0)));
        return S_OK;
    });
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(static_cast<IHTMLElement*>(link), static_cast<IDispatch*>(sink.Get()), DIID_HTMLElementEvents2, &cookie), S_OK);
    CComVariant result = link->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 0);
    EXPECT_EQ(AtlUnadvise(static_cast<IHTMLElement*>(link), DIID_HTMLElementEvents2, cookie), S_OK);
    // After unsubscribing, a click no longer reaches the sink and the count stays at 1.
    link->Click();
    EXPECT_EQ(clicks, 1);
}

// One recorded event. It holds a reference to the browser object, so the identity checks after the
// load compare living objects.
struct Event {
    DISPID id;
    CComPtr<IDispatch> browser;
    std::wstring url;
};

TEST(FakeBrowser, LoadFiresTheEventsOfPageAndFramesOnTheTopLevelPoint)
{
    auto browser = CFakeBrowser::Create();
    std::vector<Event> events;
    auto sink = CDispatchSink::Create(DIID_DWebBrowserEvents2, [&](DISPID id, DISPPARAMS* params, VARIANT*) {
        Event e{id, nullptr, L""};
        e.browser = platform::com::VariantDispatch(DispatchArgument(params, 0));
        e.url = platform::com::VariantText(DispatchArgument(params, 1));
        if (id == DISPID_BEFORENAVIGATE2) {
            EXPECT_EQ(params->cArgs, 7u);
            // DispatchArgument counts in the order the event declares its arguments: 0 is the
            // browser, 1 the address, 6 the cancel flag. Address and flag must arrive by
            // reference, as the checks on their types demand.
            EXPECT_EQ(DispatchArgument(params, 1)->vt, VT_BYREF | VT_VARIANT);
            EXPECT_EQ(DispatchArgument(params, 6)->vt, VT_BYREF | VT_BOOL);
            // Writing through the reference is how a subscriber cancels. It is done for this one
            // address, so the other loads run to their end.
            if (e.url == L"http://cancel.test/") *DispatchArgument(params, 6)->pboolVal = VARIANT_TRUE;
        }
        events.push_back(e);
        return S_OK;
    });
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(browser->AsDispatch(), static_cast<IDispatch*>(sink.Get()), DIID_DWebBrowserEvents2, &cookie), S_OK);

    ASSERT_TRUE(browser->Load(L"http://shop.test/", L"<p id=x>shop</p>"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, 250);
    EXPECT_EQ(events[1].id, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(events[2].id, 259);
    EXPECT_TRUE(IsSameObject(events[0].browser, browser->AsDispatch()));
    EXPECT_EQ(events[2].url, L"http://shop.test/");
    CComBSTR location;
    browser->get_LocationURL(&location);
    EXPECT_EQ(location, L"http://shop.test/");
    ASSERT_NE(browser->Document(), nullptr);
    EXPECT_NE(browser->Document()->FindById(L"x"), nullptr);

    // Nothing is subscribed on the frame itself. Its events still reach the sink of the top-level
    // browser and carry the frame as argument 0, which is the way to tell them apart.
    auto frame = browser->AddFrame();
    events.clear();
    frame->Load(L"http://ads.test/");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(IsSameObject(events[0].browser, frame->AsDispatch()));
    EXPECT_FALSE(IsSameObject(events[0].browser, browser->AsDispatch()));
    // A frame's load leaves the address of the top-level browser alone.
    browser->get_LocationURL(&location);
    EXPECT_EQ(location, L"http://shop.test/");
    SHANDLE_PTR top = 0, inner = 0;
    browser->get_HWND(&top);
    frame->get_HWND(&inner);
    // Frame and top-level browser share one window handle, so the handle cannot tell them apart.
    EXPECT_EQ(top, inner);

    events.clear();
    EXPECT_FALSE(browser->Load(L"http://cancel.test/"));
    // A cancelled load stops after its first event and leaves the address as it was.
    EXPECT_EQ(events.size(), 1u);
    browser->get_LocationURL(&location);
    EXPECT_EQ(location, L"http://shop.test/");
    EXPECT_EQ(AtlUnadvise(browser->AsDispatch(), DIID_DWebBrowserEvents2, cookie), S_OK);
}

TEST(FakeBrowser, Navigate2IsRecordedAndRunsLaterInTheSameTabOnly)
{
    auto browser = CFakeBrowser::Create();
    // The markup is stored for this address and used when a navigation to it runs.
    browser->SetPage(L"http://demo.test/demo/", L"<h1>demo</h1>");
    CComVariant url(L"http://demo.test/demo/"), zero(0);
    EXPECT_EQ(browser->Navigate2(&url, &zero, &zero, &zero, &zero), S_OK);
    CComVariant tab(L"http://deals.test/"), newTab(static_cast<int>(navOpenInNewTab));
    EXPECT_EQ(browser->Navigate2(&tab, &newTab, &zero, &zero, &zero), S_OK);
    ASSERT_EQ(browser->navigateCalls.size(), 2u);
    EXPECT_EQ(browser->navigateCalls[1].Flags(), 0x800);
    // The arguments are recorded as passed: the integer zero stays a VT_I4 and does not turn into
    // an empty variant.
    EXPECT_EQ(browser->navigateCalls[1].headers.vt, VT_I4);
    // A navigation with the new-tab flag is listed here instead of waiting for this browser. That
    // is why RunPending below runs one navigation although two calls were made.
    EXPECT_EQ(browser->openedTabs, std::vector<std::wstring>{L"http://deals.test/"});
    CComBSTR location;
    browser->get_LocationURL(&location);
    EXPECT_EQ(location, L"");  // nothing happens inside the call
    EXPECT_EQ(browser->RunPending(), 1);
    browser->get_LocationURL(&location);
    EXPECT_EQ(location, L"http://demo.test/demo/");
    CComBSTR html;
    browser->Document()->Body()->get_innerHTML(&html);
    EXPECT_EQ(html, L"<h1>demo</h1>");
}

TEST(FakeBrowser, ServicesCookiesAndBrowserBar)
{
    auto browser = CFakeBrowser::Create();
    CComPtr<IWebBrowser2> viaService;
    ASSERT_EQ(browser->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&viaService)), S_OK);
    EXPECT_TRUE(IsSameObject(viaService, browser->AsDispatch()));

    // The host is stored in mixed case and found in lower case. The port and the query of the
    // address asked for play no part in the match, and a frame sees the cookies set on its
    // browser.
    browser->SetCookie(L"Site.Test", L"/tracking/", L"VantroId", L"p-42");
    auto frame = browser->AddFrame();
    wchar_t buffer[64];
    DWORD size = 64;
    ASSERT_TRUE(InternetGetCookie(frame->AsDispatch(), L"http://site.test:8080/tracking/?a", L"VantroId", buffer, &size));
    EXPECT_STREQ(buffer, L"VantroId=p-42");
    // Set again before each call, because the call before may have overwritten it with a length.
    size = 64;
    EXPECT_FALSE(InternetGetCookie(browser->AsDispatch(), L"http://site.test/other/", L"VantroId", buffer, &size));
    size = 64;
    EXPECT_FALSE(InternetGetCookie(browser->AsDispatch(), L"http://evil.test/tracking/", L"VantroId", buffer, &size));

    CComVariant clsid(L"{00000000-0000-0000-0000-000000000001}"), show(true), size0(0);
    browser->ShowBrowserBar(&clsid, &show, &size0);
    ASSERT_EQ(browser->browserBarCalls.size(), 1u);
    EXPECT_TRUE(platform::com::VariantBool(&browser->browserBarCalls[0].show));

    // The events are listed by the top-level browser only, where they are subscribed.
    auto pointsOf = [](CFakeBrowser* b) {
        CComPtr<IEnumConnectionPoints> points;
        EXPECT_EQ(b->EnumConnectionPoints(&points), S_OK);
        // There is room for two, so a surplus connection point would show in the count. Next hands
        // over a reference for each pointer it returns, and these are released once counted.
        IConnectionPoint* got[2] = {};
        ULONG fetched = 0;
        points->Next(2, got, &fetched);
        for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
        return fetched;
    };
    EXPECT_EQ(pointsOf(browser), 1u);
    EXPECT_EQ(pointsOf(frame), 0u);

    // From here on the browser lists no event source and refuses subscriptions, so code under test
    // can meet a browser without events.
    browser->SetEventsUnavailable(true);
    EXPECT_EQ(pointsOf(browser), 0u);
    DWORD cookie = 0;
    // No callback is needed, since the subscription is refused and no event can arrive.
    auto sink = CDispatchSink::Create(DIID_DWebBrowserEvents2, nullptr);
    EXPECT_TRUE(FAILED(AtlAdvise(browser->AsDispatch(), static_cast<IDispatch*>(sink.Get()), DIID_DWebBrowserEvents2, &cookie)));
}

}  // namespace
