// The test host's page tree: tolerant parsing of what shops serve, markup written back, and the
// edits the add-on's calls make.
#include "host/testhost/Dom.h"

#include <gtest/gtest.h>

using namespace testhost::dom;

namespace {

// Feeds markup to the page parser and compares the tree, written back as markup, with literal
// text, so parsing and writing are checked together. A table drives the first part: one
// parameterised test runs once per row and checks head, body and the quirks flag. The later tests
// edit and search a parsed tree through raw node pointers, which are usable only while the
// Document or a shared pointer owns the node. The style test works on attribute text alone,
// without a tree.
struct DocumentCase {
    const wchar_t* name;
    const wchar_t* markup;
    const wchar_t* head;  // inner markup of head
    const wchar_t* body;  // inner markup of body
    bool quirks;
};

class DocumentParsing : public testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentParsing, BuildsHeadAndBody)
{
    const DocumentCase& c = GetParam();
    Document doc = ParseDocument(c.markup);
    EXPECT_EQ(InnerHtml(*doc.head), c.head);
    EXPECT_EQ(InnerHtml(*doc.body), c.body);
    EXPECT_EQ(doc.quirks, c.quirks);
    // Fatal, because the two index reads below would run past the end of a shorter list. Head and
    // body must exist even when the markup names neither.
    ASSERT_EQ(doc.root->children.size(), 2u);
    EXPECT_EQ(doc.root->children[0], doc.head);
    EXPECT_EQ(doc.root->children[1], doc.body);
}

// Rows without a doctype expect quirks. The two old-doctype rows differ only in the system
// identifier, whose presence turns quirks off. In the attribute row TYPE=radio vanishes: names
// match regardless of case and the first value wins. The unknown entity stays text, so its
// ampersand comes back escaped.
const DocumentCase kDocuments[] = {
    {L"whole", L"<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p></body></html>", L"<title>T</title>",
     L"<p>x</p>", false},
    {L"no_html_head_or_body", L"<title>T</title><meta charset=utf-8><h1>Hi</h1>",
     L"<title>T</title><meta charset=\"utf-8\">", L"<h1>Hi</h1>", true},
    {L"old_doctype_is_quirks", L"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>a",
     L"", L"<p>a</p>", true},
    {L"old_doctype_with_system_id",
     L"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\"><p>a",
     L"", L"<p>a</p>", false},
    {L"paragraphs_close_each_other", L"<body><p>one<p>two<div>three</div>", L"",
     L"<p>one</p><p>two</p><div>three</div>", true},
    {L"list_items_and_cells", L"<body><ul><li>a<li>b</ul><table><tr><td>1<td>2<tr><td>3</table>", L"",
     L"<ul><li>a</li><li>b</li></ul><table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", true},
    {L"stray_and_unclosed", L"<body></span><div><b>bold</div>tail", L"", L"<div><b>bold</b></div>tail", true},
    {L"script_and_style_as_text", L"<body><script>if (a < b && c) x = '</div>';</script><style>p>b{}</style>", L"",
     L"<script>if (a < b && c) x = '</div>';</script><style>p>b{}</style>", true},
    {L"entities_decoded_and_written_back", L"<body><p title=\"a&quot;b &amp; c\">&lt;x&gt; &#65;&#x42; &nbsp;&bogus;</p>",
     L"", L"<p title=\"a&quot;b &amp; c\">&lt;x&gt; AB &nbsp;&amp;bogus;</p>", true},
    {L"attributes_of_every_form", L"<body><input type=checkbox checked value='a b' data-x=\"1\" TYPE=radio>", L"",
     L"<input type=\"checkbox\" checked=\"\" value=\"a b\" data-x=\"1\">", true},
    {L"void_and_self_closing", L"<body><br/><img src=a.gif><span/>x</body>", L"", L"<br><img src=\"a.gif\"><span>x</span>",
     true},
    {L"comments_kept", L"<body><!-- note --><p>a</p>", L"", L"<!-- note --><p>a</p>", true},
    {L"unterminated_tag", L"<body><div class=\"a", L"", L"<div class=\"a\"></div>", true},
    {L"lone_less_than", L"<body>a < b <3", L"", L"a &lt; b &lt;3", true},
};

// The lambda narrows the wide row name character by character into the test's name, so a new row
// needs a unique name of ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Markup, DocumentParsing, testing::ValuesIn(kDocuments),
                         [](const auto& info) { return std::string(info.param.name, info.param.name + wcslen(info.param.name)); });

TEST(DomEdits, InsertAndAppendMoveNodes)
{
    Document doc = ParseDocument(L"<body><div id=a>A</div><div id=b>B</div>");
    Node* a = FindById(*doc.root, L"a");
    Node* b = FindById(*doc.root, L"b");
    ASSERT_TRUE(a && b);
    AppendChild(*b, a->shared_from_this());  // moves a into b
    EXPECT_EQ(InnerHtml(*doc.body), L"<div id=\"b\">B<div id=\"a\">A</div></div>");
    AppendChild(*a, b->shared_from_this());  // b holds a: refused
    EXPECT_EQ(InnerHtml(*doc.body), L"<div id=\"b\">B<div id=\"a\">A</div></div>");
    InsertChildren(*doc.body, 0, ParseFragment(L"<p>first</p>"));
    // The body holds the paragraph and b here, so the index is 2. Taking a out of b leaves the
    // body's own list alone, and a lands last.
    InsertChildren(*doc.body, doc.body->children.size(), {a->shared_from_this()});
    EXPECT_EQ(InnerHtml(*doc.body), L"<p>first</p><div id=\"b\">B</div><div id=\"a\">A</div>");
}

TEST(DomEdits, DetachedNodeOutlivesItsParent)
{
    NodePtr child;
    {
        Document doc = ParseDocument(L"<body><div><span id=s>x</span></div>");
        // The shared pointer keeps the span alive when the block's end destroys the Document and
        // the div around it.
        child = FindById(*doc.root, L"s")->shared_from_this();
    }
    // The parent link must be cleared when the div goes, or it would point to freed memory.
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(OuterHtml(*child), L"<span id=\"s\">x</span>");
}

TEST(DomFind, FirstIdInDocumentOrder)
{
    Document doc = ParseDocument(L"<body><div><p id=x>1</p></div><p id=x>2</p>");
    // The nested paragraph comes before its parent's sibling in document order, so the text is 1,
    // not 2.
    EXPECT_EQ(TextContent(*FindById(*doc.root, L"x")), L"1");
    EXPECT_EQ(FindById(*doc.root, L"X"), nullptr);  // ids compare exactly
}

struct StyleCase {
    const wchar_t* style;
    const wchar_t* value;
    const wchar_t* expected;
};

TEST(DomStyle, SetReplacesOrRemovesTheDeclaration)
{
    // An empty value removes the declaration. In the third row the upper-case DISPLAY is matched
    // and dropped, the new declaration goes to the end, and color:red keeps its own spacing.
    const StyleCase cases[] = {
        {L"", L"none", L"display: none;"},
        {L"color: red", L"block", L"color: red; display: block;"},
        {L"DISPLAY:none; color:red", L"block", L"color:red; display: block;"},
        {L"display: none; color: red;", L"", L"color: red;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetStyleProperty(c.style, L"display", c.value), c.expected) << testing::PrintToString(std::wstring(c.style));
        // Reading back also covers removal: the last row's result has no display, and the empty
        // string returned equals the empty value passed in.
        EXPECT_EQ(StyleProperty(c.expected, L"display"), c.value);
    }
}

} // namespace
