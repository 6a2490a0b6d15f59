// The XML document on the platform's own parser, MSXML 6: a DOMDocument60 for the tree and the
// XPath selections, XMLHTTP60 for the load from a URL (it takes a user and a password, which
// the document's own load does not). The size cap and the text budget are kept here, above
// the parser, exactly as the libxml2 build keeps them.
#include "platform/xml/XmlDocument.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <msxml2.h>
#include <wincrypt.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "platform/xml/SelectionNamespaces.h"
#include "platform/xml/TextBudget.h"

namespace platform::xml {

namespace {

// MSXML 6's classes and the interfaces that mingw-w64's import libraries leave out.
constexpr CLSID kClsidDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr CLSID kClsidXmlHttp60 = {0x88d96a0a, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
constexpr IID kIidXmlHttpRequest = {0xed8c108d, 0x4349, 0x11d2, {0x91, 0xa4, 0x00, 0xc0, 0x4f, 0x79, 0x69, 0xe8}};
constexpr IID kIidXmlDomElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

using platform::com::BstrView;
using platform::com::ToBstr;

// The text of a UTF-8 string as a BSTR.
CComBSTR Utf8Bstr(const std::string& utf8) { return ToBstr(Utf8ToWide(utf8)); }

HRESULT SetProperty(IXMLDOMDocument2* doc, const wchar_t* name, const VARIANT& value)
{
    return doc->setProperty(CComBSTR(name), value);
}

HRESULT SetTextProperty(IXMLDOMDocument2* doc, const wchar_t* name, std::wstring_view text)
{
    return SetProperty(doc, name, CComVariant(ToBstr(text)));
}

// COM on this thread while the object lives: joins the apartment the thread already has, else
// makes it a single-threaded one (MSXML's HTTP object lives in such apartments). Never held
// by a thread_local: a thread's object with a destructor keeps the DLL it lives in loaded
// until the thread ends, so a browser's own thread could never unload the add-on.
class CApartment {
public:
    CApartment() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CApartment()
    {
        if (m_joined)
            CoUninitialize();
    }
    CApartment(const CApartment&) = delete;
    CApartment& operator=(const CApartment&) = delete;

private:
    bool m_joined;
};

bool IsHttpUrl(const std::string& url)
{
    auto starts = [&](std::string_view scheme) {
        if (url.size() < scheme.size())
            return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

std::string HResultText(const char* what, HRESULT hr)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

std::string Base64(const std::string& bytes)
{
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    DWORD length = 0;
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &length))
        return {};
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &length))
        return {};
    text.resize(length);
    return text;
}

// The declarations as the document's SelectionNamespaces property takes them.
std::wstring Declarations(const detail::NamespaceList& namespaces)
{
    std::wstring text;
    for (const auto& [prefix, uri] : namespaces) {
        const wchar_t quote = uri.find('\'') == std::string::npos ? L'\'' : L'"';
        if (!text.empty())
            text += L' ';
        text += L"xmlns:" + Utf8ToWide(prefix) + L'=' + quote + Utf8ToWide(uri) + quote;
    }
    return text;
}

} // namespace

struct CXmlDocument::State {
    CApartment apartment;  // first in, last out: the document's COM objects live inside it
    IXMLDOMDocument2* doc = nullptr;
    std::vector<IXMLDOMNode*> nodes;  // every node handed out, one reference each
    detail::NamespaceList namespaces;
    long httpStatus = 0;
    std::string loadError;
    detail::CTextBudget budget;

