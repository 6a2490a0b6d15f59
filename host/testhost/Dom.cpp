/*
 * Turns markup into a tree of nodes, edits and searches that tree, and writes it back as markup. A
 * single forward pass builds the nodes, using a stack of open elements to decide where the next
 * one goes; ParseDocument then rearranges the result into html, head and body. Parents own their
 * children through shared pointers while children point back with a plain pointer, so the edit
 * functions have to keep both sides in step. Tag and attribute names are stored in lower case, and
 * the lookups rely on that. The parser and the serialiser share the lists of void and raw-text
 * tags, which lets markup survive a round trip.
 */
#include "host/testhost/Dom.h"

#include <algorithm>
#include <cwctype>
#include <initializer_list>

namespace testhost::dom {

namespace {

bool OneOf(const std::wstring& tag, std::initializer_list<const wchar_t*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const wchar_t* n) { return tag == n; });
}

// StartTag does not put these on the open stack and Serialise writes no end tag for them. An
// element missing here would swallow everything that follows it as its children.
bool IsVoid(const std::wstring& tag)
{
    return OneOf(tag, {L"area", L"base", L"br", L"col", L"embed", L"hr", L"img", L"input", L"link", L"meta",
                       L"param", L"source", L"track", L"wbr"});
}

// The content of these is taken as one piece of text up to the matching end tag, so a "<" inside
// starts no element. For title and textarea entities are still decoded on parsing and escaped on
// writing; for the others the text stays as written.
bool IsRawText(const std::wstring& tag)
{
    return OneOf(tag, {L"script", L"style", L"textarea", L"title", L"xmp"});
}

bool ClosesParagraph(const std::wstring& tag)
{
    return OneOf(tag, {L"address", L"article", L"aside", L"blockquote", L"center", L"details", L"div", L"dl",
                       L"fieldset", L"figure", L"footer", L"form", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6",
                       L"header", L"hr", L"li", L"main", L"menu", L"nav", L"ol", L"p", L"pre", L"section",
                       L"table", L"ul", L"dd", L"dt"});
}

// Elements that end the search for an open element to close implicitly.
bool IsScopeBoundary(const std::wstring& tag)
{
    // Cells and tables are listed so that an li inside a table cell cannot close an li that
    // contains the whole table.
    return OneOf(tag, {L"html", L"table", L"td", L"th", L"caption", L"object", L"marquee", L"applet",
                       L"button", L"template"});
}

bool IsHeadContent(const std::wstring& tag)
{
    return OneOf(tag, {L"title", L"meta", L"link", L"style", L"base"});
}

