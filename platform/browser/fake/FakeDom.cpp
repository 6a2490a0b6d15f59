/*
 * Builds and edits a small page tree, and turns markup into that tree and back. ParseMarkup
 * produces nodes, which element methods splice into a child list; SerialiseNodes and OuterHtml
 * call each other to write the tree out again. Ownership runs downwards: a parent's child list
 * holds references, while a child's m_parent and a style object's m_owner are plain pointers that
 * must be cleared when the object they point to goes away. Attributes are the single store for
 * inline style and id, so a change through the COM methods shows in the markup and the reverse.
 */
#include "platform/browser/fake/FakeDom.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <cwctype>

namespace platform::browser::fake {

using platform::com::CreateComObject;
using platform::com::BstrText;
using platform::com::ReturnBstr;

namespace {

std::wstring Lower(std::wstring s)
{
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring Upper(std::wstring s)
{
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

std::wstring Trim(const std::wstring& s)
{
    // Spaces inside the text survive: for two spaces, "a b" and one space, b is 2 and e is 4, so
    // three characters are kept. Text that is nothing but white space gives an empty string.
    size_t b = s.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) return {};
    size_t e = s.find_last_not_of(L" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Both the parser and OuterHtml ask this, so an element that is never opened for children is also
// written without a close tag. The comparison is exact and needs a lower-case tag.
bool IsVoid(const std::wstring& tag)
{
    static const wchar_t* const kVoid[] = {L"br", L"img", L"input", L"meta", L"link", L"hr", L"area", L"base", L"col", L"wbr"};
    return std::any_of(std::begin(kVoid), std::end(kVoid), [&](const wchar_t* v) { return tag == v; });
}

bool IsRawText(const std::wstring& tag) { return tag == L"script" || tag == L"style"; }

// Applies to tag names only; attribute names are cut at white space, "=", ">" or "/" instead. The
// extra characters let names such as my-tag or v:shape stay whole.
bool IsNameChar(wchar_t c) { return std::iswalnum(c) || c == L'-' || c == L'_' || c == L':'; }

// Finds "</tag" case-insensitively from pos.
size_t FindCloseTag(const std::wstring& html, size_t pos, const std::wstring& tag)
{
    // Lowering works character by character, so a position found in the copy is also valid in
    // html. The tag must already be lower case.
    std::wstring lower = Lower(html);
    return lower.find(L"</" + tag, pos);
}

// The declarations of an inline style as (property, value) pairs.
std::vector<std::pair<std::wstring, std::wstring>> ParseStyle(const std::wstring& style)
{
    std::vector<std::pair<std::wstring, std::wstring>> result;
    size_t pos = 0;
    while (pos < style.size()) {
        // For "color:red;display:none" the first round takes 0 to 9 and continues at 10; the
        // second finds no semicolon and ends at the size, 22. A trailing semicolon therefore adds
        // no entry.
        size_t end = style.find(L';', pos);
        if (end == std::wstring::npos) end = style.size();
        std::wstring decl = style.substr(pos, end - pos);
        // Splitting at the first colon keeps later colons in the value. A piece without a colon,
        // or with nothing before it, is dropped. Repeated properties stay as separate entries in
        // written order.
        size_t colon = decl.find(L':');
        if (colon != std::wstring::npos) {
            std::wstring name = Lower(Trim(decl.substr(0, colon)));
            if (!name.empty()) result.emplace_back(name, Trim(decl.substr(colon + 1)));
        }
        pos = end + 1;
    }
    return result;
}

std::wstring JoinStyle(const std::vector<std::pair<std::wstring, std::wstring>>& decls)
{
    std::wstring out;
    for (auto& [name, value] : decls) {
        if (!out.empty()) out += L' ';
        out += name + L": " + value + L";";
    }
    return out;
}

}  // namespace

std::vector<FakeNode> ParseMarkup(const std::wstring& html)
{
    // A synthetic container collects the top level.
    auto container = CFakeElement::Create(L"#fragment");
    // The stack of open elements, innermost last. Its raw pointers stay valid because each element
    // is appended to its parent before it is pushed, and the container at index 0 keeps the whole
    // tree alive.
    std::vector<CFakeElement*> open{container.Get()};
    size_t pos = 0;
    auto appendText = [&](std::wstring text, FakeNode::Kind kind) {
        // Empty text makes no node, but an empty comment does, so "<!---->" is not lost when the
        // nodes are written out.
        if (text.empty() && kind == FakeNode::Kind::Text) return;
        FakeNode node;
        node.kind = kind;
        node.text = std::move(text);
        open.back()->AppendNode(std::move(node));
    };
    while (pos < html.size()) {
        size_t lt = html.find(L'<', pos);
        if (lt == std::wstring::npos) {
            appendText(html.substr(pos), FakeNode::Kind::Text);
            break;
        }
        if (lt > pos) appendText(html.substr(pos, lt - pos), FakeNode::Kind::Text);
        if (html.compare(lt, 4, L"<!--") == 0) {
            size_t end = html.find(L"-->", lt + 4);
            // The length leaves out the four opening characters: in "<!--hi-->" at 0 the end is 6,
            // so 6 - 0 - 4 = 2 characters are kept. An unclosed comment takes the rest of the
            // input.
            appendText(html.substr(lt + 4, (end == std::wstring::npos ? html.size() : end) - lt - 4), FakeNode::Kind::Comment);
            pos = end == std::wstring::npos ? html.size() : end + 3;
            continue;
        }
        // These produce no node, so they do not reappear when the tree is serialised.
        if (lt + 1 < html.size() && (html[lt + 1] == L'!' || html[lt + 1] == L'?')) {  // doctype, processing
            size_t end = html.find(L'>', lt);
            pos = end == std::wstring::npos ? html.size() : end + 1;
            continue;
        }
        if (lt + 1 < html.size() && html[lt + 1] == L'/') {
            size_t end = html.find(L'>', lt);
            std::wstring name = Lower(Trim(html.substr(lt + 2, (end == std::wstring::npos ? html.size() : end) - lt - 2)));
            pos = end == std::wstring::npos ? html.size() : end + 1;
            // Searches from the innermost element outwards and stops before index 0, so the
            // container is never closed. With container, div and b open, "</div>" matches at 1 and
            // the resize closes b as well. A name that matches nothing leaves the stack unchanged.
            for (size_t i = open.size(); i-- > 1;) {
                if (open[i]->Tag() == name) {
                    open.resize(i);
                    break;
                }
            }
            continue;
        }
        // A "<" that starts no tag is plain text. "a < b" becomes three text nodes, "a ", "<" and
        // " b", which serialise back to the same string.
        if (lt + 1 >= html.size() || !std::iswalpha(html[lt + 1])) {
            appendText(L"<", FakeNode::Kind::Text);
            pos = lt + 1;
            continue;
        }
        // Start tag.
        size_t p = lt + 1;
        size_t nameStart = p;
        while (p < html.size() && IsNameChar(html[p])) ++p;
        auto element = CFakeElement::Create(Lower(html.substr(nameStart, p - nameStart)));
        bool selfClosing = false;
        while (p < html.size()) {
            while (p < html.size() && std::iswspace(html[p])) ++p;
            if (p >= html.size()) break;
            if (html[p] == L'>') {
                ++p;
                break;
            }
            // The slash does not end the tag; scanning goes on to ">". An element marked this way
            // is not pushed, so "<div/>" gets no children and is written as "<div></div>".
            if (html[p] == L'/') {
                selfClosing = true;
                ++p;
                continue;
            }
            size_t an = p;
            while (p < html.size() && !std::iswspace(html[p]) && html[p] != L'=' && html[p] != L'>' && html[p] != L'/') ++p;
            std::wstring name = Lower(html.substr(an, p - an));
            // Reached when "=" stands where a name should begin. Without the step forward the loop
            // would stay at the same position for ever.
            if (name.empty()) {  // a stray character
                ++p;
                continue;
            }
            while (p < html.size() && std::iswspace(html[p])) ++p;
            std::wstring value;
            if (p < html.size() && html[p] == L'=') {
                ++p;
                while (p < html.size() && std::iswspace(html[p])) ++p;
                if (p < html.size() && (html[p] == L'"' || html[p] == L'\'')) {
                    wchar_t q = html[p++];
                    size_t end = html.find(q, p);
                    // A missing closing quote makes the value run to the end of the input; the min
                    // below then keeps p from passing the size.
                    if (end == std::wstring::npos) end = html.size();
                    value = html.substr(p, end - p);
                    p = std::min(end + 1, html.size());
                } else {
                    // An unquoted value ends only at white space or ">", so the slashes in
                    // href=/a/b belong to it.
                    size_t vs = p;
                    while (p < html.size() && !std::iswspace(html[p]) && html[p] != L'>') ++p;
                    value = html.substr(vs, p - vs);
                }
            }
            // The first of several equal names wins, whatever their letter case: "<a id=x ID=y>"
            // keeps x. SetAttribute alone would let the last one win.
            if (!element->HasAttribute(name)) element->SetAttribute(name, value);
        }
        pos = p;
        CFakeElement* raw = element.Get();
        open.back()->Append(element);
        // The content is copied without looking for tags, so a "<" in a script opens no element.
        // For "<script>a<b</script>" pos is 8 and the close tag is at 11, giving "a<b". The close
        // tag is skipped here too, and the element is never pushed on the stack.
        if (IsRawText(raw->Tag()) && !selfClosing) {
            size_t end = FindCloseTag(html, pos, raw->Tag());
            std::wstring text = html.substr(pos, (end == std::wstring::npos ? html.size() : end) - pos);
            if (!text.empty()) {
                FakeNode node;
                node.text = std::move(text);
                raw->AppendNode(std::move(node));
            }
            if (end == std::wstring::npos)
                pos = html.size();
            else {
                size_t gt = html.find(L'>', end);
                pos = gt == std::wstring::npos ? html.size() : gt + 1;
            }
        } else if (!selfClosing && !IsVoid(raw->Tag())) {
            open.push_back(raw);
        }
    }
    // Taking the children out clears their parent pointers before the container is destroyed.
    // Whoever receives the nodes has to set the new parent, as InsertNodes does.
    return container->TakeChildren();
}


std::wstring SerialiseNodes(const std::vector<FakeNode>& nodes)
{
    std::wstring out;
    for (const auto& node : nodes) {
        switch (node.kind) {
        // Text is written exactly as it was parsed. The parser decodes no entities, so escaping
        // here would alter markup that came in through it.
        case FakeNode::Kind::Text: out += node.text; break;
        case FakeNode::Kind::Comment: out += L"<!--" + node.text + L"-->"; break;
        case FakeNode::Kind::Element: out += node.element->OuterHtml(); break;
        }
    }
    return out;
}

// ---- CFakeStyle

void* CFakeStyle::GetInterface(REFIID riid)
{
    // IHTMLStyle derives from IDispatch, so one pointer answers both requests.
    if (riid == IID_IDispatch || riid == IID_IHTMLStyle) return static_cast<IHTMLStyle*>(this);
    return nullptr;
}

HRESULT CFakeStyle::get_display(BSTR* p)
{
    if (!p) return E_POINTER;
    *p = nullptr;
    // The style object can outlive its element when a caller still holds it. After Detach there is
    // no attribute to read, and the call fails with a null result.
    if (!m_owner) return E_FAIL;
    std::wstring value;
    for (auto& [name, v] : ParseStyle(m_owner->Attribute(L"style")))
        if (name == L"display") value = v;
    return ReturnBstr(value, p);
}

HRESULT CFakeStyle::put_display(BSTR v)
{
    std::wstring value = BstrText(v);
    if (!m_owner) return E_FAIL;
    auto decls = ParseStyle(m_owner->Attribute(L"style"));
    // All display declarations go before the new one is added at the end, so exactly one remains.
    // "display: none; color: red" set to block becomes "color: red; display: block;". An empty
    // value only removes, and when no declaration is left the whole style attribute goes, so the
    // markup shows no empty one.
    std::erase_if(decls, [](auto& d) { return d.first == L"display"; });
    if (!value.empty()) decls.emplace_back(L"display", value);
    if (decls.empty())
        m_owner->RemoveAttribute(L"style");
    else
        m_owner->SetAttribute(L"style", JoinStyle(decls));
    return S_OK;
}

// ---- CFakeElement

CFakeElement::CFakeElement(IUnknown* outer, std::wstring tag)
    : CObjectRoot(outer), m_tag(std::move(tag)), m_clickPoint(this, DIID_HTMLElementEvents2)
{
}

// The style object and the child elements may still be referenced from elsewhere. Their plain
// pointers to this element are cleared here, or they would dangle.
CFakeElement::~CFakeElement()
{
    m_clickPoint.Clear();
    if (m_style) m_style->Detach();
    for (auto& node : m_children)
        if (node.element) node.element->m_parent = nullptr;
}

// The downcast is valid because GetInterface answers IID_IHTMLElement with the IHTMLElement base
// of this same object.
CComPtr<CFakeElement> CFakeElement::Create(const std::wstring& tag)
{
    CComPtr<IHTMLElement> element;
    CreateComObject<CFakeElement>(nullptr, IID_IHTMLElement, reinterpret_cast<void**>(&element), Lower(tag));
    return CComPtr<CFakeElement>(static_cast<CFakeElement*>(element.Get()));
}

void* CFakeElement::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IHTMLElement) return static_cast<IHTMLElement*>(this);
    if (riid == IID_IHTMLElement2) return static_cast<IHTMLElement2*>(this);
    if (riid == IID_IHTMLElementMarkupUtf8) return static_cast<IHTMLElementMarkupUtf8*>(this);
    if (riid == IID_IHTMLDOMNode) return static_cast<IHTMLDOMNode*>(this);
    if (riid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    return nullptr;
}

HRESULT CFakeElement::get_innerHTML(BSTR* p) { return ReturnBstr(SerialiseNodes(m_children), p); }

HRESULT CFakeElement::get_innerHTMLUtf8(std::shared_ptr<const std::string>* html)
{
    if (!html) return E_POINTER;
    *html = std::make_shared<const std::string>(platform::WideToUtf8(SerialiseNodes(m_children)));
    return S_OK;
}

HRESULT CFakeElement::put_innerHTML(BSTR v)
{
    // Old children are detached before they are released, so an element that someone still holds
    // ends with a null parent instead of appearing to belong here.
    TakeChildren();
    AppendMarkup(BstrText(v));
    return S_OK;
}

HRESULT CFakeElement::insertAdjacentHTML(BSTR where, BSTR markup)
{
    std::wstring w = Lower(BstrText(where));
    std::wstring html = BstrText(markup);
    if (w == L"afterbegin") {
        InsertNodes(0, ParseMarkup(html));
    } else if (w == L"beforeend") {
        InsertNodes(m_children.size(), ParseMarkup(html));
    } else if (w == L"beforebegin" || w == L"afterend") {
        // The two outer positions need a parent to insert into. If this element is at index 1
        // there, beforebegin inserts at 1 and pushes it back, while afterend inserts at 2.
        if (!m_parent) return E_FAIL;
        size_t at = m_parent->IndexOf(this);
        m_parent->InsertNodes(w == L"beforebegin" ? at : at + 1, ParseMarkup(html));
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CFakeElement::get_id(BSTR* p) { return ReturnBstr(Attribute(L"id"), p); }

HRESULT CFakeElement::put_id(BSTR v)
{
    SetAttribute(L"id", BstrText(v));
    return S_OK;
}

HRESULT CFakeElement::get_tagName(BSTR* p) { return ReturnBstr(Upper(m_tag), p); }

HRESULT CFakeElement::get_style(IHTMLStyle** style)
{
    if (!style) return E_POINTER;
    // Created on first use and then kept, so each call returns the same object. The element owns
    // the style and the style points back without a reference, which avoids a cycle that would
    // keep both alive.
    if (!m_style) {
        CComPtr<IHTMLStyle> created;
        CreateComObject<CFakeStyle>(nullptr, IID_IHTMLStyle, reinterpret_cast<void**>(&created), this);
        m_style = static_cast<CFakeStyle*>(created.Get());
    }
    *style = m_style.Get();
    (*style)->AddRef();
    return S_OK;
}

HRESULT CFakeElement::get_clientHeight(LONG* height)
{
    if (!height) return E_POINTER;
    *height = m_clientHeight;
    return S_OK;
}

HRESULT CFakeElement::appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node)
{
    if (node) *node = nullptr;
    if (!newChild) return E_INVALIDARG;
    // Only elements of this fake can be appended.
    CComQIPtr<IHTMLElement> element(newChild);
    if (!element) return E_INVALIDARG;
    auto* child = static_cast<CFakeElement*>(element.Get());
    // Starts at this element, so appending an element to itself is refused too. For a p inside a
    // div, p.appendChild(div) climbs from p to div and stops there. A cycle would make OuterHtml
    // and Descendants recurse without end.
    for (CFakeElement* up = this; up; up = up->m_parent)
        if (up == child) return E_INVALIDARG;  // would make a cycle
    Append(CComPtr<CFakeElement>(child));
    if (node) {
        *node = newChild;
        newChild->AddRef();
    }
    return S_OK;
}

HRESULT CFakeElement::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (riid != DIID_HTMLElementEvents2) return CONNECT_E_NOCONNECTION;
    *ppCP = &m_clickPoint;
    m_clickPoint.AddRef();
    return S_OK;
}

// An absent attribute and one with an empty value look alike here; HasAttribute tells them apart.
std::wstring CFakeElement::Attribute(const std::wstring& name) const
{
    std::wstring n = Lower(name);
    for (auto& [k, v] : m_attributes)
        if (k == n) return v;
    return {};
}

bool CFakeElement::HasAttribute(const std::wstring& name) const
{
    std::wstring n = Lower(name);
    return std::any_of(m_attributes.begin(), m_attributes.end(), [&](auto& a) { return a.first == n; });
}

void CFakeElement::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    std::wstring n = Lower(name);
    // Replacing the value in place keeps the attribute's position in the written markup and leaves
    // one entry per name. Names are stored in lower case, which the other lookups rely on.
    for (auto& [k, v] : m_attributes)
        if (k == n) {
            v = value;
            return;
        }
    m_attributes.emplace_back(n, value);
}

void CFakeElement::RemoveAttribute(const std::wstring& name)
{
    std::wstring n = Lower(name);
    std::erase_if(m_attributes, [&](auto& a) { return a.first == n; });
}

std::wstring CFakeElement::OuterHtml() const
{
    std::wstring out = L"<" + m_tag;
    for (auto& [k, v] : m_attributes) {
        out += L" " + k + L"=\"";
        // Values are always written in double quotes, so a quote inside one would end it early.
        // Other characters, "&" included, pass unchanged. An attribute parsed without a value
        // comes out as name="".
        for (wchar_t c : v) out += c == L'"' ? std::wstring(L"&quot;") : std::wstring(1, c);
        out += L"\"";
    }
    out += L">";
    if (IsVoid(m_tag)) return out;
    out += SerialiseNodes(m_children);
    out += L"</" + m_tag + L">";
    return out;
}

std::vector<CFakeElement*> CFakeElement::Descendants()
{
    std::vector<CFakeElement*> out;
    for (auto& node : m_children) {
        if (!node.element) continue;
        // Each element is listed before those below it: a div holding a p that holds a b, followed
        // by an i, gives div, p, b, i. The pointers carry no reference and last only while the
        // tree keeps the elements.
        out.push_back(node.element.Get());
        auto below = node.element->Descendants();
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

CFakeElement* CFakeElement::FindById(const std::wstring& id)
{
    // Asking HasAttribute first stops an empty id from matching elements that have no id. The
    // element itself is not searched, only those below it; the first match in document order wins.
    for (CFakeElement* e : Descendants())
        if (e->HasAttribute(L"id") && e->Attribute(L"id") == id) return e;
    return nullptr;
}

CComVariant CFakeElement::Click()
{
    CComPtr<IHTMLEventObj> event;
    CreateComObject<CFakeEventObj>(nullptr, IID_IHTMLEventObj, reinterpret_cast<void**>(&event),
                                   static_cast<IHTMLElement*>(this));
    platform::browser::FireElementClick(m_clickPoint, event);
    // Read after the event has been fired, so it reflects what the handlers stored in this event
    // object.
    CComVariant result;
    event->get_returnValue(&result);
    return result;
}

void CFakeElement::Append(CComPtr<CFakeElement> child)
{
    if (!child) return;
    CComPtr<CFakeElement> keep = child;  // keeps it alive while it moves
    // Must come before the new parent is set, because RemoveChild clears m_parent. It also covers
    // a child that is already here: appending a to the children a, b gives b, a. The check against
    // cycles is in appendChild, so direct callers must not pass an ancestor.
    if (keep->m_parent) keep->m_parent->RemoveChild(keep.Get());
    FakeNode node;
    node.kind = FakeNode::Kind::Element;
    node.element = keep;
    keep->m_parent = this;
    m_children.push_back(std::move(node));
}

void CFakeElement::AppendMarkup(const std::wstring& html) { InsertNodes(m_children.size(), ParseMarkup(html)); }

std::vector<FakeNode> CFakeElement::TakeChildren()
{
    std::vector<FakeNode> nodes;
    nodes.swap(m_children);
    for (auto& node : nodes)
        if (node.element) node.element->m_parent = nullptr;
    return nodes;
}

void CFakeElement::AppendNode(FakeNode node)
{
    // Elements go through Append so that their parent pointer is set; text and comments have none.
    if (node.element) {
        Append(node.element);
        return;
    }
    m_children.push_back(std::move(node));
}

void CFakeElement::RemoveChild(CFakeElement* child)
{
    size_t at = IndexOf(child);
    if (at == std::wstring::npos) return;
    // Cleared before the erase, since the list may hold the last reference and the erase would
    // then destroy the child.
    child->m_parent = nullptr;
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(at));
}

// Text and comment nodes count towards the position though they never match an element: in
// "x<b></b>" the b is at 1.
size_t CFakeElement::IndexOf(const CFakeElement* child) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].element.Get() == child) return i;
    return std::wstring::npos;
}

