// The catalogue on Windows: a catalogue imported into a database in a folder whose name the
// ANSI code page cannot spell, its lookups, its locks between processes, and the product name
// read out of a page with the XPath of a catalogue row.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/catalogue/CatalogueImport.h"
#include "platform/config/ModulePath.h"
#include "platform/filelock/FileLock.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "platform/xml/HtmlXPath.h"
#include "tests/catalogue/TableRows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vantro;
using vantro::test::Rows;
using vantro::test::TempDir;

const char kAnchor = 0;

// Latin, CJK and a character beyond U+FFFF (a surrogate pair in the wide name).
const wchar_t kFolderName[] = L"K\u00e4tzchen \u65e5\u672c \U0001F600";

std::string Fixture(const char* name)
{
    return vantro::test::ReadFile(vantro::test::SourceDir() / "tests" / "catalogue" / "fixtures" / name);
}

class CatalogueOnWindows : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_folder);
        const std::string shops = Fixture("prices-crlf.txt");
        const std::string coupons = Fixture("coupons-crlf.txt");
        ASSERT_FALSE(shops.empty());
        ASSERT_FALSE(coupons.empty());
        std::size_t shopRows = 0;
        std::size_t couponRows = 0;
        ASSERT_TRUE(ImportShopsText(m_db, shops.data(), shops.size(), &shopRows));
        ASSERT_TRUE(ImportCouponsText(m_db, coupons.data(), coupons.size(), &couponRows));
        EXPECT_EQ(shopRows, 5u);
        EXPECT_EQ(couponRows, 3u);
    }

    TempDir m_dir{"catalogue"};
    fs::path m_folder = m_dir.path() / kFolderName;
    std::wstring m_db = (m_folder / L"vantro.db").wstring();
};

std::set<std::wstring> Names(const fs::path& folder)
{
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().wstring());
    return names;
}

TEST_F(CatalogueOnWindows, DatabaseAndLocksLiveUnderTheWideName)
{
    // Every file is in the folder of that name, and nothing went to a folder of the name as the
    // ANSI code page would spell it ("K?tzchen ...").
    EXPECT_EQ(Names(m_dir.path()), std::set<std::wstring>{kFolderName});
    EXPECT_EQ(Names(m_folder), (std::set<std::wstring>{L"vantro.db", L"vantro.db.shops.lock", L"vantro.db.coupons.lock",
                                                        L"vantro.db.file.lock"}));
    // The same rows as the import of these files gives on Linux.
    const fs::path db = m_folder / L"vantro.db";
    EXPECT_EQ(Rows(db, "shops"), (std::vector<std::string>{
                                     "shop-one.example|/product/\\d+|//h1[@id=\"title\"]|https://shop-one.example/|de|shopping",
                                     "shop-one.example|/item/|//h1|https://shop-one.example/|en|pangora",
                                     "seven.example|/p/|//title|bl|de|shopping",
                                     "|||||",
                                     "last.example|d|x|b|fr|pangora",
                                 }));
    EXPECT_EQ(Rows(db, "coupons"), (std::vector<std::string>{
                                       "shop-one.example|3|2|101\r|false",
                                       "shop-one.example||5|102|false",
                                       "three.example|0|0|103\r|false",
                                   }));
}

TEST_F(CatalogueOnWindows, LooksShopsAndCouponsUp)
{
    CCatalogueDb catalogue(m_db);
    EXPECT_TRUE(catalogue.HasShopTable());
    struct Case {
        const wchar_t* host;
        const wchar_t* language;
        std::vector<std::wstring> details; // of the rows found, in catalogue order
    } cases[] = {
        {L"shop-one.example", L"de", {L"/product/\\d+"}},
        {L"shop-one.example", L"en", {L"/item/"}},
        {L"shop-one.example", L"fr", {L"/product/\\d+", L"/item/"}}, // no row of the language: all
        {L"seven.example", L"de", {L"/p/"}},
        {L"five.example", L"de", {}}, // its line has too few fields
        {L"SHOP-ONE.example", L"de", {}},
        {L"", L"de", {L""}},
    };
    for (const Case& c : cases) {
        ShopList shops;
        EXPECT_EQ(catalogue.FindShops(c.host, c.language, shops), !c.details.empty()) << c.host;
        std::vector<std::wstring> details;
        for (const ShopRecord& shop : shops)
            details.push_back(shop.detail);
        EXPECT_EQ(details, c.details) << c.host << " " << c.language;
    }

    CouponList coupons;
    ASSERT_TRUE(catalogue.FindCoupons(L"shop-one.example", coupons));
    ASSERT_EQ(coupons.size(), 2u);
    EXPECT_EQ(coupons[0].link_id, L"101\r");
    EXPECT_FALSE(coupons[0].visited);
    // The lookup marked them seen.
    ASSERT_TRUE(catalogue.FindCoupons(L"shop-one.example", coupons));
    EXPECT_TRUE(coupons[0].visited);
    ASSERT_TRUE(catalogue.FindCoupons(L"three.example", coupons));
    EXPECT_FALSE(coupons[0].visited);
    EXPECT_FALSE(catalogue.FindCoupons(L"seven.example", coupons));
}

