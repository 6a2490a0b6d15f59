// The line rules of the catalogue files "prices.txt" and "coupons.txt".
#include "addon/catalogue/CatalogueImport.h"

#include "addon/catalogue/NarrowText.h"
#include "platform/text/Text.h"

#include <cstring>

namespace vantro {

namespace {

// Longest line, line feed not counted.
constexpr std::size_t kMaxLine = 1023;

// Calls handle(line) for each line of text (up to its first zero byte or size) until the end
// or a line that is too long.
template <typename Handle>
void ForEachLine(const char* text, std::size_t size, Handle handle)
{
    if (!text)
        return;
    const char* end = static_cast<const char*>(std::memchr(text, '\0', size));
    if (!end)
        end = text + size;
    std::string line;
    std::vector<std::string> fields;
    for (const char* p = text; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = lf ? lf : end;
        if (static_cast<std::size_t>(lineEnd - p) > kMaxLine)
            return;
        line.assign(p, lineEnd);
        handle(line, fields);
        p = lf ? lf + 1 : end;
    }
}

void TrimTrailingSpace(std::string& text)
{
    std::size_t keep = text.find_last_not_of(" \t\r\n\v\f");
    text.erase(keep == std::string::npos ? 0 : keep + 1);
}

} // namespace

std::size_t SplitString(const std::string& text, char separator, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t at = FindNarrowChar(text, 0, separator); at != std::string::npos;
         at = FindNarrowChar(text, at + 1, separator)) {
        fields.emplace_back(text, start, at - start);
        start = at + 1;
        ++count;
    }
    if (count == 0)
        return 0;
    fields.emplace_back(text, start, std::string::npos);
    return count;
}

void ParseShopLines(const char* text, std::size_t size, ShopList& shops)
{
    ForEachLine(text, size, [&shops](const std::string& line, std::vector<std::string>& fields) {
        SplitString(line, '|', fields);
        if (fields.size() < 6)
            return;
        TrimTrailingSpace(fields[5]);
        ShopRecord shop;
        shop.name = platform::NarrowToWide(fields[0]);
        shop.detail = platform::NarrowToWide(fields[1]);
        shop.domposition = platform::NarrowToWide(fields[2]);
        shop.backlink = platform::NarrowToWide(fields[3]);
        shop.country = platform::NarrowToWide(fields[4]);
        shop.service = platform::NarrowToWide(fields[5]);
        shops.push_back(std::move(shop));
    });
}

void ParseCouponLines(const char* text, std::size_t size, CouponList& coupons)
{
    ForEachLine(text, size, [&coupons](const std::string& line, std::vector<std::string>& fields) {
        SplitString(line, '|', fields);
        if (fields.size() < 4)
            return;
        CouponRecord coupon;
        coupon.name = platform::NarrowToWide(fields[0]);
        coupon.coupon = platform::NarrowToWide(fields[1]);
        coupon.deal = platform::NarrowToWide(fields[2]);
        coupon.link_id = platform::NarrowToWide(fields[3]);
        coupons.push_back(std::move(coupon));
    });
}

} // namespace vantro
