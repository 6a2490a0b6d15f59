// The catalogue's text in character sets other than UTF-8: each case runs this program again
// in a child process under the locale it needs.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/catalogue/CatalogueImport.h"
#include "addon/catalogue/Sqlite.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
}

TEST(CatalogueLocale, ShiftJisTrailBytesAreNoSeparators)
{
    if (InChild())
        return ShiftJisInChild();
    TempDir locales("catalogue-locales");
    if (!std::filesystem::exists("/usr/bin/localedef") || !std::filesystem::exists("/usr/share/i18n/locales/ja_JP"))
        GTEST_SKIP() << "localedef or the ja_JP locale source is missing";
    ProcessResult made = RunProcess({"/usr/bin/localedef", "--no-warnings=ascii", "-i", "ja_JP", "-f", "SHIFT_JIS",
                                     (locales / "ja_JP.SJIS").string()});
    if (!std::filesystem::exists(locales / "ja_JP.SJIS"))
        GTEST_SKIP() << "cannot build a Shift_JIS locale: " << made.err;
    RunInChild({{"LOCPATH", locales.path().string()}, {"LC_ALL", "ja_JP.SJIS"}});
}

} // namespace
