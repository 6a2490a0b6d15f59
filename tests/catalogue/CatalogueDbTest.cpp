// The catalogue operations on real database files.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/catalogue/Sqlite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace vantro;
using vantro::test::TempDir;

namespace {

// Small record builders give short rows that the tests write through CCatalogueDb into a fresh
// database file and read back with its lookups. Where the lookups cannot show or produce a state,
// a second raw SQLite connection to the same file does: the schema text, the query plan, NULL
// columns, odd visited marks, a refusing trigger. Lookups of coupons also write, since they mark
// what they return, so the order of calls within a test matters. Tests that need a table recreate
// or rebuild it first, because opening the file creates none.
ShopRecord Shop(const wchar_t* name, const wchar_t* country, const wchar_t* detail = L"/p/")
{
    return ShopRecord{name, detail, L"//h1", L"back", country, L"shopping"};
}

CouponRecord Coupon(const wchar_t* name, const wchar_t* coupon = L"2", const wchar_t* linkId = L"17")
{
    // The visited flag is true on purpose: a coupon that reads back as unvisited then proves that
    // the insert did not take the flag from the record.
    return CouponRecord{name, coupon, L"1", linkId, true};
}

// Reduces a result to its detail fields in the order returned, so one comparison covers both which
// rows came back and their order.
std::vector<std::wstring> Details(const ShopList& shops)
{
    std::vector<std::wstring> details;
    for (const auto& s : shops)
        details.push_back(s.detail);
    return details;
}

// GoogleTest builds a new fixture object for each test, so no test sees tables or visited marks
// left by another.
class CatalogueDbTest : public ::testing::Test {
protected:
    // Raw SQL on the catalogue file, for states the operations never produce.
    void Sql(const char* sql)
    {
        SqliteDb raw;
        raw.open(path.c_str());
        raw.executeSql(sql);
    }

