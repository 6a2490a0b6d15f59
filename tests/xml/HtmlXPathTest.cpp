#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// Markup handed over in pieces as small as one byte reads as the same markup in one piece.
TEST(HtmlFirstNodeTextTest, MarkupFromASourceInPieces) {
    const std::string markup = "<p>x</p><h1 id='t'>caf\xc3\xa9 &amp; kettle</h1>" + std::string(9000, ' ') + "<h1>2</h1>";
    for (std::size_t piece : {1, 3, 4000}) {
        std::size_t at = 0;
        const MarkupSource source = [&](char* buffer, std::size_t length) {
            const std::size_t n = std::min({piece, length, markup.size() - at});
            markup.copy(buffer, n, at);
            at += n;
            return n;
        };
        EXPECT_EQ(HtmlFirstNodeText(source, "//h1[@id='t']"), "caf\xc3\xa9 & kettle") << piece;
    }
}

#ifndef _WIN32
// A program that leaves its trees until exit has its parser's memory from a region of its own
// (a freed small block is reused by the next block of its size, the last block grows where it
// stands, other threads keep the heap): every text read reads as on the heap, parse after parse,
// with trees freed and left, and with another thread parsing at the same time. In a child
// process, as the switch holds until exit.
TEST(HtmlFirstNodeTextTest, TreesLeftUntilExitReadAsOnTheHeap) {
    std::string page;
    for (int i = 0; i < 3000; ++i)
        page += "<div class='item' data-sku='" + std::to_string(i) + "'><a href='/p/" + std::to_string(i) +
                "'>related " + std::to_string(i) + " &amp; more</a><p>" + std::string(i % 300, 'x') + "</p></div>\n";
    page += "<h1 id='t'>Blue <b>Kettle</b> caf\xc3\xa9</h1>";
    struct Case { std::string markup; std::string xpath; };
    const std::vector<Case> cases = {
        {page, "//h1[@id='t']"},
        {page, "//div[@data-sku='2999']/p"},
        {page, "//a[contains(., '1234')]/@href"},
        {Nested("div", 2000, "<i>x<em>y</em>z</i>"), "//i"},
        {"<h1>x</h1>", "//h1["},
        {"", "//h1"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(HtmlFirstNodeText(c.markup, c.xpath));
    EXPECT_EXIT(
        {
            bool same = true;
            bool otherSame = true;
            std::thread other([&] {
                for (int round = 0; round < 3; ++round)
                    for (std::size_t i = 0; i < cases.size(); ++i)
                        otherSame = HtmlFirstNodeText(cases[i].markup, cases[i].xpath) == expected[i] && otherSame;
            });
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < cases.size(); ++i) {
                    const ParsedTree tree = (round + i) % 2 ? ParsedTree::Free : ParsedTree::LeaveUntilExit;
                    if (HtmlFirstNodeText(cases[i].markup, cases[i].xpath, tree) != expected[i]) {
                        std::fprintf(stderr, "case %zu differs in round %d\n", i, round);
                        same = false;
                    }
                }
            }
            other.join();
            std::exit(same && otherSame ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace platform::xml
