#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <string>

#include "addon/core/VantroHelper.h"
#include "addon/services/ProductName.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "platform/text/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace vantro {
namespace {

using platform::browser::fake::CFakeBrowser;

// The body of the kettle page as a browser hands it out (the markup inside <body>).
const std::wstring kBody =
    L"<div id=\"header\"><a href=\"/\">Kettle World</a></div>\n"
    L"<div id=\"main\">\n"
    L"  <h1 id=\"productTitle\">Blue Kettle XL 2000</h1>\n"
    L"  <p class=\"price\">EUR 49.90</p>\n"
    L"  <div class=\"related\"><h1 class=\"other\">Steel Teapot Classic</h1></div>\n"
    L"  <span class=\"name\">\n    Gr\u00f6\u00dfe  M &amp; \u00c4PFEL\n  </span>\n"
    L"  <img src=\"k.jpg\" alt=\"Blue Kettle Picture\">\n"
    L"</div>\n";

TEST(ExtractProductNameTest, Table) {
    struct Case { std::wstring xpath, name; };
    const Case cases[] = {
        {L"//h1[@id='productTitle']", L"blue kettle xl 2000"},
        // Both sides are lowered before matching.
        {L"//H1[@ID='ProductTitle']", L"blue kettle xl 2000"},
        {L"//h1[@id='producttitle']", L"blue kettle xl 2000"},
        // The first of several matches, in document order.
        {L"//h1", L"blue kettle xl 2000"},
        {L"//div[@class='related']/h1", L"steel teapot classic"},
        // White space is kept, entities decoded, every letter lowered.
        {L"//span[@class='name']", L"\n    gr\u00f6\u00dfe  m & \u00e4pfel\n  "},
        // An attribute gives its value.
        {L"//img/@alt", L"blue kettle picture"},
        {L"//div[@id='header']", L"kettle world"},
        // No node set, no match, no valid expression.
        {L"count(//h1)", L""},
        {L"string(//h1)", L""},
        {L"//h2", L""},
        {L"//h1[", L""},
        {L"", L""},
        // Only the body's markup is parsed: the implied html and body elements hold it.
        {L"/html/body/div[@id='main']/p", L"eur 49.90"},
        {L"//head", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractProductNameFromMarkup(kBody, c.xpath), c.name) << platform::WideToUtf8(c.xpath);
}

TEST(ExtractProductNameTest, LargeAndUnusualMarkup) {
    // Text that is not Unicode comes back as U+FFFD; a name far into a long page is found.
    EXPECT_EQ(ExtractProductNameFromMarkup(std::wstring(L"<h1>a") + wchar_t(0xD800) + L"\U0001F600</h1>", L"//h1"),
              L"a\uFFFD\U0001F600");
    std::wstring page;
    for (int i = 0; i < 20000; ++i)
        page += L"<p class='x'>Filler \u00c4 " + std::to_wstring(i) + L"</p>";
    page += L"<h1 id='T'>Found \u00c9</h1>";
    EXPECT_EQ(ExtractProductNameFromMarkup(page, L"//h1[@id='t']"), L"found \u00e9");
    // The title below 300 nested elements, as a browser builds such a page.
    std::wstring deep;
    for (int i = 0; i < 300; ++i)
        deep += L"<div class='wrap'>";
    EXPECT_EQ(ExtractProductNameFromMarkup(deep + L"<h1 id='T'>Deep Kettle</h1>", L"//h1[@id='t']"), L"deep kettle");
}

// Markup in UTF-8 gives what its wide form gives, also where the bytes are not UTF-8 (cut
// short, overlong, surrogates, bytes that start nothing) and where lowering changes a
// character's length.
TEST(ExtractProductNameTest, Utf8MarkupGivesWhatItsWideFormGives) {
    const std::string wide(3000, 'K');
    const std::string cases[] = {
        "<h1>Blue Kettle</h1>",
        "<h1>\xc3\x84\xc3\x96 \xe1\xba\x9e \xe2\x84\xaa \xc8\xba \xf0\x9f\x98\x80 \xd0\x96</h1>",
        "<h1>a\xc3</h1>",
        "<h1>a\xe2\x82</h1><p>b</p>",
        "<h1>\xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff\xfe \x80\xbf x</h1>",
        "<h1>" + wide + "\xc3\x84" + wide + "</h1>",
        "<h1 id='T'>\xc3\x89t\xc3\xa9</h1>\xc3",
    };
    for (const std::string& markup : cases) {
        const std::wstring expected = ExtractProductNameFromMarkup(platform::Utf8ToWide(markup), L"//H1");
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ExtractProductNameFromUtf8Markup(markup, L"//H1"), expected) << markup.substr(0, 60);
    }
    EXPECT_EQ(ExtractProductNameFromUtf8Markup("<h1>x</h1>", L""), L"");
}

// The one pass that lowers the wide markup and writes it as UTF-8 gives what lowering the wide
// text first and converting it afterwards gives: where lowering changes a character's UTF-8
// length, on values that are not characters, and across the pass's blocks of 1024 characters.
TEST(ExtractProductNameTest, WideMarkupGivesWhatLoweringThenConvertingGives) {
    const std::wstring run(1023, L'K');
    const std::wstring cases[] = {
        L"<h1>Blue Kettle</h1>",
        L"<h1>\u023a\u1e9e\u212a\u0130 \u00c4\u00d6 \u0416\u0391 \U0001F600</h1>",
        std::wstring(L"<h1>a") + wchar_t(0xD800) + L"b" + wchar_t(0xDFFF) + wchar_t(0x110000) + L"</h1>",
        L"<h1>" + run + L"\u023a" + run + L"\u212a\u212a" + run + L"</h1>",
        L"<p>x</p><H1 ID='T'>\u00c9T\u00c9</H1>\u00c4",
    };
    const auto reference = [](const std::wstring& markup, const std::wstring& xpath) {
        return platform::Utf8ToWide(platform::xml::HtmlFirstNodeText(platform::WideToUtf8(LowerCase(markup)),
                                                                     platform::WideToUtf8(LowerCase(xpath))));
    };
    for (const std::wstring& markup : cases) {
        const std::wstring expected = reference(markup, L"//H1");
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ExtractProductNameFromMarkup(markup, L"//H1"), expected) << platform::WideToUtf8(markup.substr(0, 60));
    }
    EXPECT_EQ(ExtractProductNameFromMarkup(L"<h1>\u212a</h1>", L"//h1[.='\u212a']"),
              reference(L"<h1>\u212a</h1>", L"//h1[.='\u212a']"));
}

