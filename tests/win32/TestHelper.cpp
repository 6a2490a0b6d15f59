// testhost_helper.dll: a small browser helper and explorer bar for the test host's own tests,
// registered with regsvr32 like any add-on. On every completed page the helper writes its
// count into the fourth part of the status bar and a div into the page (with a style sheet
// and a paragraph after it), and listens for clicks on the div, which it answers by cancelling
// them and noting the click in the div. Addresses with "testhelper-cancel" are cancelled
// before they load; a page with "testhelper-bar" opens the bar, which shows the browser's
// address; "testhelper-again" and "testhelper-newtab" navigate from the completed page. A pane (a static child of the status bar, which the helper subclasses for the
// clicks over it) notes its clicks in the status bar. The module unloads once nothing of it is
// alive.
#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <ocidl.h>
#include <olectl.h>
#include <shlguid.h>
#include <shobjidl.h>
#include "host/testhost/Com.h"

#include <string>

using testhost::ComPtr;

// A const object at namespace scope is local to its file by default; the extern "C" form gives
// these two ids external linkage, so that they can serve as the definitions of the names.
extern "C" const IID IID_IHTMLDocument5 = {0x3050f80c, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
extern "C" const IID DIID_HTMLElementEvents2 = {0x3050f60f, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

namespace {

// {A1C0E7D2-5B3F-4C8E-9F21-6D4B7A8E3C10}
const CLSID CLSID_TestHelper = {0xa1c0e7d2, 0x5b3f, 0x4c8e, {0x9f, 0x21, 0x6d, 0x4b, 0x7a, 0x8e, 0x3c, 0x10}};
// {B2D1F8E3-6C40-4D9F-8A32-7E5C8B9F4D21}
const CLSID CLSID_TestBand = {0xb2d1f8e3, 0x6c40, 0x4d9f, {0x8a, 0x32, 0x7e, 0x5c, 0x8b, 0x9f, 0x4d, 0x21}};
// The text forms of the two class ids above, used for registry paths and for ShowBrowserBar. They
// must change together with the binary forms.
const wchar_t kHelperId[] = L"{A1C0E7D2-5B3F-4C8E-9F21-6D4B7A8E3C10}";
const wchar_t kBandId[] = L"{B2D1F8E3-6C40-4D9F-8A32-7E5C8B9F4D21}";
// Ends in a backslash because the helper's id is appended directly.
const wchar_t kHelpersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";

// Set in DllMain. It is the instance for the windows created here and the source of the path that
// gets registered.
HINSTANCE g_module = nullptr;
// Living objects and LockServer calls are counted apart, both with interlocked operations, and
// DllCanUnloadNow needs both at zero.
LONG g_objects = 0;
LONG g_locks = 0;

// Takes the length from the BSTR itself, so embedded nulls survive. A null BSTR is a valid empty
// string and becomes one.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Owns one BSTR and frees it at the end of the scope. It must not be copied, as both copies would
// free the same string.
struct CBstr {
    explicit CBstr(const std::wstring& text) : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~CBstr() { SysFreeString(value); }
    BSTR value;
};

// Every object here counts for DllCanUnloadNow while it lives.
class CModuleObject {
public:
    // Counting in the base class covers the helper, the band, the factories and the sinks, so the
    // module stays loaded while an event source still holds a sink.
    CModuleObject() { InterlockedIncrement(&g_objects); }
    virtual ~CModuleObject() { InterlockedDecrement(&g_objects); }
    CModuleObject(const CModuleObject&) = delete;
    CModuleObject& operator=(const CModuleObject&) = delete;
};

// A dispatch sink that hands every call to a function of its owner.
class CSink final : public IDispatch, public CModuleObject {
public:
    using Handler = void (*)(void* owner, DISPID, DISPPARAMS*, VARIANT*);
    // The owner is a raw pointer without a reference, which avoids a cycle between owner and sink.
    // In return the owner has to call Disconnect before it goes away.
    CSink(void* owner, Handler handler, REFIID iid) : m_owner(owner), m_handler(handler), m_iid(iid) {}
    TESTHOST_IUNKNOWN
    void Disconnect() { m_owner = nullptr; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Events arrive by their numeric id through Invoke, so no names need to be resolved.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                     UINT*) override
    {
        // The event source may hold its reference to the sink longer than the owner lives. After
        // Disconnect a late call does nothing and still returns S_OK.
        if (m_owner)
            m_handler(m_owner, id, params, result);
        return S_OK;
    }

private:
    void* Find(REFIID riid)
    {
        // An event source may ask for its own event interface when Advise is called. That is a
        // dispatch interface whose calls come through Invoke, so the IDispatch pointer answers for
        // it.
        return riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid ? static_cast<IDispatch*>(this) : nullptr;
    }
    void* m_owner;
    Handler m_handler;
    IID m_iid;
};

// FindWindowExW looks at direct children, so the search goes down one level at a time. Either tab
// window may be absent, in which case that step is skipped and the status bar is sought in the
// window reached so far. Returns null if there is none.
HWND FindStatusBar(HWND frame)
{
    HWND current = frame;
    if (HWND tab = FindWindowExW(current, nullptr, L"Frame Tab", nullptr))
        current = tab;
    if (HWND tab = FindWindowExW(current, nullptr, L"TabWindowClass", nullptr))
        current = tab;
    return FindWindowExW(current, nullptr, STATUSCLASSNAMEW, nullptr);
}

// SetSite connects a sink to the browser's events, and OnBrowserEvent passes on those of the
// top-level browser. A completed page goes to OnDocumentComplete, which updates the status bar,
// has WritePage put the div into the document and subscribe to its clicks, and acts on words in
// the address. Detach undoes all of it. The members are used without locks, which relies on the
// Apartment threading model that the class is registered with.
class CTestHelper final : public IObjectWithSite, public CModuleObject {
public:
    // The sinks and the status bar's subclass hold raw pointers to this object, so they must be
    // cut off before it is gone.
    ~CTestHelper() override { Detach(); }
    TESTHOST_IUNKNOWN

    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override
    {
        // Clears whatever an earlier site left, so a new site does not add a second subscription.
        // A call with null ends here apart from storing the null site.
        Detach();
        m_site = site;
        // A site without a browser is accepted as well; the helper then stays idle.
        if (!site || FAILED(site->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(m_browser.GetAddressOf()))))
            return S_OK;
        ComPtr<IConnectionPointContainer> container;
        if (SUCCEEDED(m_browser.As(&container)) &&
            SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, m_browserPoint.GetAddressOf()))) {
            m_browserSink.Attach(new CSink(this, &CTestHelper::OnBrowserEvent, DIID_DWebBrowserEvents2));
            // On failure the point is dropped, so a non-null m_browserPoint means that the cookie
            // is valid. Detach relies on this.
            if (FAILED(m_browserPoint->Advise(m_browserSink.Get(), &m_browserCookie)))
                m_browserPoint.Reset();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // QueryInterface adds the reference that the caller receives.
        return m_site ? m_site->QueryInterface(riid, ppv) : E_FAIL;
    }

private:
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IObjectWithSite ? static_cast<IObjectWithSite*>(this) : nullptr;
    }

    // The pane is a static control without SS_NOTIFY, which is transparent to the mouse, so clicks
    // over it reach the status bar beneath. This procedure sees them there and compares the
    // position with the pane's rectangle. data is the helper given to SetWindowSubclass.
    static LRESULT CALLBACK StatusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        auto* self = reinterpret_cast<CTestHelper*>(data);
        if (message == WM_LBUTTONUP && self->m_pane) {
            RECT pane;
            GetWindowRect(self->m_pane, &pane);
            // GetWindowRect gives screen coordinates while the message carries client ones. The
            // count of 2 converts the rectangle as its two corner points.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&pane), 2);
            // The casts to short keep the sign: with the mouse captured, a position left of the
            // window arrives as 0xFFFF and must become -1, not 65535.
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (PtInRect(&pane, at))
                SendMessageW(window, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(L"TestHelper: pane clicked"));
        }
        // The status bar gets the message in either case, so its own handling is unchanged.
        return DefSubclassProc(window, message, wParam, lParam);
    }

    // Runs after each completed page but creates the pane once, and the pane then stays until
    // Detach.
    void CreatePane(HWND status)
    {
        if (m_pane || !status)
            return;
        // Over the second part, which the browser leaves empty.
        RECT part;
        // Parts count from 0, so 1 is the second. The rectangle is in the status bar's client
        // coordinates, which is what a child window's position needs.
        SendMessageW(status, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
        m_pane = CreateWindowExW(0, L"static", L"pane", WS_CHILD | WS_VISIBLE | SS_CENTER, part.left, part.top,
                                 part.right - part.left, part.bottom - part.top, status, reinterpret_cast<HMENU>(333),
                                 g_module, nullptr);
        // The font is borrowed from the status bar and must not be deleted here.
        if (m_pane)
            SendMessageW(m_pane, WM_SETFONT, SendMessageW(status, WM_GETFONT, 0, 0), TRUE);
        // m_status is set when the subclass is in place, so Detach removes just what was
        // installed. Procedure and id 1 together identify the subclass and must be the same in
        // both calls.
        if (m_pane && SetWindowSubclass(status, StatusProc, 1, reinterpret_cast<DWORD_PTR>(this)))
            m_status = status;
    }

    // Ends everything that can call back into the helper before the browser and the site are
    // released. Each member is cleared after use, so a second call, such as the destructor's after
    // SetSite(null), does nothing.
    void Detach()
    {
        // The subclass goes first, because StatusProc reads m_pane through the raw pointer it was
        // given.
        if (m_status)
            RemoveWindowSubclass(m_status, StatusProc, 1);
        m_status = nullptr;
        if (m_pane)
            DestroyWindow(m_pane);
        m_pane = nullptr;
        if (m_browserPoint)
            m_browserPoint->Unadvise(m_browserCookie);
        m_browserPoint.Reset();
        // Unadvise need not drop the last reference to the sink, so the sink also has to forget
        // its owner.
        if (m_browserSink)
            m_browserSink->Disconnect();
        m_browserSink.Reset();
        Unsubscribe();
        m_browser.Reset();
        m_site.Reset();
    }

    // Ends the click subscription on the current page's div. WritePage calls it before working on
    // a new page, and Detach at the end.
    void Unsubscribe()
    {
        if (m_clickPoint)
            m_clickPoint->Unadvise(m_clickCookie);
        m_clickPoint.Reset();
        if (m_clickSink)
            m_clickSink->Disconnect();
        m_clickSink.Reset();
        m_div.Reset();
    }

    // Frames inside a page raise the same events with their own browser object. Two interface
    // pointers belong to the same COM object if their IUnknown pointers are equal, so both sides
    // are asked for that one before comparing.
    bool IsOwnBrowser(const VARIANT& argument) const
    {
        if (V_VT(&argument) != VT_DISPATCH || !V_DISPATCH(&argument))
            return false;
        ComPtr<IUnknown> a, b;
        V_DISPATCH(&argument)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(a.GetAddressOf()));
        m_browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(b.GetAddressOf()));
        return a && a == b;
    }

    // The events pass the address as a reference to a variant that holds a BSTR. Anything else
    // gives an empty string, in which no test word is found.
    static std::wstring UrlArgument(const VARIANT& argument)
    {
        if (V_VT(&argument) != (VT_VARIANT | VT_BYREF) || !V_VARIANTREF(&argument) ||
            V_VT(V_VARIANTREF(&argument)) != VT_BSTR)
            return {};
        return FromBstr(V_BSTR(V_VARIANTREF(&argument)));
    }

    // DISPPARAMS holds the arguments in reverse order. In BeforeNavigate2 the browser is therefore
    // at index 6, the address at 5 and the cancel flag at 0; in DocumentComplete the browser is at
    // 1 and the address at 0. The counts are checked before an index is used.
    static void OnBrowserEvent(void* owner, DISPID id, DISPPARAMS* params, VARIANT*)
    {
        auto* self = static_cast<CTestHelper*>(owner);
        if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7 && self->IsOwnBrowser(params->rgvarg[6]) &&
            V_VT(&params->rgvarg[0]) == (VT_BOOL | VT_BYREF)) {
            // The flag is written just to cancel; otherwise it keeps the value it came with, which
            // another listener may have set.
            if (UrlArgument(params->rgvarg[5]).find(L"testhelper-cancel") != std::wstring::npos)
                *V_BOOLREF(&params->rgvarg[0]) = VARIANT_TRUE;
        } else if (id == DISPID_DOCUMENTCOMPLETE && params->cArgs == 2 && self->IsOwnBrowser(params->rgvarg[1])) {
            // Completed frames were filtered out above, so a page with frames counts once.
            self->OnDocumentComplete(UrlArgument(params->rgvarg[0]));
        }
    }

    // Cancels the click and then appends its source's id to the div, so a click on the inner link
    // adds "clicked testhelper-link".
    static void OnClickEvent(void* owner, DISPID id, DISPPARAMS* params, VARIANT*)
    {
        auto* self = static_cast<CTestHelper*>(owner);
        if (id != DISPID_HTMLELEMENTEVENTS2_ONCLICK || params->cArgs != 1 || V_VT(&params->rgvarg[0]) != VT_DISPATCH)
            return;
        ComPtr<IHTMLEventObj> event;
        if (FAILED(V_DISPATCH(&params->rgvarg[0])->QueryInterface(IID_IHTMLEventObj,
                                                                  reinterpret_cast<void**>(event.GetAddressOf()))))
            return;
        VARIANT no;
        V_VT(&no) = VT_BOOL;
        V_BOOL(&no) = VARIANT_FALSE;
        // A false return value cancels the default action, so the link in the div is not followed.
        // It is set before the source is looked up and so does not depend on that succeeding.
        event->put_returnValue(no);
        ComPtr<IHTMLElement> source;
        CBstr sourceId(L"");
        if (SUCCEEDED(event->get_srcElement(source.GetAddressOf())) && source)
            source->get_id(&sourceId.value);
        CBstr note(L"beforeEnd"), text(L"<i>clicked " + FromBstr(sourceId.value) + L"</i>");
        // m_div is null once Unsubscribe has run, for example while a new page is being written.
        if (self->m_div)
            self->m_div->insertAdjacentHTML(note.value, text.value);
    }

    // Reports the page in the status bar, writes into it, and then starts what the address asks
    // for. The navigation comes after WritePage, so the div is in the page before the browser is
    // told to leave it.
    void OnDocumentComplete(const std::wstring& url)
    {
        ++m_completed;
        SHANDLE_PTR frame = 0;
        if (SUCCEEDED(m_browser->get_HWND(&frame)))
            if (HWND status = FindStatusBar(reinterpret_cast<HWND>(frame))) {
                // The temporary string lives until the end of the statement, which is enough
                // because SendMessageW returns after the status bar has handled the text.
                SendMessageW(status, SB_SETTEXTW, 3,
                             reinterpret_cast<LPARAM>((L"TestHelper: " + std::to_wstring(m_completed)).c_str()));
                CreatePane(status);
            }
        WritePage(url);
        // "testhelper-again" loads the page again after every load; "testhelper-newtab" asks
        // for it in a new tab.
        const bool again = url.find(L"testhelper-again") != std::wstring::npos;
        // If an address holds both words, "again" wins and the page loads in the same tab.
        if (again || url.find(L"testhelper-newtab") != std::wstring::npos) {
            VARIANT target, flags, none;
            V_VT(&target) = VT_BSTR;
            V_BSTR(&target) = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
            V_VT(&flags) = VT_I4;
            V_I4(&flags) = again ? 0 : navOpenInNewTab;
            V_VT(&none) = VT_I4;
            V_I4(&none) = 0;
            m_browser->Navigate2(&target, &flags, &none, &none, &none);
            // Frees the BSTR made above. The other variants hold plain integers and need no
            // clearing.
            VariantClear(&target);
        }
        if (url.find(L"testhelper-bar") != std::wstring::npos) {
            VARIANT clsid, show, size;
            V_VT(&clsid) = VT_BSTR;
            // The browser takes the bar's class id as text, braces included.
            V_BSTR(&clsid) = SysAllocString(kBandId);
            V_VT(&show) = VT_BOOL;
            V_BOOL(&show) = VARIANT_TRUE;
            V_VT(&size) = VT_I4;
            V_I4(&size) = 0;
            m_browser->ShowBrowserBar(&clsid, &show, &size);
            VariantClear(&clsid);
        }
    }

    // Builds the div, the style sheet and the closing paragraph through the document's interfaces.
    // The early returns leave m_div null, so a page that could not be written has no click
    // handling either.
    void WritePage(const std::wstring& url)
    {
        // The old div belongs to the previous document, so its subscription ends before the new
        // one is touched.
        Unsubscribe();
        ComPtr<IDispatch> dispatch;
        ComPtr<IHTMLDocument2> doc2;
        ComPtr<IHTMLDocument3> doc3;
        // A document that is not HTML lacks these interfaces and is left alone.
        if (FAILED(m_browser->get_Document(dispatch.GetAddressOf())) || !dispatch || FAILED(dispatch.As(&doc2)) || FAILED(dispatch.As(&doc3)))
            return;
        CBstr compat(L"(none)");
        ComPtr<IHTMLDocument5> doc5;
        if (SUCCEEDED(dispatch.As(&doc5))) {
            // The getter overwrites the pointer without freeing what it held, so the placeholder
            // text is released first.
            SysFreeString(compat.value);
            compat.value = nullptr;
            doc5->get_compatMode(&compat.value);
        }
        // Stays -1 in the written text when the height cannot be read, which tells that case from
        // a real height of 0.
        LONG height = -1;
        ComPtr<IHTMLElement> root;
        ComPtr<IHTMLElement2> root2;
        if (SUCCEEDED(doc3->get_documentElement(root.GetAddressOf())) && root && SUCCEEDED(root.As(&root2)))
            root2->get_clientHeight(&height);

        ComPtr<IHTMLStyleSheet> sheet;
        CBstr empty(L""), css(L"#testhelper { color: red }");
        // The index -1 adds the sheet after those the page already has.
        if (SUCCEEDED(doc2->createStyleSheet(empty.value, -1, sheet.GetAddressOf())) && sheet)
            sheet->put_cssText(css.value);

        ComPtr<IHTMLElement> body, div;
        CBstr tag(L"div");
        if (FAILED(doc2->get_body(body.GetAddressOf())) || !body || FAILED(doc2->createElement(tag.value, div.GetAddressOf())) || !div)
            return;
        ComPtr<IHTMLDOMNode> bodyNode, divNode;
        // The div joins the body before the paragraph is inserted, which puts the paragraph after
        // it.
        if (FAILED(body.As(&bodyNode)) || FAILED(div.As(&divNode)) || FAILED(bodyNode->appendChild(divNode.Get(), nullptr)))
            return;
        CBstr id(L"testhelper");
        div->put_id(id.value);
        // Puts what the helper saw into the page, such as "TestHelper page 2 mode CSS1Compat
        // height 600 at" and the address, so that it can be read from there.
        CBstr markup(L"<b>TestHelper</b> page " + std::to_wstring(m_completed) + L" mode " + FromBstr(compat.value) +
                     L" height " + std::to_wstring(height) + L" at " + url +
                     L" <a id=\"testhelper-link\" href=\"/testhelper-followed\">inside</a>");
        div->put_innerHTML(markup.value);
        CBstr where(L"beforeEnd"), after(L"<p id=\"testhelper-end\">end of TestHelper</p>");
        body->insertAdjacentHTML(where.value, after.value);

        // The div found again by its id is the same object.
        ComPtr<IHTMLElement> again;
        ComPtr<IUnknown> a, b;
        if (SUCCEEDED(doc3->getElementById(id.value, again.GetAddressOf())) && again) {
            again.As(&a);
            div.As(&b);
            // Compares IUnknown pointers, as IsOwnBrowser does. The paragraph with the message
            // appears just when the two differ.
            if (a != b) {
                CBstr wrong(L"<p>getElementById gave another object</p>");
                body->insertAdjacentHTML(where.value, wrong.value);
            }
        }

        ComPtr<IConnectionPointContainer> container;
        if (SUCCEEDED(div.As(&container)) && SUCCEEDED(container->FindConnectionPoint(DIID_HTMLElementEvents2, m_clickPoint.GetAddressOf()))) {
            m_clickSink.Attach(new CSink(this, &CTestHelper::OnClickEvent, DIID_HTMLElementEvents2));
            // Same rule as for the browser's events: a point that is kept has a valid cookie.
            if (FAILED(m_clickPoint->Advise(m_clickSink.Get(), &m_clickCookie)))
                m_clickPoint.Reset();
        }
        // Kept so that OnClickEvent can write into it, until Unsubscribe releases it.
        m_div = div;
    }

    ComPtr<IUnknown> m_site;
    ComPtr<IWebBrowser2> m_browser;
    ComPtr<IConnectionPoint> m_browserPoint, m_clickPoint;
    ComPtr<CSink> m_browserSink, m_clickSink;
    // A cookie has meaning while its connection point is non-null.
    DWORD m_browserCookie = 0, m_clickCookie = 0;
    ComPtr<IHTMLElement> m_div;
    // The status bar belongs to the browser and is merely subclassed; the pane is this object's
    // own and is destroyed in Detach.
    HWND m_status = nullptr, m_pane = nullptr;
    int m_completed = 0;
};

