// An in-memory page for unit tests: elements with attributes, inline style and children,
// parsed from and serialised to markup, with click events through a connection point; and
// documents holding such a tree, their style sheets and the answers they give for the
// compatibility mode and the viewport height.
#pragma once

#include "platform/browser/Browser.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::browser::fake {

class CFakeElement;

// One child of an element: text (kept as written), a comment, or an element.
struct FakeNode {
    enum class Kind { Text, Comment, Element } kind = Kind::Text;
    std::wstring text;                // Text, Comment (without the comment marks)
    CComPtr<CFakeElement> element;    // Element
};

class CFakeStyle final : public IHTMLStyle, public platform::com::CObjectRoot {
public:
    CFakeStyle(IUnknown* outer, CFakeElement* owner) : CObjectRoot(outer), m_owner(owner) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH
    HRESULT get_display(BSTR* p) override;
    HRESULT put_display(BSTR v) override;
    void Detach() { m_owner = nullptr; }

protected:
    void* GetInterface(REFIID riid) override;

private:
    CFakeElement* m_owner;  // the element keeps this object; cleared when the element goes
};

class CFakeElement final : public IHTMLElement,
                           public IHTMLElement2,
                           public IHTMLElementMarkupUtf8,
                           public IHTMLDOMNode,
                           public IConnectionPointContainer,
                           public platform::com::CObjectRoot {
public:
    CFakeElement(IUnknown* outer, std::wstring tag);
    ~CFakeElement() override;
    static CComPtr<CFakeElement> Create(const std::wstring& tag);

    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH

    // IHTMLElement
    HRESULT get_innerHTML(BSTR* p) override;
    HRESULT put_innerHTML(BSTR v) override;
    HRESULT insertAdjacentHTML(BSTR where, BSTR html) override;
    HRESULT get_id(BSTR* p) override;
    HRESULT put_id(BSTR v) override;
    HRESULT get_tagName(BSTR* p) override;
    HRESULT get_style(IHTMLStyle** style) override;
    // IHTMLElementMarkupUtf8
    HRESULT get_innerHTMLUtf8(std::shared_ptr<const std::string>* html) override;
    // IHTMLElement2
    HRESULT get_clientHeight(LONG* height) override;
    // IHTMLDOMNode
    HRESULT appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node) override;
    // IConnectionPointContainer: HTMLElementEvents2
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        return platform::com::EnumerateConnectionPoints(this, {DIID_HTMLElementEvents2}, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // Test side.
    const std::wstring& Tag() const { return m_tag; }  // lower case
    std::wstring Attribute(const std::wstring& name) const;  // empty when absent
    bool HasAttribute(const std::wstring& name) const;
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    void RemoveAttribute(const std::wstring& name);
    std::wstring OuterHtml() const;
    const std::vector<FakeNode>& Children() const { return m_children; }
    CFakeElement* Parent() const { return m_parent; }
    // The element's elements below it, in document order.
    std::vector<CFakeElement*> Descendants();
    CFakeElement* FindById(const std::wstring& id);
    // Fires onclick with a new event object and returns that object's returnValue
    // (VT_EMPTY when no handler set it).
    CComVariant Click();
    size_t ClickSubscribers() const { return m_clickPoint.SinkCount(); }
    // The value that get_clientHeight answers.
    void SetClientHeight(LONG height) { m_clientHeight = height; }
    // Appends (moving it from a previous parent).
    void Append(CComPtr<CFakeElement> child);
    void AppendMarkup(const std::wstring& html);
    // Removes every child and hands them out.
    std::vector<FakeNode> TakeChildren();

protected:
    void* GetInterface(REFIID riid) override;

private:
    friend class CFakeStyle;
    friend class CFakeDocument;
    friend std::vector<FakeNode> ParseMarkup(const std::wstring& html);
    void AppendNode(FakeNode node);
    void RemoveChild(CFakeElement* child);
    // The position of child among the children, or npos.
    size_t IndexOf(const CFakeElement* child) const;
    void InsertNodes(size_t at, std::vector<FakeNode> nodes);

    std::wstring m_tag;
    std::vector<std::pair<std::wstring, std::wstring>> m_attributes;
    std::vector<FakeNode> m_children;
    CFakeElement* m_parent = nullptr;  // not owned: the parent owns this element
    CComPtr<CFakeStyle> m_style;
    LONG m_clientHeight = 0;
    platform::com::CConnectionPoint m_clickPoint;
};