void CFakeElement::InsertNodes(size_t at, std::vector<FakeNode> nodes)
{
    // A position past the end means append. Unlike Append, this does not take elements out of a
    // former parent, so the nodes must be detached already, as those from ParseMarkup are.
    at = std::min(at, m_children.size());
    for (auto& node : nodes)
        if (node.element) node.element->m_parent = this;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(nodes.begin()),
                      std::make_move_iterator(nodes.end()));
}

// ---- CFakeStyleSheet

void* CFakeStyleSheet::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IHTMLStyleSheet) return static_cast<IHTMLStyleSheet*>(this);
    return nullptr;
}

HRESULT CFakeStyleSheet::get_cssText(BSTR* p) { return ReturnBstr(m_css, p); }

// The text is stored as given, without parsing, so get_cssText returns the same string.
HRESULT CFakeStyleSheet::put_cssText(BSTR v)
{
    m_css = BstrText(v);
    return S_OK;
}

// ---- CFakeEventObj

void* CFakeEventObj::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IHTMLEventObj) return static_cast<IHTMLEventObj*>(this);
    return nullptr;
}

// ---- CFakeDocument

CFakeDocument::CFakeDocument(IUnknown* outer, std::wstring url, const std::wstring& bodyHtml)
    : CObjectRoot(outer), m_url(std::move(url))
{
    // The skeleton exists before the markup is parsed into the body. An html or head tag inside
    // bodyHtml gets no special treatment and becomes an ordinary element below the body.
    m_root = CFakeElement::Create(L"html");
    m_head = CFakeElement::Create(L"head");
    m_body = CFakeElement::Create(L"body");
    m_root->Append(m_head);
    m_root->Append(m_body);
    m_body->AppendMarkup(bodyHtml);
}