// The bar: one line of text with the address of the browser that shows it.
class CTestBand final : public IDeskBand, public IObjectWithSite, public CModuleObject {
public:
    // Covers a band that is released without CloseDW, which would have cleared m_window.
    ~CTestBand() override
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    TESTHOST_IUNKNOWN

    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowDW(BOOL show) override
    {
        if (m_window)
            ShowWindow(m_window, show ? SW_SHOW : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseDW(DWORD) override
    {
        ShowDW(FALSE);
        if (m_window)
            DestroyWindow(m_window);
        // Cleared so that the destructor does not destroy the window again and a later ShowDW does
        // nothing.
        m_window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResizeBorderDW(LPCRECT, IUnknown*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBandInfo(DWORD, DWORD, DESKBANDINFO* info) override
    {
        if (!info)
            return S_OK;
        // The mask says which fields the caller wants, and the others are left untouched. Least
        // and greatest height are both 27, and the width of -1 sets no limit.
        if (info->dwMask & DBIM_MINSIZE)
            info->ptMinSize = {0, 27};
        if (info->dwMask & DBIM_MAXSIZE)
            info->ptMaxSize = {-1, 27};
        if (info->dwMask & DBIM_INTEGRAL)
            info->ptIntegral = {1, 1};
        if (info->dwMask & DBIM_ACTUAL)
            info->ptActual = {0, 0};
        if (info->dwMask & DBIM_TITLE)
            info->wszTitle[0] = 0;
        if (info->dwMask & DBIM_MODEFLAGS)
            info->dwModeFlags = DBIMF_NORMAL;
        // Clearing the bit tells the caller that no background colour was supplied, so it uses its
        // default.
        info->dwMask &= ~DBIM_BKCOLOR;
        return S_OK;
    }
    // Needs a site with a window to serve as parent and fails without one. The browser is optional
    // and just changes the text. A null site releases the old one, while the window stays until
    // CloseDW or the destructor.
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override
    {
        m_site = site;
        if (!site)
            return S_OK;
        ComPtr<IOleWindow> oleWindow;
        HWND parent = nullptr;
        if (FAILED(site->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(oleWindow.GetAddressOf()))) ||
            FAILED(oleWindow->GetWindow(&parent)) || !parent)
            return E_FAIL;
        std::wstring text = L"TestBand: (no browser)";
        ComPtr<IServiceProvider> services;
        ComPtr<IWebBrowser2> browser;
        BSTR url = nullptr;
        // The conditions run in order and stop at the first failure, so services and browser are
        // used after they were obtained. If any step fails, the "(no browser)" text remains.
        if (SUCCEEDED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(services.GetAddressOf()))) &&
            SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                             reinterpret_cast<void**>(browser.GetAddressOf()))) &&
            SUCCEEDED(browser->get_LocationURL(&url)))
            text = L"TestBand: " + FromBstr(url);
        // SysFreeString accepts null, so this also holds when no address was fetched.
        SysFreeString(url);
        // A further site does not create a second window.
        if (!m_window) {
            RECT r;
            GetClientRect(parent, &r);
            m_window = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, r.right,
                                       r.bottom, parent, nullptr, g_module, nullptr);
            if (!m_window)
                return E_FAIL;
            // A stock font belongs to the system and needs no deleting.
            SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        return m_site ? m_site->QueryInterface(riid, ppv) : E_FAIL;
    }

