// The catalogue refresh against vantro-devserver: the download threads, their settings, the
// table lock across threads and processes, and lookups during a rebuild.
#include "addon/catalogue/CatalogueImport.h"
#include "addon/catalogue/CatalogueLock.h"
#include "addon/catalogue/Sqlite.h"
#include "addon/core/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/time/Time.h"
#include "tests/catalogue/TableRows.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <csignal>
#include <thread>

using namespace vantro;
using namespace vantro::test;

namespace {

// Runs the catalogue refresh end to end against local servers and compares the two SQLite tables
// and the lastdownload and statusdisabled settings with what each outcome must leave. The fixture
// writes the served files, points the configuration at the server and freezes the clock at the
// constant below, so a recorded time can be compared exactly. Tests then start a refresh in this
// process or in a child process, wait for it, and read tables and settings back. The overlapping
// tests add a second server whose rows carry another tag and come in other numbers, which shows
// whose import a table holds.
constexpr platform::Time32 kNow = 1700000000;

// N shop lines and N coupon lines; every field carries tag so that two catalogues differ.
std::string ShopsText(int n, const std::string& tag)
{
    // Host names repeat every 50 lines, so 4000 lines give each host 80 rows. The carriage return
    // at the line end is trimmed by the shop parser and must not show up in the stored service.
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "host" + std::to_string(i % 50) + ".example|/p/" + tag + "|//h1|back|de|shopping\r\n";
    return text;
}

std::string CouponsText(int n, const std::string& tag)
{
    // The tag is the last field here, and coupon fields are not trimmed, so the line ends in a
    // bare line feed. With a carriage return, link_id would become the tag plus that character.
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "host" + std::to_string(i % 50) + ".example|" + std::to_string(i % 7) + "|1|" + tag + "\n";
    return text;
}

// A missing key and a missing value both give nullopt, so a comparison with 0u passes only when a
// zero was really stored.
std::optional<std::uint32_t> ReadSetting(const wchar_t* name)
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_READ, &key) != 0)
        return std::nullopt;
    std::uint32_t value = 0;
    bool ok = platform::RegQueryDword(key, name, &value) == 0;
    platform::RegCloseKey(key);
    return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
}

void WriteSetting(const wchar_t* name, std::uint32_t value)
{
    platform::HKEY key = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(platform::RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_ALL_ACCESS, &key), 0);
    platform::RegSetDword(key, name, value);
    platform::RegCloseKey(key);
}

bool WaitUntil(const std::function<bool()>& done)
{
    // The condition is tested before the deadline, so one that already holds returns at once. The
    // limit is checked only between calls and cannot interrupt a condition that blocks.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class CatalogueRefreshTest : public ::testing::Test {
protected:
    CatalogueRefreshTest()
    {
        // The members are built before this body runs, so the server is already up when its files
        // are written.
        WriteFile(files / "prices.txt", ShopsText(3, "new"));
        WriteFile(files / "coupons.txt", CouponsText(2, "new"));
        // StartCatalogueRefresh takes no target, so the configuration is the only way to lead it
        // to the test server.
        env.WriteConfig({{"update.host", "127.0.0.1:" + std::to_string(server.port())}});
        platform::SetNowForTesting(kNow);
    }
    ~CatalogueRefreshTest() override
    {
        // Download threads may outlive a test body. They have to end before the clock is given
        // back and the members destroyed, or they would work with the real time and a server and
        // folders that are gone.
        WaitUntil([] { return RunningCatalogueDownloads() == 0; });
        platform::SetNowForTesting(std::nullopt);
    }

    CatalogueRefreshTarget Target() const
    {
        // Both iterators must come from one string, hence the local copy. Widening character by
        // character is enough for an ASCII URL.
        std::string url = server.url();
        return {std::wstring(url.begin(), url.end()), dbPath.wstring()};
    }

    // A catalogue that a failed refresh must leave alone.
    void ImportOld()
    {
        // Two shops and one coupon, against three and two on the server, so old and new tables
        // differ in row count as well as in tag.
        ShopList shops;
        std::string text = ShopsText(2, "old");
        ParseShopLines(text.data(), text.size(), shops);
        ASSERT_TRUE(ImportShops(dbPath.wstring(), shops));
        CouponList coupons;
        text = CouponsText(1, "old");
        ParseCouponLines(text.data(), text.size(), coupons);
        ASSERT_TRUE(ImportCoupons(dbPath.wstring(), coupons));
    }

    // The order of the members matters: the server needs the path of files, and dbPath needs the
    // root of env. Destruction runs backwards, so the server stops before its folder and the
    // environment go.
    TestEnvironment env;
    TempDir files{"update-server"};
    DevServerProcess server{files.path()};
    std::filesystem::path dbPath = env.root() / "vantro.db";
};

