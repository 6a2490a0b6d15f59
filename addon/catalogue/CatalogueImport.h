// The catalogue refresh: "prices.txt" and "coupons.txt" fetched from the update server, each
// by its own background thread, parsed line by line and written over its table.
#pragma once

#include "addon/catalogue/CatalogueDb.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantro {

// Starts both download threads (detached) when the last completed refresh is more than seven
// days old, or lastdownload is 0; otherwise clears statusdisabled.
void StartCatalogueRefresh();

// How many download threads are running in this process (for a module that must not be
// unloaded under them, and for tests that wait for a refresh to end).
std::size_t RunningCatalogueDownloads();

// Thread procedures of one refresh; the parameter is ignored, the result is 0. They fetch from
// the configured update server into the catalogue of the data folder.
unsigned int DownloadShopsThread(void* parameter);
unsigned int DownloadCouponsThread(void* parameter);

// Cuts text at every separator. Returns the number of separators; with none, fields stays
// empty, otherwise it holds that number plus one fields. Works on characters of the narrow
// character set, so a trail byte of a double-byte character never counts as a separator.
std::size_t SplitString(const std::string& text, char separator, std::vector<std::string>& fields);

// The line rules of both files: text up to its first zero byte (or size), lines of at most
// 1023 characters before the line feed (a longer line ends the reading), lines with too few
// fields skipped. Shops need 6 fields (the sixth loses its trailing white space), coupons 4.
void ParseShopLines(const char* text, std::size_t size, ShopList& shops);
void ParseCouponLines(const char* text, std::size_t size, CouponList& coupons);
// The same records as views into the text, handed to add one by one (6 and 4 fields). False
// when a zero byte or a line that is too long ended the reading before the end of the text
// (so that a reader of a file in pieces knows to stop).
bool ForEachShopRecord(const char* text, std::size_t size, const std::function<void(NarrowFields)>& add);
bool ForEachCouponRecord(const char* text, std::size_t size, const std::function<void(NarrowFields)>& add);

// Rebuilds one table with the records of a catalogue file's text, parsed in place: drop,
// create, insert in one transaction (see CCatalogueDb::RebuildShopTable), all under the
// table's lock file beside the database, so that overlapping runs from any thread or process
// take turns. rows (when not null) receives the number of records. False when a database
// error stopped the rebuild.
bool ImportShopsText(const std::wstring& dbPath, const char* text, std::size_t size, std::size_t* rows = nullptr);
bool ImportCouponsText(const std::wstring& dbPath, const char* text, std::size_t size, std::size_t* rows = nullptr);
// The same from a source of records (a file read in pieces, say).
bool ImportShopRecords(const std::wstring& dbPath, const NarrowRecordSource& shops);
bool ImportCouponRecords(const std::wstring& dbPath, const NarrowRecordSource& coupons);
// The same from records.
bool ImportShops(const std::wstring& dbPath, const ShopList& shops);
bool ImportCoupons(const std::wstring& dbPath, const CouponList& coupons);

// "<data folder>/Vantro/vantro.db"; creates the Vantro folder (one level) when missing.
std::wstring CatalogueDbPath();

// Where one refresh reads from and writes to.
struct CatalogueRefreshTarget {
    std::wstring server;  // "http://host[:port]", the files are fetched from its root
    std::wstring dbPath;  // the catalogue database file
};

enum class CatalogueTable { Shops, Coupons };

enum class DownloadOutcome {
    DownloadFailed,  // nothing fetched; the table is untouched
    ImportFailed,    // fetched, but a database error stopped the rebuild
    Imported,
};

// What the threads of one refresh share. The last of them to end records the refresh: as
// completed when a table was rebuilt and no rebuild failed. Until then lastdownload stays 0,
// so a refresh cut short (the process killed in a rebuild, say) is tried again.
struct CatalogueRefreshRun {
    explicit CatalogueRefreshRun(int threads) : pending(threads) {}
    std::mutex lock;
    int pending;  // threads of the run not yet ended
    bool imported = false;
    bool importFailed = false;
};

// One download thread's whole work for one table, settings included. rows receives the
// number of records parsed (when not null).
DownloadOutcome RunCatalogueDownload(CatalogueTable table, const CatalogueRefreshTarget& target,
                                     const std::shared_ptr<CatalogueRefreshRun>& run,
                                     std::size_t* rows = nullptr);

struct CatalogueRefreshResult {
    DownloadOutcome shops = DownloadOutcome::DownloadFailed;
    DownloadOutcome coupons = DownloadOutcome::DownloadFailed;
    std::size_t shopRows = 0;
    std::size_t couponRows = 0;
};

// Runs both download threads of one refresh against target and waits for them.
CatalogueRefreshResult RunCatalogueRefreshAndWait(const CatalogueRefreshTarget& target);

} // namespace vantro
