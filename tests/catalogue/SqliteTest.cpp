// The SQLite layer on real database files.
#include "addon/catalogue/Sqlite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

using namespace vantro;
using vantro::test::TempDir;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    // dir, path and db are already built when the body runs, so the file is opened inside the
    // temporary folder. In reverse order, db is destroyed before the folder object.
    SqliteTest() { db.open(path.c_str()); }

    // The message of the exception that call throws; fails the test when nothing is thrown.
    template <typename Call>
    std::string MessageOf(Call call, int* code = nullptr)
    {
        // Only SqliteException is caught; another type would leave this function and fail the test
        // by itself. A null message becomes "(null)", so it can be told from an empty one.
        try {
            call();
        } catch (const SqliteException& e) {
            // code is written only when the exception arrives, so a caller's variable otherwise
            // keeps its old value.
            if (code)
                *code = e.code();
            return e.message() ? e.message() : "(null)";
        }
        ADD_FAILURE() << "no exception";
        return std::string();
    }

    TempDir dir{"sqlite"};
    std::string path = (dir / "test.db").string();
    SqliteDb db;
};

TEST_F(SqliteTest, HasTableAndScalarQueries)
{
    EXPECT_FALSE(db.hasTable("shops"));
    EXPECT_EQ(db.queryInteger("select count(*) from sqlite_master where type='table' and name='shops'"), 0);
    db.executeSql("create table shops(name TEXT);");
    EXPECT_TRUE(db.hasTable("shops"));
    EXPECT_FALSE(db.hasTable("shop"));
    // A name is only ever compared, quotes included.
    EXPECT_FALSE(db.hasTable("x' or '1'='1"));

    // The result is the change count of the last statement, not a sum: two inserts of one row each
    // give 1, while the single update of both rows gives 2.
    EXPECT_EQ(db.executeSql("insert into shops values('a'); insert into shops values('b');"), 1);
    EXPECT_EQ(db.executeSql("update shops set name='c';"), 2);
    EXPECT_EQ(db.queryInteger("select count(*) from shops"), 2);
    // Text is read as its leading number, after blanks: '  -42abc' gives -42. Text without a
    // number and SQL NULL both give 0, so a caller cannot tell these from a stored zero.
    EXPECT_EQ(db.queryInteger("select '  -42abc'"), -42);
    EXPECT_EQ(db.queryInteger("select 'abc'"), 0);
    EXPECT_EQ(db.queryInteger("select NULL"), 0);

    int code = 0;
    // A result without a row is an error, unlike a row that holds NULL. The create statement below
    // yields no row either and ends in the same message.
    EXPECT_EQ(MessageOf([&] { db.queryInteger("select name from shops where name='none'"); }, &code),
              "DBLAYER_ERROR[1000]: Invalid scalar query");
    EXPECT_EQ(code, DBLAYER_ERROR);
    EXPECT_EQ(MessageOf([&] { db.queryInteger("create table other(x);"); }), "DBLAYER_ERROR[1000]: Invalid scalar query");
}

TEST_F(SqliteTest, ColumnTextAndFieldIndex)
{
    db.executeSql("create table t(a TEXT, b TEXT); insert into t values('one', NULL); insert into t values('two', 'x');");
    // runQuery has already made the first step, so the first row can be read before any call of
    // advance().
    SqliteQuery query = db.runQuery("select a, b from t");
    ASSERT_FALSE(query.atEnd());
    EXPECT_EQ(query.columnCount(), 2);
    EXPECT_STREQ(query.columnText(0), "one");
    EXPECT_EQ(query.columnText(1), nullptr);
    // Two columns make 0 and 1 the valid indexes; -1 and 2 lie just outside on either side.
    for (int bad : {-1, 2}) {
        int code = 0;
        EXPECT_EQ(MessageOf([&] { query.columnText(bad); }, &code), "DBLAYER_ERROR[1000]: Invalid field index requested");
        EXPECT_EQ(code, DBLAYER_ERROR);
    }
    query.advance();
    ASSERT_FALSE(query.atEnd());
    EXPECT_STREQ(query.columnText(1), "x");
    query.advance();
    EXPECT_TRUE(query.atEnd());
    // Finalizing gives up the statement, after which even the plain questions about the query
    // throw.
    query.finalize();
    EXPECT_EQ(MessageOf([&] { query.atEnd(); }), "DBLAYER_ERROR[1000]: Null Virtual Machine pointer");
    EXPECT_EQ(MessageOf([&] { query.columnCount(); }), "DBLAYER_ERROR[1000]: Null Virtual Machine pointer");
    EXPECT_EQ(MessageOf([&] { query.advance(); }), "DBLAYER_ERROR[1000]: Null Virtual Machine pointer");

    // A select without matches is no error: the query simply starts at its end.
    SqliteQuery none = db.runQuery("select a from t where a='none'");
    EXPECT_TRUE(none.atEnd());
}

