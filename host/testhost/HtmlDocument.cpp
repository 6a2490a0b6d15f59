/*
 * Gives a parsed page the COM faces of the MSHTML object model, so that add-ons can read, change
 * and click it. LoadPage parses markup into a node tree inside a shared Page; the document,
 * element, style and sheet objects are thin views that keep their state in those nodes.
 * WrapElement links node and element through the node's raw back pointer, so a node has one live
 * element object at a time. Many of the writes end in the page's changed callback, which tells the
 * owner that the markup is different. A click goes through ClickElement, which fires listeners
 * from the target upwards and then, unless cancelled, hands a link's resolved address to the
 * page's followLink callback.
 */
#include "host/testhost/HtmlDocument.h"

#include <mshtmdid.h>
#include <shlwapi.h>
#include <wininet.h>

#include <algorithm>
#include <cwctype>

// Two identifiers of mshtml.h that mingw-w64's libuuid lacks.
extern "C" const IID IID_IHTMLDocument5 = {0x3050f80c, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
extern "C" const IID DIID_HTMLElementEvents2 = {0x3050f60f, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

namespace testhost {

namespace {

std::wstring Upper(std::wstring s)
{
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

using dom::Lower;

// The inline style of an element: its style attribute, read and written declaration by
// declaration.
class CHtmlStyle final : public CNotImplIHTMLStyle {
public:
    // Holds the node rather than its element object, so a style stays usable after the caller has
    // released the element. Nothing is cached: two style objects of one element see each other's
    // writes through the attribute.
    CHtmlStyle(PagePtr page, dom::NodePtr node) : m_page(std::move(page)), m_node(std::move(node)) {}
    TESTHOST_IUNKNOWN
    TESTHOST_NO_TYPEINFO

    HRESULT STDMETHODCALLTYPE get_display(BSTR* p) override { return GiveBstr(Get(L"display"), p); }
    HRESULT STDMETHODCALLTYPE put_display(BSTR v) override { return Put(L"display", FromBstr(v)); }
    HRESULT STDMETHODCALLTYPE get_visibility(BSTR* p) override { return GiveBstr(Get(L"visibility"), p); }
    HRESULT STDMETHODCALLTYPE put_visibility(BSTR v) override { return Put(L"visibility", FromBstr(v)); }
    HRESULT STDMETHODCALLTYPE get_cssText(BSTR* p) override { return GiveBstr(m_node->AttributeText(L"style"), p); }
    // Replaces the whole attribute as given. Unlike Put, it keeps the attribute when the text is
    // empty.
    HRESULT STDMETHODCALLTYPE put_cssText(BSTR v) override
    {
        m_node->SetAttribute(L"style", FromBstr(v));
        Changed();
        return S_OK;
    }

private:
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLStyle)
            return static_cast<IHTMLStyle*>(this);
        return nullptr;
    }
    std::wstring Get(const wchar_t* property) const
    {
        return dom::StyleProperty(m_node->AttributeText(L"style"), property);
    }
    // Rewrites the attribute with one declaration changed. When no declaration is left the
    // attribute is removed, so that the markup does not show an empty style.
    HRESULT Put(const wchar_t* property, const std::wstring& value)
    {
        std::wstring text = dom::SetStyleProperty(m_node->AttributeText(L"style"), property, value);
        if (text.empty())
            m_node->RemoveAttribute(L"style");
        else
            m_node->SetAttribute(L"style", text);
        Changed();
        return S_OK;
    }
    // The callback is optional; a page without one is changed silently.
    void Changed() const
    {
        if (m_page->changed)
            m_page->changed();
    }

    PagePtr m_page;
    dom::NodePtr m_node;
};

// A style sheet of the document: a style element in its head whose text is the sheet.
class CHtmlStyleSheet final : public CNotImplIHTMLStyleSheet {
public:
    CHtmlStyleSheet(PagePtr page, dom::NodePtr node) : m_page(std::move(page)), m_node(std::move(node)) {}
    TESTHOST_IUNKNOWN
    TESTHOST_NO_TYPEINFO

    HRESULT STDMETHODCALLTYPE get_cssText(BSTR* p) override { return GiveBstr(dom::TextContent(*m_node), p); }
    HRESULT STDMETHODCALLTYPE put_cssText(BSTR v) override
    {
        // A null or empty string leaves the list empty, so the sheet ends up with no child at all
        // instead of an empty text node.
        std::vector<dom::NodePtr> text;
        if (SysStringLen(v) > 0)
            text.push_back(dom::NewText(FromBstr(v)));
        dom::ReplaceChildren(*m_node, std::move(text));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_href(BSTR* p) override { return GiveBstr(m_node->AttributeText(L"href"), p); }
    HRESULT STDMETHODCALLTYPE get_owningElement(IHTMLElement** p) override
    {
        return Give<IHTMLElement>(WrapElement(m_page, m_node.get()).Get(), p);
    }

private:
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLStyleSheet)
            return static_cast<IHTMLStyleSheet*>(this);
        return nullptr;
    }

    PagePtr m_page;
    dom::NodePtr m_node;
};

// The event that ClickElement makes for one click and passes to every listener on the way up.
// Listeners answer through it: a false return value cancels the default action, cancelBubble stops
// the climb after the current element. It holds a reference to the source element, so that stays
// valid as long as a listener keeps the event.
class CHtmlEventObj final : public CNotImplIHTMLEventObj {
public:
    // The variant must be initialised before the first put_returnValue, because VariantCopy frees
    // what the destination held. Left empty, it means that no listener has set a value.
    explicit CHtmlEventObj(ComPtr<CHtmlElement> source) : m_source(std::move(source)) { VariantInit(&m_returnValue); }
    ~CHtmlEventObj() { VariantClear(&m_returnValue); }
    TESTHOST_IUNKNOWN
    TESTHOST_NO_TYPEINFO

    bool Cancelled() const { return VariantIsFalse(m_returnValue); }
    bool BubbleCancelled() const { return m_cancelBubble; }

    HRESULT STDMETHODCALLTYPE get_srcElement(IHTMLElement** p) override
    {
        return Give<IHTMLElement>(m_source.Get(), p);
    }
    HRESULT STDMETHODCALLTYPE put_returnValue(VARIANT v) override { return VariantCopy(&m_returnValue, &v); }
    HRESULT STDMETHODCALLTYPE get_returnValue(VARIANT* p) override
    {
        if (!p)
            return E_POINTER;
        // The caller's variant may hold garbage, which VariantCopy would otherwise try to free.
        VariantInit(p);
        return VariantCopy(p, &m_returnValue);
    }
    HRESULT STDMETHODCALLTYPE put_cancelBubble(VARIANT_BOOL v) override
    {
        m_cancelBubble = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_cancelBubble(VARIANT_BOOL* p) override
    {
        if (!p)
            return E_POINTER;
        *p = m_cancelBubble ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // A constant will do, since clicks are the one kind of event made here.
    HRESULT STDMETHODCALLTYPE get_type(BSTR* p) override { return GiveBstr(L"click", p); }
    HRESULT STDMETHODCALLTYPE get_button(LONG* p) override
    {
        if (!p)
            return E_POINTER;
        *p = 0;
        return S_OK;
    }

private:
    void* Find(REFIID riid)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLEventObj)
            return static_cast<IHTMLEventObj*>(this);
        return nullptr;
    }

    ComPtr<CHtmlElement> m_source;
    VARIANT m_returnValue;
    bool m_cancelBubble = false;
};

// The place of insertAdjacentHTML, or none for a position the platform does not know.
enum class Where { BeforeBegin, AfterBegin, BeforeEnd, AfterEnd, None };

// Ignores case, so "beforeEnd" and "BEFOREEND" both give BeforeEnd.
Where ParseWhere(const std::wstring& text)
{
    std::wstring w = Lower(text);
    if (w == L"beforebegin") return Where::BeforeBegin;
    if (w == L"afterbegin") return Where::AfterBegin;
    if (w == L"beforeend") return Where::BeforeEnd;
    if (w == L"afterend") return Where::AfterEnd;
    return Where::None;
}

} // namespace

// Against a base whose path is /a/b.html, "c.html" comes out with the path /a/c.html, and an
// absolute address stands by itself. When the two cannot be combined the relative text is returned
// unchanged.
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& relative)
{
    wchar_t combined[INTERNET_MAX_URL_LENGTH];
    DWORD size = INTERNET_MAX_URL_LENGTH;
    if (SUCCEEDED(UrlCombineW(base.c_str(), relative.c_str(), combined, &size, 0)))
        return combined;
    return relative;
}

