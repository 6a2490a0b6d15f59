/*
 * Keeps libxml2 quiet and cut off from outside resources: EnsureLibXml changes process-wide state
 * once, while each SilentErrors saves the current handlers and puts them back on destruction, so
 * nested guards unwind correctly.
 */
#include "platform/xml/LibXml.h"

#include <mutex>

namespace platform::xml::detail {

namespace {

void IgnoreStructured(void*, xmlErrorPtr) {}
void IgnoreGeneric(void*, const char*, ...) {}

xmlParserInputPtr RefuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

} // namespace

void EnsureLibXml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseEntity);
    });
}

// Each handler is saved with its context before the body replaces both.
SilentErrors::SilentErrors()
    : m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext),
      m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
    xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
}

SilentErrors::~SilentErrors() {
    xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    xmlSetGenericErrorFunc(m_genericContext, m_generic);
}

xmlXPathContextPtr NewSilentContext(xmlDocPtr doc) {
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (ctx) {
        // XPath evaluation reports to the context's own handler when one is set, not to the
        // general one.
        ctx->error = IgnoreStructured;
        ctx->userData = nullptr;
    }
    return ctx;
}

} // namespace platform::xml::detail
