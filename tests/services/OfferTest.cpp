/*
 * Pins down the basics that offers and search URLs are built on. A new COffer is visible with
 * shipping 0.0, and an OfferList keeps its order when the first entry is erased. EscapeQueryValue
 * turns a text into percent escapes with lower-case hex digits, or into an empty text when the
 * result would be too long.
 */
#include <gtest/gtest.h>

#include <string>

#include "addon/services/Offer.h"

namespace vantro {
namespace {

TEST(COfferTest, FreshOfferHasShippingZeroVisibleAndEmptyTexts) {
    const COffer o;
    EXPECT_EQ(o.shipping, L"0.0");
    EXPECT_TRUE(o.visible);
    for (const std::wstring* f : {&o.text, &o.shop, &o.price, &o.curr, &o.url, &o.description,
                                  &o.stockstatus, &o.delivery, &o.payment, &o.logo, &o.logoWidth,
                                  &o.logoHeight, &o.shoplogo, &o.shoplogoWidth, &o.shoplogoHeight})
        EXPECT_TRUE(f->empty());
}

TEST(OfferListTest, RemovingTheFirstMovesTheOthersUpInOrder) {
    OfferList list;
    for (const wchar_t* t : {L"a", L"b", L"c"}) {
        COffer o;
        o.text = t;
        list.push_back(o);
    }
    list.erase(list.begin());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, L"b");
    EXPECT_EQ(list[1].text, L"c");
}

TEST(EscapeQueryValueTest, Table) {
    struct Case { std::wstring in, out; };
    // Escapes are made from UTF-8 bytes: the euro sign is one character and becomes %e2%82%ac,
    // nine characters. A percent sign passes unchanged, so 100% stays 100%.
    const Case cases[] = {
        {L"", L""},
        {L"a b&c", L"a%20b%26c"},
        {L"100%", L"100%"},
        {L"Gr\u00f6\u00dfe", L"Gr%c3%b6%c3%9fe"},
        {L"(x)*-._~!':/", L"(x)*-._~!':/"},
        {L"tv 40 inch", L"tv%2040%20inch"},
        {L"a&b", L"a%26b"},
        {std::wstring(L"\x01\x0f\x10\x7f", 4), L"%01%0f%10%7f"},
        {L"\"#$&+,;<=>?@[\\]^`{|}", L"%22%23%24%26%2b%2c%3b%3c%3d%3e%3f%40%5b%5c%5d%5e%60%7b%7c%7d"},
        {L"\U0001F600", L"%f0%9f%98%80"},
        {L"\u20ac", L"%e2%82%ac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeQueryValue(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(EscapeQueryValueTest, NulIsEscapedNotEndOfText) {
    // The length 3 is passed because a string built from the bare literal would end at the NUL and
    // hold just the a.
    EXPECT_EQ(EscapeQueryValue(std::wstring(L"a\0b", 3)), L"a%00b");
}

TEST(EscapeQueryValueTest, ResultOf1023CharactersIsKeptAnd1024IsEmpty) {
    EXPECT_EQ(EscapeQueryValue(std::wstring(1023, L'x')), std::wstring(1023, L'x'));
    EXPECT_EQ(EscapeQueryValue(std::wstring(1024, L'x')), L"");
    // 341 spaces need 1023 characters, one more needs 1026: all or nothing.
    EXPECT_EQ(EscapeQueryValue(std::wstring(341, L' ')).size(), 1023u);
    EXPECT_EQ(EscapeQueryValue(std::wstring(342, L' ')), L"");
    // 1022 letters and a blank come to 1022 + 3 = 1025 characters; the letters that would fit are
    // not returned either.
    EXPECT_EQ(EscapeQueryValue(std::wstring(1022, L'x') + L" "), L"");
}

} // namespace
} // namespace vantro
