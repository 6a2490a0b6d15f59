// Process-wide set-up of libxml2 for the XML stand-in, and the guard that keeps its error
// reports off the terminal. Internal to platform/xml.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

namespace platform::xml::detail {

// Initialises the parser once and replaces the external entity loader with one that refuses
// every resource, so no parse of this process ever reads a file or the network.
void EnsureLibXml();

// Swallows libxml2's error reports on this thread while it exists.
class SilentErrors {
public:
    SilentErrors();
    ~SilentErrors();
    SilentErrors(const SilentErrors&) = delete;
    SilentErrors& operator=(const SilentErrors&) = delete;

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
};

// An XPath context on `doc` whose errors go nowhere. Caller frees it.
xmlXPathContextPtr NewSilentContext(xmlDocPtr doc);

} // namespace platform::xml::detail