CComPtr<CFakeDocument> CFakeDocument::Create(const std::wstring& url, const std::wstring& bodyHtml)
{
    CComPtr<IHTMLDocument2> document;
    CreateComObject<CFakeDocument>(nullptr, IID_IHTMLDocument2, reinterpret_cast<void**>(&document), url, bodyHtml);
    return CComPtr<CFakeDocument>(static_cast<CFakeDocument*>(document.Get()));
}

void* CFakeDocument::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IHTMLDocument2) return static_cast<IHTMLDocument2*>(this);
    if (riid == IID_IHTMLDocument3) return static_cast<IHTMLDocument3*>(this);
    if (riid == IID_IHTMLDocument5) return static_cast<IHTMLDocument5*>(this);
    return nullptr;
}

void CFakeDocument::RemoveBody()
{
    if (!m_body) return;
    // Two references are dropped, the tree's and the document's own. The removal comes first
    // because it needs the pointer that Release clears. A second call does nothing.
    m_root->RemoveChild(m_body.Get());
    m_body.Release();
}

HRESULT CFakeDocument::get_body(IHTMLElement** body)
{
    if (!body) return E_POINTER;
    *body = nullptr;
    // S_FALSE passes a SUCCEEDED test, so callers have to check the pointer as well.
    if (!m_body) return S_FALSE;
    *body = m_body.Get();
    (*body)->AddRef();
    return S_OK;
}

