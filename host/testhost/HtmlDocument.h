// The document objects the test host hands to the add-on: the document (IHTMLDocument2, 3
// and 5), its elements (IHTMLElement, IHTMLElement2, IHTMLDOMNode, click events through
// HTMLElementEvents2), their inline style, style sheets and the event object, all on the
// page's tree (Dom.h). The calls the add-on makes are carried out; every other method of the
// interfaces answers E_NOTIMPL. No script runs: inserted scripts stay in the tree as text.
#pragma once

#include "host/testhost/Com.h"
#include "host/testhost/ConnectionPoint.h"
#include "host/testhost/Dom.h"
#include "host/testhost/NotImpl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testhost {

// What every object of one page shares.
struct Page {
    std::wstring url;
    std::wstring title;
    dom::Document tree;
    LONG viewportHeight = 0;  // of the window that shows the page
    LONG viewportWidth = 0;
    // Follows a link (a click that nobody cancelled): the address, made absolute.
    std::function<void(const std::wstring& url)> followLink;
    // Something changed in the tree: the window that shows it repaints.
    std::function<void()> changed;
    // Elements whose events someone may listen to: they live as long as the document, even
    // when nobody else holds them, as in a browser. Unload lets them go.
    std::vector<ComPtr<IUnknown>> listened;
    void Unload() { listened.clear(); }
};

using PagePtr = std::shared_ptr<Page>;

// The page's tree parsed from its markup.
PagePtr LoadPage(const std::wstring& url, const std::wstring& markup);

// An address of the page (a link's, a frame's) made absolute.
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& relative);

class CHtmlElement;

// The element object of a node: one per node while it lives, so identities compare.
ComPtr<CHtmlElement> WrapElement(const PagePtr& page, dom::Node* node);

// A click on the element as a user makes it: onclick goes to the subscribers of the element
// and of each of its parents in turn; unless one of them cancelled it (returnValue false), a
// link around the element is followed. Returns whether the default action ran.
bool ClickElement(const PagePtr& page, dom::Node* node);

// Our own interface on our element objects, so appendChild can reach the node it is given.
// {6D7B5A3E-1C42-4F0B-9B8E-3E5A1F7C2D90}
inline constexpr IID IID_ITestHostNode = {0x6d7b5a3e, 0x1c42, 0x4f0b, {0x9b, 0x8e, 0x3e, 0x5a, 0x1f, 0x7c, 0x2d, 0x90}};

class CHtmlElement final : public CNotImplIHTMLElement,
                           public CNotImplIHTMLElement2,
                           public CNotImplIHTMLDOMNode,
                           public IConnectionPointContainer {
public:
    CHtmlElement(PagePtr page, dom::NodePtr node);
    ~CHtmlElement();
    TESTHOST_IUNKNOWN
    TESTHOST_NO_TYPEINFO

    dom::Node* Node() const { return m_node.get(); }
    CConnectionPoint& ClickPoint() { return *m_clickPoint.Get(); }

    // IHTMLElement
    HRESULT STDMETHODCALLTYPE get_innerHTML(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_innerHTML(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_outerHTML(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_innerText(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE insertAdjacentHTML(BSTR where, BSTR html) override;
    HRESULT STDMETHODCALLTYPE get_id(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_id(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_className(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_className(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) override;
    HRESULT STDMETHODCALLTYPE get_parentElement(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, LONG flags, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE setAttribute(BSTR name, VARIANT value, LONG flags) override;
    HRESULT STDMETHODCALLTYPE click() override;
    // IHTMLElement2
    HRESULT STDMETHODCALLTYPE get_clientHeight(LONG* p) override;
    HRESULT STDMETHODCALLTYPE get_clientWidth(LONG* p) override;
    // IHTMLDOMNode
    HRESULT STDMETHODCALLTYPE get_nodeType(LONG* p) override;
    HRESULT STDMETHODCALLTYPE appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node) override;
    // IConnectionPointContainer: HTMLElementEvents2
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

private:
    void* Find(REFIID riid);
    void Changed() const;

    PagePtr m_page;
    dom::NodePtr m_node;
    ComPtr<CConnectionPoint> m_clickPoint;
    bool m_listened = false;  // kept by the page
};

class CHtmlDocument final : public CNotImplIHTMLDocument2,
                            public CNotImplIHTMLDocument3,
                            public CNotImplIHTMLDocument5 {
public:
    explicit CHtmlDocument(PagePtr page) : m_page(std::move(page)) {}
    TESTHOST_IUNKNOWN
    TESTHOST_NO_TYPEINFO

    const PagePtr& GetPage() const { return m_page; }

    // IHTMLDocument2
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE get_readyState(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_title(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE createElement(BSTR tag, IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** sheet) override;
    // IHTMLDocument3
    HRESULT STDMETHODCALLTYPE get_documentElement(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE getElementById(BSTR id, IHTMLElement** p) override;
    // IHTMLDocument5
    HRESULT STDMETHODCALLTYPE get_compatMode(BSTR* p) override;

private:
    void* Find(REFIID riid);

    PagePtr m_page;
};

} // namespace testhost