    // The three members must stay in this order, since path is built from dir and db from path.
    TempDir dir{"catalogue"};
    std::string path = (dir / "vantro.db").string();
    // Widens the path one char at a time, which gives the right name just for ASCII paths.
    CCatalogueDb db{std::wstring(path.begin(), path.end())};
};

TEST_F(CatalogueDbTest, MissingCatalogue)
{
    // The folder itself does not exist, so SQLite cannot create the file either; the fixture's db
    // covers the case where the folder is there and the tables are not.
    CCatalogueDb missingFolder(std::wstring(L"/nonexistent-folder-of-vantro/vantro.db"));
    EXPECT_FALSE(missingFolder.HasShopTable());
    // The list starts with a row in it to show that a failed lookup empties the caller's list
    // instead of leaving old results.
    ShopList shops{Shop(L"x", L"de")};
    EXPECT_FALSE(missingFolder.FindShops(L"x", L"de", shops));
    EXPECT_TRUE(shops.empty());
    CouponList coupons;
    EXPECT_FALSE(missingFolder.FindCoupons(L"x", coupons));
    // There is no result to check; the call has to return without an exception, which would fail
    // the test.
    missingFolder.ResetVisited();

    // An empty file has no tables; ResetVisited creates none.
    EXPECT_FALSE(db.HasShopTable());
    db.ResetVisited();
    SqliteDb raw;
    raw.open(path.c_str());
    EXPECT_FALSE(raw.hasTable("coupons"));
}

TEST_F(CatalogueDbTest, RecreateGivesEmptyTablesOfTheFixedLayout)
{
    ASSERT_TRUE(db.RecreateShopTable());
    ASSERT_TRUE(db.RecreateCouponTable());
    EXPECT_TRUE(db.HasShopTable());
    // The row is there to be lost: after the second recreate the lookup must find nothing, so
    // recreating replaces a filled table and does not merely ensure that one exists.
    ASSERT_TRUE(db.InsertShops({Shop(L"a.example", L"de")}));
    ASSERT_TRUE(db.RecreateShopTable());
    ShopList shops;
    EXPECT_FALSE(db.FindShops(L"a.example", L"", shops));

    SqliteDb raw;
    raw.open(path.c_str());
    // sqlite_master keeps the text of each CREATE TABLE statement, so this compares names, types
    // and column order literally. Sorting by name puts coupons before shops, and the type filter
    // leaves out the indexes.
    SqliteQuery schema = raw.runQuery("select sql from sqlite_master where type='table' order by name");
    EXPECT_STREQ(schema.columnText(0),
                 "CREATE TABLE coupons(name TEXT, coupon TEXT, deal TEXT, link_id TEXT, visited BOOLEAN)");
    schema.advance();
    EXPECT_STREQ(schema.columnText(0),
                 "CREATE TABLE shops(name TEXT, detail TEXT, domposition TEXT, backlink TEXT, country TEXT, service TEXT)");
}

TEST_F(CatalogueDbTest, BothWaysOfFillingTheTablesLetLookupsFindTheHostByIndexInTheOrderWritten)
{
    // name, country, detail: one host's rows among others, not one after the other.
    const std::vector<std::array<std::string_view, 6>> shopLines = {
        {"b.example", "/3/", "//h1", "", "de", "shopping"}, {"a.example", "/1/", "//h1", "", "de", "shopping"},
        {"b.example", "/2/", "//h1", "", "en", "shopping"}, {"b.example", "/1/", "//h1", "", "de", "shopping"}};
    // The fields stand in the order of the table's columns: name, coupon, deal, link_id.
    const std::vector<std::array<std::string_view, 4>> couponLines = {
        {"b.example", "3", "1", "30"}, {"a.example", "1", "1", "10"}, {"b.example", "2", "1", "20"}};
    // Turns a list of lines into the callback form that the rebuild calls take: they pass in add,
    // and it is called once per line. The lines are captured by reference and must outlive the
    // call. data() carries no length, so each array needs one field for every column of its table.
    auto source = [](const auto& lines) {
        return [&lines](const std::function<void(NarrowFields)>& add) {
            for (const auto& line : lines) add(line.data());
        };
    };
    // Returns SQLite's plan for a query as text. Column 3 of "explain query plan" is the readable
    // detail, one row per step, and it names the index used.
    auto plan = [&](const char* query) {
        SqliteDb raw;
        raw.open(path.c_str());
        SqliteQuery rows = raw.runQuery((std::string("explain query plan ") + query).c_str());
        std::string text;
        for (; !rows.atEnd(); rows.advance()) text += std::string(rows.columnText(3)) + "\n";
        return text;
    };
    // Both passes use the same file, so the second also shows that recreating removes the first
    // pass's rows; otherwise b.example would have four coupons, not two.
    for (bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt ? "rebuilt in one go" : "recreated and inserted");
        if (rebuilt) {
            ASSERT_TRUE(db.RebuildShopTable(source(shopLines)));
            ASSERT_TRUE(db.RebuildCouponTable(source(couponLines)));
        } else {
            ASSERT_TRUE(db.RecreateShopTable());
            ASSERT_TRUE(db.RecreateCouponTable());
            ASSERT_TRUE(db.InsertShops({Shop(L"b.example", L"de", L"/3/"), Shop(L"a.example", L"de", L"/1/"),
                                        Shop(L"b.example", L"en", L"/2/"), Shop(L"b.example", L"de", L"/1/")}));
            ASSERT_TRUE(db.InsertCoupons({Coupon(L"b.example", L"3", L"30"), Coupon(L"a.example", L"1", L"10"),
                                          Coupon(L"b.example", L"2", L"20")}));
        }
        EXPECT_NE(plan("select * from shops where name='b.example' and country='de'").find("USING INDEX shops_name"),
                  std::string::npos);
        EXPECT_NE(plan("select * from coupons where name='b.example'").find("USING INDEX coupons_name"), std::string::npos);
        ShopList shops;
        ASSERT_TRUE(db.FindShops(L"b.example", L"de", shops));
        // "/3/" before "/1/" is the order written; sorting by detail would turn them round.
        EXPECT_EQ(Details(shops), (std::vector<std::wstring>{L"/3/", L"/1/"}));
        // No row of b.example is in "fr", so the lookup falls back to its three rows, again in the
        // order written and with the "en" row in its place between the others.
        ASSERT_TRUE(db.FindShops(L"b.example", L"fr", shops));
        EXPECT_EQ(Details(shops), (std::vector<std::wstring>{L"/3/", L"/2/", L"/1/"}));
        CouponList coupons;
        ASSERT_TRUE(db.FindCoupons(L"b.example", coupons));
        ASSERT_EQ(coupons.size(), 2u);
        EXPECT_EQ(coupons[0].link_id, L"30");
        EXPECT_EQ(coupons[1].link_id, L"20");
    }
}

