#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "platform/xml/XmlDocument.h"

namespace platform::xml {
namespace {

const char* kOffers = R"(<?xml version="1.0" encoding="UTF-8"?>
<r:answer xmlns:r="urn:test:answer" xmlns:o="urn:other">
  <r:offer id="1" price="9.99"><r:name>  First
 offer </r:name><r:empty/></r:offer>
  <r:offer id="2"><r:name>Zweite &amp; Gr&#246;&#223;e</r:name></r:offer>
  <o:offer id="3"><o:name>other namespace</o:name></o:offer>
</r:answer>)";

// libxml2 reads a document's type declaration and keeps its entities as references, which
// reads expand within the text budget; MSXML 6 refuses documents that have one.
#ifdef _WIN32
constexpr bool kTakesDocumentTypes = false;
#else
constexpr bool kTakesDocumentTypes = true;
#endif

CXmlDocument Parsed(const char* text, const char* ns = "xmlns:u='urn:test:answer'") {
    CXmlDocument doc;
    EXPECT_TRUE(doc.LoadXml(text));
    EXPECT_TRUE(doc.SetSelectionNamespaces(ns));
    return doc;
}

TEST(XmlDocumentTest, SelectsWithDeclaredPrefixInDocumentOrder) {
    const CXmlDocument doc = Parsed(kOffers);
    const auto offers = doc.SelectNodes("//u:offer");
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].GetAttribute("id"), "1");
    EXPECT_EQ(offers[1].GetAttribute("id"), "2");
    // The prefix of the document does not matter, only the URI.
    EXPECT_TRUE(doc.SelectNodes("//r:offer").empty());
    EXPECT_TRUE(doc.SelectNodes("//offer").empty());
}

TEST(XmlDocumentTest, NodeTextIsKeptExactlyAndEntitiesAreDecoded) {
    const CXmlDocument doc = Parsed(kOffers);
    const auto offers = doc.SelectNodes("//u:offer");
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].SelectSingleNode("u:name")->Text(), "  First\n offer ");
    EXPECT_EQ(offers[1].SelectSingleNode("u:name")->Text(), "Zweite & Gr\xc3\xb6\xc3\x9f" "e");
    EXPECT_EQ(offers[0].SelectSingleNode("u:empty")->Text(), "");
    EXPECT_FALSE(offers[1].SelectSingleNode("u:empty").has_value());
    EXPECT_EQ(offers[0].SelectSingleNode("@price")->Text(), "9.99");
}

TEST(XmlDocumentTest, AttributesMissingEmptyAndOnNonElements) {
    const CXmlDocument doc = Parsed(R"(<a xmlns="urn:x" e="" v="1">t</a>)", "xmlns:x='urn:x'");
    const auto a = doc.SelectSingleNode("/x:a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetAttribute("v"), "1");
    EXPECT_EQ(a->GetAttribute("e"), "");
    EXPECT_EQ(a->GetAttribute("missing"), std::nullopt);
    EXPECT_EQ(doc.SelectSingleNode("/x:a/text()")->GetAttribute("v"), std::nullopt);
}

TEST(XmlDocumentTest, BadExpressionsAndNonNodeSetsSelectNothing) {
    const CXmlDocument doc = Parsed(kOffers);
    for (const char* xpath : {"count(//u:offer)", "//u:offer[", "//q:offer", "string(//u:name)",
                              "", "//namespace::*"})
        EXPECT_TRUE(doc.SelectNodes(xpath).empty()) << xpath;
}

TEST(XmlDocumentTest, SelectionNamespacesSyntax) {
    CXmlDocument doc;
    EXPECT_TRUE(doc.SetSelectionNamespaces("xmlns:a='urn:a'  xmlns:b=\"urn:b\" xmlns='urn:d'"));
    EXPECT_TRUE(doc.SetSelectionNamespaces(""));
    for (const char* bad : {"xmlns:a=urn:a", "xmlns:='urn'", "xmlns:a='urn", "xmlnsa='u'", "junk"})
        EXPECT_FALSE(doc.SetSelectionNamespaces(bad)) << bad;
}

// Prefixes declared after the first selections count for the next ones; a failed
// declaration keeps the prefixes there were.
TEST(XmlDocumentTest, PrefixesDeclaredBetweenSelections) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadXml("<r xmlns:a='urn:a' xmlns:b='urn:b'><a:x/><a:x/><b:x/></r>"));
    ASSERT_TRUE(doc.SetSelectionNamespaces("xmlns:p='urn:a'"));
    EXPECT_EQ(doc.SelectNodes("//p:x").size(), 2u);
    ASSERT_TRUE(doc.SetSelectionNamespaces("xmlns:p='urn:b'"));
    EXPECT_EQ(doc.SelectNodes("//p:x").size(), 1u);
    const auto root = doc.SelectSingleNode("/r");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->SelectNodes("p:x").size(), 1u);
    EXPECT_FALSE(doc.SetSelectionNamespaces("junk"));
    EXPECT_EQ(root->SelectNodes("p:x").size(), 1u);
    ASSERT_TRUE(doc.SetSelectionNamespaces(""));
    EXPECT_TRUE(doc.SelectNodes("//p:x").empty());
    // Selections that fail, in parsing or part-way through, leave nothing behind for the
    // next ones, however many there were.
    EXPECT_TRUE(doc.SelectNodes("//x[position() = ]").empty());
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(doc.SelectNodes("/r/*[count(1)]").empty());
    EXPECT_EQ(doc.SelectNodes("/r/*[position() > 1]").size(), 2u);
}

