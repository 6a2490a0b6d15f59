// vantro-catalogue import: catalogue files into a database, through the same parsing and
// rebuild as the download threads; or the download threads themselves against a server.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/catalogue/CatalogueImport.h"
#include "platform/text/Text.h"

#include <fstream>
#include <iostream>

namespace {

using namespace vantro;

// The file's first bytes, as many as a download would keep.
bool ReadCatalogueFile(const std::string& path, std::vector<char>& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(4194304, '\0');
    in.read(text.data(), 4194303);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

const char* OutcomeText(DownloadOutcome outcome)
{
    switch (outcome) {
    case DownloadOutcome::DownloadFailed: return "download failed";
    case DownloadOutcome::ImportFailed: return "import failed";
    case DownloadOutcome::Imported: return "imported";
    }
    return "";
}

int ImportFiles(const std::wstring& db, const std::string& shopsFile, const std::string& couponsFile)
{
    int status = 0;
    std::vector<char> text;
    if (!shopsFile.empty()) {
        if (!ReadCatalogueFile(shopsFile, text)) {
            std::cerr << "vantro-catalogue import: cannot read " << shopsFile << "\n";
            return 1;
        }
        ShopList shops;
        ParseShopLines(text.data(), text.size(), shops);
        if (ImportShops(db, shops)) {
            std::cout << "shops: " << shops.size() << " rows\n";
        } else {
            std::cout << "shops: import failed\n";
            status = 1;
        }
    }
    if (!couponsFile.empty()) {
        if (!ReadCatalogueFile(couponsFile, text)) {
            std::cerr << "vantro-catalogue import: cannot read " << couponsFile << "\n";
            return 1;
        }
        CouponList coupons;
        ParseCouponLines(text.data(), text.size(), coupons);
        if (ImportCoupons(db, coupons)) {
            std::cout << "coupons: " << coupons.size() << " rows\n";
        } else {
            std::cout << "coupons: import failed\n";
            status = 1;
        }
    }
    return status;
}

int ImportFromServer(const std::wstring& db, const std::string& server)
{
    CatalogueRefreshTarget target;
    target.server = platform::NarrowToWide(server);
    while (!target.server.empty() && target.server.back() == L'/')
        target.server.pop_back();
    target.dbPath = db;
    CatalogueRefreshResult result = RunCatalogueRefreshAndWait(target);
    auto print = [](const char* table, DownloadOutcome outcome, std::size_t rows) {
        if (outcome == DownloadOutcome::Imported)
            std::cout << table << ": " << rows << " rows\n";
        else
            std::cout << table << ": " << OutcomeText(outcome) << "\n";
    };
    print("shops", result.shops, result.shopRows);
    print("coupons", result.coupons, result.couponRows);
    return result.shops == DownloadOutcome::Imported && result.coupons == DownloadOutcome::Imported ? 0 : 1;
}

} // namespace

VANTRO_CATALOGUE_SUBCOMMAND(import, "import --db FILE (--shops FILE [--coupons FILE] | --coupons FILE | --server URL)")
{
    catalogue_tool::ArgList list(args);
    std::string db = list.Option("--db");
    std::string shops = list.Option("--shops");
    std::string coupons = list.Option("--coupons");
    std::string server = list.Option("--server");
    list.ExpectEmpty();
    if (db.empty())
        throw catalogue_tool::UsageError("--db is missing");
    if (server.empty() == (shops.empty() && coupons.empty()))
        throw catalogue_tool::UsageError("give either --server or --shops/--coupons");
    if (!server.empty() && server.rfind("http://", 0) != 0)
        throw catalogue_tool::UsageError("the server is an http:// URL");
    std::wstring dbPath = platform::NarrowToWide(db);
    return server.empty() ? ImportFiles(dbPath, shops, coupons) : ImportFromServer(dbPath, server);
}
