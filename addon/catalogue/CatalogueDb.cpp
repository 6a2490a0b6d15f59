#include "addon/catalogue/CatalogueDb.h"

#include "addon/catalogue/CatalogueConnection.h"
#include "addon/catalogue/CatalogueLock.h"
#include "addon/catalogue/CatalogueRepair.h"
#include "addon/catalogue/NarrowText.h"
#include "addon/catalogue/Sqlite.h"
#include "platform/text/Text.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantro {

namespace {

const char* const kCreateShops =
    "create table shops(name TEXT, detail TEXT, domposition TEXT, backlink TEXT, country TEXT, service TEXT);";
const char* const kCreateCoupons =
    "create table coupons(name TEXT, coupon TEXT, deal TEXT, link_id TEXT, visited BOOLEAN);";
const char* const kInsertShops =
    "insert into shops(name, detail, domposition, backlink, country, service) values (?1, ?2, ?3, ?4, ?5, ?6);";
const char* const kInsertCoupons =
    "insert into coupons(name, coupon, deal, link_id, visited) values (?1, ?2, ?3, ?4, 'false');";
const char* const kCountTables = "select count(*) from sqlite_master where type='table' and name=?1;";
const char* const kSelectShops = "select * from shops where name=?1;";
const char* const kSelectShopsOfCountry = "select * from shops where name=?1 and country=?2;";
const char* const kSelectCoupons = "select * from coupons where name=?1;";
// Coupons seen before are left as they are: a shop's pages seen again write nothing.
const char* const kMarkCoupons = "update coupons set visited='true' where name=?1 and visited is not 'true';";

// Every lookup selects a table's rows by host name: an index on it keeps a navigation's lookups
// as quick with a hundred thousand shops as with ten. Rows of one name still come in the order
// they were written (the index orders them by row id within a name). Dropping the table drops it.
void CreateNameIndex(SqliteDb& db, const char* table)
{
    db.executeSql((std::string("create index if not exists ") + table + "_name on " + table + "(name);").c_str());
}

// Drops the table when it is there.
void DropTable(SqliteDb& db, const char* table)
{
    if (db.hasTable(table))
        db.executeSql((std::string("drop table ") + table + ";").c_str());
}

void OpenCatalogue(SqliteDb& db, const std::wstring& path)
{
    db.open(platform::WideToLibraryPath(path).c_str());
}

// The lookups on every navigation share a kept connection and its statements.
class CLookupConnection : public CCatalogueConnectionLease {
public:
    explicit CLookupConnection(const std::wstring& path) : CCatalogueConnectionLease(path, OpenCatalogue) {}