TEST_F(CatalogueRefreshTest, ARefreshFillsBothTablesAndRecordsItself)
{
    CatalogueRefreshResult result = RunCatalogueRefreshAndWait(Target());
    EXPECT_EQ(result.shops, DownloadOutcome::Imported);
    EXPECT_EQ(result.coupons, DownloadOutcome::Imported);
    EXPECT_EQ(result.shopRows, 3u);
    EXPECT_EQ(result.couponRows, 2u);
    EXPECT_EQ(Rows(dbPath, "shops"),
              (std::vector<std::string>{"host0.example|/p/new|//h1|back|de|shopping", "host1.example|/p/new|//h1|back|de|shopping",
                                        "host2.example|/p/new|//h1|back|de|shopping"}));
    // The last column is the visited flag, which no coupon line carries; a fresh import stores it
    // as false.
    EXPECT_EQ(Rows(dbPath, "coupons"),
              (std::vector<std::string>{"host0.example|0|1|new|false", "host1.example|1|1|new|false"}));
    EXPECT_EQ(ReadSetting(L"lastdownload"), kNow);
    EXPECT_EQ(ReadSetting(L"statusdisabled"), 0u);
    auto requests = server.Requests();
    // The two downloads run in threads of their own and can reach the server in either order.
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /coupons.txt 200", "GET /prices.txt 200"}));
}

TEST_F(CatalogueRefreshTest, AFailedDownloadLeavesTheTablesAsTheyWere)
{
    ImportOld();
    auto oldShops = Rows(dbPath, "shops");
    auto oldCoupons = Rows(dbPath, "coupons");
    // Rows gives nullopt for a missing table, and two missing tables would compare equal below.
    // This makes sure there are old rows to lose.
    ASSERT_EQ(oldShops->size(), 2u);
    ClosedPort closed;
    for (const char* fault : {"status:500", "status:404", "truncate", "unreachable"}) {
        // Neither 0 nor kNow, so the zero expected below must have been written by this round and
        // is not left from the round before.
        WriteSetting(L"lastdownload", 12345);
        CatalogueRefreshTarget target = Target();
        // This case is no fault of the server: the target itself is changed to a port where
        // nothing listens.
        if (std::string(fault) == "unreachable") {
            std::string url = "http://" + closed.hostPort();
            target.server.assign(url.begin(), url.end());
        } else {
            server.SetFault("/prices.txt", fault);
            server.SetFault("/coupons.txt", fault);
        }
        CatalogueRefreshResult result = RunCatalogueRefreshAndWait(target);
        EXPECT_EQ(result.shops, DownloadOutcome::DownloadFailed) << fault;
        EXPECT_EQ(result.coupons, DownloadOutcome::DownloadFailed) << fault;
        EXPECT_EQ(Rows(dbPath, "shops"), oldShops) << fault;
        EXPECT_EQ(Rows(dbPath, "coupons"), oldCoupons) << fault;
        EXPECT_EQ(ReadSetting(L"lastdownload"), 0u) << fault;
        EXPECT_EQ(ReadSetting(L"statusdisabled"), 1u) << fault;
    }

    // An empty answer is a catalogue without rows, and a completed refresh.
    server.SetFault("/prices.txt", "empty");
    // Faults stay set until replaced; both paths still carry "truncate" from the loop, as the
    // unreachable round did not touch them.
    server.SetFault("/coupons.txt", "empty");
    CatalogueRefreshResult result = RunCatalogueRefreshAndWait(Target());
    EXPECT_EQ(result.shops, DownloadOutcome::Imported);
    // An empty vector, not nullopt: the table exists and has no rows.
    EXPECT_EQ(Rows(dbPath, "shops"), std::vector<std::string>{});
    EXPECT_EQ(Rows(dbPath, "coupons"), std::vector<std::string>{});
    EXPECT_EQ(ReadSetting(L"lastdownload"), kNow);
    EXPECT_EQ(ReadSetting(L"statusdisabled"), 0u);
}

