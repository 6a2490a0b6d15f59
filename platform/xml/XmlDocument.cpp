#include "platform/xml/XmlDocument.h"

#include <curl/curl.h>
#include <libxml/entities.h>
#include <libxml/tree.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/xml/LibXml.h"
#include "platform/xml/SelectionNamespaces.h"
#include "platform/xml/TextBudget.h"

namespace platform::xml {

struct CXmlDocument::State {
    xmlDocPtr doc = nullptr;
    std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI
    long httpStatus = 0;
    std::string loadError;
    detail::CTextBudget budget;
    // The selections' context, made at the first selection with the prefixes declared then;
    // dropped when the prefixes change.
    xmlXPathContextPtr xpath = nullptr;

    void DropXPathContext() {
        if (xpath)
            xmlXPathFreeContext(std::exchange(xpath, nullptr));
    }

    ~State() {
        DropXPathContext();
        if (doc)
            xmlFreeDoc(doc);
    }
};

struct NodeAccess {
    static CXmlNode Make(std::shared_ptr<CXmlDocument::State> state, xmlNodePtr node) {
        return CXmlNode(std::move(state), node);
    }
};

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::vector<CXmlNode> Select(const std::shared_ptr<CXmlDocument::State>& state, xmlNodePtr context,
                             const std::string& xpath, bool firstOnly) {
    std::vector<CXmlNode> nodes;
    if (!state || !state->doc || xpath.find('\0') != std::string::npos)
        return nodes;
    detail::SilentErrors silent;
    if (!state->xpath) {
        state->xpath = detail::NewSilentContext(state->doc);
        if (!state->xpath)
            return nodes;
        for (const auto& [prefix, uri] : state->namespaces)
            xmlXPathRegisterNs(state->xpath, X(prefix), X(uri));
    }
    xmlXPathContextPtr ctx = state->xpath;
    // Where an earlier evaluation may have left it, the context starts afresh.
    ctx->doc = state->doc;
    ctx->node = context ? context : reinterpret_cast<xmlNodePtr>(state->doc);
    ctx->contextSize = -1;
    ctx->proximityPosition = -1;
    ctx->depth = 0;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(xpath), ctx);
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        const xmlNodeSetPtr set = result->nodesetval;
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr n = set->nodeTab[i];
            // Namespace nodes are copies owned by the result; they are not handed out.
            if (!n || n->type == XML_NAMESPACE_DECL)
                continue;
            nodes.push_back(NodeAccess::Make(state, n));
            if (firstOnly)
                break;
        }
    }
    if (result)
        xmlXPathFreeObject(result);
    return nodes;
}

bool AppendContent(CXmlDocument::State& state, const xmlChar* content, std::string& out) {
    if (!content)
        return true;
    const auto* text = reinterpret_cast<const char*>(content);
    const std::size_t length = std::strlen(text);
    if (!state.budget.Spend(length))
        return false;
    out.append(text, length);
    return true;
}

// Appends the text of the sibling list starting at FIRST and of everything below it: text and
// CDATA sections, with references to entities replaced by the entity's content; comments and
// processing instructions give nothing. Every node visited costs one unit of the budget besides
// the bytes it gives, so neither long texts nor long chains of references can run on. The walk
// keeps its own stack, so deep nesting does not use up the thread's stack. False when the
// budget ran out.
bool AppendListText(CXmlDocument::State& state, xmlNodePtr first, std::string& out) {
    std::vector<xmlNodePtr> resume;  // where to go on after the list of an element or entity
    xmlNodePtr cur = first;
    while (true) {
        while (!cur) {
            if (resume.empty())
                return true;
            cur = resume.back();
            resume.pop_back();
        }
        if (!state.budget.Spend(1))
            return false;
        switch (cur->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (!AppendContent(state, cur->content, out))
                return false;
            cur = cur->next;
            break;
        case XML_ELEMENT_NODE:
            resume.push_back(cur->next);
            cur = cur->children;
            break;
        case XML_ENTITY_REF_NODE: {
            const xmlEntityPtr entity = xmlGetDocEntity(cur->doc, cur->name);
            if (entity && entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
                if (!AppendContent(state, entity->content, out))
                    return false;
                cur = cur->next;
            } else {
                resume.push_back(cur->next);
                cur = entity ? entity->children : nullptr;
            }
            break;
        }
        default:
            cur = cur->next;
            break;
        }
    }
}

// The text content of NODE (as a selection hands it out: selections never give references
// themselves) as the tree's own content function gives it, within the budget.
bool NodeText(CXmlDocument::State& state, xmlNodePtr node, std::string& out) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return state.budget.Spend(1) && AppendContent(state, node->content, out);
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_DOCUMENT_NODE:
        return AppendListText(state, node->children, out);
    default:
        return state.budget.Spend(1);
    }
}

std::optional<CXmlNode> First(std::vector<CXmlNode> nodes) {
    if (nodes.empty())
        return std::nullopt;
    return std::move(nodes.front());
}

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The handle of this thread's loads, kept from one load to the next with its options reset:
// libcurl keeps a connection open for the next request to the same server when the server
// allows it, and remembers host names it resolved for a while.
class CThreadHandle {
public:
    CThreadHandle() = default;
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;
    ~CThreadHandle() {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }

