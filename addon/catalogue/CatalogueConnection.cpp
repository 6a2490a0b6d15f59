#include "addon/catalogue/CatalogueConnection.h"

#include <cstring>
#include <exception>
#include <mutex>

namespace vantro {

namespace {

// Enough for the tabs that look up at the same moment; the rest are closed on their way back.
constexpr std::size_t kKeptConnections = 4;
// The cache a kept connection may hold while it waits.
constexpr int kKeptCacheBytes = 256 * 1024;

using ConnectionList = std::vector<std::unique_ptr<CCatalogueConnection>>;

class CConnectionPool {
public:
    // Takes out a kept connection to the path that fits the file as it is now; closes those of
    // the path that no longer fit.
    std::unique_ptr<CCatalogueConnection> Take(const std::wstring& path,
                                               const std::optional<platform::FileIdentity>& now)
    {
        ConnectionList stale;
        std::unique_ptr<CCatalogueConnection> found;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto it = m_kept.begin(); it != m_kept.end();) {
                const bool fits = now && (*it)->identity == now;
                if ((*it)->Path() != path || (fits && found)) {
                    ++it;
                } else if (fits) {
                    found = std::move(*it);
                    it = m_kept.erase(it);
                } else {
                    stale.push_back(std::move(*it));
                    it = m_kept.erase(it);
                }
            }
        }
        return found; // stale ones close here, outside the lock
    }

    void Keep(std::unique_ptr<CCatalogueConnection> connection)
    {
        ConnectionList overflow;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_kept.insert(m_kept.begin(), std::move(connection));
            while (m_kept.size() > kKeptConnections) {
                overflow.push_back(std::move(m_kept.back()));
                m_kept.pop_back();
            }
        }
    }

    ConnectionList TakeAll()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_kept, {});
    }

    std::size_t Size()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_kept.size();
    }

private:
    std::mutex m_lock;
    ConnectionList m_kept;
};

// Its destruction at process exit, or when the module is unloaded, closes what it keeps.
CConnectionPool& Pool()
{
    static CConnectionPool pool;
    return pool;
}

} // namespace

CCatalogueConnection::CCatalogueConnection(const std::wstring& path, Opener open) : m_path(path)
{
    open(m_db, m_path);
}

SqliteStatement& CCatalogueConnection::Prepared(const char* sql)
{
    for (auto& [text, statement] : m_statements) {
        if (text == sql || std::strcmp(text, sql) == 0) {
            statement.reset();
            return statement;
        }
    }
    SqliteStatement statement = m_db.prepare(sql);
    return m_statements.emplace_back(sql, std::move(statement)).second;
}

void CCatalogueConnection::ResetStatements() noexcept
{
    for (auto& entry : m_statements) {
        try {
            entry.second.reset();
        } catch (const SqliteException&) {
            // The code of the step that failed; that failure has been reported already.
        }
    }
}

CCatalogueConnectionLease::CCatalogueConnectionLease(const std::wstring& path, CCatalogueConnection::Opener open)
    : m_exceptions(std::uncaught_exceptions())
{
    const std::optional<platform::FileIdentity> before = platform::FileIdentityOf(path);
    m_connection = Pool().Take(path, before);
    if (m_connection)
        return;
    m_connection = std::make_unique<CCatalogueConnection>(path, open);
    // Kept only when the path named the same file, unchanged, before and after the open: then
    // the connection is on that file. (Opening a missing file creates it; that one is kept
    // from its next use on.)
    const std::optional<platform::FileIdentity> after = platform::FileIdentityOf(path);
    if (before && after == before)
        m_connection->identity = after;
}

CCatalogueConnectionLease::~CCatalogueConnectionLease()
{
    if (!m_connection->identity || std::uncaught_exceptions() > m_exceptions)
        return; // closed with the lease
    m_connection->ResetStatements();
    // The pages a lookup needs again (the upper levels of the tables and indexes) stay cached;
    // beyond that a waiting connection gives its pages back, which stay in the system's file
    // cache anyway.
    if (m_connection->Db().cacheBytes() > kKeptCacheBytes)
        m_connection->Db().releaseMemory();
    Pool().Keep(std::move(m_connection));
}

void CCatalogueConnectionLease::Wrote()
{
    std::optional<platform::FileIdentity> after = platform::FileIdentityOf(m_connection->Path());
    if (after && m_connection->identity && after->SameFile(*m_connection->identity))
        m_connection->identity = after;
    else
        m_connection->identity.reset();
}

void CloseCatalogueConnections()
{
    Pool().TakeAll(); // closed as the list goes
}

std::size_t KeptCatalogueConnections()
{
    return Pool().Size();
}

} // namespace vantro
