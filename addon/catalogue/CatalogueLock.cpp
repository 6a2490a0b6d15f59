/*
 * Builds a lock file's name from the database path and the table name, then takes its lock, shared
 * or exclusive as asked.
 */
#include "addon/catalogue/CatalogueLock.h"

namespace vantro {

CCatalogueTableLock::CCatalogueTableLock(const std::wstring& dbPath, const char* table, bool shared)
{
    std::wstring path = dbPath + L".";
    for (const char* c = table; *c; ++c)
        path += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    m_lock.Lock(path + L".lock", shared ? platform::FileLockMode::Shared : platform::FileLockMode::Exclusive);
}

} // namespace vantro
