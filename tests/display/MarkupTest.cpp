/*
 * Pins the exact markup, style sheet and script text that the overlay builders return for given
 * offers, coupons and labels. Offer and Offers supply numbered sample data, while Count and Rows
 * reduce long markup to values that are easy to compare. The checks compare text without a
 * browser, so even a changed space in a builder can fail them. Labels depend on the locale in the
 * environment: the last test switches it to German and then sets C.UTF-8, because other tests here
 * expect English labels.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "addon/display/MarkupText.h"
#include "addon/display/OfferRows.h"
#include "addon/display/OverlayPanel.h"
#include "addon/display/OverlayScript.h"
#include "addon/display/OverlayStyle.h"

namespace {

using vantro::COffer;

// Counts matches that do not overlap, as each search resumes after the previous match: "aa" occurs
// twice in "aaaa". part must not be empty, or the search would never advance.
int Count(const std::wstring& text, const std::wstring& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

COffer Offer(int i)
{
    COffer o;
    o.text = L"Offer " + std::to_wstring(i);
    o.shop = L"Shop " + std::to_wstring(i);
    o.price = std::to_wstring(10 + i) + L".99";
    o.curr = L"EUR";
    o.url = L"http://shop" + std::to_wstring(i) + L".example/item";
    return o;
}

std::vector<COffer> Offers(int n)
{
    std::vector<COffer> list;
    for (int i = 0; i < n; ++i)
        list.push_back(Offer(i));
    return list;
}

// The index arguments of the rows' popup calls, and for each row whether it starts hidden.
std::vector<std::pair<int, bool>> Rows(const std::wstring& table)
{
    std::vector<std::pair<int, bool>> rows;
    // The first group takes the attributes of the row and the second the index just before "event"
    // in its popup call. The lazy .*? stops at the first such call, so each match stays within one
    // row. A visible row is written "<tr >", with the space that the pattern needs.
    std::wregex row(L"<tr ([^>]*)>.*?,(\\d+), event\\);");
    for (std::wsregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it)
        rows.emplace_back(std::stoi((*it)[2].str()), (*it)[1].str() == L"style=\"display:none\"");
    return rows;
}

TEST(OfferRows, VisibleRowsHiddenRowsAndTheToggle)
{
    struct Case {
        int offers;
        int invisible;   // index of an offer with visible cleared, or -1
        std::vector<std::pair<int, bool>> rows;
        bool toggle;
    };
    // The index in a row is the offer's place in the full list, not its row number. With seven
    // offers and number 1 cleared, six remain: 0, 2, 3, 4 and 5 fill the limit of five, and 6
    // starts hidden behind the toggle. With six offers and the last cleared, exactly five remain,
    // so there is no hidden row and no toggle.
    const Case cases[] = {
        {5, -1, {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}}, false},
        {6, -1, {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, true}}, true},
        {7, 1, {{0, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, true}}, true},
        {6, 5, {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}}, false},
        {1, -1, {{0, false}}, false},
    };
    for (const Case& c : cases) {
        auto offers = Offers(c.offers);
        if (c.invisible >= 0)
            offers[c.invisible].visible = false;
        const std::wstring table = vantro::BuildItemsTable(offers, 5);
        EXPECT_EQ(Rows(table), c.rows) << c.offers;
        // rfind with start 0 can match only at the beginning, so a result of 0 means that the
        // table starts with this text.
        EXPECT_EQ(table.rfind(L"<TABLE id=\"vantroItemsTable\" width=\"100%\" border=\"0\" cellpadding=\"0\" "
                              L"cellspacing=\"0\"><TBODY><tr ", 0), 0u);
        const std::wstring toggle =
            L"</TBODY></TABLE><TR><A href=\"#\" class=\"more\" onClick='return onExpandClick(this, event, 5, "
            L"\"More shops...\", \"Less shops...\");'>More shops...</A></TR>";
        if (c.toggle) {
            EXPECT_TRUE(table.ends_with(toggle)) << c.offers;
        } else {
            EXPECT_TRUE(table.ends_with(L"</TBODY></TABLE>")) << c.offers;
            EXPECT_EQ(Count(table, L"onExpandClick"), 0);
        }
    }
}

// A list without offers and a list whose offers are all invisible give the same empty string,
// without a bare table or a toggle.
TEST(OfferRows, NoRowsGiveNoTable)
{
    EXPECT_EQ(vantro::BuildItemsTable({}, 5), L"");
    auto offers = Offers(3);
    for (auto& o : offers)
        o.visible = false;
    EXPECT_EQ(vantro::BuildItemsTable(offers, 5), L"");
}

// Compares the whole row, so that spacing and argument order are pinned as well. The popup
// arguments run text, price, currency, logo, description, shop logo, shipping, stock status,
// delivery, payment, address and index. The comma of "Big, red" is missing in the popup call, and
// without a shop logo the offer text is the link.
TEST(OfferRows, PlainRowAsAWhole)
{
    COffer o = Offer(3);
    o.description = L"Big, red";
    o.stockstatus = L"in stock";
    o.shipping = L"4.90";
    o.logo = L"https://img.example/p.jpg";
    EXPECT_EQ(vantro::BuildOfferRow(o, 3, false),
              L"<tr ><td width=\"88\"><a href=\"http://shop3.example/item\">Offer 3</a></td>"
              L"<td><a  href=\"http://shop3.example/item\">13.99 EUR</a></td>"
              L"<td onmouseover=\"return vx_showProductInfo('Offer 3','13.99','EUR','https://img.example/p.jpg',"
              L"'Big red','','4.90','in stock','','','http://shop3.example/item',3, event);\">"
              L"<div class=\"vx_info\"></div></td>");
}

// The index 7 differs from the sample number 1 on purpose of the check: the popup call must carry
// the index passed in, not anything derived from the offer. With a shop logo the picture replaces
// the text in the first link, and the shop name becomes its alt and title.
TEST(OfferRows, LogoRowAsAWholeAndItsSizeAttributes)
{
    COffer o = Offer(1);
    o.shoplogo = L"http://logos.example/1.gif";
    o.shoplogoWidth = L"90";
    o.shipping = L"";
    const std::wstring row = vantro::BuildOfferRow(o, 7, true);
    EXPECT_EQ(row,
              L"<tr style=\"display:none\"><td width=\"88\"><a href=\"http://shop1.example/item\">"
              L"<img border=\"0\"  width=\"90\" alt=\"Shop 1\" title=\"Shop 1\" src=\"http://logos.example/1.gif\"/>"
              L"</a></td><td><a noshipping=\"true\" href=\"http://shop1.example/item\">11.99 EUR</a></td>"
              L"<td onmouseover=\"return vx_showProductInfo('Offer 1','11.99','EUR','','','http://logos.example/1.gif',"
              L"'','','','','http://shop1.example/item',7, event);\"><div class=\"vx_info\"></div></td>");

    o.shoplogoHeight = L"30";
    o.shoplogoWidth = L"";
    // Each size attribute appears only when its value is set, and an absent one leaves its
    // separating space behind. That is why two spaces stand before alt here and before width in
    // the row above.
    EXPECT_NE(vantro::BuildOfferRow(o, 0, false).find(L"<img border=\"0\" height=\"30\"  alt="), std::wstring::npos);
    o.shoplogoWidth = L"88";
    EXPECT_NE(vantro::BuildOfferRow(o, 0, false).find(L"<img border=\"0\" height=\"30\" width=\"88\" alt="),
              std::wstring::npos);
}

// Only an empty shipping value sets noshipping; "0" and "0.0" count as stated costs. The expected
// texts also pin the spacing, which differs between the two row forms: the attribute is followed
// by two spaces in a text row and by one in a logo row.
TEST(OfferRows, NoShippingAttributeOnlyForAnEmptyShippingValue)
{
    struct Case {
        const wchar_t* shipping;
        const wchar_t* shoplogo;
        const wchar_t* expected;   // the opening of the price link
    };
    const Case cases[] = {
        {L"", L"", L"<td><a noshipping=\"true\"  href="},
        {L"0.0", L"", L"<td><a  href="},
        {L"0", L"", L"<td><a  href="},
        {L"", L"http://l.example/x.png", L"<td><a noshipping=\"true\" href="},
        {L"0.0", L"http://l.example/x.png", L"<td><a  href="},
    };
    for (const Case& c : cases) {
        COffer o = Offer(0);
        o.shipping = c.shipping;
        o.shoplogo = c.shoplogo;
        EXPECT_NE(vantro::BuildOfferRow(o, 0, false).find(c.expected), std::wstring::npos) << c.shipping;
    }
}

// The input is plain text, so "&amp;" is escaped once more. The ampersand has to be handled before
// or together with the other characters, or the "&lt;" made from "<" would turn into "&amp;lt;".
// Commas are dropped, an apostrophe becomes &quot;, and line breaks become backslash escapes. In
// the last case, a backslash and an apostrophe turn into two backslashes and &quot;.
TEST(OfferRows, EscapeForScript)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"it's big, red", L"it&quot;s big red"},
        {L"a\\b", L"a\\\\b"},
        {L"<b>&\"x\"</b>", L"&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;"},
        {L"&amp;", L"&amp;amp;"},
        {L",,,", L""},
        {L"line\none\r\n", L"line\\none\\r\\n"},
        {L"\\'", L"\\\\&quot;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantro::EscapeForScript(c.in), c.out) << c.in;
}

// The same title is written in two ways in one row. The link is HTML text and needs only markup
// escapes, so line breaks and backslashes stay. The popup argument is also a script string, where
// a raw line break is a syntax error; older JavaScript treats U+2028 and U+2029 as line breaks
// too.
TEST(OfferRows, TheTitleShowsInItsRowAsDeliveredAndOnlyThePopupCallEscapesItForTheScript)
{
    struct Case {
        const wchar_t* title;
        const wchar_t* link;      // the row's link text
        const wchar_t* argument;  // the popup call's first argument
    };
    const Case cases[] = {
        {L"line\none", L"line\none", L"line\\none"},
        {L"CR\r\nLF", L"CR\r\nLF", L"CR\\r\\nLF"},
        {L"a\u2028b\u2029c", L"a\u2028b\u2029c", L"a\\u2028b\\u2029c"},
        {L"AC\\DC", L"AC\\DC", L"AC\\\\DC"},
        {L"big, red", L"big, red", L"big red"},
        {L"it's", L"it's", L"it&quot;s"},
        {L"<b>&\"x\"", L"&lt;b&gt;&amp;&quot;x&quot;", L"&lt;b&gt;&amp;&quot;x&quot;"},
    };
    for (const Case& c : cases) {
        COffer o = Offer(0);
        o.text = c.title;
        const std::wstring row = vantro::BuildOfferRow(o, 0, false);
        EXPECT_NE(row.find(std::wstring(L"<a href=\"http://shop0.example/item\">") + c.link + L"</a></td>"),
                  std::wstring::npos)
            << row;
        EXPECT_NE(row.find(std::wstring(L"vx_showProductInfo('") + c.argument + L"','10.99',"), std::wstring::npos)
            << row;
    }
}

TEST(OfferRows, HostileTextsAreWrittenSafelyInEveryField)
{
    // One value combines markup, both kinds of quotes, a comma and a final backslash. Left single,
    // that backslash would escape the closing apostrophe of its popup argument and join it to the
    // next one.
    const std::wstring evil = L"<img src=x onerror=alert(1)>\"q\" 'a',\\";
    COffer o;
    o.text = o.shop = o.price = o.shipping = o.curr = o.description = o.stockstatus = o.delivery = o.payment =
        o.shoplogoWidth = o.shoplogoHeight = evil;
    o.url = L"http://a.example/?q=\"><script>alert(1)</script>&x='y'";
    o.logo = L"https://a.example/i.png?'+alert(1)+'";
    o.shoplogo = L"http://a.example/l.png\" onload=\"alert(1)";
    for (bool hidden : {false, true}) {
        const std::wstring row = vantro::BuildOfferRow(o, 0, hidden);
        // No markup of the values survives: every < is escaped, the only raw quotes are the template's.
        EXPECT_EQ(Count(row, L"<img src=x"), 0) << row;
        EXPECT_EQ(Count(row, L"<script"), 0) << row;
        EXPECT_EQ(Count(row, L"\" onload"), 0) << row;
        // Inside the popup call no value ends its string: each apostrophe is escaped or gone.
        const size_t call = row.find(L"vx_showProductInfo(");
        const std::wstring args = row.substr(call, row.find(L", event);", call) - call);
        std::wstring unescaped;
        for (size_t i = 0; i < args.size(); ++i) {
            // A backslash takes the following character with it, so \' is not counted, while in
            // \\' the two backslashes form a pair and the apostrophe counts as a real string end.
            // Eleven quoted arguments make 22; the index is a bare number and adds none.
            if (args[i] == L'\\') {
                ++i;
                continue;
            }
            if (args[i] == L'\'')
                unescaped.push_back(L'\'');
        }
        EXPECT_EQ(unescaped.size(), 22u) << "11 arguments, each in one pair of quotes: " << args;
        // The attribute of the whole call holds no raw double quote.
        EXPECT_EQ(args.find(L'"'), std::wstring::npos) << args;
    }
    const std::wstring row = vantro::BuildOfferRow(o, 0, false);
    // Inside a double-quoted attribute, apostrophes, commas and backslashes have no special
    // meaning and stay as they are. Only markup characters and double quotes are replaced.
    EXPECT_NE(row.find(L"alt=\"&lt;img src=x onerror=alert(1)&gt;&quot;q&quot; 'a',\\\""), std::wstring::npos);
    EXPECT_NE(row.find(L"height=\"&lt;img src=x onerror=alert(1)&gt;&quot;q&quot; 'a',\\\""), std::wstring::npos);
    EXPECT_NE(row.find(L"href=\"http://a.example/?q=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;x='y'\""),
              std::wstring::npos);
    // Addresses in the popup call are escaped differently from titles: an apostrophe becomes \'
    // instead of &quot;, which keeps the address intact once the script has read it.
    EXPECT_NE(row.find(L"'https://a.example/i.png?\\'+alert(1)+\\''"), std::wstring::npos);
    EXPECT_NE(row.find(L"src=\"http://a.example/l.png&quot; onload=&quot;alert(1)\"/>"), std::wstring::npos);
    // The price link shows price and currency as text.
    EXPECT_NE(row.find(L"&lt;img src=x onerror=alert(1)&gt;&quot;q&quot; 'a',\\ &lt;img"), std::wstring::npos);
    // Popup price argument: backslash and apostrophe escaped, comma kept.
    EXPECT_NE(row.find(L"'&lt;img src=x onerror=alert(1)&gt;&quot;q&quot; \\'a\\',\\\\'"), std::wstring::npos);
}

TEST(OfferRows, OnlyWebAddressesReachHrefOrSrc)
{
    struct Case {
        const wchar_t* address;
        bool kept;
    };
    const Case cases[] = {
        {L"http://x.example/", true},      {L"HTTPS://x.example/a", true}, {L"javascript:alert(1)", false},
        {L"JavaScript:alert(1)", false},   {L" javascript:alert(1)", false}, {L"data:text/html,<b>", false},
        {L"vbscript:msgbox", false},       {L"//x.example/", false},       {L"http:", false},
        {L"http://", false},               {L"ftp://x.example/", false},   {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantro::IsWebAddress(c.address), c.kept) << c.address;
        COffer o = Offer(0);
        o.url = o.logo = c.address;
        o.shoplogo = c.address;
        const std::wstring row = vantro::BuildOfferRow(o, 0, false);
        if (c.kept) {
            // The offer's address stands in two links, the shop cell and the price cell. Only the
            // shop logo is an img element in the row; the product logo travels as a popup
            // argument, hence a single src.
            EXPECT_EQ(Count(row, std::wstring(L"href=\"") + c.address + L"\""), 2) << c.address;
            EXPECT_EQ(Count(row, std::wstring(L"src=\"") + c.address + L"\""), 1) << c.address;
        } else {
            // The offer keeps its row, without the address: empty links, no logo picture.
            EXPECT_EQ(Count(row, L"href=\"\""), 2) << c.address;
            EXPECT_EQ(Count(row, L"<img"), 0) << c.address;
            // A refused address is emptied in the popup call as well, in all three places where it
            // would stand: logo, shop logo and url. The 0.0 is the default shipping value of
            // COffer.
            EXPECT_NE(row.find(L"('Offer 0','10.99','EUR','','','','0.0','','','','',0, event)"), std::wstring::npos)
                << row;
        }
    }
}

TEST(CouponBlock, LinesAndTheSingleClass)
{
    // Builds the block for one pair of counts, so each check below varies only the number of
    // coupons and deals. vx_single marks a block with fewer than two lines, which includes the one
    // with no line at all.
    auto block = [](const wchar_t* coupon, const wchar_t* deal) {
        vantro::CouponRecord r;
        r.name = L"shop.example";
        r.coupon = coupon;
        r.deal = deal;
        return vantro::BuildCouponBlock(r, L"Vantro.dll");
    };
    const std::wstring head =
        L"<div id=\"vantroCoupon\">\t<a id=\"vantroCouponLink\" href=\"#\">\t\t<span class=\"vx_arrow\">"
        L"<img src=\"res://Vantro.dll/pfeilani.gif\" alt=\"arrow\" width=\"58\" height=\"54\" border=\"0\"></span>\t\t";
    const std::wstring tail = L"\t\t</span>\t\t<span class=\"vx_clearer\"></span>\t</a></div>";
    const std::wstring coupons3 =
        L"<span class=\"vx_eintrag\">\t<span class=\"vx_number\">3</span>\t<span class=\"vx_text\">Coupons</span></span>";
    EXPECT_EQ(block(L"3", L"0"), head + L"<span class=\"vx_content vx_single\">" + coupons3 + tail);
    EXPECT_EQ(block(L"0", L"0"), head + L"<span class=\"vx_content vx_single\">" + tail);
    EXPECT_EQ(block(L"2", L"5"),
              head + L"<span class=\"vx_content\">" +
                  L"<span class=\"vx_eintrag\">\t<span class=\"vx_number\">2</span>\t<span class=\"vx_text\">Coupons"
                  L"</span></span><span class=\"vx_eintrag\">\t<span class=\"vx_number\">5</span>\t"
                  L"<span class=\"vx_text\">Deals</span></span>" + tail);
    EXPECT_EQ(Count(block(L"0", L"4"), L"vx_number"), 1);
    EXPECT_EQ(Count(block(L"0", L"4"), L"vx_single"), 1);
    // "00" and "" are not exactly "0": they get a line.
    EXPECT_EQ(Count(block(L"00", L""), L"vx_eintrag"), 2);
    // Counts from the catalogue are text.
    EXPECT_EQ(Count(block(L"<b>1</b>", L"0"), L"<b>"), 0);
}

// Both modes must give the same rules in the same order, because the sheets are compared line by
// line. The selectors have to agree everywhere, and only the six listed rules may differ in their
// declarations.
TEST(OverlayStyle, QuirksAndStandardsSheets)
{
    const std::wstring quirks = vantro::BuildOverlayStyleSheet(true, L"Vantro.dll");
    const std::wstring standards = vantro::BuildOverlayStyleSheet(false, L"Vantro.dll");
    auto rules = [](const std::wstring& sheet) {
        std::vector<std::wstring> lines;
        size_t start = 0;
        // Only text closed by a newline becomes a line, so every rule, the last one included, has
        // to end with one to be part of the 43.
        for (size_t end; (end = sheet.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            lines.push_back(sheet.substr(start, end - start));
        return lines;
    };
    const auto q = rules(quirks), s = rules(standards);
    ASSERT_EQ(q.size(), 43u);
    ASSERT_EQ(s.size(), 43u);
    std::vector<std::wstring> differing;
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(Count(q[i], L"{"), 1) << q[i];
        EXPECT_TRUE(q[i].ends_with(L"}")) << q[i];
        EXPECT_EQ(q[i].substr(0, q[i].find(L" {")), s[i].substr(0, s[i].find(L" {")));
        if (q[i] != s[i])
            differing.push_back(q[i].substr(0, q[i].find(L" {")));
    }
    EXPECT_EQ(differing, (std::vector<std::wstring>{L"#vantroItems", L"#vantro td", L"#vantro #vx_productInfo",
                                                    L"#vantro #vx_productInfo .vx_header h1",
                                                    L"#vantro #vx_productInfo .vx_left",
                                                    L"#vantro #vx_productInfo .vx_right"}));
    // In quirks mode the width includes the padding, in standards mode the padding is added to it.
    // The 242px here match the 232px of the other sheet plus 5px on the left and 5px on the right,
    // so the panel is equally wide in both.
    EXPECT_NE(quirks.find(L"#vantroItems {font-family: \"trebuchet MS\", Arial, Helvetica, sans-serif; display: block; "
                          L"padding: 0 5px 5px 5px; width: 242px; background: url(res://Vantro.dll/205) repeat-y}"),
              std::wstring::npos);
    EXPECT_NE(standards.find(L"width: 232px; background: url(res://Vantro.dll/205)"), std::wstring::npos);
    EXPECT_NE(quirks.find(L"font-style: italic"), std::wstring::npos);
    EXPECT_EQ(standards.find(L"font-style"), std::wstring::npos);
    EXPECT_NE(quirks.find(L"padding-bottom: 2px"), std::wstring::npos);
    EXPECT_EQ(standards.find(L"padding-bottom"), std::wstring::npos);
    EXPECT_NE(standards.find(L"#vantro #vx_productInfo .vx_right {width: 117px; padding: 0 12px 0 14px}"),
              std::wstring::npos);
    // Tables do not inherit the font size of their surroundings in quirks mode, so the cell rule
    // states it there. The closing brace right after text-align in the standards text below proves
    // that it is absent in that sheet.
    EXPECT_NE(quirks.find(L"#vantro td {border: 0px; border-bottom: 1px dotted #999999; padding: 5px 5px 5px 5px; "
                          L"text-align: right; font-size: 12px}"),
              std::wstring::npos);
    EXPECT_NE(standards.find(L"#vantro td {border: 0px; border-bottom: 1px dotted #999999; padding: 5px 5px 5px 5px; "
                             L"text-align: right}"),
              std::wstring::npos);
    // Every picture of the panel, under the module name.
    for (const wchar_t* pic : {L"zelkoHead.png", L"205", L"206", L"208", L"210", L"211", L"212", L"213", L"214",
                               L"215", L"216", L"217", L"218", L"219", L"220"})
        EXPECT_EQ(Count(quirks, std::wstring(L"url(res://Vantro.dll/") + pic + L")"), 1) << pic;
    // The total equals the length of the list above, so a picture added to the sheet without an
    // entry there fails the test.
    EXPECT_EQ(Count(quirks, L"url("), 15);
    EXPECT_EQ(quirks.find(L'$'), std::wstring::npos);
    // A module name cannot break out of url(...).
    EXPECT_EQ(vantro::BuildOverlayStyleSheet(true, L"a) }*{x:(y").find(L"a) }"), std::wstring::npos);
}

TEST(OverlayPanel, MarkupAroundTheRows)
{
    // The labels are taken by position: shipping, stock status, then the shop link. The coupon
    // block and the offers are inserted as finished markup, in this order, inside the scrolling
    // box.
    const std::wstring panel = vantro::BuildOverlayPanel({L"Shipping cost", L"Stock status", L"Visit Shop"}, 250,
                                                         L"[coupon]", L"[offers]");
    EXPECT_TRUE(panel.starts_with(L"<div id=\"vx_productInfo\" onmouseout=\"return onProductMouseOut(this, event);\">"
                                  L"<div class=\"vx_pfeil\"></div>"));
    EXPECT_NE(panel.find(L"<h2>Shipping cost:</h2><span id=\"vx_priShipping\" class=\"bigAndBold\"></span>"),
              std::wstring::npos);
    EXPECT_NE(panel.find(L"<h2>Stock status:</h2><span id=\"vx_priStockStatus\"></span>"), std::wstring::npos);
    EXPECT_NE(panel.find(L"<a id=\"vx_priURL\" href=\"\">Visit Shop &gt;</a>"), std::wstring::npos);
    EXPECT_NE(panel.find(L"<div id=\"vantroLogo\" class=\"drag\"><div id=\"vantroClose\"><a href=\"#\" "),
              std::wstring::npos);
    EXPECT_TRUE(panel.ends_with(L"<div id=\"vantroItems\" style=\"max-height:250px; overflow:auto; "
                                L"overflow-x:hidden;\">[coupon][offers]</div><div id=\"vantroFooter\"></div>"));
    const std::wstring negative = vantro::BuildOverlayPanel({}, -50, L"", L"");
    // The height is written as given, without a lower limit. CSS does not accept a negative
    // max-height and ignores that declaration, so the list would then have no height limit from
    // it.
    EXPECT_NE(negative.find(L"max-height:-50px;"), std::wstring::npos);
    EXPECT_NE(negative.find(L"<h2>:</h2>"), std::wstring::npos);   // a missing label stays empty
}

TEST(OverlayScript, DefinesEveryFunctionInOrderAndStartsDragging)
{
    const std::wstring script = vantro::BuildOverlayScript();
    // Internet Explorer runs a script inserted as markup only when it has defer set and something
    // stands before it, so the leading <br> and the attribute are both part of the contract.
    EXPECT_TRUE(script.starts_with(L"<br><script type=\"text/javascript\" defer=\"true\">"));
    EXPECT_TRUE(script.ends_with(L"dragobject.initialize();\n</script>"));
    size_t at = 0;
    for (const wchar_t* part : {L"var dragobject", L"initialize: function", L"drag: function(e)", L"moveit: function(e)",
                                L"function onExpandClick(item, e, nMaxItems, more, less)",
                                L"function mouseLeaves(element, evt)", L"function contains(container, containee)",
                                L"var lastfocusedinfo = null;",
                                L"function vx_showProductInfo(text, price, curr, logo, description, shoplogo, shipping, "
                                L"stockstatus, delivery, payment, url, index, e)",
                                L"function onProductMouseOut(item, e)", L"dragobject.initialize();"}) {
        // Each search starts at the previous match, so a part that exists but stands too early is
        // not found, and the test fails for wrong order as well as for absence.
        size_t next = script.find(part, at);
        ASSERT_NE(next, std::wstring::npos) << part;
        at = next;
    }
    EXPECT_EQ(Count(script, L"innerHTML"), 3) << "only the toggle link's own label is set as markup";
    // An HTML parser ends the script at the first "</script", even inside a string literal, so
    // there may be only the closing one.
    EXPECT_EQ(Count(script, L"</script"), 1);
}

TEST(MarkupText, FillTemplate)
{
    // Values are used up from left to right by %s and %d alike: 1 and 2 fill the first two places,
    // %% becomes a single percent sign, the d after it is ordinary text, and the last %s has no
    // value left and vanishes. That gives a1b2c%d.
    EXPECT_EQ(vantro::FillTemplate(L"a%sb%dc%%d%s", {L"1", L"2"}), L"a1b2c%d");
    EXPECT_EQ(vantro::FillTemplate(L"%s", {L"%s%d"}), L"%s%d");   // values are not templates
    EXPECT_EQ(vantro::FillTemplate(L"end%", {}), L"end%");
}

} // namespace

namespace {

TEST(OfferRows, LabelsFollowTheUserInterfaceLanguage)
{
    // The variable applies to the whole process. By default gtest runs this with the other
    // OfferRows tests, ahead of CouponBlock, which expects English labels, so the reset at the end
    // must be reached. EXPECT checks carry on after a failure, whereas a failed ASSERT would
    // return before it. The labels must also be chosen at each call, not remembered from earlier
    // tests.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::wstring table = vantro::BuildItemsTable(Offers(6), 5);
    EXPECT_TRUE(table.ends_with(L"onExpandClick(this, event, 5, \"Mehr Shops...\", \"Weniger Shops...\");'>"
                                L"Mehr Shops...</A></TR>"));
    vantro::CouponRecord r;
    r.coupon = L"1";
    r.deal = L"4";
    const std::wstring block = vantro::BuildCouponBlock(r, L"Vantro.dll");
    EXPECT_NE(block.find(L"<span class=\"vx_text\">Gutscheine</span>"), std::wstring::npos);
    EXPECT_NE(block.find(L"<span class=\"vx_text\">Angebote</span>"), std::wstring::npos);
    setenv("LC_ALL", "C.UTF-8", 1);
}

} // namespace
