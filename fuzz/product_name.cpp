// Fuzz target of the product-name extraction: the input is an XPath expression and the body
// markup, separated by the first zero byte (all markup, with "//h1", when there is none).
// Checks that parsing and evaluation never crash, hang or print, and that markup in UTF-8 gives
// the name its wide form gives.
#include "addon/services/ProductName.h"
#include "platform/text/Text.h"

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
    // Saved pages are read as UTF-8 without a wide copy; the name must be the same.
    if (vantro::ExtractProductNameFromMarkup(platform::Utf8ToWide(markup), expression) !=
        vantro::ExtractProductNameFromUtf8Markup(markup, expression))
        std::abort();
    return 0;
}