TEST_F(SqliteTest, MessageForms)
{
    // code is reused by the checks below; each one that passes its address overwrites it.
    int code = 0;
    // A preparation error carries no text after the code.
    EXPECT_EQ(MessageOf([&] { db.prepare("select nosuch from sqlite_master"); }, &code), "SQLITE_ERROR[1]: ");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(MessageOf([&] { db.runQuery("selec 1"); }), "SQLITE_ERROR[1]: ");
    // executeSql carries the text of the library.
    EXPECT_EQ(MessageOf([&] { db.executeSql("drop table nosuch;"); }), "SQLITE_ERROR[1]: no such table: nosuch");
    // A failed step is reported with the code and text of the reset or finalization after it.
    db.executeSql("create table n(x INTEGER); insert into n values(1); insert into n values(-9223372036854775808);");
    // The first row, 1, is read inside runQuery without trouble. abs(-9223372036854775808) has no
    // 64-bit result, so the error comes up only in the advance() that follows.
    SqliteQuery owned = db.runQuery("select abs(x) from n");
    EXPECT_EQ(MessageOf([&] { owned.advance(); }, &code), "SQLITE_ERROR[1]: integer overflow");
    // This query owns its statement, so the failed step finalized it and left a null pointer
    // behind.
    EXPECT_EQ(MessageOf([&] { owned.atEnd(); }), "DBLAYER_ERROR[1000]: Null Virtual Machine pointer");

    // Here the statement belongs to the SqliteStatement and the query only borrows it, so the same
    // failure must not destroy it.
    SqliteStatement statement = db.prepare("select abs(x) from n");
    SqliteQuery borrowed = statement.executeSelect();
    EXPECT_EQ(MessageOf([&] { borrowed.advance(); }), "SQLITE_ERROR[1]: integer overflow");
    // The statement stays usable: it was reset, not finalized.
    SqliteQuery again = statement.executeSelect();
    EXPECT_STREQ(again.columnText(0), "1");

    SqliteDb closed;
    // Each call must notice a database that was never opened before it hands anything to the
    // library.
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { closed.executeSql("select 1"); }, [&] { closed.runQuery("select 1"); },
             [&] { closed.prepare("select 1"); }, [&] { closed.hasTable("t"); }}) {
        EXPECT_EQ(MessageOf(call, &code), "DBLAYER_ERROR[1000]: Database not open");
        EXPECT_EQ(code, DBLAYER_ERROR);
    }
    // A default-constructed statement has neither database nor handle. executeUpdate reports the
    // missing database, bindText the missing handle, while reset and finalize have nothing to do
    // and stay quiet.
    SqliteStatement empty;
    EXPECT_EQ(MessageOf([&] { empty.executeUpdate(); }), "DBLAYER_ERROR[1000]: Database not open");
    EXPECT_EQ(MessageOf([&] { empty.bindText(1, "x"); }), "DBLAYER_ERROR[1000]: Null Virtual Machine pointer");
    EXPECT_NO_THROW(empty.reset());
    EXPECT_NO_THROW(empty.finalize());

    // The statement has one parameter, and parameter indexes start at 1, so 3 is out of range.
    SqliteStatement bind = db.prepare("select ?1");
    EXPECT_EQ(MessageOf([&] { bind.bindText(3, "x"); }, &code), "SQLITE_RANGE[25]: Error binding string param");
    EXPECT_EQ(code, 25);

    // SQLite creates a missing file but not a missing folder, so this open must fail.
    SqliteDb cannotOpen;
    EXPECT_EQ(MessageOf([&] { cannotOpen.open((dir / "missing" / "x.db").string().c_str()); }, &code),
              "SQLITE_CANTOPEN[14]: unable to open database file");
    EXPECT_EQ(code, 14);
}

