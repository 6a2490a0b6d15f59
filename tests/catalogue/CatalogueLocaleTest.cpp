// The catalogue's text in character sets other than UTF-8: each case runs this program again
// in a child process under the locale it needs.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/catalogue/CatalogueImport.h"
#include "addon/catalogue/Sqlite.h"
#include "addon/core/ShopRecognition.h"
#include "tests/support/Locales.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vantro;
using namespace vantro::test;

namespace {

bool InChild()
{
    const char* child = std::getenv("VANTRO_LOCALE_CHILD");
    return child && *child;
}

// Runs the current test again in a child with the environment values given; there InChild()
// is true and the test does its real work.
void RunInChild(const std::vector<std::pair<std::string, std::string>>& values)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ScopedEnv env;
    env.Set("VANTRO_LOCALE_CHILD", "1");
    for (const auto& [name, value] : values)
        env.Set(name, value);
    ProcessResult result = RunProcess({std::filesystem::read_symlink("/proc/self/exe").string(),
                                       std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

TEST(CatalogueLocale, AsciiLocaleStoresDefaultCharacters)
{
    if (!InChild())
        return RunInChild({{"LC_ALL", "C"}});
    TempDir dir("catalogue-locale");
    std::string path = (dir / "vantro.db").string();
    CCatalogueDb db(std::wstring(path.begin(), path.end()));
    ASSERT_TRUE(db.RecreateShopTable());
    ASSERT_TRUE(db.InsertShops({ShopRecord{L"m\u00fcller.example", L"/p/\\d+", L"//h1", L"", L"de", L"shopping"}}));
    SqliteDb raw;
    raw.open(path.c_str());
    SqliteQuery q = raw.runQuery("select name, detail from shops");
    EXPECT_STREQ(q.columnText(0), "m?ller.example");
    EXPECT_STREQ(q.columnText(1), "/p/\\d+");
    ShopList shops;
    EXPECT_TRUE(db.FindShops(L"m?ller.example", L"de", shops));
}

void ShiftJisInChild()
{
    // 0x83 0x7C is one character whose second byte is the code of "|".
    std::vector<std::string> fields;
    EXPECT_EQ(SplitString("a\x83\x7c|b\x83\x7c", '|', fields), 1u);
    EXPECT_EQ(fields, (std::vector<std::string>{"a\x83\x7c", "b\x83\x7c"}));
    EXPECT_EQ(SplitString("|\x83\x7c|", '|', fields), 2u);

    std::string text = "shop.example|/p/\\d+|//h1|\x83\x7c\x83\x7c|de|shopping\r\n";
    ShopList shops;
    ParseShopLines(text.data(), text.size(), shops);
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].backlink.size(), 2u);
    EXPECT_EQ(shops[0].country, L"de");
    EXPECT_EQ(shops[0].service, L"shopping");

    // The text comes back from the database as it went in.
    TempDir dir("catalogue-sjis");
    std::string path = (dir / "vantro.db").string();
    ASSERT_TRUE(ImportShops(std::wstring(path.begin(), path.end()), shops));
    SqliteDb raw;
    raw.open(path.c_str());
    SqliteQuery q = raw.runQuery("select backlink, detail from shops");
    EXPECT_STREQ(q.columnText(0), "\x83\x7c\x83\x7c");
    CCatalogueDb db(std::wstring(path.begin(), path.end()));
    ShopList found;
    ASSERT_TRUE(db.FindShops(L"shop.example", L"de", found));
    EXPECT_EQ(found[0].backlink, shops[0].backlink);
    EXPECT_EQ(found[0].detail, shops[0].detail);

    // 0x5C is a backslash, as in code page 932, so the patterns keep their escapes.
    EXPECT_EQ(shops[0].detail, L"/p/\\d+");
    struct Case {
        const char* url;
        bool productPage;
    } cases[] = {{"http://shop.example/p/123", true}, {"http://shop.example/p/abc", false}};
    for (const Case& c : cases) {
        ShopClassification result = ClassifyUrl(std::wstring(path.begin(), path.end()),
                                                std::wstring(c.url, c.url + std::strlen(c.url)), L"de");
        EXPECT_EQ(result.IsProductPage(), c.productPage) << c.url;
    }
}

TEST(CatalogueLocale, ShiftJisTrailBytesAreNoSeparatorsAndBackslashesStay)
{
    if (InChild())
        return ShiftJisInChild();
    BuiltLocale sjis = ShiftJisLocale();
    if (!sjis.ok())
        GTEST_SKIP() << sjis.problem();
    RunInChild({{"LOCPATH", sjis.folder()}, {"LC_ALL", sjis.name()}});
}

} // namespace