// The title is taken once, from the first title element in the head, and stays empty when there is
// none. Later edits of that element through the objects here do not reach page->title.
PagePtr LoadPage(const std::wstring& url, const std::wstring& markup)
{
    auto page = std::make_shared<Page>();
    page->url = url;
    page->tree = dom::ParseDocument(markup);
    auto titles = dom::FindByTag(*page->tree.head, L"title");
    if (!titles.empty())
        page->title = dom::TextContent(*titles.front());
    return page;
}

// Answers null for a null node and for one that is not an element, such as text. An existing
// wrapper is reused because it carries the connection point: a second object for the same node
// would not have the listeners of the first.
ComPtr<CHtmlElement> WrapElement(const PagePtr& page, dom::Node* node)
{
    if (!node || node->kind != dom::Node::Kind::Element)
        return nullptr;
    if (node->wrapper)
        return ComPtr<CHtmlElement>(static_cast<CHtmlElement*>(node->wrapper));
    return Make<CHtmlElement>(page, node->shared_from_this());
}

// Answers false when there is nothing to click or a listener cancelled, and true otherwise, even
// if no link was involved.
bool ClickElement(const PagePtr& page, dom::Node* node)
{
    ComPtr<CHtmlElement> target = WrapElement(page, node);
    if (!target)
        return false;
    auto event = Make<CHtmlEventObj>(target);
    bool cancelled = false;
    // Holding each node by shared pointer keeps it alive if a listener takes it out of the tree.
    // The parent is read after the listeners ran, so the climb follows the tree as they left it.
    for (dom::NodePtr current = node->shared_from_this(); current;) {
        // Listeners hang on the wrapper, so a node without one has nothing to fire and none is
        // made for it.
        if (auto* element = static_cast<CHtmlElement*>(current->wrapper)) {
            // A listener may release the last outside reference to this element while it is being
            // called.
            ComPtr<CHtmlElement> hold(element);
            // The variant borrows the event's pointer without adding a reference, so it must not
            // be cleared; the local event outlives the call.
            VARIANT argument;
            V_VT(&argument) = VT_DISPATCH;
            V_DISPATCH(&argument) = static_cast<IHTMLEventObj*>(event.Get());
            DISPPARAMS params = {&argument, nullptr, 1, 0};
            // A cancel from here is remembered but does not end the climb: the parents' listeners
            // still run unless bubbling is cancelled too.
            if (element->ClickPoint().Fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK, params))
                cancelled = true;
        }
        if (event->BubbleCancelled() || !current->parent)
            break;
        current = current->parent->shared_from_this();
    }
    if (cancelled || event->Cancelled())
        return false;
    // The default action belongs to the nearest enclosing link, so a click on an image or span
    // inside a link follows it. The target wrapper still holds the starting node, which keeps the
    // raw pointer valid after the listeners ran.
    for (dom::Node* n = node; n; n = n->parent) {
        if (!n->IsElement(L"a"))
            continue;
        const std::wstring* href = n->Attribute(L"href");
        // Searching backwards from position 0 can match at the start alone, which makes rfind a
        // prefix test. Links without an address, to a fragment or to script count as clicked but
        // lead to no navigation.
        if (!href || href->empty() || (*href)[0] == L'#' || Lower(*href).rfind(L"javascript:", 0) == 0)
            return true;
        if (page->followLink)
            page->followLink(ResolveUrl(page->url, *href));
        return true;
    }
    return true;
}