TEST(SqliteException, CodeNames)
{
    // The codes on both sides of each known range are listed: 26 and 99 around the gap, 102 after
    // SQLITE_DONE, 999 and 1001 around DBLAYER_ERROR. An extended code is not reduced to its
    // primary one: SQLITE_BUSY_RECOVERY is 261 and does not become SQLITE_BUSY.
    const std::pair<int, const char*> cases[] = {
        {0, "SQLITE_OK"},          {1, "SQLITE_ERROR"},    {5, "SQLITE_BUSY"},     {14, "SQLITE_CANTOPEN"},
        {19, "SQLITE_CONSTRAINT"}, {23, "SQLITE_AUTH"},    {24, "SQLITE_FORMAT"},  {25, "SQLITE_RANGE"},
        {26, "UNKNOWN_ERROR"},     {99, "UNKNOWN_ERROR"},  {100, "SQLITE_ROW"},    {101, "SQLITE_DONE"},
        {102, "UNKNOWN_ERROR"},    {999, "UNKNOWN_ERROR"}, {1000, "DBLAYER_ERROR"}, {1001, "UNKNOWN_ERROR"},
        {-1, "UNKNOWN_ERROR"},     {SQLITE_BUSY_RECOVERY, "UNKNOWN_ERROR"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(SqliteException::codeName(code), name) << code;
}

TEST(SqliteException, CopiesOwnTheirMessage)
{
    // The source is deleted before the copies are read, so a copy that shared its text would now
    // point to freed memory. The assigned object starts without a message, which covers the step
    // from null to text.
    auto* source = new SqliteException(SqliteException::Format(5, "database is locked"));
    SqliteException copy(*source);
    SqliteException assigned(1, nullptr);
    assigned = *source;
    delete source;
    EXPECT_EQ(copy.code(), 5);
    EXPECT_STREQ(copy.message(), "SQLITE_BUSY[5]: database is locked");
    EXPECT_STREQ(assigned.message(), "SQLITE_BUSY[5]: database is locked");

    // A null message is a valid state and must stay null when copied, not turn into an empty
    // string.
    SqliteException null(7, nullptr);
    SqliteException nullCopy(null);
    EXPECT_EQ(nullCopy.message(), nullptr);
    EXPECT_EQ(nullCopy.code(), 7);
}

TEST_F(SqliteTest, ExecuteUpdate)
{
    db.executeSql("create table t(a TEXT);");
    SqliteStatement insert = db.prepare("insert into t(a) values (?1);");
    // SQLite refuses to bind to a statement that has been stepped and not reset. The loop never
    // calls reset(), so executeUpdate must leave the statement ready for the next value.
    for (const char* value : {"x", "y", "z"}) {
        insert.bindText(1, value);
        EXPECT_EQ(insert.executeUpdate(), 1);
    }
    EXPECT_EQ(db.queryInteger("select count(*) from t"), 3);
    // Bindings survive a reset.
    insert.reset();
    // Nothing was bound anew, so this inserts 'z' a second time.
    EXPECT_EQ(insert.executeUpdate(), 1);
    EXPECT_EQ(db.queryInteger("select count(*) from t where a='z'"), 2);

    // A statement that yields a row is no update: it throws with the code of the reset.
    SqliteStatement select = db.prepare("select a from t");
    // Starting from -1 shows that the 0 below was really taken from the exception.
    int code = -1;
    std::string message = MessageOf([&] { select.executeUpdate(); }, &code);
    EXPECT_EQ(code, 0);
    // rfind from position 0 tests for a prefix; the text after the code is left open.
    EXPECT_EQ(message.rfind("SQLITE_OK[0]: ", 0), 0u) << message;

    db.executeSql("create table u(a TEXT UNIQUE); insert into u values('dup');");
    SqliteStatement duplicate = db.prepare("insert into u values('dup')");
    EXPECT_EQ(MessageOf([&] { duplicate.executeUpdate(); }, &code), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: u.a");
}

TEST_F(SqliteTest, AssigningIntoAHeldStatementReleasesTheOldOne)
{
    db.executeSql("create table t(a TEXT); insert into t values('1'); insert into t values('2');");
    {
        SqliteStatement statement = db.prepare("select a from t");
        // The select has two rows, so after the first step it is still unfinished.
        SqliteQuery query = statement.executeSelect(); // leaves the statement on its first row
        ASSERT_FALSE(query.atEnd());
        statement = db.prepare("select 1");
    }
    // A statement left on a row would keep its read lock on the file; a writer on another
    // connection that does not wait would then fail.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // An exclusive transaction needs the file free of other connections' locks, so SQLITE_OK here
    // shows that the assignment let go of the old select.
    EXPECT_EQ(sqlite3_exec(other, "begin exclusive; commit;", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
}

TEST_F(SqliteTest, DestructorsSwallowFailedFinalization)
{
    db.executeSql("create table n(x INTEGER); insert into n values(-9223372036854775808);");
    // A bare connection lets the test hand over statements whose step has already failed, which
    // the wrappers would not leave in that state.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    auto failedStatement = [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare(raw, "select abs(x) from n", -1, &stmt, nullptr);
        // The library remembers this failure and returns it again from sqlite3_finalize, which is
        // what the wrappers meet below.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ERROR);
        return stmt;
    };
    {
        SqliteStatement explicitFinalize(raw, failedStatement());
        EXPECT_EQ(MessageOf([&] { explicitFinalize.finalize(); }), "SQLITE_ERROR[1]: integer overflow");
        // finalize() throws, yet it has dropped the handle first; otherwise the destructor would
        // finalize the same statement twice.
        EXPECT_FALSE(explicitFinalize.holdsStatement());
    }
    EXPECT_NO_THROW({ SqliteStatement destroyed(raw, failedStatement()); });
    EXPECT_NO_THROW({ SqliteQuery destroyed(raw, failedStatement(), false, true); });
    // No statement may be left on the connection. This tells a swallowed error from a leaked
    // statement, and sqlite3_close would answer SQLITE_BUSY if one remained.
    EXPECT_EQ(sqlite3_next_stmt(raw, nullptr), nullptr);
    EXPECT_EQ(sqlite3_close(raw), SQLITE_OK);
}

} // namespace