TEST(ExtractProductNameTest, TextInTheHeadIsNeverFound) {
    CComPtr<CFakeBrowser> browser = CFakeBrowser::Create();
    ASSERT_TRUE(browser->Load(L"http://shop.test/p", kBody));
    ShopRecord shop;
    shop.domposition = L"//title";
    EXPECT_EQ(ExtractProductName(browser, shop), L"");
    shop.domposition = L"//h1[@id='productTitle']";
    EXPECT_EQ(ExtractProductName(browser, shop), L"blue kettle xl 2000");
}

TEST(ExtractProductNameTest, NoBrowserDocumentOrBodyGivesTheEmptyName) {
    ShopRecord shop;
    shop.domposition = L"//h1";
    EXPECT_EQ(ExtractProductName(nullptr, shop), L"");

    CComPtr<CFakeBrowser> browser = CFakeBrowser::Create();
    EXPECT_EQ(ExtractProductName(browser, shop), L"");  // nothing loaded yet

    ASSERT_TRUE(browser->Load(L"http://shop.test/p", L"<h1>x</h1>"));
    EXPECT_EQ(ExtractProductName(browser, shop), L"x");
    browser->Document()->RemoveBody();
    EXPECT_EQ(ExtractProductName(browser, shop), L"");

    // A document that is not an HTML document.
    CComPtr<CFakeBrowser> other = CFakeBrowser::Create();
    other->SetDocument(CComPtr<IDispatch>(CFakeBrowser::Create()->AsDispatch()));
    EXPECT_EQ(ExtractProductName(other, shop), L"");
}

TEST(ExtractProductNameTest, PageIsNotChanged) {
    CComPtr<CFakeBrowser> browser = CFakeBrowser::Create();
    ASSERT_TRUE(browser->Load(L"http://shop.test/p", kBody));
    CComBSTR before;
    browser->Document()->Body()->get_innerHTML(&before);
    ShopRecord shop;
    shop.domposition = L"//h1";
    ExtractProductName(browser, shop);
    CComBSTR after;
    browser->Document()->Body()->get_innerHTML(&after);
    EXPECT_EQ(before, after);
}

TEST(ExtractProductNameTest, ANameWorkedOutAheadAnswersOnlyForItsOwnMarkupAndExpression) {
    CComPtr<CFakeBrowser> browser = CFakeBrowser::Create();
    ASSERT_TRUE(browser->Load(L"http://shop.test/p", kBody));
    std::shared_ptr<const std::string> read;
    ASSERT_EQ(CComQIPtr<IHTMLElementMarkupUtf8>(browser->Document()->Body())->get_innerHTMLUtf8(&read), S_OK);
    ASSERT_TRUE(read);
    const std::string markup = *read;
    ShopRecord shop;
    shop.domposition = L"//h1[@id='productTitle']";

    // Worked out on its own thread: the same name as read now.
    auto started = StartProductNameAhead(std::make_shared<const std::string>(markup), shop.domposition);
    EXPECT_EQ(ExtractProductName(browser, shop, started.get()), L"blue kettle xl 2000");

    // One that says otherwise shows which answer was taken.
    struct Case {
        const char* name;
        std::string markup;
        std::wstring domposition;
        bool taken;
    };
    const Case cases[] = {
        {"same markup and expression", markup, shop.domposition, true},
        {"the page changed since", markup + "<p>later</p>", shop.domposition, false},
        {"another expression", markup, L"//h1", false},
    };
    for (const Case& c : cases) {
        ProductNameAhead ahead;
        ahead.markup = std::make_shared<const std::string>(c.markup);
        ahead.domposition = c.domposition;
        std::promise<std::wstring> name;
        name.set_value(L"from ahead");
        ahead.name = name.get_future();
        EXPECT_EQ(ExtractProductName(browser, shop, &ahead), c.taken ? L"from ahead" : L"blue kettle xl 2000") << c.name;
    }
    ProductNameAhead empty;
    EXPECT_EQ(ExtractProductName(browser, shop, &empty), L"blue kettle xl 2000");
}

TEST(BuildDemoUrlTest, PartnerIdAppendedOnlyWhenThere) {
    test::TestEnvironment env;
    env.WriteConfig({{"web.host", "www.product.test:8080"}});
    EXPECT_EQ(BuildDemoUrl(L"abc"), L"http://www.product.test:8080/demo/?fid=abc");
    EXPECT_EQ(BuildDemoUrl(L""), L"http://www.product.test:8080/demo/");
}

TEST(LowerCaseTest, EveryCharacterWithALowerCaseForm) {
    EXPECT_EQ(LowerCase(L"ABC xyz \u00c4\u00d6\u00dc \u0391\u0392 \u0416 \u00df 123"),
              L"abc xyz \u00e4\u00f6\u00fc \u03b1\u03b2 \u0436 \u00df 123");
}

} // namespace
} // namespace vantro
