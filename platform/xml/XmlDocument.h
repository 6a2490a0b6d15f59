// An XML document that loads itself from a URL, in the manner of the platform's XML DOM:
// a synchronous HTTP GET with optional basic authentication, then parsing; afterwards XPath 1.0
// selections with declared namespace prefixes, node texts and element attributes.
//
// Parsing never touches the network, never loads a DTD or an external entity and never prints;
// an answer larger than the size cap counts as not loaded. References to internal entities are
// kept as they are in the parsed tree and expanded when a text is read, and all texts read from
// one document together, references expanded, are held to the same size cap: once a read would
// go past it, that read and every later one come back empty (TextLimitReached tells). All texts
// are UTF-8.
//
// On Windows the document is MSXML 6's, which refuses a document with a document type
// declaration (and so any entity of its own): such a document counts as not loaded there.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

class CXmlNode;

struct LoadOptions {
    std::string user;                 // HTTP basic authentication; used when not empty
    std::string password;
    bool failOnHttpError = true;      // a status of 400 or more counts as not loaded
    std::size_t maxBytes = 4u << 20;  // a larger answer counts as not loaded; also the bound of
                                      // all text read from it (see TextLimitReached)
};

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(CXmlDocument&&) noexcept;
    CXmlDocument& operator=(CXmlDocument&&) noexcept;

    // GETs the URL (http or https only) and parses the answer. True when the answer was
    // received and parsed as XML. A failed load leaves an empty document in which nothing
    // matches. Replaces whatever the document held.
    bool Load(const std::string& url, const LoadOptions& options = {});
    // Parses XML text; true when it is a well-formed document.
    bool LoadXml(std::string_view text, std::size_t maxBytes = LoadOptions{}.maxBytes);

    // True once a text or attribute read from this document would have gone past the size cap
    // with its references expanded. That read and all later ones gave empty texts and no
    // attributes, so whatever is being built from them is incomplete.
    bool TextLimitReached() const;

    bool IsLoaded() const;
    // HTTP status of the last Load, 0 when no answer came.
    long HttpStatus() const;
    // Why the last load failed, empty after a success (for diagnostics).
    const std::string& LoadError() const;

    // Declares prefixes for the XPath selections: "xmlns:a='uri' xmlns:b=\"uri\"", as the DOM's
    // selection-namespaces property takes them. False (and nothing changed) when the text is
    // not such a list.
    bool SetSelectionNamespaces(std::string_view declarations);

    // XPath 1.0 from the document node. A malformed expression or a result that is not a node
    // set selects nothing.
    std::vector<CXmlNode> SelectNodes(const std::string& xpath) const;
    std::optional<CXmlNode> SelectSingleNode(const std::string& xpath) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// A node of a loaded document; keeps the document alive while it exists.
class CXmlNode {
public:
    // Selections relative to this node.
    std::vector<CXmlNode> SelectNodes(const std::string& xpath) const;
    std::optional<CXmlNode> SelectSingleNode(const std::string& xpath) const;

    // Text content: for an element the concatenation of all text below it, for an attribute
    // its value, kept exactly (nothing trimmed), references to entities expanded. Empty once the
    // document's text limit is reached.
    std::string Text() const;
    // The element's attribute without a namespace; nullopt when absent or not an element, and
    // once the document's text limit is reached.
    std::optional<std::string> GetAttribute(const std::string& name) const;
    // Local name of the node ("offer" for <u:offer>).
    std::string Name() const;

private:
    friend class CXmlDocument;
    friend struct NodeAccess;
    CXmlNode(std::shared_ptr<CXmlDocument::State> state, void* node)
        : m_state(std::move(state)), m_node(node) {}

    std::shared_ptr<CXmlDocument::State> m_state;
    void* m_node = nullptr;  // xmlNodePtr inside m_state's document
};

} // namespace platform::xml