// Zero, surrogate values and anything above 0x10FFFF become U+FFFD, so a numeric entity cannot put
// a null or half a surrogate pair into the text.
void AppendCodePoint(std::wstring& out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if constexpr (sizeof(wchar_t) == 2) {
        // With 16-bit wchar_t a code point beyond the basic plane takes two units. For 0x1F600 the
        // remainder is 0xF600: its upper bits give 0xD83D and its lower ten bits 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(cp);
}

struct NamedEntity {
    const wchar_t* name;
    unsigned long cp;
};

// Names are compared with their case, which is what tells auml from Auml. An entity that is not in
// this table stays in the text as it was written.
constexpr NamedEntity kEntities[] = {
    {L"amp", '&'},      {L"lt", '<'},       {L"gt", '>'},       {L"quot", '"'},     {L"apos", '\''},
    {L"nbsp", 0xA0},    {L"copy", 0xA9},    {L"reg", 0xAE},     {L"euro", 0x20AC},  {L"auml", 0xE4},
    {L"ouml", 0xF6},    {L"uuml", 0xFC},    {L"Auml", 0xC4},    {L"Ouml", 0xD6},    {L"Uuml", 0xDC},
    {L"szlig", 0xDF},   {L"eacute", 0xE9},  {L"egrave", 0xE8},  {L"agrave", 0xE0},  {L"ndash", 0x2013},
    {L"mdash", 0x2014}, {L"hellip", 0x2026}, {L"laquo", 0xAB},  {L"raquo", 0xBB},   {L"times", 0xD7},
};

// Makes one pass and does not look at its own output again, so "&amp;lt;" becomes the text "&lt;"
// and not "<".
std::wstring DecodeEntities(const std::wstring& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != L'&') {
            out += s[i];
            continue;
        }
        size_t semi = s.find(L';', i + 1);
        // A semicolon more than 12 characters on belongs to ordinary text, so names of up to 11
        // characters are considered. The "&" alone is copied here and the loop goes on with the
        // character after it.
        if (semi == std::wstring::npos || semi - i > 12) {
            out += s[i];
            continue;
        }
        std::wstring name = s.substr(i + 1, semi - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == L'#') {
            bool hex = name[1] == L'x' || name[1] == L'X';
            std::wstring digits = name.substr(hex ? 2 : 1);
            // Eight digits are the most that fit 32 bits in either base (99999999 or FFFFFFFF), so
            // wcstoul cannot overflow. Longer numbers, and ones with a foreign character, stay as
            // text.
            if (!digits.empty() && digits.size() <= 8 &&
                std::all_of(digits.begin(), digits.end(), [&](wchar_t c) { return hex ? std::iswxdigit(c) : std::iswdigit(c); })) {
                AppendCodePoint(out, std::wcstoul(digits.c_str(), nullptr, hex ? 16 : 10));
                done = true;
            }
        } else {
            for (const auto& e : kEntities)
                if (name == e.name) {
                    AppendCodePoint(out, e.cp);
                    done = true;
                    break;
                }
        }
        // On success the index jumps to the semicolon and the loop's increment steps past it.
        // Otherwise only the "&" is written, and the name follows as plain characters.
        if (done)
            i = semi;
        else
            out += s[i];
    }
    return out;
}

// Reads the markup once from front to back; m_i is the position that the methods share and move
// forward. The markup is held by reference and must outlive the parser. Run moves the finished
// roots out, so a parser is good for one run.
class CParser {
public:
    explicit CParser(const std::wstring& s) : m_s(s) {}

    // Each branch moves m_i forward by at least one character, which is what ends the loop. A "<"
    // that is last, or is followed by something other than a letter, "/", "!" or "?", counts as
    // text.
    std::vector<NodePtr> Run()
    {
        while (m_i < m_s.size()) {
            if (m_s[m_i] == L'<' && m_i + 1 < m_s.size()) {
                wchar_t next = m_s[m_i + 1];
                // Has to be tested before the "!" case: taken as a declaration, a comment would
                // end at the first ">" inside it.
                if (m_s.compare(m_i, 4, L"<!--") == 0) {
                    Comment();
                    continue;
                }
                if (next == L'!' || next == L'?') {
                    Declaration();
                    continue;
                }
                if (next == L'/') {
                    EndTag();
                    continue;
                }
                if (std::iswalpha(next)) {
                    StartTag();
                    continue;
                }
            }
            Text();
        }
        return std::move(m_roots);
    }

    NodePtr doctype;

private:
    void Append(NodePtr node)
    {
        if (m_open.empty())
            m_roots.push_back(std::move(node));
        else
            AppendChild(*m_open.back(), std::move(node));
    }

    void Text()
    {
        // The search starts one character on because the current one may itself be a stray "<". In
        // "a < b" the second call takes "< b", which is then joined to "a ".
        size_t end = m_s.find(L'<', m_i + 1);
        if (end == std::wstring::npos)
            end = m_s.size();
        std::wstring text = DecodeEntities(m_s.substr(m_i, end - m_i));
        m_i = end;
        // Adjacent text (a stray "<" in between) joins the previous text node.
        auto& siblings = m_open.empty() ? m_roots : m_open.back()->children;
        if (!siblings.empty() && siblings.back()->kind == Node::Kind::Text)
            siblings.back()->text += text;
        else
            Append(NewText(text));
    }

