#include "platform/xml/HtmlXPath.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/xml/LibXml.h"

namespace platform::xml {

namespace {

// The markup handed to the parser piece by piece, as a file would be, so that it does not copy
// the whole text into a buffer of its own first.
struct MarkupReader {
    std::string_view rest;
};

int ReadMarkup(void* context, char* buffer, int length) {
    auto* reader = static_cast<MarkupReader*>(context);
    const std::size_t n = std::min(reader->rest.size(), static_cast<std::size_t>(length < 0 ? 0 : length));
    std::memcpy(buffer, reader->rest.data(), n);
    reader->rest.remove_prefix(n);
    return static_cast<int>(n);
}

int CloseMarkup(void*) { return 0; }

} // namespace

std::string HtmlFirstNodeText(std::string_view markup, const std::string& xpath) {
    std::string text;
    if (xpath.empty() || xpath.find('\0') != std::string::npos ||
        markup.size() > static_cast<std::size_t>(INT_MAX))
        return text;
    detail::EnsureLibXml();
    detail::SilentErrors silent;
    // The markup is UTF-8 whatever a meta element inside it claims, so the encoding is given;
    // otherwise the parser's defaults hold (implied html and body elements, blanks kept); small
    // text nodes are stored compactly, which changes nothing but speed.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    MarkupReader reader{markup};
    htmlDocPtr doc = htmlReadIO(ReadMarkup, CloseMarkup, &reader, nullptr, "UTF-8", options);
    if (!doc)
        return text;
    if (xmlXPathContextPtr ctx = detail::NewSilentContext(doc)) {
        xmlXPathObjectPtr result =
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx);
        if (result && result->type == XPATH_NODESET && result->nodesetval &&
            result->nodesetval->nodeNr > 0) {
            if (xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[0])) {
                text = reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
        }
        if (result)
            xmlXPathFreeObject(result);
        xmlXPathFreeContext(ctx);
    }
    xmlFreeDoc(doc);
    return text;
}

} // namespace platform::xml
