// An in-memory document for the rules of the overlay build and the layer toast: it records
// every document call in order, can fail any one of them, and finds elements by the ids that
// the markup written into it carries.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/browser/Browser.h"
#include "platform/com/ObjectRoot.h"

namespace displaytest {

using platform::com::BstrText;
using platform::com::CObjectRoot;
using platform::com::ReturnBstr;

// Converts each character to char by itself, so log entries are faithful for ASCII text only,
// which covers tag names, ids and display values.
inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Shared by all the objects of one fake document, so calls made on different elements and sheets
// land in a single order.
struct CallLog {
    std::vector<std::string> calls;
    std::set<std::string> failing;   // calls that answer E_FAIL
    // Records the call before checking it, so a failed call is in the log too. The match is on the
    // whole text with its arguments: failing must hold "style.display=none" to refuse hiding an
    // element, and "style.display" alone matches nothing.
    bool Fails(const std::string& call)
    {
        calls.push_back(call);
        return failing.count(call) > 0;
    }
};

#define FAKE_DISPATCH                                                                              \
    HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }                             \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                     \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override   \
    {                                                                                               \
        return E_NOTIMPL;                                                                           \
    }

class FakeStyle : public IHTMLStyle, public CObjectRoot {
public:
    explicit FakeStyle(IUnknown* outer, std::shared_ptr<CallLog> log) : CObjectRoot(outer), m_log(std::move(log)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    FAKE_DISPATCH
    HRESULT get_display(BSTR* v) override { return ReturnBstr(display, v); }
    HRESULT put_display(BSTR v) override
    {
        // The check comes before the store, so a refused write leaves the old value in place. The
        // other setters in these fakes follow the same order.
        if (m_log->Fails("style.display=" + Narrow(BstrText(v))))
            return E_FAIL;
        display = BstrText(v);
        return S_OK;
    }
    std::wstring display;

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IHTMLStyle || riid == IID_IDispatch)
            return static_cast<IHTMLStyle*>(this);
        return nullptr;
    }

private:
    std::shared_ptr<CallLog> m_log;
};

// An element whose state tests can set and read directly through its public fields. The getters
// for id, tag, innerHTML and style neither log nor fail, whereas the writes and clientHeight do
// both.
class FakeElement : public IHTMLElement, public IHTMLElement2, public IHTMLDOMNode, public CObjectRoot {
public:
    FakeElement(IUnknown* outer, std::shared_ptr<CallLog> log, std::wstring tag)
        : CObjectRoot(outer), tag(std::move(tag)), m_log(std::move(log))
    {
        // The parameter has been moved from by now, so the member is passed. Using log here would
        // give the style an empty pointer, which its first write would dereference.
        style = platform::com::MakeComObject<FakeStyle, IHTMLStyle>(m_log);
    }
    VANTRO_COM_DELEGATING_UNKNOWN
    FAKE_DISPATCH

    HRESULT get_innerHTML(BSTR* html) override { return ReturnBstr(innerHTML, html); }
    HRESULT put_innerHTML(BSTR html) override
    {
        if (m_log->Fails("innerHTML"))
            return E_FAIL;
        innerHTML = BstrText(html);
        return S_OK;
    }
    HRESULT insertAdjacentHTML(BSTR where, BSTR html) override
    {
        if (m_log->Fails("insertAdjacentHTML " + Narrow(BstrText(where))))
            return E_FAIL;
        // The position is kept in the log only: the text is appended for afterbegin just as for
        // beforeend, so innerHTML shows the order of the calls, not the order in a real page.
        innerHTML += BstrText(html);
        return S_OK;
    }
    HRESULT get_id(BSTR* v) override { return ReturnBstr(id, v); }
    HRESULT put_id(BSTR v) override
    {
        if (m_log->Fails("id=" + Narrow(BstrText(v))))
            return E_FAIL;
        id = BstrText(v);
        return S_OK;
    }
    HRESULT get_tagName(BSTR* v) override { return ReturnBstr(tag, v); }
    HRESULT get_style(IHTMLStyle** s) override { return style.CopyTo(s); }
    HRESULT get_clientHeight(LONG* h) override
    {
        if (m_log->Fails("clientHeight"))
            return E_FAIL;
        *h = clientHeight;
        return S_OK;
    }
    HRESULT appendChild(IHTMLDOMNode* child, IHTMLDOMNode** node) override
    {
        if (m_log->Fails("appendChild"))
            return E_FAIL;
        // Stored as IHTMLElement because getElementById walks this list through AsFake. The
        // reference held here keeps the child alive after the caller has dropped its own.
        children.push_back(CComQIPtr<IHTMLElement>(child));
        if (node)
            CComPtr<IHTMLDOMNode>(child).CopyTo(node);
        return S_OK;
    }