TEST_F(CatalogueDbTest, FindShopsPrefersTheLanguageAndFallsBackToAllRows)
{
    ASSERT_TRUE(db.RecreateShopTable());
    ASSERT_TRUE(db.InsertShops({Shop(L"both.example", L"en", L"en1"), Shop(L"both.example", L"de", L"de1"),
                                Shop(L"other.example", L"de", L"o"), Shop(L"both.example", L"de", L"de2"),
                                Shop(L"fr.example", L"fr", L"fr1"), Shop(L"fr.example", L"fr", L"fr2")}));
    struct Case {
        const wchar_t* host;
        const wchar_t* language;
        std::vector<std::wstring> details;
    } cases[] = {
        {L"both.example", L"de", {L"de1", L"de2"}},
        {L"both.example", L"en", {L"en1"}},
        {L"both.example", L"", {L"en1", L"de1", L"de2"}},
        {L"fr.example", L"de", {L"fr1", L"fr2"}},  // only another language: all rows of the host
        {L"both.example", L"DE", {L"en1", L"de1", L"de2"}},  // the country is compared exactly
        {L"none.example", L"de", {}},
        {L"BOTH.example", L"de", {}},
    };
    for (const auto& c : cases) {
        ShopList shops;
        // The return value must agree with the list: true exactly when the case expects rows.
        EXPECT_EQ(db.FindShops(c.host, c.language, shops), !c.details.empty()) << c.host;
        EXPECT_EQ(Details(shops), c.details) << c.host << " " << c.language;
    }
    // A single row with a different text in every field shows that no two columns are swapped on
    // reading.
    ShopList shops;
    ASSERT_TRUE(db.FindShops(L"other.example", L"de", shops));
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].name, L"other.example");
    EXPECT_EQ(shops[0].domposition, L"//h1");
    EXPECT_EQ(shops[0].backlink, L"back");
    EXPECT_EQ(shops[0].country, L"de");
    EXPECT_EQ(shops[0].service, L"shopping");
}

TEST_F(CatalogueDbTest, NullColumnsReadAsEmptyStrings)
{
    ASSERT_TRUE(db.RecreateShopTable());
    ASSERT_TRUE(db.RecreateCouponTable());
    // Columns left out of the insert are NULL, a state that records cannot express because their
    // fields are strings.
    Sql("insert into shops(name) values('n.example'); insert into coupons(name) values('n.example');");
    ShopList shops;
    // A NULL country does not equal "de", so the row is found through the fallback to all rows of
    // the host.
    ASSERT_TRUE(db.FindShops(L"n.example", L"de", shops));
    EXPECT_EQ(shops[0].detail, L"");
    EXPECT_EQ(shops[0].country, L"");
    EXPECT_EQ(shops[0].service, L"");
    CouponList coupons;
    ASSERT_TRUE(db.FindCoupons(L"n.example", coupons));
    EXPECT_EQ(coupons[0].coupon, L"");
    EXPECT_EQ(coupons[0].link_id, L"");
    EXPECT_FALSE(coupons[0].visited);
}

