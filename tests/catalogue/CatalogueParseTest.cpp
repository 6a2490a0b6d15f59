// The line rules of the catalogue files.
#include "addon/catalogue/CatalogueImport.h"
#include "platform/text/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

std::string Fixture(const char* name)
{
    return vantro::test::ReadFile(vantro::test::SourceDir() / "tests" / "catalogue" / "fixtures" / name);
}

ShopList Shops(const std::string& text)
{
    ShopList shops;
    ParseShopLines(text.data(), text.size(), shops);
    return shops;
}

CouponList Coupons(const std::string& text)
{
    CouponList coupons;
    ParseCouponLines(text.data(), text.size(), coupons);
    return coupons;
}

TEST(SplitString, Cases)
{
    struct Case {
        const char* text;
        std::size_t separators;
        std::vector<std::string> fields;
    } cases[] = {
        {"", 0, {}},
        {"no separator", 0, {}},
        {"a|b", 1, {"a", "b"}},
        {"|", 1, {"", ""}},
        {"a||b", 2, {"a", "", "b"}},
        {"a|", 1, {"a", ""}},
        {"|a", 1, {"", "a"}},
        {"x|y|z\r", 2, {"x", "y", "z\r"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields{"left over"};
        EXPECT_EQ(SplitString(c.text, '|', fields), c.separators) << c.text;
        EXPECT_EQ(fields, c.fields) << c.text;
    }
}

TEST(ParseShopLines, FixtureWithCrLfLineEnds)
{
    ShopList shops = Shops(Fixture("prices-crlf.txt"));
    ASSERT_EQ(shops.size(), 5u);
    EXPECT_EQ(shops[0].name, L"shop-one.example");
    EXPECT_EQ(shops[0].detail, L"/product/\\d+");
    EXPECT_EQ(shops[0].domposition, L"//h1[@id=\"title\"]");
    EXPECT_EQ(shops[0].backlink, L"https://shop-one.example/");
    EXPECT_EQ(shops[0].country, L"de");
    EXPECT_EQ(shops[0].service, L"shopping"); // the carriage return is gone
    EXPECT_EQ(shops[1].service, L"pangora");  // and trailing blanks and tabs with it
    // Five fields: skipped. Seven: the first six, the sixth trimmed although it is not last.
    EXPECT_EQ(shops[2].name, L"seven.example");
    EXPECT_EQ(shops[2].service, L"shopping");
    // Empty fields are fields.
    EXPECT_EQ(shops[3].name, L"");
    EXPECT_EQ(shops[3].service, L"");
    // The last line needs no line feed.
    EXPECT_EQ(shops[4].name, L"last.example");
    EXPECT_EQ(shops[4].service, L"pangora");
}

TEST(ParseCouponLines, FixtureWithCrLfLineEnds)
{
    CouponList coupons = Coupons(Fixture("coupons-crlf.txt"));
    ASSERT_EQ(coupons.size(), 3u);
    EXPECT_EQ(coupons[0].name, L"shop-one.example");
    EXPECT_EQ(coupons[0].coupon, L"3");
    EXPECT_EQ(coupons[0].deal, L"2");
    EXPECT_EQ(coupons[0].link_id, L"101\r"); // nothing is trimmed in coupons
    EXPECT_FALSE(coupons[0].visited);
    EXPECT_EQ(coupons[1].coupon, L"");       // two separators side by side
    EXPECT_EQ(coupons[1].link_id, L"102");   // a fifth field takes the carriage return
    EXPECT_EQ(coupons[2].name, L"three.example");
}

TEST(ParseLines, LineLengthLimit)
{
    auto line = [](std::size_t length, const char* tag) {
        std::string text = std::string(tag) + "|1|2|";
        return text + std::string(length - text.size(), 'x');
    };
    std::string text = line(1023, "first") + "\n" + line(1023, "second") + "\r\n" + line(1024, "long") + "\n" +
                       line(20, "after") + "\n";
    CouponList coupons = Coupons(text);
    // 1023 characters fit, the carriage return counts as one of them; the 1024-character
    // line ends the reading.
    ASSERT_EQ(coupons.size(), 1u);
    EXPECT_EQ(coupons[0].name, L"first");
    EXPECT_EQ(coupons[0].link_id.size(), 1023u - 10u);

    CouponList exact = Coupons(line(1022, "cr") + "\r\n" + line(30, "next") + "\n");
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[0].link_id.back(), L'\r');

    // A long last line without a line feed ends the reading just the same.
    EXPECT_EQ(Coupons(line(30, "a") + "\n" + line(1024, "b")).size(), 1u);
    EXPECT_EQ(Shops(std::string(5000, '|')).size(), 0u);
}

TEST(ParseLines, ZeroByteAndSizeEndTheText)
{
    std::string text = std::string("a.example|1|2|3\nb.example|1|2|3\n", 32) + std::string("\0c.example|1|2|3\n", 17);
    CouponList coupons = Coupons(text);
    ASSERT_EQ(coupons.size(), 2u);
    EXPECT_EQ(coupons[1].name, L"b.example");

    std::string cut = "a.example|1|2|3\nb.exa";
    CouponList first;
    ParseCouponLines(cut.data(), 16, first);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].link_id, L"3");

    EXPECT_TRUE(Coupons("").empty());
    CouponList none;
    ParseCouponLines(nullptr, 0, none);
    EXPECT_TRUE(none.empty());
}

TEST(ParseLines, RecordsKeepTheirLineOrderAndTheirText)
{
    // The lines are text of the narrow character set; this one's is UTF-8 (on Windows too,
    // where it would be the ANSI code page).
    ASSERT_TRUE(platform::SetNarrowLocale("C.UTF-8"));
    struct Restore {
        ~Restore() { platform::SetNarrowLocale(""); }
    } restore;
    ShopList shops = Shops("b|1|x|y|de|s\na|2|x|y|de|s\nm\xc3\xbcller.example|3|x|y|de|s\n");
    ASSERT_EQ(shops.size(), 3u);
    EXPECT_EQ(shops[0].name, L"b");
    EXPECT_EQ(shops[1].name, L"a");
    EXPECT_EQ(shops[2].name, L"m\u00fcller.example");
}

} // namespace