// Registers itself as the node's wrapper, so the node must not have one yet. Existing nodes
// therefore go through WrapElement; createElement may construct directly because its node is new.
CHtmlElement::CHtmlElement(PagePtr page, dom::NodePtr node) : m_page(std::move(page)), m_node(std::move(node))
{
    m_node->wrapper = this;
    m_clickPoint = Make<CConnectionPoint>(this, DIID_HTMLElementEvents2);
}

// The back pointer holds no reference and has to be cleared, or WrapElement would hand out a
// destroyed object. The connection point is detached because a client may keep it longer than the
// element.
CHtmlElement::~CHtmlElement()
{
    m_node->wrapper = nullptr;
    m_clickPoint->Detach();
}

void* CHtmlElement::Find(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLElement)
        return static_cast<IHTMLElement*>(this);
    if (riid == IID_IHTMLElement2)
        return static_cast<IHTMLElement2*>(this);
    if (riid == IID_IHTMLDOMNode)
        return static_cast<IHTMLDOMNode*>(this);
    if (riid == IID_IConnectionPointContainer)
        return static_cast<IConnectionPointContainer*>(this);
    // A private identifier that yields the class itself instead of an interface; appendChild uses
    // it to get from a caller's pointer to the node behind it.
    if (riid == IID_ITestHostNode)
        return this;
    return nullptr;
}