TEST_F(CatalogueRefreshTest, OneCompletedTableMarksTheRefreshDoneWhenTheOtherDownloadFailed)
{
    server.SetFault("/coupons.txt", "status:503");
    CatalogueRefreshResult result = RunCatalogueRefreshAndWait(Target());
    EXPECT_EQ(result.shops, DownloadOutcome::Imported);
    EXPECT_EQ(result.coupons, DownloadOutcome::DownloadFailed);
    // The database started out without tables, and a failed download does not even create an empty
    // one.
    EXPECT_EQ(Rows(dbPath, "coupons"), std::nullopt);
    // Whichever thread wrote last: a failed download writes nothing at its end.
    EXPECT_EQ(ReadSetting(L"lastdownload"), kNow);
}

TEST_F(CatalogueRefreshTest, AFailedImportIsNotRecordedWhateverOrderTheThreadsEndIn)
{
    // A view named shops cannot be dropped as a table nor replaced by one: the shops rebuild
    // fails with a database error, the coupons rebuild succeeds.
    {
        // The inner block closes this connection before the refresh opens the database.
        SqliteDb raw;
        raw.open(dbPath.string().c_str());
        raw.executeSql("create view shops as select 1 as name;");
    }
    // Delaying one download by 200 ms makes its thread the likely last to end, so the two passes
    // cover both orders.
    for (const char* slower : {"/coupons.txt", "/prices.txt"}) {
        // Clears the delay of the previous pass; otherwise both downloads would be slow in the
        // second one and the order would be open again.
        server.SetFault("/coupons.txt", "");
        server.SetFault("/prices.txt", "");
        server.SetFault(slower, "delay:200");
        WriteSetting(L"lastdownload", 12345);
        testing::internal::CaptureStdout();
        CatalogueRefreshResult result = RunCatalogueRefreshAndWait(Target());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.shops, DownloadOutcome::ImportFailed) << slower;
        EXPECT_EQ(result.coupons, DownloadOutcome::Imported) << slower;
        // A failed import outweighs the other table's success, unlike a failed download, where one
        // imported table is enough to record the refresh. This has to hold when the successful
        // thread ends last, too.
        EXPECT_EQ(ReadSetting(L"lastdownload"), 0u) << slower;
        EXPECT_EQ(ReadSetting(L"statusdisabled"), 1u) << slower;
    }
}