    void Comment()
    {
        // A comment that is not closed takes the rest of the markup.
        size_t end = m_s.find(L"-->", m_i + 4);
        auto node = std::make_shared<Node>(Node::Kind::Comment);
        node->text = m_s.substr(m_i + 4, (end == std::wstring::npos ? m_s.size() : end) - m_i - 4);
        m_i = end == std::wstring::npos ? m_s.size() : end + 3;
        Append(std::move(node));
    }

    // Keeps the text of the first doctype without its "<!" and ">", beside the tree and not in it.
    // Other declarations, such as "<?xml ...>", are dropped.
    void Declaration()
    {
        size_t end = m_s.find(L'>', m_i);
        std::wstring text = m_s.substr(m_i + 2, (end == std::wstring::npos ? m_s.size() : end) - m_i - 2);
        m_i = end == std::wstring::npos ? m_s.size() : end + 1;
        if (Lower(text).rfind(L"doctype", 0) == 0 && !doctype) {
            doctype = std::make_shared<Node>(Node::Kind::Doctype);
            doctype->text = text;
        }
    }

    // An "=" is accepted as the first character of a name but ends it anywhere else. So a stray
    // "=" in a tag still moves the parser forward, while "a=b" gives the name "a".
    std::wstring Name()
    {
        size_t start = m_i;
        while (m_i < m_s.size() && !std::iswspace(m_s[m_i]) && m_s[m_i] != L'>' && m_s[m_i] != L'/' &&
               (m_i == start || m_s[m_i] != L'='))
            ++m_i;
        return Lower(m_s.substr(start, m_i - start));
    }

    void SkipSpace()
    {
        while (m_i < m_s.size() && std::iswspace(m_s[m_i]))
            ++m_i;
    }

    void EndTag()
    {
        m_i += 2;
        std::wstring tag = Name();
        size_t end = m_s.find(L'>', m_i);
        m_i = end == std::wstring::npos ? m_s.size() : end + 1;
        if (tag == L"br") {
            Append(NewElement(L"br"));
            return;
        }
        // Searches from the innermost element outwards, and the resize also closes whatever was
        // opened inside the match: in "<b><i>x</b>" both b and i end. Without a match the stack
        // stays as it is.
        for (size_t k = m_open.size(); k-- > 0;) {
            if (m_open[k]->tag == tag) {
                m_open.resize(k);
                return;
            }
        }
    }

    // Closes the innermost open element of one of the tags, unless a scope boundary (or one
    // of the stop tags) comes first.
    void CloseOpen(std::initializer_list<const wchar_t*> tags, std::initializer_list<const wchar_t*> stops = {})
    {
        // The wanted tags are tested before the boundaries because td and th are both; the other
        // way round a new cell could not close the one before it.
        for (size_t k = m_open.size(); k-- > 0;) {
            const std::wstring& open = m_open[k]->tag;
            if (OneOf(open, tags)) {
                m_open.resize(k);
                return;
            }
            if (IsScopeBoundary(open) || OneOf(open, stops))
                return;
        }
    }

