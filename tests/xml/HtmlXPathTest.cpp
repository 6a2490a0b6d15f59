#include <gtest/gtest.h>

#include <string>

#include "platform/xml/HtmlXPath.h"

namespace platform::xml {
namespace {

TEST(HtmlFirstNodeTextTest, Table) {
    struct Case { const char* markup; const char* xpath; std::string expected; };
    const Case cases[] = {
        {"<h1 id='t'>Kettle</h1>", "//h1[@id='t']", "Kettle"},
        {"<div><h1>one</h1><h1>two</h1></div>", "//h1", "one"},
        {"<h1>a<b>b</b>c</h1>", "//h1", "abc"},
        {"<p title='attr value'>x</p>", "//p/@title", "attr value"},
        {"<h1>\n  spaced  \n</h1>", "//h1", "\n  spaced  \n"},
        {"<h1>x</h1>", "count(//h1)", ""},
        {"<h1>x</h1>", "string(//h1)", ""},
        {"<h1>x</h1>", "//h2", ""},
        {"<h1>x</h1>", "//h1[", ""},
        {"<h1>x</h1>", "", ""},
        {"", "//h1", ""},
        {"<h1>caf\xc3\xa9 &amp; th&eacute;</h1>", "//h1", "caf\xc3\xa9 & th\xc3\xa9"},
        // The markup is taken as UTF-8 even when it claims another encoding.
        {"<meta charset='iso-8859-1'><h1>\xc3\xa9</h1>", "//h1", "\xc3\xa9"},
        // Implied html and body elements, as the parser adds them.
        {"<div><span>s</span></div>", "/html/body/div/span", "s"},
        {"<table><tr><td>cell</td></tr></table>", "//td", "cell"},
        {"<h1>unclosed <b>bold", "//h1", "unclosed bold"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlFirstNodeText(c.markup, c.xpath), c.expected) << c.markup << " | " << c.xpath;
}

std::string Nested(const char* tag, int depth, const std::string& inside) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += std::string("<") + tag + ">";
        close += std::string("</") + tag + ">";
    }
    return open + inside + close;
}

// Pages nest deeper than the parser's own limit: the name is found below any depth, and what
// follows the deep part is still parsed. Past 512 levels elements stand beside the deepest one
// instead of inside it, so the tree gets no deeper, and each keeps its own text.
TEST(HtmlFirstNodeTextTest, DeeplyNestedMarkup) {
    const std::string title = "<h1 id='t'>kettle</h1>";
    struct Case { std::string markup; const char* xpath; std::string expected; };
    const Case cases[] = {
        {Nested("div", 300, title), "//h1[@id='t']", "kettle"},
        {Nested("div", 300, title), "count(//div)", ""},
        {Nested("div", 300, "") + title, "/html/body/h1", "kettle"},
        {Nested("span", 509, title), "//span/h1[count(ancestor::*) = 511]", "kettle"},
        {Nested("span", 510, title), "//h1[count(ancestor::*) = 511]", "kettle"},
        {Nested("div", 20000, title), "//h1[count(ancestor::*) = 511]", "kettle"},
        {Nested("b", 20000, "") + "<p>after</p>", "//p", "after"},
        {Nested("div", 2000, "<i>x<em>y</em>z</i>"), "//i", "xz"},
        {Nested("div", 2000, "<i>x<em>y</em>z</i>"), "//em", "y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlFirstNodeText(c.markup, c.xpath), c.expected) << c.markup.substr(0, 40) << " | " << c.xpath;
}

TEST(HtmlFirstNodeTextTest, NeverFetchesExternalResources) {
    // An entity or a DTD in HTML markup never reaches the file system.
    const std::string markup =
        "<!DOCTYPE html SYSTEM 'file:///etc/passwd'><h1>&xxe;<iframe src='file:///etc/passwd'></iframe></h1>";
    EXPECT_EQ(HtmlFirstNodeText(markup, "//h1").find("root"), std::string::npos);
}

} // namespace
} // namespace platform::xml