TEST(XmlDocumentTest, NotXmlOrEmptyIsNotLoadedAndMatchesNothing) {
    for (const char* text : {"", "not xml at all", "<a><b></a>", "<?xml version='1.0'?>",
                             "<a/><b/>"}) {
        CXmlDocument doc;
        EXPECT_FALSE(doc.LoadXml(text)) << text;
        EXPECT_FALSE(doc.IsLoaded());
        EXPECT_TRUE(doc.SelectNodes("//*").empty());
    }
}

TEST(XmlDocumentTest, NodesOutliveAReloadOfTheirDocument) {
    CXmlDocument doc = Parsed(kOffers);
    const auto name = doc.SelectSingleNode("//u:offer/u:name");
    ASSERT_TRUE(name);
    EXPECT_FALSE(doc.LoadXml("broken"));
    EXPECT_EQ(name->Text(), "  First\n offer ");
    EXPECT_TRUE(doc.SelectNodes("//u:offer").empty());
}

TEST(XmlDocumentTest, SizeCapRefusesLargerText) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.LoadXml("<a>0123456789</a>", 10));
    EXPECT_TRUE(doc.LoadXml("<a>0123456789</a>", 17));
}

// External entities and DTDs are never read, even from a local file that exists.
TEST(XmlDocumentTest, NeverReadsExternalResources) {
    const auto dir = std::filesystem::temp_directory_path() / ("xml-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const auto secret = dir / "secret.txt";
    std::ofstream(secret) << "SECRET";
    // file:///tmp/... here, file:///C:/... on Windows.
    const std::string path = secret.generic_string();
    const std::string uri = "file://" + std::string(path.front() == '/' ? "" : "/") + path;
    const std::string text = "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e SYSTEM '" + uri +
                             "'>]><a>&e;</a>";
    CXmlDocument doc;
    doc.LoadXml(text);
    if (const auto a = doc.SelectSingleNode("/a")) {
        EXPECT_EQ(a->Text().find("SECRET"), std::string::npos);
    }
    const std::string dtd = "<?xml version='1.0'?><!DOCTYPE a SYSTEM '" + uri + "'><a/>";
    EXPECT_EQ(doc.LoadXml(dtd), kTakesDocumentTypes);
    std::filesystem::remove_all(dir);
}

TEST(XmlDocumentTest, EntityExpansionBombIsRefused) {
    std::string text = "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxx'>";
    for (int i = 1; i < 10; ++i)
        text += "<!ENTITY e" + std::to_string(i) + " '" +
                [&] { std::string s; for (int k = 0; k < 10; ++k) s += "&e" + std::to_string(i - 1) + ";"; return s; }() +
                "'>";
    text += "]><a>&e9;</a>";
    CXmlDocument doc;
    EXPECT_FALSE(doc.LoadXml(text));
}

std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

TEST(XmlDocumentTest, DocumentTypesAsTheParserTakesThem) {
    for (const char* text : {"<!DOCTYPE a [<!ENTITY w 'world'>]><a>&w;</a>", "<!DOCTYPE a><a/>",
                             "<?xml version='1.0'?><!DOCTYPE a [<!ATTLIST a d CDATA 'fixed'>]><a/>"}) {
        CXmlDocument doc;
        EXPECT_EQ(doc.LoadXml(text), kTakesDocumentTypes) << text;
        EXPECT_EQ(doc.SelectSingleNode("/a").has_value(), kTakesDocumentTypes) << text;
    }
}

// Every text read from one document counts against its size cap, however often it is read.
TEST(XmlDocumentTest, RepeatedReadsAreHeldToTheCap) {
    const std::string text = "<a v='" + std::string(300, 'v') + "'><b>" + std::string(300, 'b') + "</b></a>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(text, 1000));
    const auto a = doc.SelectSingleNode("/a");
    const auto b = doc.SelectSingleNode("/a/b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->Text().size(), 300u);
    EXPECT_EQ(a->GetAttribute("v")->size(), 300u);
    EXPECT_EQ(b->Text().size(), 300u);
    EXPECT_FALSE(doc.TextLimitReached());
    EXPECT_EQ(a->GetAttribute("v"), std::nullopt) << "past the cap";
    EXPECT_TRUE(doc.TextLimitReached());
    EXPECT_EQ(b->Text(), "") << "and nothing after it";
}

// Entities of a document's own type declaration, where the parser takes them.
#ifndef _WIN32
// Texts are read as the tree's own content: references to internal entities replaced by what
// they stand for, also inside attributes, nested entities and entities holding elements.
TEST(XmlDocumentTest, TextsExpandEntityReferences) {
    const std::string dtd = "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY w 'world'><!ENTITY g 'hello &w;'>"
                            "<!ENTITY m '<b>bold</b> and <i>&w;</i>'><!ATTLIST a d CDATA 'fixed'>]>";
    struct Case { const char* body; const char* xpath; std::optional<std::string> text, attribute; };
    const Case cases[] = {
        {"<a>say &g;!</a>", "/a", "say hello world!", std::nullopt},
        {"<a>1<c>&m;</c>2<!--no--><?pi no?><![CDATA[<3>]]></a>", "/a", "1bold and world2<3>", std::nullopt},
        {"<a v='&g; &amp; &#65;'>t</a>", "/a", "t", "hello world & A"},
        {"<a v='&w;'>t</a>", "/a/@v", "world", std::nullopt},
        {"<a>t</a>", "/a", "t", std::nullopt},
    };
    for (const auto& c : cases) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.LoadXml(dtd + c.body)) << c.body;
        const auto node = doc.SelectSingleNode(c.xpath);
        ASSERT_EQ(node.has_value(), c.text.has_value()) << c.body;
        if (!node)
            continue;
        EXPECT_EQ(node->Text(), *c.text) << c.body;
        if (node->Name() == "a") {
            EXPECT_EQ(node->GetAttribute("v"), c.attribute) << c.body;
            EXPECT_EQ(node->GetAttribute("d"), "fixed") << c.body;  // the DTD's default
        }
        EXPECT_FALSE(doc.TextLimitReached()) << c.body;
    }
}

