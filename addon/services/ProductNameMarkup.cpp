// The product name read out of markup: lowered on its way into the HTML parser.
#include "addon/services/ProductName.h"

#include "addon/services/LoweredMarkup.h"
#include "platform/text/Text.h"
#include "platform/xml/HtmlXPath.h"

namespace vantro {

namespace {

// Shared by the wide and the UTF-8 entry points: the parser pulls the markup through a callback,
// piece by piece, and the node's text comes back as UTF-8 to be widened.
template <class Text>
std::wstring NameInLoweredMarkup(Text markup, const std::wstring& domposition, platform::xml::ParsedTree tree) {
    if (domposition.empty())
        return {};
    CLoweredMarkup lowered(markup);
    // Captured by reference, so LOWERED must outlive the parse; each call goes on where the last
    // one stopped.
    const platform::xml::MarkupSource source = [&lowered](char* buffer, std::size_t length) {
        return lowered.Read(buffer, length);
    };
    // The expression is lowered like the markup, or //H1 would find nothing in a page whose tags
    // have become h1.
    return platform::Utf8ToWide(
        platform::xml::HtmlFirstNodeText(source, CLoweredMarkup(std::wstring_view(domposition)).ReadAll(), tree));
}

} // namespace

std::wstring ExtractProductNameFromMarkup(const std::wstring& bodyMarkup, const std::wstring& domposition) {
    return NameInLoweredMarkup(std::wstring_view(bodyMarkup), domposition, platform::xml::ParsedTree::Free);
}

std::wstring ExtractProductNameFromUtf8Markup(std::string_view bodyMarkup, const std::wstring& domposition,
                                              platform::xml::ParsedTree tree) {
    return NameInLoweredMarkup(bodyMarkup, domposition, tree);
}

} // namespace vantro