// The import process killed while it rebuilds the coupons table, after the shops table is
// done: the old coupons survive and the refresh stays unrecorded, so the next chance retries.
TEST_F(CatalogueRefreshTest, AProcessKilledInARebuildKeepsTheOldRowsAndRecordsNothing)
{
    ImportOld();
    auto oldCoupons = Rows(dbPath, "coupons");
    WriteSetting(L"lastdownload", 12345);
    // SQLite names its rollback journal after the database file and deletes it on commit in its
    // default mode, so the file exists only while a write transaction is open.
    const std::filesystem::path journal = dbPath.string() + "-journal";

    // The coupons rebuild waits at its table lock until the shops table is rebuilt.
    auto couponsLock = std::make_optional<CCatalogueTableLock>(dbPath.wstring(), "coupons");
    ASSERT_TRUE(couponsLock->Held());
    ChildProcess child({BuildProgram("vantro-catalogue").string(), "import", "--db", dbPath.string(), "--server", server.url()});
    // The old table had two shops, so three rows mean that the new shops are committed. A journal
    // seen after this point therefore belongs to the coupons rebuild.
    ASSERT_TRUE(WaitUntil([&] {
        auto shops = Rows(dbPath, "shops");
        return shops && shops->size() == 3u;
    }));

    // A reader keeps the coupons rebuild from committing; once it writes (its journal is
    // there) it is in the middle of the rebuild, and is killed there.
    SqliteDb reader;
    reader.open(dbPath.string().c_str());
    // A plain begin takes no lock yet; the select on the next line takes the shared one, and the
    // open transaction keeps it. Both must come before the table lock is released, or the rebuild
    // could commit before it is killed.
    reader.executeSql("begin transaction;");
    SqliteQuery held = reader.runQuery("select count(*) from coupons;");
    couponsLock.reset();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(journal); }));
    // SIGKILL cannot be caught, so the child gets no chance to roll back or to write a setting.
    child.Kill(SIGKILL);
    EXPECT_EQ(child.Wait().exitCode, 128 + SIGKILL);
    // The statement is finalized before the transaction ends and the connection closes. The read
    // lock has to be gone, because SQLite needs the database to itself to undo the killed
    // transaction from the leftover journal when the next reader opens it.
    held.finalize();
    reader.executeSql("rollback transaction;");
    reader.close();

    EXPECT_EQ(Rows(dbPath, "coupons"), oldCoupons);
    EXPECT_EQ(Rows(dbPath, "shops")->front(), "host0.example|/p/new|//h1|back|de|shopping");
    // The setting was 12345 and the child was killed without warning, so the zero was written
    // before the rebuild ended. The finished shops table alone does not record the refresh while
    // the coupons are still being imported.
    EXPECT_EQ(ReadSetting(L"lastdownload"), 0u);
    EXPECT_EQ(ReadSetting(L"statusdisabled"), 1u);
}

// A catalogue file that is no database, or a damaged one, is kept under a new name and the
// refresh builds a new catalogue.
TEST_F(CatalogueRefreshTest, ADamagedCatalogueIsMovedAsideAndBuiltAnew)
{
    struct Case {
        const char* what;
        // A function and not a string, because the second case first has to build a real catalogue
        // at dbPath, and that must happen when its turn comes, after the old file is removed.
        std::function<std::string()> bytes;
        std::string keptAs;
    } cases[] = {
        {"no database", [] { return std::string(8192, 'x'); }, ".corrupt-1700000000"},
        {"damaged schema page",
         [this] {
             ImportOld();
             std::string file = ReadFile(dbPath);
             // The first 100 bytes are the SQLite file header and stay intact, so the file still
             // passes for a database; the rest of the first 4096 bytes, where the schema is
             // stored, is overwritten.
             for (std::size_t i = 100; i < 4096 && i < file.size(); ++i)
                 file[i] = static_cast<char>(0xA5);
             return file;
         },
         ".corrupt-1700000000-2"},
    };
    for (const Case& c : cases) {
        // Only the catalogue is removed. The file kept by the first case stays, and since the
        // frozen clock gives the second case the same name, that one must get the suffix -2.
        std::filesystem::remove(dbPath);
        const std::string damaged = c.bytes();
        WriteFile(dbPath, damaged);
        WriteSetting(L"lastdownload", 0);
        testing::internal::CaptureStdout();
        CatalogueRefreshResult result = RunCatalogueRefreshAndWait(Target());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(result.shops, DownloadOutcome::Imported) << c.what;
        EXPECT_EQ(result.coupons, DownloadOutcome::Imported) << c.what;
        EXPECT_EQ(Rows(dbPath, "shops").value_or(std::vector<std::string>{}).size(), 3u) << c.what;
        EXPECT_EQ(Rows(dbPath, "coupons").value_or(std::vector<std::string>{}).size(), 2u) << c.what;
        EXPECT_EQ(ReadSetting(L"lastdownload"), kNow) << c.what;
        // Compared inside EXPECT_TRUE so that a mismatch does not print kilobytes of binary data.
        EXPECT_TRUE(ReadFile(dbPath.string() + c.keptAs) == damaged) << c.what << ": not kept as " << c.keptAs;
    }
    // A sound catalogue stays where it is.
    ASSERT_EQ(RunCatalogueRefreshAndWait(Target()).shops, DownloadOutcome::Imported);
    // This counter hides the fixture's files member. Each kept file adds one, and a third would
    // mean that the sound catalogue was moved as well.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dbPath.parent_path()))
        files += entry.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(files, 2u);
}

