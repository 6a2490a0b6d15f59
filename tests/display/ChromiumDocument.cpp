/*
 * Gives callers COM-style browser, document, element, style and sheet objects whose work is done
 * by JavaScript calls in a live page. Control enters through MakeChromiumBrowser: the browser
 * object hands out a document, the document hands out elements and sheets, and an element hands
 * out its style. Text crosses as UTF-8 inside JSON arguments, while page objects cross as remote
 * ids that their wrappers release on destruction. The wrappers keep a plain reference to one
 * CChromiumPage, so the page must outlive every object obtained from it.
 */
#include "tests/display/ChromiumDocument.h"

#include "platform/com/ObjectRoot.h"
#include "platform/text/Text.h"

namespace displaytest {

namespace {

using host::CChromiumPage;
using platform::cdp::Json;
using platform::com::CObjectRoot;
using platform::com::MakeComObject;

// One set of IDispatch bodies overrides the methods for all the interface bases of a wrapper at
// once. Late binding is not offered: GetIDsOfNames and Invoke answer E_NOTIMPL, so callers have to
// use the typed interfaces.
#define CDP_DISPATCH                                                                               \
    HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }                             \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                     \
    HRESULT GetIDsOfNames(REFIID, const wchar_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override   \
    {                                                                                               \
        return E_NOTIMPL;                                                                           \
    }

std::string Utf8(const std::wstring& s) { return platform::WideToUtf8(s); }
// A result that is not a string, such as null, becomes empty text, so the getters built on this
// cannot tell a missing value from an empty one.
std::wstring Wide(const Json& j) { return j.is_string() ? platform::Utf8ToWide(j.get<std::string>()) : L""; }
// Marks an argument as an object of the page instead of text. Obj("5") is {"$object":"5"}, and the
// page function then receives the element itself, which is why e.style works on it.
Json Obj(const std::string& id) { return Json{{"$object", id}}; }

// Runs a call in the page; a script error or a lost page becomes E_FAIL.
template <class F>
HRESULT Guard(F&& f)
{
    try {
        // The getters assign their output inside f, after the page call has returned. When the
        // call throws, the caller's variable keeps its old value and only the HRESULT tells of the
        // failure.
        f();
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// Owns one remote object id and releases it on destruction. An id needs a single owner, because a
// second CRemote holding it would release it while the first is still in use; CStyle, which shares
// an element's id, opts out.
class CRemote {
public:
    CRemote(CChromiumPage& page, std::string id) : m_page(page), m_id(std::move(id)) {}
    ~CRemote()
    {
        // An exception that leaves a destructor ends the program, so whatever ReleaseObject throws
        // is dropped here.
        try {
            m_page.ReleaseObject(m_id);
        } catch (...) {
        }
    }
    CChromiumPage& m_page;
    std::string m_id;
};

class CElement;
HRESULT WrapElement(CChromiumPage& page, const std::string& id, IHTMLElement** out);

// Reads and writes an element's inline style through the element's own id. It holds no reference
// to the CElement that issued it, so it is usable only while that element object keeps the id
// alive.
class CStyle : public IHTMLStyle, public CObjectRoot, public CRemote {
public:
    CStyle(IUnknown* outer, CChromiumPage& page, std::string elementId)
        : CObjectRoot(outer), CRemote(page, std::move(elementId))
    {
    }
    // This body runs before ~CRemote, so the base destructor no longer has the element's id when
    // it calls ReleaseObject.
    ~CStyle() override { m_id.clear(); }   // the element's id: its owner releases it
    VANTRO_COM_DELEGATING_UNKNOWN
    CDP_DISPATCH
    HRESULT get_display(std::wstring* v) override
    {
        return Guard([&] { *v = Wide(m_page.CallFunction("function(e) { return e.style.display; }", Json::array({Obj(m_id)}))); });
    }
    HRESULT put_display(const std::wstring& v) override
    {
        return Guard([&] { m_page.CallFunction("function(e, v) { e.style.display = v; }", Json::array({Obj(m_id), Utf8(v)})); });
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IHTMLStyle || riid == IID_IDispatch ? static_cast<IHTMLStyle*>(this) : nullptr;
    }
};

class CElement : public IHTMLElement, public IHTMLElement2, public IHTMLDOMNode, public CObjectRoot, public CRemote {
public:
    CElement(IUnknown* outer, CChromiumPage& page, std::string id) : CObjectRoot(outer), CRemote(page, std::move(id)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    CDP_DISPATCH

    HRESULT get_innerHTML(std::wstring* html) override
    {
        // Reading and writing are a pair: markup goes in through RewriteResourceUrls and comes out
        // through RestoreResourceUrls. A new member that carries markup or CSS needs the matching
        // call.
        return Guard([&] {
            *html = platform::Utf8ToWide(CChromiumPage::RestoreResourceUrls(
                m_page.CallFunction("function(e) { return e.innerHTML; }", Json::array({Obj(m_id)})).get<std::string>()));
        });
    }
    HRESULT put_innerHTML(const std::wstring& html) override
    {
        return Guard([&] {
            // Browsers do not run scripts set through innerHTML, and nothing here creates them
            // anew as insertAdjacentHTML does below.
            m_page.CallFunction("function(e, v) { e.innerHTML = v; }",
                                Json::array({Obj(m_id), CChromiumPage::RewriteResourceUrls(Utf8(html))}));
        });
    }
    HRESULT insertAdjacentHTML(const std::wstring& where, const std::wstring& html) override
    {
        // Browsers do not execute scripts inserted as markup, so each newly arrived deferred
        // script is replaced by a copy from createElement, which does run. The lists are copied
        // into arrays because getElementsByTagName returns a live list. With two scripts in the
        // page and markup bringing one deferred and one plain script, before holds two, all holds
        // four, and only the deferred one is replaced. Its text is set before replaceChild, since
        // insertion starts it. An unknown position throws, which Guard reports as E_FAIL.
        const char* kInsert = R"JS(function(e, where, html) {
            var positions = {beforebegin: 1, afterbegin: 1, beforeend: 1, afterend: 1};
            if (!positions[where.toLowerCase()]) { throw new Error("bad position"); }
            var before = Array.prototype.slice.call(document.getElementsByTagName("script"));
            e.insertAdjacentHTML(where, html);
            var all = Array.prototype.slice.call(document.getElementsByTagName("script"));
            all.forEach(function(old) {
                if (before.indexOf(old) >= 0 || !old.hasAttribute("defer")) { return; }
                var s = document.createElement("script");
                for (var i = 0; i < old.attributes.length; i++) { s.setAttribute(old.attributes[i].name, old.attributes[i].value); }
                s.removeAttribute("defer");
                s.text = old.text;
                old.parentNode.replaceChild(s, old);
            });
        })JS";
        return Guard([&] {
            m_page.CallFunction(kInsert, Json::array({Obj(m_id), Utf8(where), CChromiumPage::RewriteResourceUrls(Utf8(html))}));
        });
    }
    HRESULT get_id(std::wstring* v) override
    {
        return Guard([&] { *v = Wide(m_page.CallFunction("function(e) { return e.id; }", Json::array({Obj(m_id)}))); });
    }
    HRESULT put_id(const std::wstring& v) override
    {
        return Guard([&] { m_page.CallFunction("function(e, v) { e.id = v; }", Json::array({Obj(m_id), Utf8(v)})); });
    }
    HRESULT get_tagName(std::wstring* v) override
    {
        return Guard([&] { *v = Wide(m_page.CallFunction("function(e) { return e.tagName; }", Json::array({Obj(m_id)}))); });
    }
    HRESULT get_style(IHTMLStyle** style) override
    {
        if (!style)
            return E_POINTER;
        return MakeComObject<CStyle, IHTMLStyle>(m_page, m_id).CopyTo(style);
    }
    HRESULT get_clientHeight(LONG* h) override
    {
        return Guard([&] {
            *h = m_page.CallFunction("function(e) { return e.clientHeight; }", Json::array({Obj(m_id)})).get<LONG>();
        });
    }
    HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** node) override
    {
        // Only a CElement carries a remote id to send, so a null child or another implementation
        // of IHTMLDOMNode is refused before the page is called. The child must belong to the same
        // page as this element.
        auto* c = dynamic_cast<CElement*>(child);
        if (!c)
            return E_INVALIDARG;
        HRESULT hr = Guard([&] { m_page.CallFunction("function(p, c) { p.appendChild(c); }", Json::array({Obj(m_id), Obj(c->m_id)})); });
        if (SUCCEEDED(hr) && node)
            CComPtr<IHTMLDOMNode>(child).CopyTo(node);
        return hr;
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        // IHTMLElement answers for IDispatch too: with several interface bases, the object needs
        // one fixed choice for that id.
        if (riid == IID_IHTMLElement || riid == IID_IDispatch)
            return static_cast<IHTMLElement*>(this);
        if (riid == IID_IHTMLElement2)
            return static_cast<IHTMLElement2*>(this);
        if (riid == IID_IHTMLDOMNode)
            return static_cast<IHTMLDOMNode*>(this);
        return nullptr;
    }
};

// An empty id means no element, which is a success with a null output. Callers therefore have to
// test the pointer as well as the HRESULT.
HRESULT WrapElement(CChromiumPage& page, const std::string& id, IHTMLElement** out)
{
    *out = nullptr;
    if (id.empty())
        return S_OK;
    return MakeComObject<CElement, IHTMLElement>(page, id).CopyTo(out);
}

// Calls a function of the document that answers an element (or null).
HRESULT ElementCall(CChromiumPage& page, const char* function, const Json& args, IHTMLElement** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::string id;
    HRESULT hr = Guard([&] { id = page.CallFunction(function, args, "", true).get<std::string>(); });
    return FAILED(hr) ? hr : WrapElement(page, id, out);
}

// Stands for a style element in the page and owns its id. cssText is that element's text, so
// reading returns the source as written, not the rules as the browser parsed them.
class CSheet : public IHTMLStyleSheet, public CObjectRoot, public CRemote {
public:
    CSheet(IUnknown* outer, CChromiumPage& page, std::string id) : CObjectRoot(outer), CRemote(page, std::move(id)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    CDP_DISPATCH
    HRESULT get_cssText(std::wstring* css) override
    {
        return Guard([&] {
            *css = platform::Utf8ToWide(CChromiumPage::RestoreResourceUrls(
                m_page.CallFunction("function(s) { return s.textContent; }", Json::array({Obj(m_id)})).get<std::string>()));
        });
    }
    HRESULT put_cssText(const std::wstring& css) override
    {
        return Guard([&] {
            m_page.CallFunction("function(s, v) { s.textContent = v; }",
                                Json::array({Obj(m_id), CChromiumPage::RewriteResourceUrls(Utf8(css))}));
        });
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IHTMLStyleSheet || riid == IID_IDispatch ? static_cast<IHTMLStyleSheet*>(this) : nullptr;
    }
};

// Holds no remote id: each call names document afresh in the page, so an instance kept across a
// navigation speaks for whatever document is loaded by then.
class CDocument : public IHTMLDocument2, public IHTMLDocument3, public IHTMLDocument5, public CObjectRoot {
public:
    CDocument(IUnknown* outer, CChromiumPage& page) : CObjectRoot(outer), m_page(page) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    CDP_DISPATCH

    HRESULT get_body(IHTMLElement** body) override
    {
        HRESULT hr = ElementCall(m_page, "function() { return document.body; }", Json::array(), body);
        // The first test must come first, because body may itself be null when ElementCall answers
        // E_POINTER. A document that has no body gives S_FALSE with a null pointer.
        return SUCCEEDED(hr) && !*body ? S_FALSE : hr;
    }
    HRESULT createStyleSheet(const std::wstring& href, LONG index, IHTMLStyleSheet** sheet) override
    {
        if (!sheet)
            return E_POINTER;
        *sheet = nullptr;
        // Only a new sheet without an address, added at the end, is supported. Any other href or
        // index gets E_NOTIMPL and leaves the page untouched.
        if (!href.empty() || index != -1)
            return E_NOTIMPL;
        std::string id;
        HRESULT hr = Guard([&] {
            id = m_page.CallFunction("function() { var s = document.createElement('style');"
                                     " (document.head || document.documentElement).appendChild(s); return s; }",
                                     Json::array(), "", true)
                     .get<std::string>();
        });
        // Unlike a lookup, a creation has no valid empty answer, so an empty id counts as a
        // failure.
        if (FAILED(hr) || id.empty())
            return E_FAIL;
        return MakeComObject<CSheet, IHTMLStyleSheet>(m_page, id).CopyTo(sheet);
    }
    HRESULT createElement(const std::wstring& tag, IHTMLElement** element) override
    {
        return ElementCall(m_page, "function(t) { return document.createElement(t); }", Json::array({Utf8(tag)}), element);
    }
    HRESULT get_URL(std::wstring* url) override
    {
        return Guard([&] { *url = Wide(m_page.Evaluate("document.URL")); });
    }
    HRESULT getElementById(const std::wstring& id, IHTMLElement** element) override
    {
        return ElementCall(m_page, "function(i) { return document.getElementById(i); }", Json::array({Utf8(id)}), element);
    }
    HRESULT get_documentElement(IHTMLElement** element) override
    {
        return ElementCall(m_page, "function() { return document.documentElement; }", Json::array(), element);
    }
    HRESULT get_compatMode(std::wstring* mode) override
    {
        return Guard([&] { *mode = Wide(m_page.Evaluate("document.compatMode")); });
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IHTMLDocument2 || riid == IID_IDispatch)
            return static_cast<IHTMLDocument2*>(this);
        if (riid == IID_IHTMLDocument3)
            return static_cast<IHTMLDocument3*>(this);
        if (riid == IID_IHTMLDocument5)
            return static_cast<IHTMLDocument5*>(this);
        return nullptr;
    }

private:
    CChromiumPage& m_page;
};

class CBrowser : public IWebBrowser2, public CObjectRoot {
public:
    CBrowser(IUnknown* outer, CChromiumPage& page) : CObjectRoot(outer), m_page(page) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    CDP_DISPATCH
    HRESULT Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_HWND(HWND* h) override
    {
        *h = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_LocationURL(std::wstring* url) override
    {
        *url = platform::Utf8ToWide(m_page.FrameUrl(""));
        return S_OK;
    }
    HRESULT get_Document(IDispatch** doc) override
    {
        CComPtr<IHTMLDocument2> d = MakeComObject<CDocument, IHTMLDocument2>(m_page);
        return CComPtr<IDispatch>(d.Get()).CopyTo(doc);
    }
    HRESULT ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT Quit() override { return E_NOTIMPL; }

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IWebBrowser2 || riid == IID_IDispatch ? static_cast<IWebBrowser2*>(this) : nullptr;
    }

private:
    CChromiumPage& m_page;
};

} // namespace

CComPtr<IWebBrowser2> MakeChromiumBrowser(host::CChromiumPage& page)
{
    return MakeComObject<CBrowser, IWebBrowser2>(page);
}

} // namespace displaytest
