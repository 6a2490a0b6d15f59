// The document and element objects of a page shown in Chromium: every call is carried out in
// the real page.
//
// An element is a handle of the page (CChromiumPage::NewHandle). It stays valid while its
// document lives; after the frame navigates, its calls fail with E_FAIL. Calls that answer
// nothing but an HRESULT, and those that only hand out an element (get_body, createElement,
// createStyleSheet, get_documentElement), are queued and reach the page with the next call
// that answers a value (a text, a number, getElementById's element or none), or at the end of
// the tab's task or event; they answer S_OK. A failure among them makes that next call fail;
// at the end of a task nobody is left to tell. Markup and style text written into
// the page have their "res://" addresses turned into addresses that the page's resource
// server answers, and get them back when read.
#pragma once

#include "host/ChromiumPage.h"
#include "platform/browser/Browser.h"

#include <functional>
#include <memory>
#include <string>

namespace host {

class CHtmlElement;

// What the objects of one document share: the page, the frame and the way element clicks
// reach the host.
struct DocumentContext {
    CChromiumPage* page = nullptr;  // null once the tab is closed: every call then fails
    std::string frameId;  // "" for the top-level document
    // Name of the page binding that element listeners call.
    std::string clickBinding;
    // Registers an element whose click events are wanted; returns its token for the listener.
    std::function<int(CHtmlElement*)> registerClickElement;
    // Whether a module name is one whose resources the page can load: only "res://" addresses
    // of such modules are resolved in what is written into the page. None when empty.
    std::function<bool(const std::string& module)> isModule;
};

using DocumentContextPtr = std::shared_ptr<DocumentContext>;

// Private identity of our own element objects, so appendChild can reach the remote object of
// the node it is given.
inline constexpr IID IID_CHtmlElement = platform::com::MakeGuid("5B1E4C7A-2F0D-4E53-9A61-8C3D7E2B9F04");

class CHtmlElement final : public IHTMLElement,
                           public IHTMLElement2,
                           public IHTMLElementMarkupUtf8,
                           public IHTMLDOMNode,
                           public IConnectionPointContainer,
                           public platform::com::CObjectRoot {
public:
    CHtmlElement(IUnknown* outer, DocumentContextPtr context, long handle);
    ~CHtmlElement() override;

    static CComPtr<IHTMLElement> Wrap(const DocumentContextPtr& context, long handle);

    VANTRO_COM_DELEGATING_UNKNOWN

    // IDispatch (no type information; the add-on calls the interfaces directly)
    VANTRO_COM_UNSCRIPTED_DISPATCH

    // IHTMLElement
    HRESULT get_innerHTML(BSTR* html) override;
    HRESULT put_innerHTML(BSTR html) override;
    HRESULT insertAdjacentHTML(BSTR where, BSTR html) override;
    HRESULT get_id(BSTR* id) override;
    HRESULT put_id(BSTR id) override;
    HRESULT get_tagName(BSTR* tag) override;
    HRESULT get_style(IHTMLStyle** style) override;
    // IHTMLElementMarkupUtf8
    HRESULT get_innerHTMLUtf8(std::shared_ptr<const std::string>* html) override;
    // IHTMLElement2
    HRESULT get_clientHeight(LONG* height) override;
    // IHTMLDOMNode
    HRESULT appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node) override;
    // IConnectionPointContainer: HTMLElementEvents2 (onclick)
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        return platform::com::EnumerateConnectionPoints(this, {DIID_HTMLElementEvents2}, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    long Handle() const { return m_handle; }
    const DocumentContextPtr& Context() const { return m_context; }
    // Delivers a click that the page reported; returns whether the default action may run.
    bool FireClick(const std::string& targetObjectId);

    // Calls a function on the element with `this` bound to it; exceptions become E_FAIL. With
    // no result wanted the call is queued.
    HRESULT Call(const std::string& function, const Json& args, Json* result = nullptr);
    // Queues a write on the element (its `self` set here).
    HRESULT Write(PageCall call);

protected:
    void* GetInterface(REFIID riid) override;

private:
    DocumentContextPtr m_context;
    long m_handle;
    platform::com::CConnectionPoint m_clickPoint{this, DIID_HTMLElementEvents2};
    bool m_listening = false;
};

class CHtmlDocument final : public IHTMLDocument2,
                            public IHTMLDocument3,
                            public IHTMLDocument5,
                            public platform::com::CObjectRoot {
public:
    CHtmlDocument(IUnknown* outer, DocumentContextPtr context) : CObjectRoot(outer), m_context(std::move(context)) {}

    VANTRO_COM_DELEGATING_UNKNOWN

    VANTRO_COM_UNSCRIPTED_DISPATCH

    // IHTMLDocument2
    HRESULT get_body(IHTMLElement** body) override;
    HRESULT createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** sheet) override;
    HRESULT createElement(BSTR tag, IHTMLElement** element) override;
    HRESULT get_URL(BSTR* url) override;
    // IHTMLDocument3
    HRESULT getElementById(BSTR id, IHTMLElement** element) override;
    HRESULT get_documentElement(IHTMLElement** element) override;
    // IHTMLDocument5
    HRESULT get_compatMode(BSTR* mode) override;

protected:
    void* GetInterface(REFIID riid) override;

private:
    // Runs a function in the document's frame and hands out its result as an element: at once
    // (null when there is none) with `answer`, else queued.
    HRESULT CallForElement(const std::string& function, const Json& args, IHTMLElement** element, bool answer,
                           TreeEffect effect = TreeEffect::Unknown);
    HRESULT CallForString(const std::string& function, const Json& args, BSTR* out);

    DocumentContextPtr m_context;
};

// The object of one click event.
class CHtmlEventObj final : public IHTMLEventObj, public platform::com::CObjectRoot {
public:
    CHtmlEventObj(IUnknown* outer, DocumentContextPtr context, std::string targetObjectId)
        : CObjectRoot(outer), m_context(std::move(context)), m_target(std::move(targetObjectId))
    {
    }

    VANTRO_COM_DELEGATING_UNKNOWN

    VANTRO_COM_UNSCRIPTED_DISPATCH

    HRESULT put_returnValue(VARIANT value) override;
    HRESULT get_returnValue(VARIANT* value) override;
    HRESULT get_srcElement(IHTMLElement** element) override;

    // False when a handler set the return value to false (VT_BOOL false or a number 0).
    bool DefaultAllowed() const;

protected:
    void* GetInterface(REFIID riid) override;

private:
    DocumentContextPtr m_context;
    std::string m_target;
    CComVariant m_returnValue;
};

// Wraps the page's top-level (or a frame's) document.
CComPtr<IDispatch> MakeDocument(const DocumentContextPtr& context);

}  // namespace host