TEST_F(CatalogueRefreshTest, StartCatalogueRefreshOnlyWhenDue)
{
    // Not due: nothing starts, statusdisabled is cleared.
    for (platform::Time32 last : {kNow - 604800, kNow - 1, kNow}) {
        WriteSetting(L"lastdownload", last);
        WriteSetting(L"statusdisabled", 1);
        StartCatalogueRefresh();
        EXPECT_EQ(RunningCatalogueDownloads(), 0u) << last;
        EXPECT_EQ(ReadSetting(L"statusdisabled"), 0u) << last;
        EXPECT_EQ(ReadSetting(L"lastdownload"), last);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(env.catalogueFile()));

    // Due: the threads fetch into the catalogue of the data folder, which they create, as
    // they do the data folder itself on a fresh account.
    std::optional<platform::Time32> dueCases[] = {kNow - 604801, 0u, kNow + 60, std::nullopt};
    for (const auto& last : dueCases) {
        // Removed in every round, so the rows counted below cannot come from the round before.
        std::filesystem::remove_all(env.dataHome());
        if (last)
            WriteSetting(L"lastdownload", *last);
        else
            platform::RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Vantro");
        server.ClearRequests();
        StartCatalogueRefresh();
        // StartCatalogueRefresh returns while its threads still run, so the tables and settings
        // are read only after the count is back to zero.
        ASSERT_TRUE(WaitUntil([] { return RunningCatalogueDownloads() == 0; }));
        EXPECT_EQ(server.Requests().size(), 2u);
        ASSERT_TRUE(std::filesystem::exists(env.catalogueFile()));
        EXPECT_EQ(Rows(env.catalogueFile(), "shops")->size(), 3u);
        EXPECT_EQ(Rows(env.catalogueFile(), "coupons")->size(), 2u);
        EXPECT_EQ(ReadSetting(L"lastdownload"), kNow);
        EXPECT_EQ(ReadSetting(L"statusdisabled"), 0u);
    }
}

// Two catalogues on two servers, refreshed at the same time into one database: afterwards
// each table holds all rows of exactly one of them.
class OverlappingRefreshTest : public CatalogueRefreshTest {
protected:
    OverlappingRefreshTest()
    {
        // The base constructor has already written its small files; these replace them. All four
        // row counts differ between A and B, which WhoseRows relies on.
        WriteFile(files / "prices.txt", ShopsText(4000, "A"));
        WriteFile(files / "coupons.txt", CouponsText(6000, "A"));
        WriteFile(otherFiles / "prices.txt", ShopsText(3000, "B"));
        WriteFile(otherFiles / "coupons.txt", CouponsText(5000, "B"));
    }

    // "A" or "B" when the table holds exactly one run's rows, else a description.
    std::string WhoseRows(const char* table)
    {
        auto rows = Rows(dbPath, table);
        if (!rows)
            return "no table";
        bool shops = std::string(table) == "shops";
        std::size_t a = 0, b = 0;
        for (const auto& row : *rows) {
            // The bars around the tag keep it from matching inside another field. A row without
            // the mark of A is counted as B.
            bool isA = shops ? row.find("|/p/A|") != std::string::npos : row.find("|A|") != std::string::npos;
            (isA ? a : b)++;
        }
        // The exact count rules out missing and doubled rows, the zero rules out a mixture: 4000
        // of A with 3000 of B is reported as a description.
        if (a == (shops ? 4000u : 6000u) && b == 0)
            return "A";
        if (b == (shops ? 3000u : 5000u) && a == 0)
            return "B";
        return std::to_string(a) + " rows of A and " + std::to_string(b) + " of B";
    }

    std::string OtherUrl() const { return other.url(); }

    // Declared before the server that serves from it, so it is also removed after that server has
    // stopped.
    TempDir otherFiles{"update-server-b"};
    DevServerProcess other{otherFiles.path()};
};