    State() = default;
    ~State()
    {
        for (IXMLDOMNode* node : nodes)
            node->Release();
        if (doc)
            doc->Release();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool ApplyNamespaces()
    {
        if (!doc)
            return true;
        return SUCCEEDED(SetTextProperty(doc, L"SelectionNamespaces", Declarations(namespaces)));
    }
};

struct NodeAccess {
    static CXmlNode Make(std::shared_ptr<CXmlDocument::State> state, IXMLDOMNode* node)
    {
        return CXmlNode(std::move(state), node);
    }
};

namespace {

std::vector<CXmlNode> Select(const std::shared_ptr<CXmlDocument::State>& state, IXMLDOMNode* context,
                             const std::string& xpath, bool firstOnly)
{
    std::vector<CXmlNode> nodes;
    if (!state || !state->doc || xpath.find('\0') != std::string::npos)
        return nodes;
    CComBSTR expression = Utf8Bstr(xpath);
    CComPtr<IXMLDOMNodeList> list;
    IXMLDOMNode* from = context ? context : static_cast<IXMLDOMNode*>(state->doc);
    if (from->selectNodes(expression, &list) != S_OK || !list)
        return nodes;
    while (true) {
        IXMLDOMNode* node = nullptr;
        if (list->nextNode(&node) != S_OK || !node)
            break;
        state->nodes.push_back(node);
        nodes.push_back(NodeAccess::Make(state, node));
        if (firstOnly)
            break;
    }
    return nodes;
}

std::optional<CXmlNode> First(std::vector<CXmlNode> nodes)
{
    if (nodes.empty())
        return std::nullopt;
    return std::move(nodes.front());
}

// Appends the node's own value (text, CDATA, comment, instruction) within the budget.
bool AppendValue(CXmlDocument::State& state, IXMLDOMNode* node, std::string& out)
{
    CComVariant value;
    if (FAILED(node->get_nodeValue(&value)) || value.vt != VT_BSTR || !value.bstrVal)
        return true;
    const std::string text = WideToUtf8(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
    if (!state.budget.Spend(text.size()))
        return false;
    out += text;
    return true;
}

DOMNodeType TypeOf(IXMLDOMNode* node)
{
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    return type;
}

// Appends the text of the children of PARENT and of everything below them: text and CDATA
// sections, references to entities by what they stand for; comments and processing
// instructions give nothing. Every node visited costs one unit of the budget besides the bytes
// it gives. The walk keeps its own stack. False when the budget ran out.
bool AppendChildrenText(CXmlDocument::State& state, IXMLDOMNode* parent, std::string& out)
{
    std::vector<IXMLDOMNode*> pending;  // references held; the next node to visit is at the back
    auto release = [&] {
        for (IXMLDOMNode* node : pending)
            node->Release();
    };
    IXMLDOMNode* first = nullptr;
    if (parent->get_firstChild(&first) == S_OK && first)
        pending.push_back(first);
    while (!pending.empty()) {
        IXMLDOMNode* node = pending.back();
        pending.pop_back();
        IXMLDOMNode* next = nullptr;
        if (node->get_nextSibling(&next) == S_OK && next)
            pending.push_back(next);
        bool ok = state.budget.Spend(1);
        if (ok) {
            switch (TypeOf(node)) {
            case NODE_TEXT:
            case NODE_CDATA_SECTION:
                ok = AppendValue(state, node, out);
                break;
            case NODE_ELEMENT:
            case NODE_ENTITY_REFERENCE: {
                IXMLDOMNode* child = nullptr;
                if (node->get_firstChild(&child) == S_OK && child)
                    pending.push_back(child);
                break;
            }
            default:
                break;
            }
        }
        node->Release();
        if (!ok) {
            release();
            return false;
        }
    }
    return true;
}

// The text content of NODE as the libxml2 build gives it, within the budget.
bool NodeText(CXmlDocument::State& state, IXMLDOMNode* node, std::string& out)
{
    switch (TypeOf(node)) {
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
    case NODE_COMMENT:
    case NODE_PROCESSING_INSTRUCTION:
        return state.budget.Spend(1) && AppendValue(state, node, out);
    case NODE_ELEMENT:
    case NODE_ATTRIBUTE:
    case NODE_DOCUMENT_FRAGMENT:
    case NODE_DOCUMENT:
        return AppendChildrenText(state, node, out);
    default:
        return state.budget.Spend(1);
    }
}

} // namespace

CXmlDocument::CXmlDocument() : m_state(std::make_shared<State>()) {}
CXmlDocument::~CXmlDocument() = default;
CXmlDocument::CXmlDocument(CXmlDocument&&) noexcept = default;
CXmlDocument& CXmlDocument::operator=(CXmlDocument&&) noexcept = default;

bool CXmlDocument::LoadXml(std::string_view text, std::size_t maxBytes)
{
    auto next = std::make_shared<State>();
    next->namespaces = m_state->namespaces;
    next->httpStatus = m_state->httpStatus;
    m_state = next;
    if (text.size() > maxBytes || text.size() > static_cast<std::size_t>(INT_MAX)) {
        next->loadError = "answer larger than the size cap";
        return false;
    }
    next->budget.left = maxBytes;

    CComPtr<IXMLDOMDocument2> doc;
    HRESULT hr = CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2, reinterpret_cast<void**>(&doc));
    if (FAILED(hr) || !doc) {
        next->loadError = HResultText("creating the XML document", hr);
        return false;
    }
    // Parsing never reaches out (no external entity, no schema) and keeps every text exactly,
    // white space too. A document type declaration is refused, as MSXML 6 does by default:
    // no entity of a document can then stand for more text than the document holds.
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->put_preserveWhiteSpace(VARIANT_TRUE);
    const struct {
        const wchar_t* name;
        bool value;
    } properties[] = {{L"ProhibitDTD", true}, {L"AllowXsltScript", false}, {L"AllowDocumentFunction", false}};
    for (const auto& property : properties)
        SetProperty(doc, property.name, CComVariant(property.value));
    SetTextProperty(doc, L"SelectionLanguage", L"XPath");

