// One rebuild of a catalogue table at a time, across threads and processes: an exclusive lock
// on a file beside the database ("vantro.db.shops.lock"). Shared locks serve those that may
// work side by side but not beside a holder of the exclusive one.
#pragma once

#include "platform/filelock/FileLock.h"

#include <string>

namespace vantro {

class CCatalogueTableLock {
public:
    // Waits until the lock of the table is free. When the lock file cannot be opened (its
    // folder is missing, say) the object holds nothing and the rebuild fails on its own.
    // table is ASCII.
    CCatalogueTableLock(const std::wstring& dbPath, const char* table, bool shared = false);

    bool Held() const { return m_lock.Held(); }

private:
    platform::CFileLock m_lock;
};

} // namespace vantro