private:
    // The class has two COM bases, each with its own IUnknown. COM identity needs the same pointer
    // for each IUnknown request, so it goes through IDeskBand, which also covers its base
    // interfaces. IObjectWithSite needs the cast to its own base.
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IDockingWindow || riid == IID_IDeskBand)
            return static_cast<IDeskBand*>(this);
        if (riid == IID_IObjectWithSite)
            return static_cast<IObjectWithSite*>(this);
        return nullptr;
    }

    ComPtr<IUnknown> m_site;
    HWND m_window = nullptr;
};

// One factory type serves both classes; the flag given by DllGetClassObject decides which one
// CreateInstance makes.
class CFactory final : public IClassFactory, public CModuleObject {
public:
    explicit CFactory(bool band) : m_band(band) {}
    TESTHOST_IUNKNOWN
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The band has two IUnknown bases, so the conversion has to name one of them.
        IUnknown* object = m_band ? static_cast<IDeskBand*>(new CTestBand)
                                  : static_cast<IUnknown*>(static_cast<IObjectWithSite*>(new CTestHelper));
        HRESULT hr = object->QueryInterface(riid, ppv);
        // A new object starts with one reference. Releasing it leaves the caller's from
        // QueryInterface, or destroys the object if the interface was refused.
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? InterlockedIncrement(&g_locks) : InterlockedDecrement(&g_locks);
        return S_OK;
    }