    std::wstring tag, id, innerHTML;
    LONG clientHeight = 0;
    CComPtr<IHTMLStyle> style;
    std::vector<CComPtr<IHTMLElement>> children;

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IHTMLElement || riid == IID_IDispatch)
            return static_cast<IHTMLElement*>(this);
        if (riid == IID_IHTMLElement2)
            return static_cast<IHTMLElement2*>(this);
        if (riid == IID_IHTMLDOMNode)
            return noNode ? nullptr : static_cast<IHTMLDOMNode*>(this);
        return nullptr;
    }

public:
    // Set by a test to make the element refuse IHTMLDOMNode, so that code asking for that
    // interface gets nothing to append with.
    bool noNode = false;

private:
    std::shared_ptr<CallLog> m_log;
};

// The downcast is unchecked: e must be a FakeElement, as every element made in this header is.
inline FakeElement* AsFake(IHTMLElement* e) { return static_cast<FakeElement*>(e); }

class FakeSheet : public IHTMLStyleSheet, public CObjectRoot {
public:
    FakeSheet(IUnknown* outer, std::shared_ptr<CallLog> log) : CObjectRoot(outer), m_log(std::move(log)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    FAKE_DISPATCH
    HRESULT get_cssText(BSTR* css) override { return ReturnBstr(cssText, css); }
    HRESULT put_cssText(BSTR css) override
    {
        if (m_log->Fails("cssText"))
            return E_FAIL;
        cssText = BstrText(css);
        return S_OK;
    }
    std::wstring cssText;

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IHTMLStyleSheet || riid == IID_IDispatch ? static_cast<IHTMLStyleSheet*>(this) : nullptr;
    }

private:
    std::shared_ptr<CallLog> m_log;
};

// Builds a body and a root that share one log with everything created later. Created elements and
// sheets are also kept in lists, so a test can inspect them even if they were never attached.
class FakeDocument : public IHTMLDocument2, public IHTMLDocument3, public IHTMLDocument5, public CObjectRoot {
public:
    FakeDocument(IUnknown* outer, std::shared_ptr<CallLog> log) : CObjectRoot(outer), log(std::move(log))
    {
        // The constructor parameter hides the member of the same name and has been moved from, so
        // this-> is needed to reach the live log.
        body = platform::com::MakeComObject<FakeElement, IHTMLElement>(this->log, std::wstring(L"BODY"));
        root = platform::com::MakeComObject<FakeElement, IHTMLElement>(this->log, std::wstring(L"HTML"));
    }
    VANTRO_COM_DELEGATING_UNKNOWN
    FAKE_DISPATCH