// Parses markup into nodes (elements, text, comments). Tolerant like a browser: unknown
// close tags are ignored, open elements are closed at the end, void elements (br, img,
// input, meta, link, hr) have no children, script and style content is kept as text.
std::vector<FakeNode> ParseMarkup(const std::wstring& html);
std::wstring SerialiseNodes(const std::vector<FakeNode>& nodes);

class CFakeStyleSheet final : public IHTMLStyleSheet, public platform::com::CObjectRoot {
public:
    CFakeStyleSheet(IUnknown* outer, std::wstring href) : CObjectRoot(outer), m_href(std::move(href)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH
    HRESULT get_cssText(BSTR* p) override;
    HRESULT put_cssText(BSTR v) override;
    const std::wstring& Href() const { return m_href; }
    const std::wstring& CssText() const { return m_css; }

protected:
    void* GetInterface(REFIID riid) override;

private:
    std::wstring m_href;
    std::wstring m_css;
};

class CFakeDocument final : public IHTMLDocument2,
                            public IHTMLDocument3,
                            public IHTMLDocument5,
                            public platform::com::CObjectRoot {
public:
    CFakeDocument(IUnknown* outer, std::wstring url, const std::wstring& bodyHtml);
    // A document of the address whose body holds the markup.
    static CComPtr<CFakeDocument> Create(const std::wstring& url, const std::wstring& bodyHtml);

    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH

    // IHTMLDocument2
    HRESULT get_body(IHTMLElement** body) override;
    HRESULT createStyleSheet(BSTR bstrHref, LONG lIndex, IHTMLStyleSheet** sheet) override;
    HRESULT createElement(BSTR eTag, IHTMLElement** element) override;
    HRESULT get_URL(BSTR* p) override;
    // IHTMLDocument3
    HRESULT getElementById(BSTR v, IHTMLElement** element) override;
    HRESULT get_documentElement(IHTMLElement** element) override;
    // IHTMLDocument5
    HRESULT get_compatMode(BSTR* p) override;

    // Test side.
    CFakeElement* Root() { return m_root.Get(); }   // html
    CFakeElement* Head() { return m_head.Get(); }
    CFakeElement* Body() { return m_body.Get(); }   // null after RemoveBody
    void RemoveBody();
    CFakeElement* FindById(const std::wstring& id) { return m_root->FindById(id); }
    const std::vector<CComPtr<CFakeStyleSheet>>& StyleSheets() const { return m_sheets; }
    // The compatibility mode get_compatMode answers; no value makes the call fail.
    void SetCompatMode(std::optional<std::wstring> mode) { m_compatMode = std::move(mode); }
    // The viewport height that the document element's get_clientHeight answers.
    void SetViewportHeight(LONG height) { m_root->SetClientHeight(height); }

protected:
    void* GetInterface(REFIID riid) override;

private:
    std::wstring m_url;
    CComPtr<CFakeElement> m_root, m_head, m_body;
    std::vector<CComPtr<CFakeStyleSheet>> m_sheets;
    std::optional<std::wstring> m_compatMode = std::wstring(L"CSS1Compat");
};

class CFakeEventObj final : public IHTMLEventObj, public platform::com::CObjectRoot {
public:
    CFakeEventObj(IUnknown* outer, IHTMLElement* source) : CObjectRoot(outer), m_source(source) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH
    HRESULT put_returnValue(VARIANT v) override { return m_returnValue.Copy(&v); }
    HRESULT get_returnValue(VARIANT* p) override
    {
        if (!p) return E_POINTER;
        VariantInit(p);
        return VariantCopy(p, &m_returnValue);
    }
    HRESULT get_srcElement(IHTMLElement** element) override { return m_source.CopyTo(element); }
    const CComVariant& ReturnValue() const { return m_returnValue; }

protected:
    void* GetInterface(REFIID riid) override;

private:
    CComPtr<IHTMLElement> m_source;
    CComVariant m_returnValue;
};

}  // namespace platform::browser::fake