TEST_F(CatalogueDbTest, VisitedMarks)
{
    ASSERT_TRUE(db.RecreateCouponTable());
    // The record's own flag is not written: every coupon starts unvisited.
    ASSERT_TRUE(db.InsertCoupons({Coupon(L"a.example", L"3"), Coupon(L"a.example", L"4"), Coupon(L"b.example")}));

    CouponList coupons;
    ASSERT_TRUE(db.FindCoupons(L"a.example", coupons));
    ASSERT_EQ(coupons.size(), 2u);
    EXPECT_EQ(coupons[0].coupon, L"3");
    EXPECT_EQ(coupons[1].coupon, L"4");
    EXPECT_EQ(coupons[0].deal, L"1");
    EXPECT_EQ(coupons[0].link_id, L"17");
    EXPECT_FALSE(coupons[0].visited);
    EXPECT_FALSE(coupons[1].visited);

    // The lookup above returned the marks as they stood before it and then set them, so the same
    // call now reports both coupons as visited.
    ASSERT_TRUE(db.FindCoupons(L"a.example", coupons));
    EXPECT_TRUE(coupons[0].visited);
    EXPECT_TRUE(coupons[1].visited);
    // Other hosts keep their marks; a host without coupons marks nothing.
    EXPECT_FALSE(db.FindCoupons(L"none.example", coupons));
    EXPECT_TRUE(coupons.empty());
    // First lookup of b.example: still unvisited although a.example was marked, but this call
    // marks it in turn.
    ASSERT_TRUE(db.FindCoupons(L"b.example", coupons));
    EXPECT_FALSE(coupons[0].visited);

    db.ResetVisited();
    ASSERT_TRUE(db.FindCoupons(L"a.example", coupons));
    EXPECT_FALSE(coupons[0].visited);

    // Only the exact text "true" is a visited mark.
    Sql("update coupons set visited='True' where name='b.example';");
    // This lookup marks the coupon as visited again, so the next case has to overwrite the column
    // before it reads.
    ASSERT_TRUE(db.FindCoupons(L"b.example", coupons));
    EXPECT_FALSE(coupons[0].visited);
    // The column is declared BOOLEAN, which has numeric affinity in SQLite, so '1' is stored as
    // the integer 1 and reads back as "1", which is not "true".
    Sql("update coupons set visited='1' where name='b.example';");
    ASSERT_TRUE(db.FindCoupons(L"b.example", coupons));
    EXPECT_FALSE(coupons[0].visited);
}

TEST_F(CatalogueDbTest, InsertsKeepTheOrderAndTheText)
{
    ASSERT_TRUE(db.RecreateShopTable());
    // Inserting an empty list counts as success and leaves the table in place.
    ASSERT_TRUE(db.InsertShops({}));
    EXPECT_TRUE(db.HasShopTable());
    ShopList shops;
    EXPECT_FALSE(db.FindShops(L"a", L"", shops));

    ShopList many;
    for (int i = 0; i < 500; ++i)
        many.push_back(Shop(L"m\u00fcller.example", L"de", std::to_wstring(i).c_str()));
    // A quote in the name and SQL in the detail must be stored as plain text. The lookups below
    // would fail if either became part of a statement.
    many.push_back(Shop(L"quote'.example", L"de", L"'; drop table shops; --"));
    ASSERT_TRUE(db.InsertShops(many));
    ASSERT_TRUE(db.FindShops(L"m\u00fcller.example", L"de", shops));
    ASSERT_EQ(shops.size(), 500u);
    // The rows must come back by number as written; sorted as text, "10" would come before "2".
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(shops[static_cast<std::size_t>(i)].detail, std::to_wstring(i));
    ASSERT_TRUE(db.FindShops(L"quote'.example", L"de", shops));
    EXPECT_EQ(shops[0].detail, L"'; drop table shops; --");
}

TEST_F(CatalogueDbTest, AFailedInsertLeavesNoneOfItsRows)
{
    ASSERT_TRUE(db.RecreateCouponTable());
    // The trigger lets the first coupon in and refuses the second. raise(abort) undoes just the
    // failing statement, so a.example disappears only if the insert rolls back its whole
    // transaction.
    Sql("create trigger refuse before insert on coupons when new.name='bad.example' "
        "begin select raise(abort, 'refused'); end;");
    // Database errors are printed to standard output, so the capture must start before the failing
    // call.
    testing::internal::CaptureStdout();
    bool inserted = db.InsertCoupons({Coupon(L"a.example"), Coupon(L"bad.example"), Coupon(L"c.example")});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(inserted);
    EXPECT_EQ(out, "!!! DB ERROR: SQLITE_CONSTRAINT[19]: refused\n");
    CouponList coupons;
    EXPECT_FALSE(db.FindCoupons(L"a.example", coupons));

    // Without a table the insert fails at once and says so.
    CCatalogueDb empty(db.Path() + L"-other");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(empty.InsertShops({Shop(L"a", L"de")}));
    // The code is reported with nothing after the colon, unlike the trigger's case above, where
    // the message follows it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!! DB ERROR: SQLITE_ERROR[1]: \n");
}

} // namespace