void CHtmlElement::Changed() const
{
    if (m_page->changed)
        m_page->changed();
}

HRESULT CHtmlElement::get_innerHTML(BSTR* p) { return GiveBstr(dom::InnerHtml(*m_node), p); }

HRESULT CHtmlElement::put_innerHTML(BSTR v)
{
    dom::ReplaceChildren(*m_node, dom::ParseFragment(FromBstr(v)));
    Changed();
    return S_OK;
}

HRESULT CHtmlElement::get_outerHTML(BSTR* p) { return GiveBstr(dom::OuterHtml(*m_node), p); }

HRESULT CHtmlElement::get_innerText(BSTR* p) { return GiveBstr(dom::TextContent(*m_node), p); }

// An unknown position is refused before anything is parsed. The two outer positions need a parent,
// so an element that is not in a tree gets E_FAIL and stays as it was.
HRESULT CHtmlElement::insertAdjacentHTML(BSTR where, BSTR html)
{
    Where place = ParseWhere(FromBstr(where));
    if (place == Where::None)
        return E_INVALIDARG;
    auto nodes = dom::ParseFragment(FromBstr(html));
    switch (place) {
    case Where::AfterBegin: dom::InsertChildren(*m_node, 0, std::move(nodes)); break;
    case Where::BeforeEnd: dom::InsertChildren(*m_node, m_node->children.size(), std::move(nodes)); break;
    case Where::BeforeBegin:
    case Where::AfterEnd:
        if (!m_node->parent)
            return E_FAIL;
        // For an element at index 2 of its parent, beforeBegin inserts at 2, pushing the element
        // back, and afterEnd inserts at 3.
        dom::InsertChildren(*m_node->parent, dom::IndexInParent(*m_node) + (place == Where::AfterEnd ? 1 : 0),
                            std::move(nodes));
        break;
    case Where::None: break;
    }
    Changed();
    return S_OK;
}

HRESULT CHtmlElement::get_id(BSTR* p) { return GiveBstr(m_node->AttributeText(L"id"), p); }

HRESULT CHtmlElement::put_id(BSTR v)
{
    m_node->SetAttribute(L"id", FromBstr(v));
    return S_OK;
}

HRESULT CHtmlElement::get_className(BSTR* p) { return GiveBstr(m_node->AttributeText(L"class"), p); }

HRESULT CHtmlElement::put_className(BSTR v)
{
    m_node->SetAttribute(L"class", FromBstr(v));
    Changed();
    return S_OK;
}

