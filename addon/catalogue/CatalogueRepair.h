// A catalogue file that SQLite cannot read as a database is kept under a new name and started
// afresh, so that the next rebuild builds a new catalogue instead of failing on it at every
// refresh.
#pragma once

#include "addon/catalogue/Sqlite.h"

#include <string>

namespace vantro {

// True for the errors of a file that is no database or a damaged one.
bool IsDamagedDatabaseError(const SqliteException& e);

// The lock beside the database that every rebuild holds shared while it works on the file and
// a repair holds exclusively, so that a repair never changes the file under a rebuild
// (CCatalogueTableLock(path, kCatalogueFileLock, true)).
inline constexpr const char* kCatalogueFileLock = "file";

// Checks the file again (another thread or process may have repaired it already) and, when it
// is still no sound database, copies it to "<path>.corrupt-<seconds since 1970>" (with "-2",
// "-3"... when that name is taken; a journal beside it goes along) and makes the file at path
// an empty database, in place, so that every connection keeps seeing one file. True when the
// path now holds a sound database.
bool RepairDamagedCatalogue(const std::wstring& path);

} // namespace vantro
