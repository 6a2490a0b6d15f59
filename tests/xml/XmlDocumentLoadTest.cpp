/*
 * Runs document loads over real HTTP against a server on the loopback address, started afresh by
 * each test that needs answers. The server runs on its own thread and gives fixed answers by path,
 * while the test thread loads them and checks the return value, the HTTP status and what can be
 * selected afterwards. One path reports the client's port and credentials, which makes connection
 * reuse visible from outside. The last test needs no server and covers loads that get no answer at
 * all.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/xml/XmlDocument.h"

namespace platform::xml {
namespace {

// The answer uses the prefix r, while the tests that name its elements bind u to the same URI, so
// a match shows that only the URI counts.
const char* kOffers = R"(<?xml version="1.0" encoding="UTF-8"?>
<r:answer xmlns:r="urn:test:answer"><r:offer id="1"/><r:offer id="2"/></r:answer>)";

class LocalServer {
public:
    // Handlers and the port are set up before the thread starts, so Url() gives a usable address
    // as soon as the constructor returns.
    LocalServer() {
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kOffers, "text/xml");
        });
        // The html and body elements are never closed, so this is not well-formed XML although the
        // status is 200.
        m_server.Get("/notxml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>nope", "text/html");
        });
        // The body is well-formed on purpose: only the status can make this load fail.
        m_server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<error/>", "text/xml");
        });
        // The body is 2007 bytes: 2000 of text and 7 of tags.
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<a>" + std::string(2000, 'x') + "</a>", "text/xml");
        });
        // Sent without a Content-Length, so the client learns the size only by counting what
        // arrives: 3 + 5 * 1000 + 4 = 5007 bytes.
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
        // Who asked: the client's port tells its connection, with the credentials it sent.
        m_server.Get("/peer", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<peer port=\"" + std::to_string(req.remote_port) + "\" authorization=\"" +
                                req.get_header_value("Authorization") + "\"/>",
                            "text/xml");
        });
        // Clients keep their connection: a short wait for the next request, so that stopping
        // the server does not wait long for an idle one.
        m_server.set_keep_alive_timeout(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // Stopping makes listen_after_bind() return, which lets the join finish. Destroying a thread
    // that is still joinable would terminate the program.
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
    // The failed load also drops the two offers loaded before it; a stale tree would still match
    // here.
    EXPECT_TRUE(doc.SelectNodes("//*").empty());

    EXPECT_FALSE(doc.Load(server.Url("/error")));
    EXPECT_EQ(doc.HttpStatus(), 500);
    LoadOptions lenient;
    lenient.failOnHttpError = false;
    EXPECT_TRUE(doc.Load(server.Url("/error"), lenient));
    EXPECT_TRUE(doc.SelectSingleNode("/error"));
}

// The cap is inclusive and counts body bytes: 5007 bytes fail at a cap of 5006 and load at 5007.
TEST(XmlDocumentLoadTest, AnswersOverTheCapAreNotLoaded) {
    LocalServer server;
    LoadOptions small;
    small.maxBytes = 1500;
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(server.Url("/big"), small));
    EXPECT_FALSE(doc.Load(server.Url("/chunked"), small));
    small.maxBytes = 5006;
    // The same cap that is one byte short for the chunked answer leaves ample room for the 2007
    // bytes of this one.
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
    // With failOnHttpError off, a refused login still loads, so callers have to look at the status
    // or the root element to notice it.
    EXPECT_TRUE(doc.Load(server.Url("/auth"), options));
    EXPECT_EQ(doc.HttpStatus(), 401);
    EXPECT_TRUE(doc.SelectSingleNode("/denied"));
    options.failOnHttpError = true;
    EXPECT_FALSE(doc.Load(server.Url("/auth"), options));
}

// What the server saw of one request. An empty port means that the load failed.
struct Peer {
    std::string port;
    std::string authorization;
};

// Each call uses a new document, so a port seen twice shows that the connection belongs to the
// thread and not to the document.
Peer AskPeer(const LocalServer& server, const LoadOptions& options = {}) {
    CXmlDocument doc;
    if (!doc.Load(server.Url("/peer"), options))
        return {};
    const auto peer = doc.SelectSingleNode("/peer");
    return {peer->GetAttribute("port").value_or(""), peer->GetAttribute("authorization").value_or("")};
}

// The loads of one thread go over one connection while the server keeps it; each request
// carries only its own options, whatever came before it on that connection.
TEST(XmlDocumentLoadTest, LoadsOfAThreadShareAConnectionAndNotTheirOptions) {
    LocalServer server;
    const Peer first = AskPeer(server);
    // Without this check, failed loads would all give empty ports, and the comparisons below would
    // pass without showing anything.
    ASSERT_FALSE(first.port.empty());
    EXPECT_EQ(first.authorization, "");

    LoadOptions account;
    account.user = "user";
    account.password = "pa ss";
    const Peer withAccount = AskPeer(server, account);
    // Holds only while the server keeps the idle connection, which is one second here, so slow
    // work between these calls would break it.
    EXPECT_EQ(withAccount.port, first.port);
    EXPECT_EQ(withAccount.authorization, "Basic dXNlcjpwYSBzcw==");
    const Peer after = AskPeer(server);
    EXPECT_EQ(after.port, first.port);
    // Credentials from the previous request must not stay behind on the shared connection.
    EXPECT_EQ(after.authorization, "");

    // An answer cut at the size cap ends its connection; the next load still gets its answer.
    LoadOptions small;
    small.maxBytes = 1500;
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(server.Url("/chunked"), small));
    EXPECT_EQ(doc.LoadError(), "answer larger than the size cap");
    // The cap of 1500 stays in force here, but the peer answer is far shorter, so only a broken
    // connection could make this fail.
    EXPECT_FALSE(AskPeer(server, small).port.empty());
    EXPECT_TRUE(doc.Load(server.Url("/ok")));
    // No prefixes were declared on this document, so the offers are matched by position with
    // wildcards instead of by name.
    EXPECT_EQ(doc.SelectNodes("/*/*").size(), 2u);

    // Another thread has a connection of its own.
    Peer other;
    // The join comes before other is read, so the two threads never touch it at the same time.
    std::thread([&] { other = AskPeer(server); }).join();
    EXPECT_FALSE(other.port.empty());
    EXPECT_NE(other.port, AskPeer(server).port);
}

TEST(XmlDocumentLoadTest, UnreachableServerAndOtherSchemes) {
    // A port that was free a moment ago and has nobody listening on it.
    int port = 0;
    {
        // Binding to port 0 lets the system choose a free port, getsockname() reads back which
        // one, and closing the socket leaves it without a listener.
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
    // No HTTP answer arrived, so there is no status to report, and the reason is found in
    // LoadError() instead.
    EXPECT_EQ(doc.HttpStatus(), 0);
    EXPECT_FALSE(doc.LoadError().empty());
    EXPECT_FALSE(doc.Load("file:///etc/hostname"));
    // Port numbers end at 65535, so this address cannot be connected to.
    EXPECT_FALSE(doc.Load("http://127.0.0.1:99999/"));
}

} // namespace
} // namespace platform::xml