    // Reads the name and attributes, closes what the new element ends implicitly, appends it and
    // then either takes its raw text or puts it on the open stack. The closing has to come before
    // Append, which uses the top of the stack as parent: in "<p>a<div>b" the p is closed first, so
    // the div becomes its sibling and not its child. A tag cut off by the end of the markup still
    // gives an element.
    void StartTag()
    {
        ++m_i;
        auto element = NewElement(Name());
        while (m_i < m_s.size()) {
            SkipSpace();
            if (m_i >= m_s.size())
                break;
            if (m_s[m_i] == L'>') {
                ++m_i;
                break;
            }
            if (m_s[m_i] == L'/') {
                ++m_i;
                continue;
            }
            std::wstring name = Name();
            if (name.empty()) {
                ++m_i;
                continue;
            }
            std::wstring value;
            SkipSpace();
            if (m_i < m_s.size() && m_s[m_i] == L'=') {
                ++m_i;
                SkipSpace();
                if (m_i < m_s.size() && (m_s[m_i] == L'"' || m_s[m_i] == L'\'')) {
                    wchar_t quote = m_s[m_i++];
                    // An unclosed quote runs to the end of the markup; the min below then keeps
                    // m_i from passing the end.
                    size_t end = m_s.find(quote, m_i);
                    if (end == std::wstring::npos)
                        end = m_s.size();
                    value = m_s.substr(m_i, end - m_i);
                    m_i = std::min(end + 1, m_s.size());
                } else {
                    size_t start = m_i;
                    // A "/" does not end an unquoted value, so href=a/b is read whole.
                    while (m_i < m_s.size() && !std::iswspace(m_s[m_i]) && m_s[m_i] != L'>')
                        ++m_i;
                    value = m_s.substr(start, m_i - start);
                }
            }
            // When an attribute is repeated, the first value stays and later ones are ignored.
            if (!element->Attribute(name))
                element->attributes.emplace_back(name, DecodeEntities(value));
        }
        const std::wstring& tag = element->tag;
        if (ClosesParagraph(tag))
            CloseOpen({L"p"});
        if (tag == L"li")
            CloseOpen({L"li"}, {L"ul", L"ol"});
        else if (tag == L"dt" || tag == L"dd")
            CloseOpen({L"dt", L"dd"}, {L"dl"});
        else if (tag == L"option")
            CloseOpen({L"option"}, {L"select"});
        else if (tag == L"tr") {
            // The cell has to be closed before the row. With td still open, the search for tr
            // would meet it first, stop there as at any scope boundary, and the new row would end
            // up inside the old cell.
            CloseOpen({L"td", L"th"}, {L"tr"});
            CloseOpen({L"tr"}, {L"tbody", L"thead", L"tfoot"});
        }
        else if (tag == L"td" || tag == L"th")
            CloseOpen({L"td", L"th"}, {L"tr"});
        // Append is given a copy of the pointer, so element, and tag which refers into it, stay
        // valid for the rest of the method.
        Node* raw = element.get();
        Append(element);
        if (IsRawText(tag)) {
            std::wstring close = L"</" + tag;
            size_t end = m_i;
            // Finds the end tag in either case. Other end tags are passed over, so "</b>" inside a
            // script stays part of its text. If none matches, the content runs to the end of the
            // markup.
            for (;;) {
                end = m_s.find(L"</", end);
                if (end == std::wstring::npos || Lower(m_s.substr(end, close.size())) == close)
                    break;
                end += 2;
            }
            std::wstring content = m_s.substr(m_i, (end == std::wstring::npos ? m_s.size() : end) - m_i);
            if (!content.empty())
                AppendChild(*raw, NewText(tag == L"title" || tag == L"textarea" ? DecodeEntities(content) : content));
            if (end == std::wstring::npos) {
                m_i = m_s.size();
            } else {
                size_t gt = m_s.find(L'>', end);
                m_i = gt == std::wstring::npos ? m_s.size() : gt + 1;
            }
            return;
        }
        // As in browsers, "/>" closes nothing but void elements.
        if (!IsVoid(tag))
            m_open.push_back(raw);
    }

    const std::wstring& m_s;
    size_t m_i = 0;
    std::vector<NodePtr> m_roots;
    // Plain pointers, outermost first. The nodes are kept alive by m_roots or by their parents'
    // children, because Append places an element before it is pushed here.
    std::vector<Node*> m_open;
};

// Text with no characters at all counts as blank too.
bool IsBlank(const Node& node)
{
    return node.kind == Node::Kind::Text &&
           std::all_of(node.text.begin(), node.text.end(), [](wchar_t c) { return std::iswspace(c) != 0; });
}

