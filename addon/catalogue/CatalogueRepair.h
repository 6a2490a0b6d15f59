// A catalogue file that SQLite cannot read as a database is put aside, so that the next
// rebuild starts a new one instead of failing on it at every refresh.
#pragma once

#include "addon/catalogue/Sqlite.h"

#include <string>

namespace vantro {

// True for the errors of a file that is no database or a damaged one.
bool IsDamagedDatabaseError(const SqliteException& e);

// Checks the file again (under a lock beside it, so that only one of several threads or
// processes moves it) and, when it is still no sound database, renames it to
// "<path>.corrupt-<seconds since 1970>" (with "-2", "-3"... when that name is taken), with its
// journal beside it. True when the file was moved aside, or is gone already.
bool MoveDamagedCatalogueAside(const std::wstring& path);

} // namespace vantro
