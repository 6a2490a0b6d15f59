#include "platform/xml/HtmlXPath.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>

#include "platform/xml/LibXml.h"

namespace platform::xml {

std::string HtmlFirstNodeText(std::string_view markup, const std::string& xpath) {
    std::string text;
    if (xpath.empty() || xpath.find('\0') != std::string::npos ||
        markup.size() > static_cast<std::size_t>(INT_MAX))
        return text;
    detail::EnsureLibXml();
    detail::SilentErrors silent;
    // The markup is UTF-8 whatever a meta element inside it claims, so the encoding is given;
    // otherwise the parser's defaults hold (implied html and body elements, blanks kept).
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    htmlDocPtr doc = htmlReadMemory(markup.data(), static_cast<int>(markup.size()), nullptr, "UTF-8", options);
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
