// The line rules of the catalogue files "prices.txt" and "coupons.txt".
#include "addon/catalogue/CatalogueImport.h"

#include "addon/catalogue/NarrowText.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vantro {

namespace {

// Longest line, line feed not counted.
constexpr std::size_t kMaxLine = 1023;

// Cuts text at every separator into views of it; the rules of SplitString.
std::size_t SplitView(std::string_view text, char separator, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t count = 0;
    std::size_t start = 0;
    auto cut = [&](std::size_t at) {
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
        ++count;
    };
    // Where a byte can only be a whole character (and in a line of ASCII alone) a byte search
    // finds the separators; otherwise one walk over the characters tells trail bytes apart.
    if (platform::NarrowAsciiIsAlwaysWhole() || static_cast<unsigned char>(separator) >= 0x80 || IsAsciiOnly(text)) {
        for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, at + 1))
            cut(at);
    } else {
        for (std::size_t at = 0; at < text.size(); at += platform::NarrowCharLength(text.substr(at)))
            if (text[at] == separator)
                cut(at);
    }
    if (count == 0)
        return 0;
    fields.push_back(text.substr(start));
    return count;
}

// The text up to its first zero byte (or size).
std::string_view CatalogueText(const char* text, std::size_t size)
{
    if (!text)
        return std::string_view();
    const char* end = static_cast<const char*>(std::memchr(text, '\0', size));
    return std::string_view(text, end ? static_cast<std::size_t>(end - text) : size);
}

// Calls handle(fields) for the fields of each line until the end of the text or a line that is
// too long; false in the second case.
template <typename Handle>
bool ForEachLine(std::string_view text, Handle handle)
{
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (line.size() > kMaxLine)
            return false;
        SplitView(line, '|', fields);
        handle(fields);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return true;
}

// ForEachLine over the text up to its first zero byte; false when the zero byte or a line
// that is too long ended the reading.
template <typename Handle>
bool ForEachCatalogueLine(const char* text, std::size_t size, Handle handle)
{
    std::string_view catalogue = CatalogueText(text, size);
    return ForEachLine(catalogue, handle) && catalogue.size() == size;
}

// At most how many records the text can give: one per line, and a record's line holds at
// least its separators and a line feed.
std::size_t MostRecords(std::string_view text, std::size_t fieldsNeeded)
{
    std::size_t lines = 1;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        ++lines;
    std::size_t bySize = text.size() / fieldsNeeded + 1;
    return lines < bySize ? lines : bySize;
}

std::string_view TrimTrailingSpace(std::string_view text)
{
    std::size_t keep = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(0, keep == std::string_view::npos ? 0 : keep + 1);
}

} // namespace

std::size_t SplitString(const std::string& text, char separator, std::vector<std::string>& fields)
{
    std::vector<std::string_view> views;
    std::size_t count = SplitView(text, separator, views);
    fields.assign(views.begin(), views.end());
    return count;
}

bool ForEachShopRecord(const char* text, std::size_t size, const std::function<void(NarrowFields)>& add)
{
    std::string_view record[6];
    return ForEachCatalogueLine(text, size, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() < 6)
            return;
        std::copy(fields.begin(), fields.begin() + 5, record);
        record[5] = TrimTrailingSpace(fields[5]);
        add(record);
    });
}

bool ForEachCouponRecord(const char* text, std::size_t size, const std::function<void(NarrowFields)>& add)
{
    return ForEachCatalogueLine(text, size, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() >= 4)
            add(fields.data());
    });
}

void ParseShopLines(const char* text, std::size_t size, ShopList& shops)
{
    shops.reserve(shops.size() + MostRecords(CatalogueText(text, size), 6));
    ForEachShopRecord(text, size, [&shops](NarrowFields fields) {
        shops.push_back(ShopRecord{NarrowToWideFast(fields[0]), NarrowToWideFast(fields[1]), NarrowToWideFast(fields[2]),
                                   NarrowToWideFast(fields[3]), NarrowToWideFast(fields[4]), NarrowToWideFast(fields[5])});
    });
}

void ParseCouponLines(const char* text, std::size_t size, CouponList& coupons)
{
    coupons.reserve(coupons.size() + MostRecords(CatalogueText(text, size), 4));
    ForEachCouponRecord(text, size, [&coupons](NarrowFields fields) {
        coupons.push_back(CouponRecord{NarrowToWideFast(fields[0]), NarrowToWideFast(fields[1]),
                                       NarrowToWideFast(fields[2]), NarrowToWideFast(fields[3]), false});
    });
}

} // namespace vantro
