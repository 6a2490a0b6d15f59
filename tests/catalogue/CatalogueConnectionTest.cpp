// The lookups' kept catalogue connections: a kept connection never answers for a file that is
// no longer the one at the path, holds no lock while it waits, and goes with the module.
#include "addon/catalogue/CatalogueConnection.h"
#include "addon/catalogue/CatalogueImport.h"
#include "addon/catalogue/CatalogueRepair.h"
#include "addon/core/Module.h"
#include "addon/core/ShopRecognition.h"
#include "platform/text/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vantro;
using vantro::test::TempDir;

namespace {

namespace fs = std::filesystem;

const wchar_t* const kProductUrl = L"http://www.shop.example/p/1";

// Shops of shop.example whose detail carries tag, and one coupon row with tag as its link id.
void WriteCatalogue(const fs::path& file, const std::wstring& tag, int rows = 2)
{
    ShopList shops;
    for (int i = 0; i < rows; ++i)
        shops.push_back(ShopRecord{L"shop.example", L"/p/|" + tag + std::to_wstring(i), L"//h1", L"", L"de", L"s"});
    shops.push_back(ShopRecord{L"other.example", L"/x/", L"//h1", L"", L"de", L"s"});
    ASSERT_TRUE(ImportShops(file.wstring(), shops));
    ASSERT_TRUE(ImportCoupons(file.wstring(), {CouponRecord{L"shop.example", L"1", L"0", tag, false}}));
}

std::vector<std::wstring> Details(const ShopClassification& result)
{
    std::vector<std::wstring> details;
    for (const ShopRecord& shop : result.candidates)
        details.push_back(shop.detail);
    return details;
}

std::vector<std::wstring> Expected(const std::wstring& tag, int rows = 2)
{
    std::vector<std::wstring> details;
    for (int i = 0; i < rows; ++i)
        details.push_back(L"/p/|" + tag + std::to_wstring(i));
    return details;
}

// The link id of the URL's coupon; empty when there is none.
std::wstring CouponTag(const std::wstring& db)
{
    CouponList coupons;
    FindCouponsForUrl(db, kProductUrl, coupons, MissingCatalogue::Ignore);
    return coupons.empty() ? std::wstring() : coupons.front().link_id;
}

// How many descriptors of this process are open on the file.
int OpenDescriptors(const fs::path& file)
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ignored;
        fs::path target = fs::read_symlink(entry.path(), ignored);
        count += target == file ? 1 : 0;
    }
    return count;
}

// Whether another connection gets the file's exclusive lock at once (no waiting).
bool ExclusiveAtOnce(const fs::path& file)
{
    sqlite3* db = nullptr;
    bool granted = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                   sqlite3_exec(db, "begin exclusive transaction; rollback;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return granted;
}

class CatalogueConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseCatalogueConnections();
        WriteCatalogue(file, L"a");
    }
    void TearDown() override { CloseCatalogueConnections(); }

    ShopClassification Classify() { return ClassifyUrl(db, kProductUrl, L"de", MissingCatalogue::Ignore); }

    TempDir dir{"catalogue-connection"};
    fs::path file = dir / "vantro.db";
    std::wstring db = file.wstring();
};

TEST_F(CatalogueConnectionTest, ALookupKeepsItsConnectionWithoutHoldingALock)
{
    EXPECT_EQ(Details(Classify()), Expected(L"a"));
    EXPECT_EQ(CouponTag(db), L"a");
    EXPECT_EQ(KeptCatalogueConnections(), 1u);
    EXPECT_EQ(OpenDescriptors(file), 1);
    EXPECT_TRUE(ExclusiveAtOnce(file));
    // Kept across the coupon lookup's own write too: the next lookups use the same connection.
    EXPECT_EQ(Details(Classify()), Expected(L"a"));
    EXPECT_EQ(OpenDescriptors(file), 1);
}

TEST_F(CatalogueConnectionTest, TabsLookingUpAtOnceKeepAConnectionEachUpToFour)
{
    auto open = [](SqliteDb& connection, const std::wstring& path) {
        connection.open(platform::WideToLibraryPath(path).c_str());
    };
    {
        CCatalogueConnectionLease first(db, open), second(db, open);
    }
    EXPECT_EQ(KeptCatalogueConnections(), 2u);
    // A lookup takes one of them and leaves the other one kept.
    EXPECT_EQ(Details(Classify()), Expected(L"a"));
    EXPECT_EQ(KeptCatalogueConnections(), 2u);
    EXPECT_EQ(OpenDescriptors(file), 2);
    {
        std::vector<std::unique_ptr<CCatalogueConnectionLease>> tabs;
        for (int i = 0; i < 6; ++i)
            tabs.push_back(std::make_unique<CCatalogueConnectionLease>(db, open));
    }
    EXPECT_EQ(KeptCatalogueConnections(), 4u);
    EXPECT_EQ(OpenDescriptors(file), 4);
}

