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
    text.resize(4194303);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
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

using TextImport = bool (*)(const std::wstring&, const char*, std::size_t, std::size_t*);

// One file into its table; false after saying what went wrong.
bool ImportFile(const std::wstring& db, const char* table, const std::string& file, TextImport import,
                std::vector<char>& text)
{
    if (!ReadCatalogueFile(file, text)) {
        std::cerr << "vantro-catalogue import: cannot read " << file << "\n";
        return false;
    }
    std::size_t rows = 0;
    if (!import(db, text.data(), text.size(), &rows)) {
        std::cout << table << ": import failed\n";
        return false;
    }
    std::cout << table << ": " << rows << " rows\n";
    return true;
}

int ImportFiles(const std::wstring& db, const std::string& shopsFile, const std::string& couponsFile)
{
    std::vector<char> text;
    bool ok = true;
    if (!shopsFile.empty())
        ok = ImportFile(db, "shops", shopsFile, ImportShopsText, text);
    if (!couponsFile.empty())
        ok = ImportFile(db, "coupons", couponsFile, ImportCouponsText, text) && ok;
    return ok ? 0 : 1;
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