    // The bytes as they came, so the parser reads their encoding from the document itself.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    if (!bytes) {
        next->loadError = "out of memory";
        return false;
    }
    if (!text.empty()) {
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        std::memcpy(data, text.data(), text.size());
        SafeArrayUnaccessData(bytes);
    }
    CComVariant source;
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = bytes;
    VARIANT_BOOL parsed = VARIANT_FALSE;
    hr = doc->load(source, &parsed);
    CComPtr<IXMLDOMElement> root;
    if (hr != S_OK || parsed != VARIANT_TRUE || doc->get_documentElement(&root) != S_OK || !root) {
        next->loadError = "not a well-formed XML document";
        return false;
    }
    // Not every parser honours ProhibitDTD (Wine's does not), so it is checked here as well.
    CComPtr<IXMLDOMDocumentType> type;
    if (doc->get_doctype(&type) == S_OK && type) {
        next->loadError = "document type declarations are not accepted";
        return false;
    }
    next->doc = doc.Detach();
    next->ApplyNamespaces();
    return true;
}

bool CXmlDocument::Load(const std::string& url, const LoadOptions& options)
{
    auto fail = [&](std::string error, long status) {
        auto next = std::make_shared<State>();
        next->namespaces = m_state->namespaces;
        next->httpStatus = status;
        next->loadError = std::move(error);
        m_state = next;
        return false;
    };
    if (!IsHttpUrl(url) || url.find('\0') != std::string::npos)
        return fail("unsupported protocol", 0);
    CApartment apartment;
    CComPtr<IXMLHTTPRequest> request;
    HRESULT hr = CoCreateInstance(kClsidXmlHttp60, nullptr, CLSCTX_INPROC_SERVER, kIidXmlHttpRequest, reinterpret_cast<void**>(&request));
    if (FAILED(hr) || !request)
        return fail(HResultText("creating the HTTP request", hr), 0);

    CComBSTR method(L"GET");
    CComBSTR target = Utf8Bstr(url);
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_ERROR;
    none.scode = DISP_E_PARAMNOTFOUND;
    hr = request->open(method, target, CComVariant(false), none, none);
    if (FAILED(hr))
        return fail(HResultText("opening the HTTP request", hr), 0);
    // Basic authentication goes with the first request, as the service expects. It is not left
    // to the request's own user and password: Wine's sends them URL-escaped after a 401.
    if (!options.user.empty()) {
        const std::string credentials = Base64(options.user + ":" + options.password);
        if (credentials.empty())
            return fail("the credentials cannot be encoded", 0);
        CComBSTR header(L"Authorization");
        CComBSTR value = ToBstr(L"Basic " + Utf8ToWide(credentials));
        hr = request->setRequestHeader(header, value);
        if (FAILED(hr))
            return fail(HResultText("setting the credentials", hr), 0);
    }
    VARIANT noBody;
    VariantInit(&noBody);
    hr = request->send(noBody);
    if (FAILED(hr))
        return fail(HResultText("the HTTP request", hr), 0);
    LONG status = 0;
    request->get_status(&status);
    if (options.failOnHttpError && status >= 400)
        return fail("HTTP status " + std::to_string(status), status);

    CComVariant body;
    if (FAILED(request->get_responseBody(&body)) || body.vt != (VT_ARRAY | VT_UI1) || !body.parray)
        return fail("no answer body", status);
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(body.parray, 1, &lower);
    SafeArrayGetUBound(body.parray, 1, &upper);
    const std::size_t size = upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0;
    // The request hands the answer over whole, so the cap is held to it here.
    if (size > options.maxBytes)
        return fail("answer larger than the size cap", status);
    void* data = nullptr;
    if (size && FAILED(SafeArrayAccessData(body.parray, &data)))
        return fail("no answer body", status);
    const bool ok = LoadXml(std::string_view(static_cast<const char*>(data), size), options.maxBytes);
    if (size)
        SafeArrayUnaccessData(body.parray);
    m_state->httpStatus = status;
    return ok;
}