TEST_F(CatalogueConnectionTest, TheNextLookupSeesTheFileThatIsAtThePathNow)
{
    struct Case {
        const char* what;
        void (*change)(const fs::path& file, const fs::path& dir);
    };
    const Case cases[] = {
        {"renamed into place",
         [](const fs::path& file, const fs::path& dir) {
             WriteCatalogue(dir / "next.db", L"b", 3);
             fs::rename(dir / "next.db", file);
         }},
        {"copied over, same inode",
         [](const fs::path& file, const fs::path& dir) {
             WriteCatalogue(dir / "next.db", L"b", 3);
             fs::copy_file(dir / "next.db", file, fs::copy_options::overwrite_existing);
         }},
        {"rebuilt in place by the import", [](const fs::path& file, const fs::path&) { WriteCatalogue(file, L"b", 3); }},
        {"deleted and written anew",
         [](const fs::path& file, const fs::path&) {
             fs::remove(file);
             WriteCatalogue(file, L"b", 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCatalogue(file, L"a");
        ASSERT_EQ(Details(Classify()), Expected(L"a"));
        ASSERT_EQ(CouponTag(db), L"a");
        ASSERT_EQ(KeptCatalogueConnections(), 1u);
        c.change(file, dir.path());
        EXPECT_EQ(Details(Classify()), Expected(L"b", 3));
        EXPECT_EQ(CouponTag(db), L"b");
        // The connection to the old file is gone, not kept beside the new one.
        EXPECT_EQ(KeptCatalogueConnections(), 1u);
    }
}

TEST_F(CatalogueConnectionTest, ADeletedCatalogueTakesTheMissingCataloguePath)
{
    ASSERT_TRUE(Classify().IsProductPage());
    fs::remove(file);
    ShopClassification result = Classify();
    EXPECT_TRUE(result.catalogueMissing);
    EXPECT_TRUE(result.candidates.empty());
    CouponList coupons{CouponRecord{}};
    EXPECT_FALSE(FindCouponsForUrl(db, kProductUrl, coupons, MissingCatalogue::Ignore));
    EXPECT_TRUE(coupons.empty());
    EXPECT_EQ(OpenDescriptors(file), KeptCatalogueConnections() ? 1 : 0);
    // Once the refresh has written it again, it is found again.
    WriteCatalogue(file, L"c");
    EXPECT_EQ(Details(Classify()), Expected(L"c"));
}

TEST_F(CatalogueConnectionTest, AFailedLookupClosesItsConnectionAndReleasesTheFile)
{
    // A shops table of five columns: the first row read fails at the sixth.
    {
        fs::remove(file);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "create table shops(name, detail, domposition, backlink, country);"
                               "insert into shops values('shop.example', '/p/', '//h1', '', 'de');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    ShopClassification result = Classify();
    EXPECT_FALSE(result.catalogueMissing);
    EXPECT_FALSE(result.IsShop());
    EXPECT_EQ(OpenDescriptors(file), KeptCatalogueConnections());
    EXPECT_TRUE(ExclusiveAtOnce(file));
}

TEST_F(CatalogueConnectionTest, ADamagedFileIsRepairedWhileAConnectionIsKept)
{
    ASSERT_TRUE(Classify().IsProductPage());
    ASSERT_EQ(KeptCatalogueConnections(), 1u);
    {
        // Damage in place: the kept connection's file gets other bytes.
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const std::string junk(4096, 'x');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    EXPECT_TRUE(Classify().catalogueMissing);
    ASSERT_TRUE(RepairDamagedCatalogue(db));
    EXPECT_TRUE(Classify().catalogueMissing); // started afresh: empty
    WriteCatalogue(file, L"d");
    EXPECT_EQ(Details(Classify()), Expected(L"d"));
}

TEST_F(CatalogueConnectionTest, LookupsOnSeveralThreadsWhileTheTablesAreRebuilt)
{
    // Every lookup sees one whole catalogue, the old or the new one, never a mixture, an empty
    // or a missing one; the rebuilds all succeed beside the kept connections.
    constexpr int kLookupThreads = 4;
    constexpr int kRebuilds = 12;
    constexpr int kLeastLookups = 10;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> failedRebuilds{0};
    std::thread rebuilder([&] {
        for (int round = 0; round < kRebuilds; ++round) {
            bool b = round % 2 == 0;
            ShopList shops;
            for (int i = 0; i < (b ? 3 : 2); ++i)
                shops.push_back(
                    ShopRecord{L"shop.example", L"/p/|" + std::wstring(b ? L"b" : L"a") + std::to_wstring(i), L"//h1",
                               L"", L"de", L"s"});
            failedRebuilds += ImportShops(db, shops) ? 0 : 1;
        }
    });
    std::vector<std::thread> lookups;
    for (int t = 0; t < kLookupThreads; ++t) {
        lookups.emplace_back([&] {
            for (int i = 0; i < kLeastLookups || !stop; ++i) {
                ShopClassification result = Classify();
                std::vector<std::wstring> details = Details(result);
                if (!result.IsProductPage() || (details != Expected(L"a") && details != Expected(L"b", 3)))
                    ++wrong;
                CouponList coupons;
                if (!FindCouponsForUrl(db, kProductUrl, coupons, MissingCatalogue::Ignore) || coupons.size() != 1)
                    ++wrong;
            }
        });
    }
    rebuilder.join();
    stop = true;
    for (std::thread& t : lookups)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failedRebuilds, 0);
    EXPECT_LE(KeptCatalogueConnections(), static_cast<std::size_t>(kLookupThreads));
}

TEST_F(CatalogueConnectionTest, ModuleUnloadClosesTheKeptConnections)
{
    ASSERT_TRUE(Classify().IsProductPage());
    ASSERT_EQ(OpenDescriptors(file), 1);
    EXPECT_EQ(CVantroModule::Instance().CanUnloadNow(), S_OK);
    EXPECT_EQ(KeptCatalogueConnections(), 0u);
    EXPECT_EQ(OpenDescriptors(file), 0);
    // A module that stays loaded after all opens anew.
    EXPECT_EQ(Details(Classify()), Expected(L"a"));
}

} // namespace
