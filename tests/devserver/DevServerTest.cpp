// vantro-devserver as the tests use it: files of its folder, the fault switches, the request
// log, the command line.
#include "tests/support/DevServerProcess.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <httplib.h>

using namespace vantro::test;

namespace {

// Each test gets a fresh folder with two files in it and starts its own server on that folder, so
// faults and logged requests do not carry over.
class DevServerTest : public ::testing::Test {
protected:
    DevServerTest()
    {
        WriteFile(root / "prices.txt", "shop.example|a|b|c|de|shopping\n");
        // The length is given because the text holds zero bytes: without it the string would end
        // after the four letters.
        WriteFile(root / "VANTR.CAB", std::string("MSCF\0\0\0\0", 8));
    }
    TempDir root{"devserver"};
};

TEST_F(DevServerTest, ServesTheFilesOfItsFolderAndNothingOutside)
{
    DevServerProcess server(root.path());
    std::string body;
    EXPECT_EQ(server.Get("/prices.txt", &body), 200);
    EXPECT_EQ(body, "shop.example|a|b|c|de|shopping\n");
    EXPECT_EQ(server.Get("/VANTR.CAB", &body), 200);
    EXPECT_EQ(body, std::string("MSCF\0\0\0\0", 8));
    EXPECT_EQ(server.Get("/coupons.txt"), 404);
    // The file exists inside the folder, yet a path that climbs out first is refused rather than
    // folded back to /prices.txt. The next line tries the same climb with the dots
    // percent-encoded.
    EXPECT_EQ(server.Get("/../prices.txt"), 404);
    EXPECT_EQ(server.Get("/%2e%2e/%2e%2e/etc/passwd"), 404);
}

TEST_F(DevServerTest, ServesALinkOnlyWhenItLeadsToAFileOfItsFolder)
{
    TempDir outside{"devserver-outside"};
    WriteFile(outside / "secret.txt", "secret\n");
    std::filesystem::create_symlink(outside / "secret.txt", root / "absolute.txt");
    // A relative link is resolved from the folder that holds it, so the target is computed from
    // root and not from the working directory.
    std::filesystem::create_symlink(std::filesystem::relative(outside / "secret.txt", root.path()), root / "relative.txt");
    std::filesystem::create_symlink(outside.path(), root / "folder");
    // The counterpart to the three links above: it stays inside the folder, which shows that links
    // as such are not refused.
    std::filesystem::create_symlink("prices.txt", root / "alias.txt");
    DevServerProcess server(root.path());
    std::string body;
    for (const char* path : {"/absolute.txt", "/relative.txt", "/folder"})
        EXPECT_EQ(server.Get(path, &body), 404) << path << ": " << body;
    EXPECT_EQ(server.Get("/alias.txt", &body), 200);
    EXPECT_EQ(body, "shop.example|a|b|c|de|shopping\n");
}

TEST_F(DevServerTest, RefusesAPortThatAnotherServerHolds)
{
    DevServerProcess first(root.path());
    std::string port = std::to_string(first.port());
    // The second server must end by itself with code 1, kept apart from the 2 of a bad command
    // line, and print nothing on standard output, where a port would be announced.
    ProcessResult second = RunProcess({BuildProgram("vantro-devserver").string(), "--port", port}, std::chrono::seconds(30));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "vantro-devserver: port " + port + " is in use; choose another, or 0 for a free one\n");
    EXPECT_EQ(second.out, "");
    // The failed attempt must not disturb the server that holds the port.
    EXPECT_EQ(first.Get("/prices.txt"), 200);
}

TEST_F(DevServerTest, FaultsChangeTheAnswerOfOnePath)
{
    WriteFile(root / "coupons.txt", "0123456789");
    // This fault is set at the start by an option; the later ones are set while the server runs. A
    // new fault for a path replaces its earlier one, and an empty text removes it.
    DevServerProcess server(root.path(), {"--fault", "/coupons.txt=status:503"});
    std::string body;
    EXPECT_EQ(server.Get("/coupons.txt"), 503);
    EXPECT_EQ(server.Get("/prices.txt"), 200);

    server.SetFault("/prices.txt", "empty");
    EXPECT_EQ(server.Get("/prices.txt", &body), 200);
    EXPECT_EQ(body, "");

    server.SetFault("/coupons.txt", "delay:50");
    // The delay took the place of status:503, so the answer is late but whole.
    EXPECT_EQ(server.Get("/coupons.txt", &body), 200);
    EXPECT_EQ(body, "0123456789");

    // A truncated body announces ten bytes and sends five: the client sees no whole answer.
    server.SetFault("/coupons.txt", "truncate");
    // Asks through httplib directly because a cut-off body may show up either as no result or as a
    // short one, and both are accepted.
    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Get("/coupons.txt");
    EXPECT_TRUE(!res || res->body.size() < 10);

    server.SetFault("/coupons.txt", "");
    EXPECT_EQ(server.Get("/coupons.txt", &body), 200);
    EXPECT_EQ(body, "0123456789");
    // A malformed fault is reported to the caller as an exception.
    EXPECT_THROW(server.SetFault("/coupons.txt", "status:abc"), std::runtime_error);
}

TEST_F(DevServerTest, LogsEveryRequestWithItsQuery)
{
    DevServerProcess server(root.path());
    server.Get("/prices.txt?x=1&y=two");
    server.Get("/nothing.txt");
    auto lines = server.Requests();
    // Must stop the test on a mismatch, since the next lines index into the list. Exactly two
    // entries also means that the helper's own traffic stays out of the log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GET /prices.txt?x=1&y=two 200");
    EXPECT_EQ(lines[1], "GET /nothing.txt 404");
    server.ClearRequests();
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DevServerTest, CommandLine)
{
    // A port from the command line is announced in the first line.
    int port = UnusedPort();
    ChildProcess child({BuildProgram("vantro-devserver").string(), "--port", std::to_string(port), "--root",
                        root.path().string()});
    httplib::Client client("127.0.0.1", port);
    bool answered = false;
    // The child needs a moment before it listens. Up to 500 tries with 10 ms between them allow
    // about five seconds of waiting, plus the time of the requests.
    for (int i = 0; i < 500 && !answered; ++i) {
        auto res = client.Get("/__devserver/ping");
        answered = res && res->status == 200;
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(answered);
    // SIGTERM has to lead to an orderly end with code 0. The output is compared as a whole, so the
    // announcement must be the only line printed.
    child.Kill(SIGTERM);
    ProcessResult result = child.Wait();
    EXPECT_EQ(result.out, "vantro-devserver port=" + std::to_string(port) + " url=http://127.0.0.1:" +
                              std::to_string(port) + "\n");
    EXPECT_EQ(result.exitCode, 0);

    // In order: a port that is no number, a fault path without its leading slash, an unknown
    // fault, a setting without a value and an unknown option.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "x"},
                                         {"--fault", "prices.txt=empty"},
                                         {"--fault", "/prices.txt=sometimes"},
                                         {"--set", "novalue"},
                                         {"--bogus"}}) {
        // With the program put in front, bad[1] is the option that the failure message names.
        bad.insert(bad.begin(), BuildProgram("vantro-devserver").string());
        // The time limit matters if a bad option were accepted: the server would then keep running
        // instead of ending with its usage text.
        ProcessResult r = RunProcess(bad, std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 2) << bad[1];
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