private:
    void* Find(REFIID riid)
    {
        return riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }
    bool m_band;
};

// A null name writes the key's default value. The size is in bytes and includes the null, so
// "Apartment" takes (9 + 1) * 2 = 20.
bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Writes the entries COM needs to load the DLL for a class and stops at the first that fails.
// Apartment has an object's calls arrive on the thread that created it, which these classes rely
// on, having no locks of their own.
bool RegisterClassKey(const wchar_t* clsid, const wchar_t* name, const std::wstring& path)
{
    const std::wstring key = std::wstring(L"CLSID\\") + clsid;
    return SetText(HKEY_CLASSES_ROOT, key, nullptr, name) &&
           SetText(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path) &&
           SetText(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // Nothing here keeps state per thread, so the thread notifications are switched off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_TestHelper && clsid != CLSID_TestBand)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new CFactory(clsid == CLSID_TestBand);
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // Drops the creating reference, as in CreateInstance, so a refused interface leaves no factory
    // behind.
    factory->Release();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Factories and event sinks count as objects too, so the module also stays loaded while just
    // one of those is held.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    // Both classes are registered before the helper is listed, so the browser's list does not name
    // a class that is not there yet.
    const bool done = RegisterClassKey(kHelperId, L"TestHelper", path) && RegisterClassKey(kBandId, L"TestBand", path) &&
                      SetText(HKEY_LOCAL_MACHINE, std::wstring(kHelpersKey) + kHelperId, nullptr, L"TestHelper");
    return done ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    // Takes the helper off the browser's list before its class goes. The results are ignored, so
    // missing keys are no error and the call can be repeated.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kHelpersKey) + kHelperId).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kHelperId).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kBandId).c_str());
    return S_OK;
}