// The node also stays in the list it was found in; the caller gets a further shared pointer to it.
NodePtr TakeChild(std::vector<NodePtr>& nodes, const wchar_t* tag)
{
    for (auto& n : nodes)
        if (n->IsElement(tag))
            return n;
    return nullptr;
}

// In attributes "<" and ">" may stand as they are, but the double quote must be escaped because
// Serialise puts values in double quotes. In text it is the other way round. DecodeEntities
// reverses every form written here.
void EscapeInto(std::wstring& out, const std::wstring& text, bool attribute)
{
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += attribute ? L"<" : L"&lt;"; break;
        case L'>': out += attribute ? L">" : L"&gt;"; break;
        case L'"': out += attribute ? L"&quot;" : L"\""; break;
        case 0xA0: out += L"&nbsp;"; break;
        default: out += c;
        }
    }
}

void Serialise(std::wstring& out, const Node& node)
{
    switch (node.kind) {
    case Node::Kind::Text:
        // Script and style text was not decoded when parsed, so escaping it here would change it
        // on each round trip.
        if (node.parent && node.parent->kind == Node::Kind::Element && IsRawText(node.parent->tag) &&
            node.parent->tag != L"title" && node.parent->tag != L"textarea")
            out += node.text;
        else
            EscapeInto(out, node.text, false);
        return;
    case Node::Kind::Comment:
        out += L"<!--" + node.text + L"-->";
        return;
    case Node::Kind::Doctype:
        out += L"<!" + node.text + L">";
        return;
    case Node::Kind::Element:
        break;
    }
    out += L"<" + node.tag;
    for (const auto& [name, value] : node.attributes) {
        out += L" " + name + L"=\"";
        EscapeInto(out, value, true);
        out += L"\"";
    }
    out += L">";
    if (IsVoid(node.tag))
        return;
    for (const auto& child : node.children)
        Serialise(out, *child);
    out += L"</" + node.tag + L">";
}

std::wstring Trim(const std::wstring& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::iswspace(s[a]))
        ++a;
    while (b > a && std::iswspace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

} // namespace

std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

Node::~Node()
{
    // A child may live on through a shared pointer held elsewhere, and its parent pointer would
    // then lead to a destroyed node.
    for (auto& child : children)
        child->parent = nullptr;
}

// Only the name asked for is lowered, since the stored ones already are. The pointer leads into
// the attribute list, so it must not be kept across a change to that list. Null means absent,
// which differs from present but empty.
const std::wstring* Node::Attribute(const std::wstring& name) const
{
    std::wstring key = Lower(name);
    for (const auto& [n, v] : attributes)
        if (n == key)
            return &v;
    return nullptr;
}

std::wstring Node::AttributeText(const std::wstring& name) const
{
    const std::wstring* value = Attribute(name);
    return value ? *value : std::wstring();
}

void Node::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    std::wstring key = Lower(name);
    // An existing attribute keeps its place, so the written markup keeps its order.
    for (auto& [n, v] : attributes)
        if (n == key) {
            v = value;
            return;
        }
    attributes.emplace_back(key, value);
}

void Node::RemoveAttribute(const std::wstring& name)
{
    std::wstring key = Lower(name);
    std::erase_if(attributes, [&](const auto& a) { return a.first == key; });
}

NodePtr NewElement(const std::wstring& tag)
{
    auto node = std::make_shared<Node>(Node::Kind::Element);
    node->tag = Lower(tag);
    return node;
}

NodePtr NewText(const std::wstring& text)
{
    auto node = std::make_shared<Node>(Node::Kind::Text);
    node->text = text;
    return node;
}

std::vector<NodePtr> ParseFragment(const std::wstring& markup)
{
    return CParser(markup).Run();
}

