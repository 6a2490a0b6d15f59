// Fuzz target of the product-name extraction: the input is an XPath expression and the body
// markup, separated by the first zero byte (all markup, with "//h1", when there is none).
// Checks that parsing and evaluation never crash, hang or print, that the one-pass lowering of
// wide markup gives what lowering then converting gives, and that markup in UTF-8 gives the name
// its wide form gives, and that the markup lowered in small pieces joins up to the whole.
#include "addon/services/ProductName.h"
#include "platform/text/Text.h"
#include "platform/xml/HtmlXPath.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view xpath = cut == std::string_view::npos ? std::string_view("//h1") : input.substr(0, cut);
    const std::string_view markup = cut == std::string_view::npos ? input : input.substr(cut + 1);
    const std::wstring expression = platform::Utf8ToWide(xpath);
    const std::wstring wide = platform::Utf8ToWide(markup);
    // The wide markup is lowered and written as UTF-8 in one pass; the name must be what lowering
    // first and converting afterwards gives.
    const std::wstring name = vantro::ExtractProductNameFromMarkup(wide, expression);
    if (!expression.empty() &&
        name != platform::Utf8ToWide(platform::xml::HtmlFirstNodeText(
                    platform::WideToUtf8(vantro::LowerCase(wide)), platform::WideToUtf8(vantro::LowerCase(expression)))))
        std::abort();
    // Saved pages are read as UTF-8 without a wide copy; the name must be the same.
    if (name != vantro::ExtractProductNameFromUtf8Markup(markup, expression))
        std::abort();
    vantro::CLoweredMarkup pieces(markup);
    std::string joined;
    char piece[3];
    while (const std::size_t n = pieces.Read(piece, sizeof piece))
        joined.append(piece, n);
    if (joined != vantro::CLoweredMarkup(markup).ReadAll())
        std::abort();
    return 0;
}
