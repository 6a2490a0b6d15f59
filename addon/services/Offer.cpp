#include "addon/services/Offer.h"

#include <limits>
#include <memory>

#include "addon/services/ServicePangora.h"
#include "addon/services/ServiceShopping.h"
#include "platform/text/Text.h"

namespace vantro {

void RetrieveOffers(std::wstring service, std::wstring productName, std::wstring country,
                    std::wstring partnerId, OfferList& offers) {
    std::unique_ptr<IShopService> shopService;
    if (service == L"pangora")
        shopService = std::make_unique<CServicePangora>();
    else
        shopService = std::make_unique<CServiceShopping>();
    shopService->RetrieveDataProductName(std::move(productName), std::move(country),
                                         std::move(partnerId), offers);
}

namespace {

// Bytes that stay as they are; "%" is among them, so an already escaped value passes through.
bool IsKeptByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '\'': case '(': case ')': case '*': case '-':
    case '.': case '/': case ':': case '_': case '~': case '%':
        return true;
    default:
        return false;
    }
}

constexpr std::size_t kMaxEscaped = 1023;
constexpr char kHex[] = "0123456789abcdef";

// Bytes that cannot stand in a URL's query as they are.
bool IsUrlUnsafeByte(unsigned char c) {
    if (c <= 0x20 || c >= 0x7f)
        return true;
    switch (c) {
    case '"': case '#': case '<': case '>': case '[': case '\\':
    case ']': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return false;
    }
}

// TEXT in UTF-8 with every byte that KEEP refuses written as "%" and two lower-case hex digits;
// empty when that would be longer than MAXIMUM.
template <class Keep>
std::wstring PercentEncode(const std::wstring& text, Keep keep, std::size_t maximum) {
    const std::string bytes = platform::WideToUtf8(text);
    std::wstring escaped;
    escaped.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            escaped.push_back(static_cast<wchar_t>(c));
        } else {
            escaped.push_back(L'%');
            escaped.push_back(static_cast<wchar_t>(kHex[c >> 4]));
            escaped.push_back(static_cast<wchar_t>(kHex[c & 0x0f]));
        }
        if (escaped.size() > maximum)
            return {};
    }
    return escaped;
}

} // namespace

std::wstring EscapeQueryValue(const std::wstring& value) {
    if (value.empty())
        return {};
    return PercentEncode(value, IsKeptByte, kMaxEscaped);
}

std::wstring EscapePartnerId(const std::wstring& partnerId) {
    return PercentEncode(partnerId, [](unsigned char c) { return !IsUrlUnsafeByte(c); },
                         std::numeric_limits<std::size_t>::max());
}

} // namespace vantro
