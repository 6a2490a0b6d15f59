// A thin object layer over the SQLite 3 library: a connection, a prepared statement, a result
// cursor and the exception that carries every failure. The layer owns handles and reports
// errors; it keeps no state between calls and converts no text: SQL, paths, parameters and
// column values are zero-terminated byte strings exactly as the caller or SQLite gives them.
#pragma once

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vantro {

// The layer's own result code, for wrong use of its objects.
constexpr int DBLAYER_ERROR = 1000;

class SqliteException {
public:
    // Takes ownership of message, which must come from sqlite3_mprintf (or be null).
    SqliteException(int code, char* message);
    SqliteException(const SqliteException& other);
    SqliteException& operator=(const SqliteException& other);
    virtual ~SqliteException();

    int code() const { return m_code; }
    // Null when there is no message.
    const char* message() const { return m_message; }

    // The name of a result code ("SQLITE_BUSY", "DBLAYER_ERROR", "UNKNOWN_ERROR", ...).
    static const char* codeName(int code);

    // An exception whose message reads "<codeName>[<code>]: <text>".
    static SqliteException Format(int code, const char* text);

private:
    int m_code;
    char* m_message;
};

class SqliteQuery;

class SqliteStatement {
public:
    SqliteStatement();
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt);
    SqliteStatement(SqliteStatement&& other) noexcept;
    // Takes the other's statement; a statement already held here is finalized first.
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    virtual ~SqliteStatement();

    // Binds a copy of text (up to its zero byte) to the 1-based parameter position.
    void bindText(int position, const char* text);
    // Binds text without copying it: it must stay where it is, unchanged, until the position
    // is bound again or the statement is finalized.
    void bindTextInPlace(int position, std::string_view text);
    // Runs a statement that yields no row; returns the number of changed rows.
    int executeUpdate();
    // Runs a selection; the query borrows this statement, which stays its owner.
    SqliteQuery executeSelect();
    void reset();
    void finalize();

    bool holdsStatement() const { return m_stmt != nullptr; }

private:
    void CheckUsable() const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

class SqliteQuery {
public:
    SqliteQuery();
    SqliteQuery(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement);
    SqliteQuery(SqliteQuery&& other) noexcept;
    SqliteQuery& operator=(SqliteQuery&& other) noexcept;
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;
    virtual ~SqliteQuery();

    bool atEnd() const;
    void advance();
    int columnCount() const;
    // The column's text in the current row, null for SQL NULL. Valid until the next step.
    const char* columnText(int column) const;
    void finalize();

private:
    void CheckStatement() const;
    void ReleaseOwned() noexcept;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool m_atEnd;
    int m_columnCount;
    bool m_ownsStatement;
};

class SqliteDb {
public:
    SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    virtual ~SqliteDb();

    // Opens (and creates when missing) the database file read-write.
    void open(const char* path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The bytes of the pages the connection has cached.
    int cacheBytes() const;
    // Gives back the memory of the pages the connection has cached (the file is read again when
    // they are needed); the connection and its statements stay as they are.
    void releaseMemory();

    // Runs SQL without reading rows; returns the number of rows changed by the last statement.
    int executeSql(const char* sql);
    // Prepares and steps once; the query owns its statement.
    SqliteQuery runQuery(const char* sql);
    // Column 0 of the first row read as a decimal number.
    int queryInteger(const char* sql);
    // Prepares the first statement of the text.
    SqliteStatement prepare(const char* sql);
    bool hasTable(const char* table);
    // Makes the database an empty one, whatever it held: also a file that is no database or a
    // damaged one. Takes the database's locks as a write does.
    void resetToEmpty();

private:
    void CheckOpen() const;

    sqlite3* m_db;
    int m_busyTimeoutMs;
};

} // namespace vantro
