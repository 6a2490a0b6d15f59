#include "platform/xml/HtmlXPath.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/xml/LibXml.h"
#include "platform/xml/ProcessArena.h"

namespace platform::xml {

namespace {

// The markup handed to the parser piece by piece, as a file would be, so that it does not copy
// the whole text into a buffer of its own first. Past 2 GiB it stops and marks the markup too long.
struct MarkupReader {
    const MarkupSource& source;
    std::size_t delivered = 0;
    bool tooLong = false;
};

// The parser takes a short read for all there is for now and may cut an entity or a tag there,
// so the buffer is filled up to the end of the markup.
int ReadMarkup(void* context, char* buffer, int length) {
    auto* reader = static_cast<MarkupReader*>(context);
    if (length <= 0 || reader->tooLong)
        return 0;
    const auto room = static_cast<std::size_t>(length);
    std::size_t filled = 0;
    while (filled < room) {
        const std::size_t n = std::min(reader->source(buffer + filled, room - filled), room - filled);
        if (n == 0)
            break;
        filled += n;
    }
    reader->delivered += filled;
    if (reader->delivered > static_cast<std::size_t>(INT_MAX)) {
        reader->tooLong = true;
        return 0;
    }
    return static_cast<int>(filled);
}

int CloseMarkup(void*) { return 0; }

// How deep the parsed tree may nest, as in the browser's own parser: an element that would be
// deeper is placed beside the deepest open element instead of inside it, with its content, so
// the parse goes on to the end of the markup however deep the page nests. The tree then never
// gets deeper than this, so whatever walks it later (XPath, the text content, freeing) has a
// bounded depth, and the parser's stack of open elements costs a few bytes per element that
// the markup itself spells out.
constexpr int kMaxTreeDepth = 512;

void StartElementWithinDepth(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto* ctxt = static_cast<htmlParserCtxtPtr>(context);
    xmlNodePtr open = ctxt->node;
    if (ctxt->nodeNr < kMaxTreeDepth || !open || !open->parent || open->parent->type != XML_ELEMENT_NODE) {
        xmlSAX2StartElement(context, name, attributes);
        return;
    }
    // The tree builder appends to ctxt->node and then opens the new element on its stack.
    ctxt->node = open->parent;
    xmlSAX2StartElement(context, name, attributes);
    if (ctxt->node == open->parent)
        ctxt->node = open;  // nothing was opened
}

void EndElementWithinDepth(void* context, const xmlChar* name) {
    auto* ctxt = static_cast<htmlParserCtxtPtr>(context);
    xmlSAX2EndElement(context, name);
    // After an element placed beside, the element open again may end in a text node that the
    // tree builder still thinks it is filling (its bookkeeping is of the last text it wrote);
    // zero tells it to append to that node afresh. Elsewhere the closed element is the last
    // child, and nothing changes.
    if (ctxt->node && ctxt->node->last && ctxt->node->last->type == XML_TEXT_NODE)
        ctxt->nodemem = 0;
}

// The whole markup parsed as HTML, or null. The tree's depth is bounded as above; the parser's
// own limit on nesting is lifted for that (and with it the limits meant for trees built from
// untrusted XML, which the bounded tree does not need).
htmlDocPtr ParseHtml(MarkupReader& reader) {
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    ctxt->sax->startElement = StartElementWithinDepth;
    ctxt->sax->endElement = EndElementWithinDepth;
    // The markup is UTF-8 whatever a meta element inside it claims, so the encoding is given;
    // otherwise the parser's defaults hold (implied html and body elements, blanks kept); small
    // text nodes are stored compactly, which changes nothing but speed.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT |
                        XML_PARSE_HUGE;
    htmlDocPtr doc = htmlCtxtReadIO(ctxt, ReadMarkup, CloseMarkup, &reader, nullptr, "UTF-8", options);
    htmlFreeParserCtxt(ctxt);
    if (doc && reader.tooLong) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

} // namespace

std::string HtmlFirstNodeText(std::string_view markup, const std::string& xpath, ParsedTree tree) {
    if (markup.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const MarkupSource source = [&markup](char* buffer, std::size_t length) {
        const std::size_t n = std::min(markup.size(), length);
        std::memcpy(buffer, markup.data(), n);
        markup.remove_prefix(n);
        return n;
    };
    return HtmlFirstNodeText(source, xpath, tree);
}

std::string HtmlFirstNodeText(const MarkupSource& source, const std::string& xpath, ParsedTree tree) {
    std::string text;
    if (xpath.empty() || xpath.find('\0') != std::string::npos)
        return text;
    if (tree == ParsedTree::LeaveUntilExit)
        detail::UseProcessArena();
    detail::EnsureLibXml();
    detail::SilentErrors silent;
    MarkupReader reader{source};
    htmlDocPtr doc = ParseHtml(reader);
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
    if (tree == ParsedTree::Free)
        xmlFreeDoc(doc);
    return text;
}

} // namespace platform::xml
