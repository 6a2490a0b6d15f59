/*
 * Wraps SQLite connections, prepared statements and result rows in objects that report failures as
 * SqliteException. SqliteDb owns the connection; prepare() gives a SqliteStatement to bind and run
 * repeatedly, while runQuery() gives a SqliteQuery that owns its statement and has already taken
 * the first step. A query from executeSelect() only borrows the statement, which must outlive it
 * and be reset before new values are bound. Statements and queries keep a raw pointer to the
 * connection, so they have to be finalized before the SqliteDb closes.
 */
#include "addon/catalogue/Sqlite.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace vantro {

namespace {

const char* const kNotOpen = "Database not open";
const char* const kNoStatement = "Null Virtual Machine pointer";
const char* const kBadField = "Invalid field index requested";
const char* const kBadScalar = "Invalid scalar query";
const char* const kBindFailed = "Error binding string param";

[[noreturn]] void Throw(int code, const char* text)
{
    throw SqliteException::Format(code, text);
}

// The text is that of the connection's latest error, so call this before any other SQLite call on
// the same connection can replace it.
[[noreturn]] void ThrowWithConnectionError(int code, sqlite3* db)
{
    const char* text = db ? sqlite3_errmsg(db) : nullptr;
    Throw(code, text);
}

// Leading blanks, an optional sign, then digits; 0 without digits. Saturates instead of
// overflowing.
int ParseInteger(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap is 2147483648, one above INT_MAX, so that "-2147483648" still gives its exact
        // value; without a minus sign the same digits end as 2147483647 below. Capping at every
        // digit also keeps the multiplication by ten within long long, however long the text.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// Prepares the first statement of sql. A statement prepared this way is prepared again by the
// library when another connection changed the schema in between (the two catalogue tables are
// rebuilt side by side), instead of failing with SQLITE_SCHEMA. Failures are still reported
// with the code of the reset or finalization after them.
int Prepare(sqlite3* db, const char* sql, sqlite3_stmt** stmt)
{
    return sqlite3_prepare_v2(db, sql, -1, stmt, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SqliteException

SqliteException::SqliteException(int code, char* message) : m_code(code), m_message(message) {}

// The copy needs a message of its own from sqlite3_mprintf, since each destructor hands its
// pointer to sqlite3_free; a shared pointer would be freed twice.
SqliteException::SqliteException(const SqliteException& other)
    : m_code(other.m_code), m_message(other.m_message ? sqlite3_mprintf("%s", other.m_message) : nullptr)
{
}

SqliteException& SqliteException::operator=(const SqliteException& other)
{
    if (this != &other) {
        char* copy = other.m_message ? sqlite3_mprintf("%s", other.m_message) : nullptr;
        sqlite3_free(m_message);
        m_message = copy;
        m_code = other.m_code;
    }
    return *this;
}

SqliteException::~SqliteException()
{
    sqlite3_free(m_message);
}

SqliteException SqliteException::Format(int code, const char* text)
{
    // Code 5 with "database is locked" becomes "SQLITE_BUSY[5]: database is locked"; a null text
    // leaves nothing after the colon.
    return SqliteException(code, sqlite3_mprintf("%s[%d]: %s", codeName(code), code, text ? text : ""));
}

// Knows primary result codes and this layer's own DBLAYER_ERROR; an extended code such as 266
// gives "UNKNOWN_ERROR", though Format still prints its number.
const char* SqliteException::codeName(int code)
{
    switch (code) {
    case 0: return "SQLITE_OK";
    case 1: return "SQLITE_ERROR";
    case 2: return "SQLITE_INTERNAL";
    case 3: return "SQLITE_PERM";
    case 4: return "SQLITE_ABORT";
    case 5: return "SQLITE_BUSY";
    case 6: return "SQLITE_LOCKED";
    case 7: return "SQLITE_NOMEM";
    case 8: return "SQLITE_READONLY";
    case 9: return "SQLITE_INTERRUPT";
    case 10: return "SQLITE_IOERR";
    case 11: return "SQLITE_CORRUPT";
    case 12: return "SQLITE_NOTFOUND";
    case 13: return "SQLITE_FULL";
    case 14: return "SQLITE_CANTOPEN";
    case 15: return "SQLITE_PROTOCOL";
    case 16: return "SQLITE_EMPTY";
    case 17: return "SQLITE_SCHEMA";
    case 18: return "SQLITE_TOOBIG";
    case 19: return "SQLITE_CONSTRAINT";
    case 20: return "SQLITE_MISMATCH";
    case 21: return "SQLITE_MISUSE";
    case 22: return "SQLITE_NOLFS";
    case 23: return "SQLITE_AUTH";
    case 24: return "SQLITE_FORMAT";
    case 25: return "SQLITE_RANGE";
    case 100: return "SQLITE_ROW";
    case 101: return "SQLITE_DONE";
    case DBLAYER_ERROR: return "DBLAYER_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

// ---------------------------------------------------------------------------------------------
// SqliteStatement

SqliteStatement::SqliteStatement() : m_db(nullptr), m_stmt(nullptr) {}

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

// Only the statement pointer is taken from the source. Its destructor then has nothing to
// finalize, and running it throws kNoStatement.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // A statement held here would otherwise stay prepared for the life of the connection
        // and keep it from closing.
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    // An exception leaving a destructor would end the process, so the error is dropped here; a
    // caller who wants it calls finalize() first.
    try {
        finalize();
    } catch (...) {
    }
}

void SqliteStatement::CheckUsable() const
{
    if (!m_db)
        Throw(DBLAYER_ERROR, kNotOpen);
    if (!m_stmt)
        Throw(DBLAYER_ERROR, kNoStatement);
}

void SqliteStatement::bindText(int position, const char* text)
{
    if (!m_stmt)
        Throw(DBLAYER_ERROR, kNoStatement);
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
    // right afterwards. Positions count from 1, and a null text binds NULL.
    int rc = sqlite3_bind_text(m_stmt, position, text, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Throw(rc, kBindFailed);
}

void SqliteStatement::bindTextInPlace(int position, std::string_view text)
{
    if (!m_stmt)
        Throw(DBLAYER_ERROR, kNoStatement);
    // An empty view may have no data, which would bind NULL instead of an empty text.
    const char* data = text.data() ? text.data() : "";
    // SQLITE_STATIC means no copy is made: the caller must keep the bytes alive and unchanged
    // until the parameter is bound anew or the statement is finalized. The length is passed along,
    // so the view needs no zero byte at its end.
    int rc = sqlite3_bind_text(m_stmt, position, data, static_cast<int>(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        Throw(rc, kBindFailed);
}

int SqliteStatement::executeUpdate()
{
    CheckUsable();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        int changes = sqlite3_changes(m_db);
        // Without this reset, SQLite would refuse the next bind on the statement. The bound values
        // survive it.
        rc = sqlite3_reset(m_stmt);
        if (rc != SQLITE_OK)
            ThrowWithConnectionError(rc, m_db);
        return changes;
    }
    // A returned row leads here as well as an error, so statements that give rows belong in
    // executeSelect(). After a failed step, the reset returns that step's error code.
    rc = sqlite3_reset(m_stmt);
    ThrowWithConnectionError(rc, m_db);
}

// Takes the first step itself, so the query already stands on the first row or at the end. The
// query does not own the statement: finalizing it leaves the statement untouched, and the caller
// resets that through reset().
SqliteQuery SqliteStatement::executeSelect()
{
    CheckUsable();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE)
        return SqliteQuery(m_db, m_stmt, true, false);
    if (rc == SQLITE_ROW)
        return SqliteQuery(m_db, m_stmt, false, false);
    rc = sqlite3_reset(m_stmt);
    ThrowWithConnectionError(rc, m_db);
}

void SqliteStatement::reset()
{
    if (!m_stmt)
        return;
    int rc = sqlite3_reset(m_stmt);
    if (rc != SQLITE_OK)
        ThrowWithConnectionError(rc, m_db);
}

void SqliteStatement::finalize()
{
    if (!m_stmt)
        return;
    // The pointer is cleared before the result is checked, so that after a throw the destructor
    // does not finalize the same statement again.
    int rc = sqlite3_finalize(std::exchange(m_stmt, nullptr));
    if (rc != SQLITE_OK)
        ThrowWithConnectionError(rc, m_db);
}

// ---------------------------------------------------------------------------------------------
// SqliteQuery

SqliteQuery::SqliteQuery() : m_db(nullptr), m_stmt(nullptr), m_atEnd(true), m_columnCount(0), m_ownsStatement(false) {}

SqliteQuery::SqliteQuery(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement)
    : m_db(db), m_stmt(stmt), m_atEnd(atEnd), m_columnCount(stmt ? sqlite3_column_count(stmt) : 0),
      m_ownsStatement(ownsStatement)
{
}

SqliteQuery::SqliteQuery(SqliteQuery&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_atEnd(other.m_atEnd),
      m_columnCount(other.m_columnCount), m_ownsStatement(other.m_ownsStatement)
{
}

SqliteQuery& SqliteQuery::operator=(SqliteQuery&& other) noexcept
{
    if (this != &other) {
        ReleaseOwned();
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_atEnd = other.m_atEnd;
        m_columnCount = other.m_columnCount;
        m_ownsStatement = other.m_ownsStatement;
    }
    return *this;
}

SqliteQuery::~SqliteQuery()
{
    try {
        finalize();
    } catch (...) {
    }
}

// Used by move assignment, which is noexcept, so the result code of the finalization is ignored.
void SqliteQuery::ReleaseOwned() noexcept
{
    if (m_stmt && m_ownsStatement)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void SqliteQuery::CheckStatement() const
{
    if (!m_stmt)
        Throw(DBLAYER_ERROR, kNoStatement);
}

bool SqliteQuery::atEnd() const
{
    CheckStatement();
    return m_atEnd;
}

// Not to be called once atEnd() is true: SQLite would start the statement over from its first row
// while m_atEnd stays true.
void SqliteQuery::advance()
{
    CheckStatement();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
        return;
    }
    if (rc == SQLITE_ROW)
        return;
    m_atEnd = true;
    // Either call returns the error code of the failed step. A borrowed statement is only reset,
    // because its SqliteStatement still has to finalize it.
    if (m_ownsStatement) {
        rc = sqlite3_finalize(std::exchange(m_stmt, nullptr));
    } else {
        rc = sqlite3_reset(m_stmt);
    }
    ThrowWithConnectionError(rc, m_db);
}

int SqliteQuery::columnCount() const
{
    CheckStatement();
    return m_columnCount;
}

// Columns count from 0. The text belongs to SQLite and must be copied if it is needed after the
// next advance() or finalize(); a NULL value gives a null pointer.
const char* SqliteQuery::columnText(int column) const
{
    CheckStatement();
    if (column < 0 || column > m_columnCount - 1)
        Throw(DBLAYER_ERROR, kBadField);
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
}

void SqliteQuery::finalize()
{
    if (!m_ownsStatement || !m_stmt)
        return;
    int rc = sqlite3_finalize(std::exchange(m_stmt, nullptr));
    if (rc != SQLITE_OK)
        ThrowWithConnectionError(rc, m_db);
}

// ---------------------------------------------------------------------------------------------
// SqliteDb

SqliteDb::SqliteDb() : m_db(nullptr), m_busyTimeoutMs(60000) {}

SqliteDb::~SqliteDb()
{
    close();
}

void SqliteDb::CheckOpen() const
{
    if (!m_db)
        Throw(DBLAYER_ERROR, kNotOpen);
}

void SqliteDb::open(const char* path)
{
    close();
    // SQLite usually provides a handle even when opening fails. It is kept in m_db to supply the
    // error text, and close() or the destructor releases it.
    int rc = sqlite3_open(path, &m_db);
    if (rc != SQLITE_OK)
        ThrowWithConnectionError(rc, m_db);
    // Waits up to 60 seconds for another connection's lock before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void SqliteDb::close()
{
    if (m_db) {
        // Statements and owning queries must be finalized by now, because sqlite3_close refuses a
        // connection that still has one.
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

int SqliteDb::cacheBytes() const
{
    int current = 0;
    int highest = 0;
    if (m_db)
        sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return current;
}

void SqliteDb::releaseMemory()
{
    if (m_db)
        sqlite3_db_release_memory(m_db);
}

int SqliteDb::executeSql(const char* sql)
{
    CheckOpen();
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Format copies the text into the exception, so SQLite's own message can be freed before
        // the throw.
        SqliteException failure = SqliteException::Format(rc, error);
        sqlite3_free(error);
        throw failure;
    }
    // Counts the rows of the latest insert, update or delete alone; after a "create table" the
    // number still stems from an earlier statement.
    return sqlite3_changes(m_db);
}

SqliteQuery SqliteDb::runQuery(const char* sql)
{
    CheckOpen();
    sqlite3_stmt* stmt = nullptr;
    int rc = Prepare(m_db, sql, &stmt);
    if (rc != SQLITE_OK)
        Throw(rc, "");
    // SQL of nothing but blanks or comments prepares to no statement; the query returned for it
    // throws kNoStatement from atEnd().
    if (!stmt)
        return SqliteQuery(m_db, nullptr, true, true);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return SqliteQuery(m_db, stmt, true, true);
    if (rc == SQLITE_ROW)
        return SqliteQuery(m_db, stmt, false, true);
    rc = sqlite3_finalize(stmt);
    ThrowWithConnectionError(rc, m_db);
}

int SqliteDb::queryInteger(const char* sql)
{
    SqliteQuery query = runQuery(sql);
    if (query.atEnd() || query.columnCount() < 1)
        Throw(DBLAYER_ERROR, kBadScalar);
    // Parsed before finalize(), which ends the life of the column's text. A NULL value counts as
    // 0, whereas a result without rows has thrown above.
    int value = ParseInteger(query.columnText(0));
    query.finalize();
    return value;
}

SqliteStatement SqliteDb::prepare(const char* sql)
{
    CheckOpen();
    sqlite3_stmt* stmt = nullptr;
    int rc = Prepare(m_db, sql, &stmt);
    if (rc != SQLITE_OK)
        Throw(rc, "");
    return SqliteStatement(m_db, stmt);
}

void SqliteDb::resetToEmpty()
{
    if (!m_db)
        Throw(DBLAYER_ERROR, kNotOpen);
    // The library's own way to start a damaged file afresh: a vacuum in reset mode.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr);
    int rc = sqlite3_exec(m_db, "vacuum;", nullptr, nullptr, nullptr);
    // Switched off before the result is checked, so that a failed vacuum does not leave the
    // connection in reset mode.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
    if (rc != SQLITE_OK)
        ThrowWithConnectionError(rc, m_db);
}

// The comparison minds case: a table created as "Shops" is not found as "shops", although SQL
// statements accept either spelling. Views and temporary tables do not count.
bool SqliteDb::hasTable(const char* table)
{
    // %q doubles any quote, so the name can only ever be compared, never end the literal.
    char* sql = sqlite3_mprintf("select count(*) from sqlite_master where type='table' and name='%q'", table);
    if (!sql)
        Throw(SQLITE_NOMEM, "");
    int count = 0;
    try {
        count = queryInteger(sql);
    } catch (...) {
        // queryInteger() can throw, and nothing else owns the text from sqlite3_mprintf, so it is
        // freed on this path too.
        sqlite3_free(sql);
        throw;
    }
    sqlite3_free(sql);
    return count > 0;
}

} // namespace vantro
