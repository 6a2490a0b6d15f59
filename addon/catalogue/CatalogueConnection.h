// Connections to catalogue files kept open between lookups, with the statements prepared on
// them, so that a navigation neither opens the file nor reads its schema again.
//
// A kept connection is handed out again only while the path still names the very file it was
// opened on, unchanged since its last use here (device, inode, size and change time, one stat
// per use); a file renamed into place, deleted, or written by anyone else gets a new connection,
// and the old one is closed. A connection is handed back with every statement reset, so while it
// waits it holds no lock on the file and never stands in the way of a rebuild or a repair. It
// is used by one thread at a time: threads that look up at once each get their own. A
// connection left by an exception is closed, not kept, so an error costs what it always did.
#pragma once

#include "addon/catalogue/Sqlite.h"
#include "platform/fileid/FileIdentity.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantro {

// One open connection to a catalogue file and the statements prepared on it.
class CCatalogueConnection {
public:
    using Opener = void (*)(SqliteDb& db, const std::wstring& path);

    CCatalogueConnection(const std::wstring& path, Opener open);
    CCatalogueConnection(const CCatalogueConnection&) = delete;
    CCatalogueConnection& operator=(const CCatalogueConnection&) = delete;

    const std::wstring& Path() const { return m_path; }
    SqliteDb& Db() { return m_db; }
    // The statement of the text (a constant of the program), prepared on first use, reset.
    SqliteStatement& Prepared(const char* sql);
    // Resets every statement, which gives up any lock a statement still held. Never throws.
    void ResetStatements() noexcept;

    // The file this connection was opened on, as it was after this connection's last use;
    // none when that cannot be told, and then the connection is not kept.
    std::optional<platform::FileIdentity> identity;

private:
    std::wstring m_path;
    SqliteDb m_db; // before the statements: they are finalized first
    std::vector<std::pair<const char*, SqliteStatement>> m_statements;
};

// A connection to the catalogue at a path for the length of one operation: a kept one when it
// still fits the file, else a new one (opened with open, which throws SqliteException when it
// cannot). It goes back to be kept when the lease ends, unless an exception ends it.
class CCatalogueConnectionLease {
public:
    CCatalogueConnectionLease(const std::wstring& path, CCatalogueConnection::Opener open);
    ~CCatalogueConnectionLease();
    CCatalogueConnectionLease(const CCatalogueConnectionLease&) = delete;
    CCatalogueConnectionLease& operator=(const CCatalogueConnectionLease&) = delete;

    SqliteDb& Db() { return m_connection->Db(); }
    SqliteStatement& Prepared(const char* sql) { return m_connection->Prepared(sql); }
    // After a write through this connection: the file's new state is this connection's own.
    void Wrote();

private:
    std::unique_ptr<CCatalogueConnection> m_connection;
    int m_exceptions;
};

// Closes every kept connection (the module is about to be unloaded). Later lookups open anew.
void CloseCatalogueConnections();

// How many connections are kept at the moment (for tests).
std::size_t KeptCatalogueConnections();

} // namespace vantro
