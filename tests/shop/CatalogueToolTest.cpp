// vantro-catalogue lookup and coupons against a catalogue file on disk.
#include "addon/catalogue/CatalogueDb.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vantro {
namespace {

// Runs the vantro-catalogue program as a separate process on a database file in a temporary
// directory and checks its exit codes and printed lines. SetUp fills the file through
// CCatalogueDb, and Run starts the program with a test's arguments. The file is the only state the
// runs share, so a mark set by one run is visible to the next. Fragments of the output are
// compared, with the line end included where a longer value could otherwise match.
class CatalogueTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database object is local to SetUp, so it is gone before a test starts the program on
        // the same file.
        CCatalogueDb db(m_db.wstring());
        ASSERT_TRUE(db.RecreateShopTable());
        // The first two rows share a host and differ in language, so --lang decides between them.
        // The third has a pattern in another notation, which the lookup reports as the atl pass.
        ASSERT_TRUE(db.InsertShops({
            ShopRecord{L"shop.example", L"/product/\\d+", L"//h1", L"b1", L"de", L"pangora"},
            ShopRecord{L"shop.example", L"/produit/\\d+", L"//h2", L"b2", L"fr", L"shopping"},
            ShopRecord{L"atl.example", L"atl\\.example/{\\z}/detail", L"//h1", L"", L"de", L"shopping"},
        }));
        ASSERT_TRUE(db.RecreateCouponTable());
        ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.example", L"3", L"1", L"17", false}}));
    }

    test::ProcessResult Run(std::vector<std::string> args)
    {
        // The program's path has to be the first element. The arguments are taken by value, so
        // inserting it does not change the caller's list.
        args.insert(args.begin(), test::BuildProgram("vantro-catalogue").string());
        return test::RunProcess(args);
    }

    test::TempDir m_dir{"vantro-tool"};
    // Its initializer uses m_dir, so it has to stay declared after it.
    std::filesystem::path m_db = m_dir / "vantro.db";
};

TEST_F(CatalogueTool, LookupShowsStateRowAndPass)
{
    auto product = Run({"lookup", "--db", m_db.string(), "--lang", "de", "http://www.shop.example/product/12"});
    EXPECT_EQ(product.exitCode, 0) << product.err;
    EXPECT_NE(product.out.find("state: ProductPage\n"), std::string::npos) << product.out;
    EXPECT_NE(product.out.find("lookup host: shop.example\n"), std::string::npos);
    EXPECT_NE(product.out.find("pass: perl\n"), std::string::npos);
    EXPECT_NE(product.out.find("backlink: b1\n"), std::string::npos);

    // Same host as before, but with French as the language the second row is used, as its back
    // link b2 shows.
    auto french = Run({"lookup", "--db", m_db.string(), "--lang", "fr", "http://shop.example/produit/3"});
    EXPECT_NE(french.out.find("backlink: b2\n"), std::string::npos) << french.out;

    auto atl = Run({"lookup", "--db", m_db.string(), "--lang", "de", "http://atl.example/42/detail"});
    EXPECT_NE(atl.out.find("state: ProductPage\n"), std::string::npos) << atl.out;
    EXPECT_NE(atl.out.find("pass: atl\n"), std::string::npos);

    // The host is in the catalogue but no pattern fits "/help", so it is a shop site without a
    // pass.
    auto site = Run({"lookup", "--db", m_db.string(), "--lang", "de", "http://shop.example/help"});
    EXPECT_NE(site.out.find("state: ShopSite\n"), std::string::npos) << site.out;
    EXPECT_NE(site.out.find("pass: none\n"), std::string::npos);

    // An address that belongs to no shop is a normal answer with exit code 0, not an error. The
    // language is left out here.
    auto idle = Run({"lookup", "--db", m_db.string(), "about:blank"});
    EXPECT_EQ(idle.exitCode, 0);
    EXPECT_NE(idle.out.find("state: Idle\n"), std::string::npos) << idle.out;
}

TEST_F(CatalogueTool, CouponsAreMarkedSeenByTheLookup)
{
    auto first = Run({"coupons", "--db", m_db.string(), "http://www.shop.example/"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("coupons: 1\n"), std::string::npos) << first.out;
    // The first run prints the coupon as it was before the run and marks it afterwards, hence
    // still false.
    EXPECT_NE(first.out.find("shop.example\tcoupon=3\tdeal=1\tlink_id=17\tvisited=false\n"), std::string::npos);
    // Another address of the same host finds the coupon marked, so the mark belongs to the shop's
    // coupon and not to the page.
    auto second = Run({"coupons", "--db", m_db.string(), "http://shop.example/x"});
    EXPECT_NE(second.out.find("visited=true\n"), std::string::npos) << second.out;
    auto none = Run({"coupons", "--db", m_db.string(), "http://other.example/"});
    EXPECT_NE(none.out.find("coupons: 0\n"), std::string::npos) << none.out;
}

TEST_F(CatalogueTool, BadArgumentsAndMissingCatalogue)
{
    // Exit code 2 stands for wrong arguments: no --db, no address, or two addresses.
    EXPECT_EQ(Run({"lookup", "http://shop.example/"}).exitCode, 2);
    EXPECT_EQ(Run({"lookup", "--db", m_db.string()}).exitCode, 2);
    EXPECT_EQ(Run({"coupons", "--db", m_db.string(), "a", "b"}).exitCode, 2);
    auto missing = Run({"lookup", "--db", (m_dir / "none.db").string(), "http://shop.example/"});
    // A catalogue file that does not exist gives 1, which keeps it apart from wrong arguments, and
    // the attempt must not create the file.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.db"));

    // A database without its shop table: nothing is found and nothing is started.
    std::filesystem::path empty = m_dir / "empty.db";
    CCatalogueDb db(empty.wstring());
    // Creating only the coupon table gives a database file that exists but has no shop table.
    ASSERT_TRUE(db.RecreateCouponTable());
    auto noTable = Run({"lookup", "--db", empty.string(), "http://shop.example/product/1"});
    EXPECT_EQ(noTable.exitCode, 0);
    EXPECT_NE(noTable.out.find("state: Idle\ncatalogue: no shop table\n"), std::string::npos) << noTable.out;
    auto noCoupons = Run({"coupons", "--db", empty.string(), "http://shop.example/"});
    EXPECT_NE(noCoupons.out.find("coupons: 0\n"), std::string::npos) << noCoupons.out;
}

} // namespace
} // namespace vantro
