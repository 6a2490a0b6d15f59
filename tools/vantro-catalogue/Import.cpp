// vantro-catalogue import: catalogue files into a database, under the same line rules and
// through the same rebuild as the download threads; or the download threads themselves
// against a server.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/catalogue/CatalogueImport.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>

namespace {

using namespace vantro;

// As many bytes of a file as a download would keep.
constexpr std::size_t kDownloadLimit = 4194303;
// A file is read in pieces of this size, so that it is never in memory as a whole.
constexpr std::size_t kPiece = 65536;
// Longest line, line feed not counted.
constexpr std::size_t kMaxLine = 1023;

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using ForEachRecord = bool (*)(const char*, std::size_t, const std::function<void(NarrowFields)>&);

// The records of a catalogue file under the rules of a downloaded one, read a piece at a time:
// each piece is parsed up to its last line feed, the rest of its last line goes in front of
// the next one. Throws ReadError when the file cannot be read.
void ForEachFileRecord(const std::string& path, ForEachRecord forEach, const std::function<void(NarrowFields)>& add)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::filesystem::is_regular_file(path))
        throw ReadError(path);
    std::vector<char> piece(kPiece + kMaxLine + 1);
    std::size_t carried = 0;
    std::size_t total = 0;
    for (;;) {
        std::size_t want = std::min(kPiece, kDownloadLimit - total);
        in.read(piece.data() + carried, static_cast<std::streamsize>(want));
        if (in.bad())
            throw ReadError(path);
        std::size_t got = static_cast<std::size_t>(in.gcount());
        total += got;
        std::size_t size = carried + got;
        bool last = got < want || total >= kDownloadLimit;
        std::size_t end = size;
        if (!last) {
            const char* begin = piece.data();
            const char* lf = static_cast<const char*>(memrchr(begin, '\n', size));
            end = lf ? static_cast<std::size_t>(lf - begin) + 1 : 0;
        }
        // A rest longer than a line can be is parsed now: the rules stop at it.
        if (size - end > kMaxLine)
            end = size;
        if (!forEach(piece.data(), end, add) || last)
            return;
        carried = size - end;
        std::memmove(piece.data(), piece.data() + end, carried);
    }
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

using RecordImport = bool (*)(const std::wstring&, const NarrowRecordSource&);

// One file into its table; false after saying what went wrong.
bool ImportFile(const std::wstring& db, const char* table, const std::string& file, ForEachRecord forEach,
                RecordImport import)
{
    auto cannotRead = [&file] {
        std::cerr << "vantro-catalogue import: cannot read " << file << "\n";
        return false;
    };
    // A file that cannot be opened leaves the database alone.
    if (!std::ifstream(file, std::ios::binary) || !std::filesystem::is_regular_file(file))
        return cannotRead();
    std::size_t rows = 0;
    bool imported = false;
    try {
        imported = import(db, [&](const std::function<void(NarrowFields)>& add) {
            rows = 0;
            ForEachFileRecord(file, forEach, [&](NarrowFields fields) {
                ++rows;
                add(fields);
            });
        });
    } catch (const ReadError&) {
        // The rebuild's transaction was rolled back on the way out: the table is as it was.
        return cannotRead();
    }
    if (!imported) {
        std::cout << table << ": import failed\n";
        return false;
    }
    std::cout << table << ": " << rows << " rows\n";
    return true;
}

int ImportFiles(const std::wstring& db, const std::string& shopsFile, const std::string& couponsFile)
{
    bool ok = true;
    if (!shopsFile.empty())
        ok = ImportFile(db, "shops", shopsFile, ForEachShopRecord, ImportShopRecords);
    if (!couponsFile.empty())
        ok = ImportFile(db, "coupons", couponsFile, ForEachCouponRecord, ImportCouponRecords) && ok;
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
