// Which addresses in what the add-on writes into a page are taken for module resources.
#include "host/ChromiumPage.h"
#include "host/ResourceUrls.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// Stands in for the question whether a module is loaded. The comparison is exact, so Other.dll is
// refused.
bool IsModule(const std::string& module) { return module == "Vantro.dll"; }

std::string Served(const std::string& rest) { return CChromiumPage::ResourcePrefix() + rest; }

}  // namespace

// Checks the markup rewriting in both directions. An address counts when it begins an attribute's
// value or stands in a `url()` of a style attribute or style element. Everything around it has to
// come through unchanged, down to quotes and letter case.
TEST(ResourceUrls, MarkupGetsOnlyAddressesOfLoadedModulesRewritten)
{
    struct Case {
        const char* name;
        std::string markup;
        std::string rewritten;
    };
    const Case cases[] = {
        {"image source", "<img src=\"res://Vantro.dll/pfeilani.gif\" alt=\"arrow\">",
         "<img src=\"" + Served("Vantro.dll/pfeilani.gif") + "\" alt=\"arrow\">"},
        {"quotes of either kind, none, and letter case", "<a href='RES://Vantro.dll/1'><IMG SRC=res://Vantro.dll/2>",
         "<a href='" + Served("Vantro.dll/1") + "'><IMG SRC=" + Served("Vantro.dll/2") + ">"},
        {"text mentioning an address", "<td>see res://Vantro.dll/205 or res://x/y</td>",
         "<td>see res://Vantro.dll/205 or res://x/y</td>"},
        {"offer address with one in its query", "<a href=\"http://shop.test/?back=res://Vantro.dll/1\">x</a>",
         "<a href=\"http://shop.test/?back=res://Vantro.dll/1\">x</a>"},
        {"popup arguments", "<td onmouseover=\"return vx_showProductInfo('res://Vantro.dll/1', event);\">",
         "<td onmouseover=\"return vx_showProductInfo('res://Vantro.dll/1', event);\">"},
        {"module that is not loaded", "<img src=\"res://Other.dll/1\">", "<img src=\"res://Other.dll/1\">"},
        {"no resource name", "<img src=\"res://Vantro.dll\">", "<img src=\"res://Vantro.dll\">"},
        {"style attribute", "<div style=\"background: url(res://Vantro.dll/218) no-repeat\" title=\"url(res://Vantro.dll/1)\">",
         "<div style=\"background: url(" + Served("Vantro.dll/218") + ") no-repeat\" title=\"url(res://Vantro.dll/1)\">"},
        {"style element", "<style>#a { background: url('res://Vantro.dll/205') }</style><p>url(res://Vantro.dll/1)</p>",
         "<style>#a { background: url('" + Served("Vantro.dll/205") + "') }</style><p>url(res://Vantro.dll/1)</p>"},
        {"script and comment", "<script>var a = \"<img src='res://Vantro.dll/1'>\";</script><!-- <img src=res://Vantro.dll/2> -->",
         "<script>var a = \"<img src='res://Vantro.dll/1'>\";</script><!-- <img src=res://Vantro.dll/2> -->"},
        {"a less-than sign in text", "3 < 4 <b title=res://Vantro.dll/1>", "3 < 4 <b title=" + Served("Vantro.dll/1") + ">"},
        {"unterminated tag", "<img src='res://Vantro.dll/1", "<img src='" + Served("Vantro.dll/1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteResourceUrlsInMarkup(c.markup, IsModule), c.rewritten) << c.name;
        // Reading the page back gives the add-on its own addresses again (letter case aside).
        std::string restored = RestoreResourceUrlsInMarkup(c.rewritten);
        EXPECT_EQ(RewriteResourceUrlsInMarkup(restored, IsModule), c.rewritten) << c.name;
    }
    // Restoring looks at attribute values as well, so a served address in plain text between tags
    // stays as it is.
    EXPECT_EQ(RestoreResourceUrlsInMarkup("<img src=\"" + Served("Vantro.dll/1") + "\"><p>" + Served("x") + "</p>"),
              "<img src=\"res://Vantro.dll/1\"><p>" + Served("x") + "</p>");
}

// Applies the same rule to a style sheet on its own, where an address counts inside `url()` alone.
TEST(ResourceUrls, StyleSheetsGetOnlyTheirUrlsRewritten)
{
    struct Case {
        std::string css;
        std::string rewritten;
    };
    // `URL(` in capitals, blanks inside the brackets and quotes are all accepted and kept. A
    // quoted address in `content` is plain text, and `myurl(` is another function although it ends
    // in the same letters.
    const Case cases[] = {
        {"#v { background: url(res://Vantro.dll/205) repeat-y }", "#v { background: url(" + Served("Vantro.dll/205") + ") repeat-y }"},
        {"#v { background-image: URL( \"res://Vantro.dll/211\" ) }",
         "#v { background-image: URL( \"" + Served("Vantro.dll/211") + "\" ) }"},
        {"#v::after { content: \"res://Vantro.dll/1\" }", "#v::after { content: \"res://Vantro.dll/1\" }"},
        {"#v { background: myurl(res://Vantro.dll/1) }", "#v { background: myurl(res://Vantro.dll/1) }"},
        {"#v { background: url(res://Other.dll/1) }", "#v { background: url(res://Other.dll/1) }"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteResourceUrlsInCss(c.css, IsModule), c.rewritten) << c.css;
        EXPECT_EQ(RewriteResourceUrlsInCss(RestoreResourceUrlsInCss(c.rewritten), IsModule), c.rewritten) << c.css;
    }
    // A leading blank is kept and does not hide the address behind it. In the next line the
    // address stands in the middle of another one and is left alone.
    EXPECT_EQ(RewriteResourceUrl(" res://Vantro.dll/205", IsModule), " " + Served("Vantro.dll/205"));
    EXPECT_EQ(RewriteResourceUrl("http://a.test/res://Vantro.dll/205", IsModule), "http://a.test/res://Vantro.dll/205");
}
