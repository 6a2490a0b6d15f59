#include "addon/catalogue/CatalogueRepair.h"

#include "addon/catalogue/CatalogueLock.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace vantro {

namespace {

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

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames from to to unless to exists.
bool RenameNew(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

bool IsDamagedDatabaseError(const SqliteException& e)
{
    int primary = e.code() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool MoveDamagedCatalogueAside(const std::wstring& path)
{
    const std::string file = platform::WideToNarrow(path);
    CCatalogueTableLock lock(path, "repair");
    if (!Exists(file))
        return true;
    if (IsSound(file))
        return false;
    const std::string base = file + ".corrupt-" + std::to_string(platform::Now32());
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (Exists(aside) || Exists(aside + "-journal"))
            continue;
        if (!RenameNew(file, aside)) {
            if (errno == EEXIST)
                continue;
            return !Exists(file);
        }
        // A journal left by the damaged file belongs to it, never to the new one.
        if (Exists(file + "-journal"))
            RenameNew(file + "-journal", aside + "-journal");
        return true;
    }
    return false;
}

} // namespace vantro