    // The handle with every option at its default; null when libcurl cannot make one.
    CURL* Fresh() {
        if (m_curl)
            curl_easy_reset(m_curl);
        else
            m_curl = curl_easy_init();
        return m_curl;
    }

private:
    CURL* m_curl = nullptr;
};

thread_local CThreadHandle t_handle;

struct Sink {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body.size() + n > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;  // ends the transfer
    }
    sink->body.append(data, n);
    return n;
}

} // namespace

CXmlDocument::CXmlDocument() : m_state(std::make_shared<State>()) {}
CXmlDocument::~CXmlDocument() = default;
CXmlDocument::CXmlDocument(CXmlDocument&&) noexcept = default;
CXmlDocument& CXmlDocument::operator=(CXmlDocument&&) noexcept = default;

bool CXmlDocument::LoadXml(std::string_view text, std::size_t maxBytes) {
    auto next = std::make_shared<State>();
    next->namespaces = m_state->namespaces;
    next->httpStatus = m_state->httpStatus;
    m_state = next;
    if (text.size() > maxBytes || text.size() > static_cast<std::size_t>(INT_MAX)) {
        next->loadError = "answer larger than the size cap";
        return false;
    }
    next->budget.left = maxBytes;
    detail::EnsureLibXml();
    detail::SilentErrors silent;
    next->doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
    if (next->doc && !xmlDocGetRootElement(next->doc)) {
        xmlFreeDoc(next->doc);
        next->doc = nullptr;
    }
    if (!next->doc) {
        next->loadError = "not a well-formed XML document";
        return false;
    }
    return true;
}

bool CXmlDocument::Load(const std::string& url, const LoadOptions& options) {
    EnsureCurl();
    Sink sink;
    sink.maxBytes = options.maxBytes;
    long status = 0;
    CURLcode rc = CURLE_FAILED_INIT;
    if (CURL* curl = t_handle.Fresh()) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        // No overall time limit, as with the platform's own loader, but neither a stalled
        // connection nor a trickling answer holds the caller for ever.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        if (!options.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_USERNAME, options.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, options.password.c_str());
        }
        rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }

    std::string error;
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        error = "answer larger than the size cap";
    else if (rc != CURLE_OK)
        error = curl_easy_strerror(rc);
    else if (options.failOnHttpError && status >= 400)
        error = "HTTP status " + std::to_string(status);

    if (!error.empty()) {
        auto next = std::make_shared<State>();
        next->namespaces = m_state->namespaces;
        next->httpStatus = status;
        next->loadError = std::move(error);
        m_state = next;
        return false;
    }
    const bool ok = LoadXml(sink.body, options.maxBytes);
    m_state->httpStatus = status;
    return ok;
}

bool CXmlDocument::IsLoaded() const { return m_state->doc != nullptr; }
long CXmlDocument::HttpStatus() const { return m_state->httpStatus; }
bool CXmlDocument::TextLimitReached() const { return m_state->budget.reached; }
const std::string& CXmlDocument::LoadError() const { return m_state->loadError; }

bool CXmlDocument::SetSelectionNamespaces(std::string_view text) {
    std::optional<detail::NamespaceList> parsed = detail::ParseSelectionNamespaces(text);
    if (!parsed)
        return false;
    m_state->namespaces = std::move(*parsed);
    m_state->DropXPathContext();
    return true;
}

std::vector<CXmlNode> CXmlDocument::SelectNodes(const std::string& xpath) const {
    return Select(m_state, nullptr, xpath, false);
}

std::optional<CXmlNode> CXmlDocument::SelectSingleNode(const std::string& xpath) const {
    return First(Select(m_state, nullptr, xpath, true));
}

std::vector<CXmlNode> CXmlNode::SelectNodes(const std::string& xpath) const {
    return Select(m_state, static_cast<xmlNodePtr>(m_node), xpath, false);
}

std::optional<CXmlNode> CXmlNode::SelectSingleNode(const std::string& xpath) const {
    return First(Select(m_state, static_cast<xmlNodePtr>(m_node), xpath, true));
}

std::string CXmlNode::Text() const {
    std::string text;
    auto* node = static_cast<xmlNodePtr>(m_node);
    if (node && !NodeText(*m_state, node, text))
        text.clear();
    return text;
}

std::optional<std::string> CXmlNode::GetAttribute(const std::string& name) const {
    auto* node = static_cast<xmlNodePtr>(m_node);
    if (!node || node->type != XML_ELEMENT_NODE || name.find('\0') != std::string::npos)
        return std::nullopt;
    // The attribute in no namespace, or the default that the document's DTD declares for it.
    const xmlAttrPtr attribute = xmlHasNsProp(node, X(name), nullptr);
    if (!attribute)
        return std::nullopt;
    std::string value;
    const bool read = attribute->type == XML_ATTRIBUTE_DECL
                          ? m_state->budget.Spend(1) &&
                                AppendContent(*m_state, reinterpret_cast<xmlAttributePtr>(attribute)->defaultValue, value)
                          : NodeText(*m_state, reinterpret_cast<xmlNodePtr>(attribute), value);
    if (!read)
        return std::nullopt;
    return value;
}

std::string CXmlNode::Name() const {
    auto* node = static_cast<xmlNodePtr>(m_node);
    return node && node->name ? reinterpret_cast<const char*>(node->name) : std::string();
}

} // namespace platform::xml
