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
bool IsSound(const std::string& path)
{
    try {
        SqliteDb db;
        db.open(path.c_str());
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
bool KeepCopy(const std::string& file)
{
    const std::string base = file + ".corrupt-" + std::to_string(platform::Now32());
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(aside, ec) || fs::exists(aside + "-journal", ec))
            continue;
        if (!fs::copy_file(file, aside, fs::copy_options::none, ec))
            return false;
        if (fs::exists(file + "-journal", ec))
            fs::copy_file(file + "-journal", aside + "-journal", fs::copy_options::none, ec);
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
    const std::string file = platform::WideToNarrow(path);
    CCatalogueTableLock exclusive(path, kCatalogueFileLock);
    std::error_code ec;
    if (!fs::exists(file, ec) || IsSound(file))
        return true;
    // Without a copy the damaged file stays as it is: nothing is lost.
    if (!KeepCopy(file))
        return false;
    try {
        SqliteDb db;
        db.open(file.c_str());
        db.resetToEmpty();
        return true;
    } catch (const SqliteException&) {
        return false;
    }
}

} // namespace vantro
