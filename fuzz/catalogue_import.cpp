// The catalogue file parser on arbitrary bytes: it must not crash, and what it produces must
// follow the line rules.
#include "addon/catalogue/CatalogueImport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
    // Aborting, unlike assert, also works in builds with NDEBUG, and the fuzzer records it as a
    // crash.
    if (!condition)
        std::abort();
}

bool HasTrailingSpace(const std::wstring& text)
{
    // The search includes the terminator, so a final zero character counts as trailing space too.
    return !text.empty() && std::wcschr(L" \t\r\n\v\f", text.back()) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    vantro::ShopList shops;
    vantro::ParseShopLines(text, size, shops);
    for (const auto& shop : shops) {
        Check(!HasTrailingSpace(shop.service));
        for (const std::wstring* field : {&shop.name, &shop.detail, &shop.domposition, &shop.backlink, &shop.country})
            Check(field->size() <= 1023 && field->find(L'|') == std::wstring::npos &&
                  field->find(L'\n') == std::wstring::npos);
    }
    vantro::CouponList coupons;
    vantro::ParseCouponLines(text, size, coupons);
    // Here the 1023 limit holds for the four fields together, whereas each shop field is measured
    // alone.
    for (const auto& coupon : coupons) {
        Check(!coupon.visited);
        Check(coupon.name.size() + coupon.coupon.size() + coupon.deal.size() + coupon.link_id.size() <= 1023);
    }

    // Splitting and joining again gives the text back.
    std::string line(text ? text : "", size);
    std::vector<std::string> fields;
    std::size_t separators = vantro::SplitString(line, '|', fields);
    // Without a separator the fields stay empty, even when the line has text, so there is nothing
    // to join.
    if (separators == 0) {
        Check(fields.empty());
    } else {
        // Empty fields must be kept: "a||b" has two separators and gives "a", "" and "b", which
        // join to the same line.
        Check(fields.size() == separators + 1);
        std::string joined = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i)
            joined += "|" + fields[i];
        Check(joined == line);
    }
    return 0;
}