bool CXmlDocument::IsLoaded() const { return m_state->doc != nullptr; }
long CXmlDocument::HttpStatus() const { return m_state->httpStatus; }
bool CXmlDocument::TextLimitReached() const { return m_state->budget.reached; }
const std::string& CXmlDocument::LoadError() const { return m_state->loadError; }

bool CXmlDocument::SetSelectionNamespaces(std::string_view text)
{
    std::optional<detail::NamespaceList> parsed = detail::ParseSelectionNamespaces(text);
    if (!parsed)
        return false;
    m_state->namespaces = std::move(*parsed);
    m_state->ApplyNamespaces();
    return true;
}

std::vector<CXmlNode> CXmlDocument::SelectNodes(const std::string& xpath) const
{
    return Select(m_state, nullptr, xpath, false);
}

std::optional<CXmlNode> CXmlDocument::SelectSingleNode(const std::string& xpath) const
{
    return First(Select(m_state, nullptr, xpath, true));
}

std::vector<CXmlNode> CXmlNode::SelectNodes(const std::string& xpath) const
{
    return Select(m_state, static_cast<IXMLDOMNode*>(m_node), xpath, false);
}

std::optional<CXmlNode> CXmlNode::SelectSingleNode(const std::string& xpath) const
{
    return First(Select(m_state, static_cast<IXMLDOMNode*>(m_node), xpath, true));
}

std::string CXmlNode::Text() const
{
    std::string text;
    auto* node = static_cast<IXMLDOMNode*>(m_node);
    if (node && !NodeText(*m_state, node, text))
        text.clear();
    return text;
}

std::optional<std::string> CXmlNode::GetAttribute(const std::string& name) const
{
    auto* node = static_cast<IXMLDOMNode*>(m_node);
    // Only attributes in no namespace: a prefixed name or a namespace declaration is none.
    if (!node || name.empty() || name.find_first_of(std::string_view(":\0", 2)) != std::string::npos ||
        name == "xmlns")
        return std::nullopt;
    CComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(kIidXmlDomElement, reinterpret_cast<void**>(&element))) || !element)
        return std::nullopt;
    CComBSTR attributeName = Utf8Bstr(name);
    CComPtr<IXMLDOMAttribute> attribute;
    if (element->getAttributeNode(attributeName, &attribute) != S_OK || !attribute)
        return std::nullopt;
    std::string value;
    if (!NodeText(*m_state, attribute, value))
        return std::nullopt;
    return value;
}

std::string CXmlNode::Name() const
{
    auto* node = static_cast<IXMLDOMNode*>(m_node);
    CComBSTR name;
    if (!node || FAILED(node->get_baseName(&name)))
        return {};
    return WideToUtf8(BstrView(name));
}

} // namespace platform::xml