HRESULT CHtmlElement::get_tagName(BSTR* p) { return GiveBstr(Upper(m_node->tag), p); }

// Makes a new object at each call; all of them work on the same attribute. Detach passes the
// reference on to the caller.
HRESULT CHtmlElement::get_style(IHTMLStyle** p)
{
    if (!p)
        return E_POINTER;
    *p = Make<CHtmlStyle>(m_page, m_node).Detach();
    return S_OK;
}

// At the top of a tree this succeeds with a null pointer, so callers must test the pointer and not
// just the result.
HRESULT CHtmlElement::get_parentElement(IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    if (m_node->parent)
        *p = WrapElement(m_page, m_node->parent).Detach();
    return S_OK;
}

// A missing attribute gives VT_NULL with success, which keeps it apart from one that is present
// but empty, given as an empty string. The flags are ignored.
HRESULT CHtmlElement::getAttribute(BSTR name, LONG, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    const std::wstring* text = m_node->Attribute(FromBstr(name));
    if (!text) {
        V_VT(value) = VT_NULL;
        return S_OK;
    }
    V_VT(value) = VT_BSTR;
    return GiveBstr(*text, &V_BSTR(value));
}

// Any value that converts to a string is taken, so the number 5 is stored as "5"; one that does
// not convert leaves the attribute untouched.
HRESULT CHtmlElement::setAttribute(BSTR name, VARIANT value, LONG)
{
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return E_INVALIDARG;
    m_node->SetAttribute(FromBstr(name), FromBstr(V_BSTR(&text)));
    VariantClear(&text);
    Changed();
    return S_OK;
}

// Runs the same path as a user's click, listeners and link included. A cancelled click is still a
// success to the caller.
HRESULT CHtmlElement::click()
{
    ClickElement(m_page, m_node.get());
    return S_OK;
}

HRESULT CHtmlElement::get_clientHeight(LONG* p)
{
    if (!p)
        return E_POINTER;
    // Only the document element has a size here: the window's.
    *p = m_node == m_page->tree.root ? m_page->viewportHeight : 0;
    return S_OK;
}

HRESULT CHtmlElement::get_clientWidth(LONG* p)
{
    if (!p)
        return E_POINTER;
    *p = m_node == m_page->tree.root ? m_page->viewportWidth : 0;
    return S_OK;
}

// 1 is the DOM's number for an element, and text nodes never get a wrapper.
HRESULT CHtmlElement::get_nodeType(LONG* p)
{
    if (!p)
        return E_POINTER;
    *p = 1;
    return S_OK;
}

HRESULT CHtmlElement::appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node)
{
    if (node)
        *node = nullptr;
    if (!newChild)
        return E_INVALIDARG;
    ComPtr<CHtmlElement> child;
    // An object of another implementation does not know this identifier and is refused, since it
    // has no node to insert.
    if (FAILED(newChild->QueryInterface(IID_ITestHostNode, reinterpret_cast<void**>(child.GetAddressOf()))))
        return E_INVALIDARG;
    // Walks from this element to the top of its tree. With a p inside a div, appending the div to
    // the p finds the div as the second step and refuses; accepting it would make a cycle that
    // parent walks never leave.
    for (dom::Node* p = m_node.get(); p; p = p->parent)
        if (p == child->Node())
            return E_INVALIDARG;  // an element cannot hold itself
    dom::AppendChild(*m_node, child->Node()->shared_from_this());
    Changed();
    return node ? Give<IHTMLDOMNode>(child.Get(), node) : S_OK;
}

HRESULT CHtmlElement::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT CHtmlElement::FindConnectionPoint(REFIID riid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (riid != DIID_HTMLElementEvents2)
        return CONNECT_E_NOCONNECTION;
    // Listeners live as long as this wrapper: once it is destroyed, ClickElement finds no wrapper
    // on the node and fires nothing. So the element is entered in the page's list at the first
    // request, and the flag keeps later requests from entering it again.
    if (!m_listened) {
        m_page->listened.emplace_back(static_cast<IHTMLElement*>(this));
        m_listened = true;
    }
    return Give<IConnectionPoint>(m_clickPoint.Get(), point);
}

