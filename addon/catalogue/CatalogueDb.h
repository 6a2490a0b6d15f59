// The catalogue: which web sites are supported shops and which coupons exist for them, kept in
// one SQLite file with the tables `shops` and `coupons`. Every operation of CCatalogueDb opens
// its own connection, does its work and closes it again, except the lookups of a navigation
// (HasShopTable, SelectShops, FindShops, FindCoupons), which share connections kept open while
// the file stays the same (CatalogueConnection.h); database errors end the operation quietly
// (the inserts print one "!!! DB ERROR: " line on standard output).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantro {

// One row of `shops`.
struct ShopRecord {
    std::wstring name;         // host name of the shop's web site; the lookup key
    std::wstring detail;       // pattern a product page URL of this shop matches
    std::wstring domposition;  // XPath of the product name in the page
    std::wstring backlink;     // carried along, not interpreted
    std::wstring country;      // market of this entry, compared exactly with the language code
    std::wstring service;      // price service to ask for this shop's products
};

// One row of `coupons`.
struct CouponRecord {
    std::wstring name;     // host name of the shop; the lookup key
    std::wstring coupon;   // number of coupons, as decimal text
    std::wstring deal;     // number of deals, as decimal text
    std::wstring link_id;  // the shop's id on the deals page
    bool visited = false;  // the stored text is exactly "true"
};

using ShopList = std::vector<ShopRecord>;
using CouponList = std::vector<CouponRecord>;

// The records of one table as narrow text, as a catalogue file holds them: a source calls add
// once per record, in order, with the record's fields (6 for shops, 4 for coupons). The views
// only need to live for the call. A source may be run more than once.
using NarrowFields = const std::string_view*;
using NarrowRecordSource = std::function<void(const std::function<void(NarrowFields)>& add)>;

class CCatalogueDb {
public:
    explicit CCatalogueDb(std::wstring path) : m_path(std::move(path)) {}

    const std::wstring& Path() const { return m_path; }

    // Marks every coupon as not yet seen.
    void ResetVisited();
    // Drop (when present) and create the table. False when a database error stopped it.
    bool RecreateShopTable();
    bool RecreateCouponTable();
    // False when there is no `shops` table or the database cannot be read.
    bool HasShopTable();

    // Rows of the host for the language; when there are none, all rows of the host.
    bool FindShops(const std::wstring& host, const std::wstring& language, ShopList& shops);
    // Rows of the host for the language only (all rows when language is empty).
    bool SelectShops(const std::wstring& host, const std::wstring& language, ShopList& shops);
    // Coupons of the host, as they were before this call; afterwards they are marked seen.
    bool FindCoupons(const std::wstring& host, CouponList& coupons);

    // All records in one transaction. False (after the "!!! DB ERROR: " line) when a
    // database error stopped the run; the table then holds none of its rows.
    bool InsertShops(const ShopList& shops);
    bool InsertCoupons(const CouponList& coupons);

    // Replaces the table's rows with the source's records in one transaction: drop, create,
    // insert, commit. A run that fails or is killed leaves the old rows; readers see the old
    // or the new table, never an empty or a missing one. A file that is no database (or a
    // corrupt one) is kept as a copy ("vantro.db.corrupt-TIME") and started afresh, and the
    // table built in it. False (after the "!!! DB ERROR: " line when the inserts had begun)
    // when a database error stopped it.
    bool RebuildShopTable(const NarrowRecordSource& shops);
    bool RebuildCouponTable(const NarrowRecordSource& coupons);

private:
    std::wstring m_path;
};

} // namespace vantro