// A file that is no database is kept beside itself under a new name and the table built anew,
// all in the folder of the wide name.
TEST_F(CatalogueOnWindows, ADamagedCatalogueIsKeptAsideAndBuiltAnew)
{
    platform::SetNowForTesting(1700000000);
    struct Restore {
        ~Restore() { platform::SetNowForTesting(std::nullopt); }
    } restore;
    const fs::path db = m_folder / L"vantro.db";
    const std::string damaged(8192, 'x');
    vantro::test::WriteFile(db, damaged);
    const std::string coupons = "only.example|1|2|3\n";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ImportCouponsText(m_db, coupons.data(), coupons.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(vantro::test::ReadFile(m_folder / L"vantro.db.corrupt-1700000000"), damaged);
    EXPECT_EQ(Rows(db, "coupons"), std::vector<std::string>{"only.example|1|2|3|false"});
    EXPECT_EQ(Rows(db, "shops"), std::nullopt);
}

// The XPath of a catalogue row reads the product's name out of the shop's page.
TEST_F(CatalogueOnWindows, ReadsTheProductNameWithTheRowsXPath)
{
    ShopList shops;
    ASSERT_TRUE(CCatalogueDb(m_db).SelectShops(L"shop-one.example", L"de", shops));
    const std::string xpath = platform::WideToUtf8(shops[0].domposition);
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Shop One</title></head><body>"
        "<div class='nav'><h1>Shop One</h1></div>"
        "<div class='product'><h1 id=\"title\">Wasserkocher K\xc3\xa4the \xe6\x97\xa5\xe6\x9c\xac 1,7 l</h1>"
        "<p class='price'>29,99 &euro;</p></div></body></html>";
    EXPECT_EQ(platform::xml::HtmlFirstNodeText(page, xpath), "Wasserkocher K\xc3\xa4the \xe6\x97\xa5\xe6\x9c\xac 1,7 l");
    EXPECT_EQ(platform::xml::HtmlFirstNodeText("<h1>no id</h1>", xpath), "");
}

// catalogue_lock_holder, started with pipes for its standard input and output.
class LockHolder {
public:
    LockHolder(const std::wstring& db, const wchar_t* table, const wchar_t* mode)
    {
        const fs::path program = platform::BinaryHolding(&kAnchor).file.parent_path() / "catalogue_lock_holder.exe";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        if (!::CreatePipe(&childIn, &m_input, &inherit, 0) || !::CreatePipe(&m_output, &childOut, &inherit, 0))
            return;
        ::SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);
        std::wstring command = L"\"" + program.wstring() + L"\" \"" + db + L"\" " + table + L" " + mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            m_process = info.hProcess;
            ::CloseHandle(info.hThread);
        }
        ::CloseHandle(childIn);
        ::CloseHandle(childOut);
    }

    ~LockHolder()
    {
        Release();
        for (HANDLE h : {m_input, m_output, m_process})
            if (h)
                ::CloseHandle(h);
    }

    // Its first line ("locked" once it holds the lock).
    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        DWORD n = 0;
        while (m_process && ::ReadFile(m_output, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r')
                line += c;
        return line;
    }

    // Ends its input, so it gives the lock up and ends; its exit code.
    DWORD Release()
    {
        if (m_input) {
            ::CloseHandle(m_input);
            m_input = nullptr;
        }
        DWORD code = 1;
        if (m_process && ::WaitForSingleObject(m_process, 60000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(m_process, &code);
        return code;
    }

private:
    HANDLE m_input = nullptr;
    HANDLE m_output = nullptr;
    HANDLE m_process = nullptr;
};

TEST_F(CatalogueOnWindows, TableLocksHoldAgainstAnotherProcess)
{
    struct Probe {
        const wchar_t* lockFile;
        platform::FileLockMode mode;
        bool granted;
    };
    using platform::FileLockMode;
    struct Case {
        const wchar_t* table;
        const wchar_t* mode;
        std::vector<Probe> probes; // while the other process holds its lock
    } cases[] = {
        {L"shops", L"exclusive",
         {{L"shops", FileLockMode::Shared, false},
          {L"shops", FileLockMode::Exclusive, false},
          {L"coupons", FileLockMode::Exclusive, true}}},
        {L"file", L"shared",
         {{L"file", FileLockMode::Shared, true}, {L"file", FileLockMode::Exclusive, false}}},
    };
    for (const Case& c : cases) {
        LockHolder holder(m_db, c.table, c.mode);
        ASSERT_EQ(holder.FirstLine(), "locked") << c.table;
        for (const Probe& probe : c.probes) {
            platform::CFileLock lock;
            EXPECT_EQ(lock.TryLock(m_db + L"." + probe.lockFile + L".lock", probe.mode), probe.granted)
                << c.table << " " << c.mode << ": " << probe.lockFile;
        }
        EXPECT_EQ(holder.Release(), 0u);
        // Given up with the holder's end.
        platform::CFileLock after;
        EXPECT_TRUE(after.TryLock(m_db + L"." + c.table + L".lock", FileLockMode::Exclusive)) << c.table;
    }
}

} // namespace