    HRESULT get_body(IHTMLElement** b) override
    {
        if (log->Fails("body"))
            return E_FAIL;
        return body.CopyTo(b);
    }
    HRESULT createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** sheet) override
    {
        // Both arguments are accepted as they come and show up in the log only: an empty href with
        // index -1 is recorded as "createStyleSheet '' -1".
        if (log->Fails("createStyleSheet '" + Narrow(BstrText(href)) + "' " + std::to_string(index)))
            return E_FAIL;
        sheets.push_back(platform::com::MakeComObject<FakeSheet, IHTMLStyleSheet>(log));
        return sheets.back().CopyTo(sheet);
    }
    HRESULT createElement(BSTR tag, IHTMLElement** element) override
    {
        if (log->Fails("createElement " + Narrow(BstrText(tag))))
            return E_FAIL;
        created.push_back(platform::com::MakeComObject<FakeElement, IHTMLElement>(log, BstrText(tag)));
        return created.back().CopyTo(element);
    }
    HRESULT get_URL(BSTR* url) override { return ReturnBstr(L"http://shop.example/p", url); }

    // An element with the id is found when it was given that id, or when markup written into
    // an element of the body carries id="<id>" (one element object per id, made on demand).
    HRESULT getElementById(BSTR v, IHTMLElement** element) override
    {
        *element = nullptr;
        const std::wstring id = BstrText(v);
        // The output is already null here, so neither a failure nor a miss leaves an element. A
        // miss still returns S_OK, as at the end, and callers must test the pointer.
        if (log->Fails("getElementById " + Narrow(id)))
            return E_FAIL;
        // Only direct children of the body are searched, and an id set on an element wins over one
        // found in markup. An element from createElement is not found until it has been appended.
        for (auto& child : AsFake(body)->children)
            if (AsFake(child)->id == id)
                return child.CopyTo(element);
        // The search is for exact text, double quotes included: for vantroItems it is
        // id="vantroItems". The first hit makes a DIV in inner and later lookups return that same
        // object, so a clientHeight set on it by a test is still there when the code under test
        // looks it up.
        const std::wstring marker = L"id=\"" + id + L"\"";
        for (auto& child : AsFake(body)->children)
            if (AsFake(child)->innerHTML.find(marker) != std::wstring::npos) {
                auto& found = inner[id];
                if (!found)
                    found = platform::com::MakeComObject<FakeElement, IHTMLElement>(log, std::wstring(L"DIV"));
                AsFake(found)->id = id;
                return found.CopyTo(element);
            }
        return S_OK;
    }
    HRESULT get_documentElement(IHTMLElement** e) override
    {
        if (log->Fails("documentElement"))
            return E_FAIL;
        return root.CopyTo(e);
    }
    HRESULT get_compatMode(BSTR* mode) override
    {
        *mode = nullptr;
        if (log->Fails("compatMode"))
            return E_FAIL;
        return ReturnBstr(compatMode, mode);
    }

    std::shared_ptr<CallLog> log;
    CComPtr<IHTMLElement> body, root;
    std::vector<CComPtr<IHTMLStyleSheet>> sheets;
    std::vector<CComPtr<IHTMLElement>> created;
    std::map<std::wstring, CComPtr<IHTMLElement>> inner;
    // CSS1Compat is what browsers report in standards mode; a test can set BackCompat to stand for
    // quirks mode.
    std::wstring compatMode = L"CSS1Compat";

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IHTMLDocument2 || riid == IID_IDispatch)
            return static_cast<IHTMLDocument2*>(this);
        if (riid == IID_IHTMLDocument3)
            return static_cast<IHTMLDocument3*>(this);
        if (riid == IID_IHTMLDocument5)
            return noMode ? nullptr : static_cast<IHTMLDocument5*>(this);
        return nullptr;
    }

public:
    // Set by a test to refuse IHTMLDocument5, the interface used for compatMode, so the caller
    // meets a document that cannot tell its mode.
    bool noMode = false;
};

// Has no CallLog; ShowBrowserBar calls are gathered in bars instead. The document is held as a
// plain IDispatch, so a test can also supply an object that is no HTML document.
class FakeBrowser : public IWebBrowser2, public CObjectRoot {
public:
    FakeBrowser(IUnknown* outer, CComPtr<IDispatch> document) : CObjectRoot(outer), document(std::move(document)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    FAKE_DISPATCH
    HRESULT Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_HWND(SHANDLE_PTR* h) override { *h = 0; return S_OK; }
    HRESULT get_LocationURL(BSTR* url) override { return ReturnBstr(L"http://shop.example/p", url); }
    HRESULT get_Document(IDispatch** d) override
    {
        if (documentFails)
            return E_FAIL;
        return document.CopyTo(d);
    }
    HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override
    {
        // Copies the variants, since the caller's own may be gone by the time a test looks at
        // bars. All three pointers are dereferenced and must not be null.
        bars.push_back({CComVariant(*clsid), CComVariant(*show), CComVariant(*size)});
        return E_FAIL;   // the result is ignored
    }
    HRESULT Quit() override { return S_OK; }

    CComPtr<IDispatch> document;
    bool documentFails = false;
    struct Bar {
        CComVariant clsid, show, size;
    };
    std::vector<Bar> bars;

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IWebBrowser2 || riid == IID_IDispatch ? static_cast<IWebBrowser2*>(this) : nullptr;
    }
};

} // namespace displaytest