void* CHtmlDocument::Find(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument || riid == IID_IHTMLDocument2)
        return static_cast<IHTMLDocument2*>(this);
    if (riid == IID_IHTMLDocument3)
        return static_cast<IHTMLDocument3*>(this);
    if (riid == IID_IHTMLDocument5)
        return static_cast<IHTMLDocument5*>(this);
    return nullptr;
}

HRESULT CHtmlDocument::get_body(IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = WrapElement(m_page, m_page->tree.body.get()).Detach();
    return S_OK;
}

// LoadPage parses the whole tree in one go, so there is no loading state to report.
HRESULT CHtmlDocument::get_readyState(BSTR* p) { return GiveBstr(L"complete", p); }

HRESULT CHtmlDocument::get_title(BSTR* p) { return GiveBstr(m_page->title, p); }

HRESULT CHtmlDocument::get_URL(BSTR* p) { return GiveBstr(m_page->url, p); }

// Takes a bare name of letters and digits; markup such as "<div>" is refused. The new node belongs
// to no tree, and until it is inserted the returned element is what keeps it alive.
HRESULT CHtmlDocument::createElement(BSTR tag, IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    std::wstring name = FromBstr(tag);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](wchar_t c) { return std::iswalnum(c) != 0; }))
        return E_INVALIDARG;
    auto node = dom::NewElement(name);
    *p = Make<CHtmlElement>(m_page, node).Detach();
    return S_OK;
}

// With an address the sheet becomes a link element that merely names it, as nothing is fetched
// here; without one it is an empty style element to be filled through put_cssText.
HRESULT CHtmlDocument::createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** sheet)
{
    if (!sheet)
        return E_POINTER;
    *sheet = nullptr;
    dom::Node& head = *m_page->tree.head;
    std::wstring address = FromBstr(href);
    dom::NodePtr node = dom::NewElement(address.empty() ? L"style" : L"link");
    node->SetAttribute(L"type", L"text/css");
    if (!address.empty()) {
        node->SetAttribute(L"rel", L"stylesheet");
        node->SetAttribute(L"href", address);
    }
    // The sheets already in the head, in their order; index -1 (or beyond them) appends.
    std::vector<size_t> sheets;
    for (size_t k = 0; k < head.children.size(); ++k) {
        const dom::Node& child = *head.children[k];
        const std::wstring* rel = child.Attribute(L"rel");
        if (child.IsElement(L"style") || (child.IsElement(L"link") && rel && Lower(*rel) == L"stylesheet"))
            sheets.push_back(k);
    }
    // Translates a position among the sheets into one among all the head's children. With title,
    // style, meta, link in the head the sheets are at 1 and 3: index 1 inserts at 3, before the
    // link, while index 2 or -1 inserts at 4, the end.
    size_t at = index >= 0 && static_cast<size_t>(index) < sheets.size() ? sheets[static_cast<size_t>(index)]
                                                                          : head.children.size();
    dom::InsertChildren(head, at, {node});
    *sheet = Make<CHtmlStyleSheet>(m_page, node).Detach();
    return S_OK;
}

HRESULT CHtmlDocument::get_documentElement(IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = WrapElement(m_page, m_page->tree.root.get()).Detach();
    return S_OK;
}

// An unknown id is a success with a null pointer, because WrapElement passes null through.
HRESULT CHtmlDocument::getElementById(BSTR id, IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = WrapElement(m_page, dom::FindById(*m_page->tree.root, FromBstr(id))).Detach();
    return S_OK;
}

// Reports the mode the parser settled on: BackCompat for quirks, CSS1Compat for standards.
HRESULT CHtmlDocument::get_compatMode(BSTR* p)
{
    return GiveBstr(m_page->tree.quirks ? L"BackCompat" : L"CSS1Compat", p);
}

} // namespace testhost
