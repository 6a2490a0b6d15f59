#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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
    const auto dir = std::filesystem::temp_directory_path() / ("xml-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto secret = dir / "secret.txt";
    std::ofstream(secret) << "SECRET";
    const std::string uri = "file://" + secret.string();
    const std::string text = "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e SYSTEM '" + uri +
                             "'>]><a>&e;</a>";
    CXmlDocument doc;
    doc.LoadXml(text);
    if (const auto a = doc.SelectSingleNode("/a")) {
        EXPECT_EQ(a->Text().find("SECRET"), std::string::npos);
    }
    const std::string dtd = "<?xml version='1.0'?><!DOCTYPE a SYSTEM '" + uri + "'><a/>";
    EXPECT_TRUE(doc.LoadXml(dtd));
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

// --- loading over HTTP from a local server -------------------------------------------------

class LocalServer {
public:
    LocalServer() {
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kOffers, "text/xml");
        });
        m_server.Get("/notxml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>nope", "text/html");
        });
        m_server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<error/>", "text/xml");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<a>" + std::string(2000, 'x') + "</a>", "text/xml");
        });
        m_server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/xml", [](size_t, httplib::DataSink& sink) {
                const std::string part(1000, 'x');
                sink.write("<a>", 3);
                for (int i = 0; i < 5; ++i)
                    sink.write(part.data(), part.size());
                sink.write("</a>", 4);
                sink.done();
                return true;
            });
        });
        m_server.Get("/auth", [](const httplib::Request& req, httplib::Response& res) {
            // "user:pa ss" in base64.
            if (req.get_header_value("Authorization") != "Basic dXNlcjpwYSBzcw==") {
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"t\"");
                res.set_content("<denied/>", "text/xml");
                return;
            }
            res.set_content("<granted/>", "text/xml");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LocalServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

TEST(XmlDocumentLoadTest, LoadsAndFailsAsTheAnswerSays) {
    LocalServer server;
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetSelectionNamespaces("xmlns:u='urn:test:answer'"));
    EXPECT_TRUE(doc.Load(server.Url("/ok")));
    EXPECT_EQ(doc.HttpStatus(), 200);
    EXPECT_EQ(doc.SelectNodes("//u:offer").size(), 2u);

    EXPECT_FALSE(doc.Load(server.Url("/notxml")));
    EXPECT_TRUE(doc.SelectNodes("//*").empty());

    EXPECT_FALSE(doc.Load(server.Url("/error")));
    EXPECT_EQ(doc.HttpStatus(), 500);
    LoadOptions lenient;
    lenient.failOnHttpError = false;
    EXPECT_TRUE(doc.Load(server.Url("/error"), lenient));
    EXPECT_TRUE(doc.SelectSingleNode("/error"));
}

TEST(XmlDocumentLoadTest, AnswersOverTheCapAreNotLoaded) {
    LocalServer server;
    LoadOptions small;
    small.maxBytes = 1500;
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(server.Url("/big"), small));
    EXPECT_FALSE(doc.Load(server.Url("/chunked"), small));
    small.maxBytes = 5006;
    EXPECT_TRUE(doc.Load(server.Url("/big"), small));
    EXPECT_FALSE(doc.Load(server.Url("/chunked"), small));
    small.maxBytes = 5007;
    EXPECT_TRUE(doc.Load(server.Url("/chunked"), small));
}

TEST(XmlDocumentLoadTest, BasicAuthentication) {
    LocalServer server;
    CXmlDocument doc;
    LoadOptions options;
    options.failOnHttpError = false;
    options.user = "user";
    options.password = "pa ss";
    EXPECT_TRUE(doc.Load(server.Url("/auth"), options));
    EXPECT_TRUE(doc.SelectSingleNode("/granted"));
    options.password = "wrong";
    EXPECT_TRUE(doc.Load(server.Url("/auth"), options));
    EXPECT_EQ(doc.HttpStatus(), 401);
    EXPECT_TRUE(doc.SelectSingleNode("/denied"));
    options.failOnHttpError = true;
    EXPECT_FALSE(doc.Load(server.Url("/auth"), options));
}

TEST(XmlDocumentLoadTest, UnreachableServerAndOtherSchemes) {
    // A port that was free a moment ago and has nobody listening on it.
    int port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::close(fd);
    }
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_EQ(doc.HttpStatus(), 0);
    EXPECT_FALSE(doc.LoadError().empty());
    EXPECT_FALSE(doc.Load("file:///etc/hostname"));
    EXPECT_FALSE(doc.Load("http://127.0.0.1:99999/"));
}

} // namespace
} // namespace platform::xml
