// vantro-catalogue import from the command line.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/catalogue/CatalogueImport.h"
#include "tests/catalogue/TableRows.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

// Runs the vantro-catalogue program as a child process and checks its exit code, its two output
// streams and the database it leaves behind. The helper puts the program path in front of the
// arguments and allows a run 60 seconds. The tests compare the tool with the library in this
// process: they read its database through CCatalogueDb, or import the same text with
// ImportShopsText into a second database and expect equal rows. A table of bad command lines and
// failing imports covers the errors.
ProcessResult Tool(std::vector<std::string> args)
{
    args.insert(args.begin(), BuildProgram("vantro-catalogue").string());
    return RunProcess(args, std::chrono::seconds(60));
}

std::string Fixture(const char* name)
{
    // Gives the path and not the contents, since the tool opens the file itself.
    return (SourceDir() / "tests" / "catalogue" / "fixtures" / name).string();
}

TEST(CatalogueTool, ImportsFilesAsTheDownloadDoes)
{
    TestEnvironment env;
    std::string db = (env.root() / "vantro.db").string();
    ProcessResult r = Tool({"import", "--db", db, "--shops", Fixture("prices-crlf.txt"), "--coupons", Fixture("coupons-crlf.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "shops: 5 rows\ncoupons: 3 rows\n");
    // Stays in use across the second import below, so the later lookups also show that an existing
    // object sees the rows another process has written.
    CCatalogueDb catalogue(std::wstring(db.begin(), db.end()));
    ShopList shops;
    // ASSERT, because the next line indexes the first element.
    ASSERT_TRUE(catalogue.FindShops(L"seven.example", L"de", shops));
    EXPECT_EQ(shops[0].service, L"shopping");
    CouponList coupons;
    ASSERT_TRUE(catalogue.FindCoupons(L"three.example", coupons));
    EXPECT_EQ(coupons[0].link_id, L"103\r");

    // One table alone; the other stays as it was.
    WriteFile(env.root() / "few.txt", "only.example|1|2|3\n");
    r = Tool({"import", "--db", db, "--coupons", (env.root() / "few.txt").string()});
    EXPECT_EQ(r.out, "coupons: 1 rows\n");
    EXPECT_TRUE(catalogue.FindShops(L"seven.example", L"de", shops));
    // An import replaces the whole table and does not merge: the three fixture coupons are gone
    // once the single new row is in.
    EXPECT_FALSE(catalogue.FindCoupons(L"three.example", coupons));
}

// The tool reads a file in pieces; where the line rules end the reading (a long line, a zero
// byte, the download's size limit) it ends as the import of the whole text in one buffer does,
// wherever the pieces are cut.
TEST(CatalogueTool, FileInPiecesImportsAsTheDownloadBuffer)
{
    TestEnvironment env;
    // Adds whole lines until at least the given size is reached. The run of x grows from 0 to 96
    // characters and starts again, so piece boundaries fall at many different places within a
    // line.
    auto lines = [](std::size_t bytes) {
        std::string text;
        for (int i = 0; text.size() < bytes; ++i)
            text += "h" + std::to_string(i) + ".example|/p/" + std::string(i % 97, 'x') + "|//h1|b|de|shopping\r\n";
        return text;
    };
    // The prefix "a|b|c|d|e|" has 10 characters: with 1013 more the line is 1023 long and is still
    // read, with 1014 it is 1024 long and ends the reading, so the lines after it are not
    // imported.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"lines across pieces", lines(300000)},
        {"a 1023-character line", lines(70000) + "a|b|c|d|e|" + std::string(1013, 's') + "\n" + lines(1000)},
        {"a 1024-character line", lines(140000) + "a|b|c|d|e|" + std::string(1014, 's') + "\n" + lines(1000)},
        {"a long line without line feed", lines(65000) + std::string(200000, 'z')},
        {"a zero byte", lines(100000) + std::string(1, '\0') + lines(1000)},
        {"beyond the size limit", lines(4194303 + 5000)},
        {"no line feed at the end", lines(90000) + "last.example|d|x|b|de|svc"},
    };
    for (const Case& c : cases) {
        const std::string file = WriteFile(env.root() / "prices.txt", c.text).string();
        // Both databases are reused by all cases, which works because each import replaces the
        // table.
        const std::string toolDb = (env.root() / "tool.db").string();
        const std::string bufferDb = (env.root() / "buffer.db").string();
        ProcessResult r = Tool({"import", "--db", toolDb, "--shops", file});
        EXPECT_EQ(r.exitCode, 0) << c.what << r.err;
        // The download's size limit applied by hand; substr leaves a shorter text whole. The cut
        // may fall inside a line, and the tool must then treat that partial line the same way.
        std::string buffer = c.text.substr(0, 4194303);
        std::size_t rows = 0;
        ASSERT_TRUE(ImportShopsText(std::wstring(bufferDb.begin(), bufferDb.end()), buffer.data(), buffer.size(), &rows));
        EXPECT_EQ(r.out, "shops: " + std::to_string(rows) + " rows\n") << c.what;
        EXPECT_EQ(Rows(toolDb, "shops"), Rows(bufferDb, "shops")) << c.what;
    }
}

TEST(CatalogueTool, Failures)
{
    TestEnvironment env;
    std::string db = (env.root() / "vantro.db").string();
    ClosedPort closed;
    struct Case {
        // Exit code 2 stands for a wrong command line and 1 for a run that failed. Standard output
        // must match exactly, while err need only occur somewhere in the error stream; an empty
        // err is found in any text, so those cases do not check that stream.
        std::vector<std::string> args;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{}, 2, "", "usage:"},
        {{"bogus"}, 2, "", "unknown subcommand bogus"},
        {{"import"}, 2, "", "--db is missing"},
        {{"import", "--db", db}, 2, "", "give either --server or --shops/--coupons"},
        {{"import", "--db", db, "--shops", Fixture("prices-crlf.txt"), "--server", "http://127.0.0.1:1"}, 2, "", "give either"},
        {{"import", "--db", db, "--server", "ftp://127.0.0.1/"}, 2, "", "http:// URL"},
        {{"import", "--db", db, "--shops"}, 2, "", "--shops needs a value"},
        {{"import", "--db", db, "--shops", "x", "--what"}, 2, "", "unknown option --what"},
        {{"import", "--db", db, "--shops", (env.root() / "missing.txt").string()}, 1, "", "cannot read"},
        {{"import", "--db", db, "--coupons", env.root().string()}, 1, "", "cannot read"},
        {{"import", "--db", (env.root() / "no" / "such" / "vantro.db").string(), "--shops", Fixture("prices-crlf.txt")},
         1, "shops: import failed\n", ""},
        {{"import", "--db", db, "--server", "http://" + closed.hostPort()}, 1,
         "shops: download failed\ncoupons: download failed\n", ""},
    };
    for (const auto& c : cases) {
        ProcessResult r = Tool(c.args);
        // The last argument names the case in a failure message; back() must not be called on the
        // empty list of the first case.
        std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
    }
    // Checked once after the loop, so it covers every case that names this database, the failed
    // download included.
    EXPECT_FALSE(std::filesystem::exists(db)) << "a file that cannot be read leaves no database behind";
    // Asking for help is a success and prints to standard output, whereas a call without arguments
    // puts its usage text on the error stream.
    ProcessResult help = Tool({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("vantro-catalogue import --db FILE"), std::string::npos) << help.out;
}

} // namespace