TEST_F(OverlappingRefreshTest, TwoProcessesAtOnce)
{
    // The first round also races to create the database and its tables; the later ones replace
    // existing rows.
    for (int round = 0; round < 3; ++round) {
        std::string program = BuildProgram("vantro-catalogue").string();
        ChildProcess first({program, "import", "--db", dbPath.string(), "--server", server.url()});
        ChildProcess second({program, "import", "--db", dbPath.string(), "--server", OtherUrl()});
        ProcessResult a = first.Wait();
        ProcessResult b = second.Wait();
        EXPECT_EQ(a.exitCode, 0) << a.out << a.err;
        EXPECT_EQ(b.exitCode, 0) << b.out << b.err;
        EXPECT_EQ(a.out, "shops: 4000 rows\ncoupons: 6000 rows\n");
        EXPECT_EQ(b.out, "shops: 3000 rows\ncoupons: 5000 rows\n");
        // Each table is judged alone. The lock is taken per table, so shops of A beside coupons of
        // B is a valid end.
        std::string shops = WhoseRows("shops");
        std::string coupons = WhoseRows("coupons");
        EXPECT_TRUE(shops == "A" || shops == "B") << shops;
        EXPECT_TRUE(coupons == "A" || coupons == "B") << coupons;
    }
}

TEST_F(OverlappingRefreshTest, TwoThreadsAtOnce)
{
    CatalogueRefreshTarget otherTarget = Target();
    std::string url = OtherUrl();
    otherTarget.server.assign(url.begin(), url.end());
    for (int round = 0; round < 3; ++round) {
        // Each thread writes only its own result, and both are read after the joins.
        CatalogueRefreshResult a, b;
        std::thread first([&] { a = RunCatalogueRefreshAndWait(Target()); });
        std::thread second([&] { b = RunCatalogueRefreshAndWait(otherTarget); });
        first.join();
        second.join();
        EXPECT_EQ(a.shops, DownloadOutcome::Imported);
        EXPECT_EQ(b.coupons, DownloadOutcome::Imported);
        std::string shops = WhoseRows("shops");
        std::string coupons = WhoseRows("coupons");
        EXPECT_TRUE(shops == "A" || shops == "B") << shops;
        EXPECT_TRUE(coupons == "A" || coupons == "B") << coupons;
    }
}

TEST_F(OverlappingRefreshTest, LookupsDuringARebuildSeeAWholeTable)
{
    ASSERT_EQ(RunCatalogueRefreshAndWait(Target()).shops, DownloadOutcome::Imported);
    std::atomic<bool> done{false};
    std::thread refreshes([&] {
        std::string program = BuildProgram("vantro-catalogue").string();
        for (int i = 0; i < 4; ++i) {
            // The table starts as A, so even rounds import B and odd ones A: each rebuild changes
            // the count, 80 to 60 and back.
            ChildProcess child({program, "import", "--db", dbPath.string(), "--server", i % 2 ? server.url() : OtherUrl()});
            child.Wait();
        }
        done = true;
    });
    int lookups = 0;
    std::vector<std::string> failures;
    while (!done) {
        try {
            // A new connection for each lookup, opened at any moment of a rebuild. An error such
            // as a locked database throws and is counted as a failure.
            SqliteDb db;
            db.open(dbPath.string().c_str());
            SqliteStatement select = db.prepare("select count(*) from shops where name=?1;");
            select.bindText(1, "host7.example");
            SqliteQuery query = select.executeSelect();
            int count = std::atoi(query.columnText(0));
            // 80 rows of host7 in A, 60 in B: a rebuild is one transaction, so neither an
            // empty nor a missing table is ever seen.
            if (count != 80 && count != 60)
                failures.push_back("partly filled table: " + std::to_string(count));
        } catch (const SqliteException& e) {
            failures.push_back(e.message() ? e.message() : "");
        }
        ++lookups;
    }
    refreshes.join();
    // The message is built only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << lookups << " lookups failed, first: " << failures.front();
    EXPECT_GT(lookups, 0);
}

} // namespace