// Parses the markup and then forces the result into html with exactly two children, head and body,
// creating whichever is missing. Blank text directly below html is dropped, and nodes found beside
// head and body are moved into one of them.
Document ParseDocument(const std::wstring& markup)
{
    CParser parser(markup);
    std::vector<NodePtr> roots = parser.Run();
    Document doc;
    doc.doctype = parser.doctype;
    if (doc.doctype) {
        std::wstring d = Lower(doc.doctype->text);
        bool old = d.find(L"transitional") != std::wstring::npos || d.find(L"frameset") != std::wstring::npos;
        doc.quirks = old && d.find(L"http://") == std::wstring::npos;
    }

    doc.root = TakeChild(roots, L"html");
    if (!doc.root) {
        doc.root = NewElement(L"html");
        for (auto& n : roots)
            if (!IsBlank(*n))
                AppendChild(*doc.root, n);
    } else {
        // Content outside the html element joins it at the end, as a browser does.
        for (auto& n : roots)
            if (n != doc.root && !IsBlank(*n) && n->kind != Node::Kind::Comment)
                AppendChild(*doc.root, n);
    }

    // A copy, because AppendChild takes nodes out of the root's own list while the loops below
    // walk this one.
    std::vector<NodePtr> children = doc.root->children;
    doc.head = TakeChild(children, L"head");
    doc.body = TakeChild(children, L"body");
    bool implicitHead = !doc.head;
    if (!doc.head)
        doc.head = NewElement(L"head");
    if (!doc.body) {
        doc.body = NewElement(L"body");
        // Leading title, meta, link, style and base elements go to a head that had to be made, up
        // to the first other node. From "<title>T</title><h1>x</h1><meta>" the title goes to the
        // head, the h1 and the meta to the body. If the markup had a head, everything left goes to
        // the body.
        bool inHead = implicitHead;
        for (auto& n : children) {
            if (n == doc.head || IsBlank(*n))
                continue;
            if (inHead && n->kind == Node::Kind::Element && IsHeadContent(n->tag)) {
                AppendChild(*doc.head, n);
                continue;
            }
            inHead = false;
            AppendChild(*doc.body, n);
        }
    } else {
        // Whatever stands beside head and body belongs to the body.
        for (auto& n : children)
            if (n != doc.head && n != doc.body && !IsBlank(*n))
                AppendChild(*doc.body, n);
    }
    std::erase_if(doc.root->children, [](const NodePtr& n) { return IsBlank(*n); });
    // head first, then body
    InsertChildren(*doc.root, 0, {doc.head});
    // AppendChild takes a body that is already there out first, so it ends up last wherever it
    // stood.
    AppendChild(*doc.root, doc.body);
    return doc;
}

std::wstring OuterHtml(const Node& node)
{
    std::wstring out;
    Serialise(out, node);
    return out;
}

std::wstring InnerHtml(const Node& node)
{
    std::wstring out;
    for (const auto& child : node.children)
        Serialise(out, *child);
    return out;
}

std::wstring SerialiseDocument(const Document& document)
{
    std::wstring out;
    if (document.doctype)
        out += OuterHtml(*document.doctype) + L"\n";
    return out + OuterHtml(*document.root);
}

// Comments add nothing, but the text of script and style elements counts.
std::wstring TextContent(const Node& node)
{
    if (node.kind == Node::Kind::Text)
        return node.text;
    std::wstring out;
    if (node.kind == Node::Kind::Element)
        for (const auto& child : node.children)
            out += TextContent(*child);
    return out;
}

size_t IndexInParent(const Node& node)
{
    if (!node.parent)
        return std::wstring::npos;
    auto& siblings = node.parent->children;
    for (size_t k = 0; k < siblings.size(); ++k)
        if (siblings[k].get() == &node)
            return k;
    return std::wstring::npos;
}

