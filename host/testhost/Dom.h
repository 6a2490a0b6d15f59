// The test host's page: a small tree of elements, text and comments, parsed from markup as
// tolerantly as a browser (unknown close tags ignored, open elements closed at the end,
// paragraphs and list items closed by their successors, script and style kept as text) and
// written back as markup. It knows nothing of COM; the host's document objects wrap it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testhost::dom {

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Node : std::enable_shared_from_this<Node> {
    enum class Kind { Element, Text, Comment, Doctype };

    explicit Node(Kind k) : kind(k) {}
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Kind kind;
    std::wstring tag;   // Element: lower case
    std::wstring text;  // Text (decoded), Comment and Doctype (as written)
    std::vector<std::pair<std::wstring, std::wstring>> attributes;  // names in lower case
    std::vector<NodePtr> children;
    Node* parent = nullptr;  // the parent owns this node; cleared when the parent goes
    void* wrapper = nullptr;  // the host's live object for this node, if any (not owned)

    bool IsElement(const wchar_t* name) const { return kind == Kind::Element && tag == name; }
    const std::wstring* Attribute(const std::wstring& name) const;
    // The attribute's value, empty when it is absent.
    std::wstring AttributeText(const std::wstring& name) const;
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    void RemoveAttribute(const std::wstring& name);
};

NodePtr NewElement(const std::wstring& tag);
NodePtr NewText(const std::wstring& text);

// A document: the html element with a head and a body, whatever the markup left out.
struct Document {
    NodePtr doctype;  // null without one
    NodePtr root;     // html
    NodePtr head;
    NodePtr body;
    // Quirks mode: no doctype, or one of the old ones that browsers render in quirks mode.
    bool quirks = true;
};

Document ParseDocument(const std::wstring& markup);
// Nodes of a fragment (innerHTML, insertAdjacentHTML).
std::vector<NodePtr> ParseFragment(const std::wstring& markup);

// Markup of the node itself and of its children.
std::wstring OuterHtml(const Node& node);
std::wstring InnerHtml(const Node& node);
std::wstring SerialiseDocument(const Document& document);
// The text below the node, as it stands in the tree.
std::wstring TextContent(const Node& node);

// Tree edits. A node that has a parent is taken out of it first.
void Remove(Node& node);
void InsertChildren(Node& parent, size_t at, std::vector<NodePtr> nodes);
void AppendChild(Node& parent, NodePtr child);
void ReplaceChildren(Node& parent, std::vector<NodePtr> nodes);
size_t IndexInParent(const Node& node);

// The first element in document order below (or at) node with the id.
Node* FindById(Node& node, const std::wstring& id);
// The elements below (or at) node with the tag, in document order.
std::vector<Node*> FindByTag(Node& node, const std::wstring& tag);

// The text in lower case (tag and attribute names, keywords).
std::wstring Lower(std::wstring text);

// Value of a declaration in a style attribute's text ("display" in "color: red; display:none").
std::wstring StyleProperty(const std::wstring& style, const std::wstring& property);
// The style text with the declaration set; an empty value removes it.
std::wstring SetStyleProperty(const std::wstring& style, const std::wstring& property, const std::wstring& value);

} // namespace testhost::dom