HRESULT CFakeDocument::createStyleSheet(BSTR bstrHref, LONG index, IHTMLStyleSheet** sheet)
{
    std::wstring href = BstrText(bstrHref);
    if (!sheet) return E_POINTER;
    *sheet = nullptr;
    CComPtr<IHTMLStyleSheet> created;
    HRESULT hr = CreateComObject<CFakeStyleSheet>(nullptr, IID_IHTMLStyleSheet, reinterpret_cast<void**>(&created), href);
    if (FAILED(hr)) return hr;
    CComPtr<CFakeStyleSheet> impl(static_cast<CFakeStyleSheet*>(created.Get()));
    // With two sheets, index 1 inserts between them, while -1 or 2 appends. The negative test must
    // come first, as the cast would turn -1 into a huge number.
    if (index < 0 || static_cast<size_t>(index) >= m_sheets.size())
        m_sheets.push_back(impl);
    else
        m_sheets.insert(m_sheets.begin() + index, impl);
    return created.CopyTo(sheet);
}

HRESULT CFakeDocument::createElement(BSTR eTag, IHTMLElement** element)
{
    std::wstring tag = BstrText(eTag);
    if (!element) return E_POINTER;
    *element = nullptr;
    if (tag.empty()) return E_INVALIDARG;
    // The new element has no parent and does not belong to the page yet; until it is appended,
    // FindById cannot find it.
    auto created = CFakeElement::Create(tag);
    *element = created.Get();
    (*element)->AddRef();
    return S_OK;
}

HRESULT CFakeDocument::get_URL(BSTR* p) { return ReturnBstr(m_url, p); }

HRESULT CFakeDocument::getElementById(BSTR id, IHTMLElement** element)
{
    if (!element) return E_POINTER;
    *element = FindById(BstrText(id));
    if (*element) (*element)->AddRef();
    return S_OK;
}

HRESULT CFakeDocument::get_documentElement(IHTMLElement** element)
{
    if (!element) return E_POINTER;
    *element = m_root.Get();
    (*element)->AddRef();
    return S_OK;
}

HRESULT CFakeDocument::get_compatMode(BSTR* p)
{
    if (!p) return E_POINTER;
    *p = nullptr;
    if (!m_compatMode) return E_NOTIMPL;
    return ReturnBstr(*m_compatMode, p);
}

}  // namespace platform::browser::fake