// All texts read from one document, references expanded, stay within its size cap, counting a
// unit for every node visited, so that neither one huge expansion nor a long chain of empty ones
// can hold the reader. A read that would go past it gives nothing, and so does every later one.
TEST(XmlDocumentTest, TextsReadFromADocumentAreHeldToItsSizeCap) {
    const std::string ten = "<!ENTITY e 'xxxxxxxxxx'>";
    const std::string empties = "<!ENTITY z ''><!ENTITY y '" + Repeat("&z;", 100) + "'>";
    struct Case {
        const char* label;
        std::string dtd, root;
        std::size_t cap;
        bool overInElement, overInAttribute;
    };
    const Case cases[] = {
        {"within the cap", ten, "<a v='" + Repeat("&e;", 20) + "'><b>" + Repeat("&e;", 50) + "</b></a>", 1000,
         false, false},
        {"element text past it", ten, "<a v='1'><b>" + Repeat("&e;", 120) + "</b></a>", 1000, true, true},
        {"attribute past it", ten, "<a v='" + Repeat("&e;", 120) + "'><b>ok</b></a>", 1000, false, true},
        {"the two together past it", ten, "<a v='" + Repeat("&e;", 50) + "'><b>" + Repeat("&e;", 50) + "</b></a>",
         1000, false, true},
        {"chain of empty references", empties, "<a v='1'><b>" + Repeat("&y;", 20) + "</b></a>", 1000, true, true},
        // 500 references to 10,000 characters: 5 MB from a 12 KB answer, past the default cap.
        {"default cap", "<!ENTITY e '" + std::string(10000, 'x') + "'>", "<a v='1'><b>" + Repeat("&e;", 500) + "</b></a>",
         LoadOptions{}.maxBytes, true, true},
    };
    for (const auto& c : cases) {
        CXmlDocument doc;
        ASSERT_TRUE(doc.LoadXml("<?xml version='1.0'?><!DOCTYPE a [" + c.dtd + "]>" + c.root, c.cap)) << c.label;
        const auto a = doc.SelectSingleNode("/a");
        ASSERT_TRUE(a) << c.label;
        const std::string text = doc.SelectSingleNode("/a/b")->Text();
        EXPECT_EQ(text.empty(), c.overInElement) << c.label;
        EXPECT_EQ(doc.TextLimitReached(), c.overInElement) << c.label;
        const auto attribute = a->GetAttribute("v");
        EXPECT_EQ(!attribute.has_value(), c.overInAttribute) << c.label;
        EXPECT_EQ(doc.TextLimitReached(), c.overInAttribute) << c.label;
        if (c.overInAttribute) {
            EXPECT_EQ(a->Text(), "") << c.label;  // nothing more once the limit is reached
        }
    }
}

#endif

} // namespace
} // namespace platform::xml
