#include "addon/catalogue/CatalogueRepair.h"

#include "addon/catalogue/CatalogueLock.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

#include <cstring>
#include <filesystem>
#include <sqlite3.h>

namespace vantro {

namespace {

namespace fs = std::filesystem;

// Whether the file reads as a sound database now.
bool IsSound(const std::wstring& path)
{
    try {
        SqliteDb db;
        db.open(platform::WideToLibraryPath(path).c_str());
        SqliteQuery check = db.runQuery("pragma quick_check;");
        bool ok = !check.atEnd() && check.columnText(0) && std::strcmp(check.columnText(0), "ok") == 0;
        check.finalize();
        return ok;
    } catch (const SqliteException& e) {
        // Busy or locked is a file in use, not a damaged one.
        return !IsDamagedDatabaseError(e);
    }
}

// Copies the file (and its journal, when there is one) to the first free name of
// "<file>.corrupt-<time>[-n]".
bool KeepCopy(const std::wstring& file)
{
    const std::wstring base = file + L".corrupt-" + std::to_wstring(platform::Now32());
    const fs::path journal = platform::WideToPath(file + L"-journal");
    for (int n = 1; n < 1000; ++n) {
        const std::wstring aside = n == 1 ? base : base + L"-" + std::to_wstring(n);
        const fs::path copy = platform::WideToPath(aside);
        const fs::path copyJournal = platform::WideToPath(aside + L"-journal");
        std::error_code ec;
        if (fs::exists(copy, ec) || fs::exists(copyJournal, ec))
            continue;
        if (!fs::copy_file(platform::WideToPath(file), copy, fs::copy_options::none, ec))
            return false;
        if (fs::exists(journal, ec))
            fs::copy_file(journal, copyJournal, fs::copy_options::none, ec);
        return true;
    }
    return false;
}

} // namespace

bool IsDamagedDatabaseError(const SqliteException& e)
{
    int primary = e.code() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool RepairDamagedCatalogue(const std::wstring& path)
{
    CCatalogueTableLock exclusive(path, kCatalogueFileLock);
    std::error_code ec;
    if (!fs::exists(platform::WideToPath(path), ec) || IsSound(path))
        return true;
    // Without a copy the damaged file stays as it is: nothing is lost.
    if (!KeepCopy(path))
        return false;
    try {
        SqliteDb db;
        db.open(platform::WideToLibraryPath(path).c_str());
        db.resetToEmpty();
        return true;
    } catch (const SqliteException&) {
        return false;
    }
}

} // namespace vantro