    // SqliteDb::hasTable on the kept statement: the same count of the same rows.
    bool HasTable(const char* table)
    {
        SqliteStatement& count = Prepared(kCountTables);
        count.bindText(1, table);
        SqliteQuery query = count.executeSelect();
        const char* text = query.atEnd() ? nullptr : query.columnText(0);
        return text && std::atoi(text) > 0;
    }
};

std::wstring ColumnWide(const SqliteQuery& query, int column)
{
    const char* text = query.columnText(column);
    return text ? NarrowToWideFast(text) : std::wstring();
}

void ReportInsertError(const SqliteException& e)
{
    std::fputs("!!! DB ERROR: ", stdout);
    if (e.message())
        std::fputs(e.message(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool RecreateTable(const std::wstring& path, const char* table, const char* create)
{
    try {
        SqliteDb db;
        OpenCatalogue(db, path);
        DropTable(db, table);
        db.executeSql(create);
        CreateNameIndex(db, table);
        return true;
    } catch (const SqliteException&) {
        return false;
    }
}

// Binds a field of the catalogue text where it stands. Text that is not plain ASCII takes the
// road of the records, through wide text and back, into scratch (which then holds the bound
// text until the position is bound again). asciiIsItself: platform::NarrowAsciiIsItself().
void BindNarrow(SqliteStatement& statement, int position, std::string_view field, std::string& scratch,
                bool asciiIsItself)
{
    if (asciiIsItself && IsAsciiOnly(field)) {
        statement.bindTextInPlace(position, field);
        return;
    }
    scratch = platform::WideToNarrow(platform::NarrowToWide(field));
    statement.bindTextInPlace(position, scratch);
}

// Drop, create and fill the table in one transaction. The write lock is taken at the start
// (immediate), so that two rebuilds of the two tables take turns instead of one failing.
// filling is set once the new table exists and the inserts begin.
template <std::size_t Width>
void RebuildInTransaction(SqliteDb& db, const char* table, const char* create, const char* insert,
                          const NarrowRecordSource& records, bool& filling)
{
    db.executeSql("begin immediate transaction;");
    DropTable(db, table);
    db.executeSql(create);
    SqliteStatement statement = db.prepare(insert);
    filling = true;
    std::array<std::string, Width> scratch;
    const bool asciiIsItself = platform::NarrowAsciiIsItself();
    records([&](NarrowFields fields) {
        for (std::size_t i = 0; i < Width; ++i)
            BindNarrow(statement, static_cast<int>(i + 1), fields[i], scratch[i], asciiIsItself);
        statement.executeUpdate();
    });
    statement.finalize();
    // Built once over the sorted names, which is quicker than keeping it up to date row by row.
    CreateNameIndex(db, table);
    db.executeSql("commit transaction;");
}

template <std::size_t Width>
bool RebuildTable(const std::wstring& path, const char* table, const char* create, const char* insert,
                  const NarrowRecordSource& records)
{
    for (bool repaired = false;;) {
        bool filling = false;
        try {
            CCatalogueTableLock inUse(path, kCatalogueFileLock, true);
            SqliteDb db;
            OpenCatalogue(db, path);
            RebuildInTransaction<Width>(db, table, create, insert, records, filling);
            return true;
        } catch (const SqliteException& e) {
            // Closing the connection on the way out has rolled the transaction back. A file
            // that is no database is started afresh once (the lock is given back first).
            if (!repaired && IsDamagedDatabaseError(e) && RepairDamagedCatalogue(path)) {
                repaired = true;
                continue;
            }
            // As with the separate steps: a failed drop or create is quiet, a failed insert run
            // says so.
            if (filling)
                ReportInsertError(e);
            return false;
        }
    }
}

// Binds each record with bindRecord and writes all of them in one transaction.
template <typename List, typename Bind>
bool InsertAll(const std::wstring& path, const char* insert, const List& records, Bind bindRecord)
{
    try {
        SqliteDb db;
        OpenCatalogue(db, path);
        SqliteStatement statement = db.prepare(insert);
        db.executeSql("begin transaction;");
        std::string scratch;
        for (const auto& record : records) {
            bindRecord(statement, record, scratch);
            statement.executeUpdate();
            statement.reset();
        }
        db.executeSql("commit transaction;");
        statement.finalize();
        return true;
    } catch (const SqliteException& e) {
        // The statement and the connection are released on the way out; closing the
        // connection rolls the open transaction back.
        ReportInsertError(e);
        return false;
    }
}

// The library copies bound text, so one scratch buffer serves all bindings of an operation.
void BindWide(SqliteStatement& statement, int position, const std::wstring& value, std::string& scratch)
{
    WideToNarrowFast(value, scratch);
    statement.bindText(position, scratch.c_str());
}

} // namespace

void CCatalogueDb::ResetVisited()
{
    try {
        SqliteDb db;
        OpenCatalogue(db, m_path);
        if (db.hasTable("coupons")) {
            SqliteQuery query = db.runQuery("update coupons set visited = 'false';");
            query.finalize();
        }
    } catch (const SqliteException&) {
    }
}

bool CCatalogueDb::RecreateShopTable()
{
    return RecreateTable(m_path, "shops", kCreateShops);
}

bool CCatalogueDb::RecreateCouponTable()
{
    return RecreateTable(m_path, "coupons", kCreateCoupons);
}

bool CCatalogueDb::RebuildShopTable(const NarrowRecordSource& shops)
{
    return RebuildTable<6>(m_path, "shops", kCreateShops, kInsertShops, shops);
}

bool CCatalogueDb::RebuildCouponTable(const NarrowRecordSource& coupons)
{
    return RebuildTable<4>(m_path, "coupons", kCreateCoupons, kInsertCoupons, coupons);
}

bool CCatalogueDb::HasShopTable()
{
    try {
        return CLookupConnection(m_path).HasTable("shops");
    } catch (const SqliteException&) {
        return false;
    }
}

bool CCatalogueDb::SelectShops(const std::wstring& host, const std::wstring& language, ShopList& shops)
{
    shops.clear();
    try {
        CLookupConnection connection(m_path);
        SqliteStatement& statement = connection.Prepared(language.empty() ? kSelectShops : kSelectShopsOfCountry);
        std::string scratch;
        BindWide(statement, 1, host, scratch);
        if (!language.empty())
            BindWide(statement, 2, language, scratch);
        for (SqliteQuery query = statement.executeSelect(); !query.atEnd(); query.advance()) {
            ShopRecord shop;
            shop.name = ColumnWide(query, 0);
            shop.detail = ColumnWide(query, 1);
            shop.domposition = ColumnWide(query, 2);
            shop.backlink = ColumnWide(query, 3);
            shop.country = ColumnWide(query, 4);
            shop.service = ColumnWide(query, 5);
            shops.push_back(std::move(shop));
        }
    } catch (const SqliteException&) {
    }
    return !shops.empty();
}

bool CCatalogueDb::FindShops(const std::wstring& host, const std::wstring& language, ShopList& shops)
{
    if (SelectShops(host, language, shops))
        return true;
    return SelectShops(host, std::wstring(), shops);
}

bool CCatalogueDb::FindCoupons(const std::wstring& host, CouponList& coupons)
{
    coupons.clear();
    try {
        CLookupConnection connection(m_path);
        std::string scratch;
        {
            SqliteStatement& select = connection.Prepared(kSelectCoupons);
            BindWide(select, 1, host, scratch);
            for (SqliteQuery query = select.executeSelect(); !query.atEnd(); query.advance()) {
                CouponRecord coupon;
                coupon.name = ColumnWide(query, 0);
                coupon.coupon = ColumnWide(query, 1);
                coupon.deal = ColumnWide(query, 2);
                coupon.link_id = ColumnWide(query, 3);
                const char* visited = query.columnText(4);
                coupon.visited = visited && std::string(visited) == "true";
                coupons.push_back(std::move(coupon));
            }
            select.reset();
        }
        if (!coupons.empty()) {
            SqliteStatement& mark = connection.Prepared(kMarkCoupons);
            BindWide(mark, 1, host, scratch);
            mark.executeUpdate();
            connection.Wrote();
        }
    } catch (const SqliteException&) {
    }
    return !coupons.empty();
}

bool CCatalogueDb::InsertShops(const ShopList& shops)
{
    return InsertAll(m_path, kInsertShops, shops,
                     [](SqliteStatement& statement, const ShopRecord& shop, std::string& scratch) {
                         BindWide(statement, 1, shop.name, scratch);
                         BindWide(statement, 2, shop.detail, scratch);
                         BindWide(statement, 3, shop.domposition, scratch);
                         BindWide(statement, 4, shop.backlink, scratch);
                         BindWide(statement, 5, shop.country, scratch);
                         BindWide(statement, 6, shop.service, scratch);
                     });
}

bool CCatalogueDb::InsertCoupons(const CouponList& coupons)
{
    return InsertAll(m_path, kInsertCoupons, coupons,
                     [](SqliteStatement& statement, const CouponRecord& coupon, std::string& scratch) {
                         BindWide(statement, 1, coupon.name, scratch);
                         BindWide(statement, 2, coupon.coupon, scratch);
                         BindWide(statement, 3, coupon.deal, scratch);
                         BindWide(statement, 4, coupon.link_id, scratch);
                     });
}

} // namespace vantro