void Remove(Node& node)
{
    if (!node.parent)
        return;
    auto& siblings = node.parent->children;
    // The index is looked up and the parent cleared before the erase, because erasing may drop the
    // last reference and destroy the node. A caller that still needs the node must hold a NodePtr
    // to it.
    size_t at = IndexInParent(node);
    node.parent = nullptr;
    if (at != std::wstring::npos)
        siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(at));
}

// Takes the nodes by value, so they survive being removed from their old parents. There is no
// search for cycles as in AppendChild: parent must not be one of the nodes or lie below one.
// Moving a to position 2 in a, b, c lowers the position to 1, and the result is b, a, c.
void InsertChildren(Node& parent, size_t at, std::vector<NodePtr> nodes)
{
    for (auto& n : nodes) {
        // A node moved within the same parent ahead of the insertion point shifts it.
        if (n->parent == &parent && IndexInParent(*n) < at)
            --at;
        Remove(*n);
    }
    at = std::min(at, parent.children.size());
    for (auto& n : nodes)
        n->parent = &parent;
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), nodes.begin(), nodes.end());
}

void AppendChild(Node& parent, NodePtr child)
{
    // An element cannot become a child of itself or of one of its descendants.
    for (Node* p = &parent; p; p = p->parent)
        if (p == child.get())
            return;
    Remove(*child);
    child->parent = &parent;
    parent.children.push_back(std::move(child));
}

void ReplaceChildren(Node& parent, std::vector<NodePtr> nodes)
{
    // Old children may be held elsewhere or be among the new nodes, so their links go before the
    // list is emptied. InsertChildren then finds them without a parent and has nothing to remove.
    for (auto& child : parent.children)
        child->parent = nullptr;
    parent.children.clear();
    InsertChildren(parent, 0, std::move(nodes));
}

// Goes depth first and returns at the first match; ids are compared with their case.
Node* FindById(Node& node, const std::wstring& id)
{
    if (node.kind != Node::Kind::Element)
        return nullptr;
    if (const std::wstring* value = node.Attribute(L"id"); value && *value == id)
        return &node;
    for (auto& child : node.children)
        if (Node* found = FindById(*child, id))
            return found;
    return nullptr;
}

// The tag must be given in lower case, as it is compared unchanged with the stored names.
std::vector<Node*> FindByTag(Node& node, const std::wstring& tag)
{
    std::vector<Node*> found;
    if (node.kind != Node::Kind::Element)
        return found;
    if (node.tag == tag)
        found.push_back(&node);
    for (auto& child : node.children) {
        auto below = FindByTag(*child, tag);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

std::wstring StyleProperty(const std::wstring& style, const std::wstring& property)
{
    std::wstring key = Lower(property), value;
    size_t start = 0;
    while (start <= style.size()) {
        size_t end = style.find(L';', start);
        std::wstring decl = style.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        size_t colon = decl.find(L':');
        // Splits at the first colon only, so a value may contain colons itself.
        if (colon != std::wstring::npos && Lower(Trim(decl.substr(0, colon))) == key)
            value = Trim(decl.substr(colon + 1));  // the last declaration wins
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return value;
}

// Writes all other declarations back trimmed and with a semicolon, and puts the new one last.
// Setting display to block in "color: red; display:none" gives "color: red; display: block;".
std::wstring SetStyleProperty(const std::wstring& style, const std::wstring& property, const std::wstring& value)
{
    std::wstring key = Lower(property), out;
    size_t start = 0;
    while (start <= style.size()) {
        size_t end = style.find(L';', start);
        std::wstring decl = Trim(style.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        size_t colon = decl.find(L':');
        if (!decl.empty() && !(colon != std::wstring::npos && Lower(Trim(decl.substr(0, colon))) == key))
            out += (out.empty() ? L"" : L" ") + decl + L";";
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    if (!value.empty())
        out += (out.empty() ? L"" : L" ") + key + L": " + value + L";";
    return out;
}

} // namespace testhost::dom
