// The catalogue import: the records of a catalogue file written over their table.
#include "addon/catalogue/CatalogueImport.h"

#include "addon/catalogue/CatalogueLock.h"
#include "addon/catalogue/NarrowText.h"
#include "addon/core/VistaSupport.h"
#include "platform/text/Text.h"

#include <array>
#include <filesystem>

namespace vantro {

namespace {

// Hands the records to a rebuild as narrow text.
template <typename List, typename Fields>
NarrowRecordSource RecordsAsNarrow(const List& records, Fields fieldsOf)
{
    // The list is captured by reference and must outlive the source. The buffers are reused, so
    // the views hold only until the next record; six are enough for shops, and coupons fill the
    // first four.
    return [&records, fieldsOf](const std::function<void(NarrowFields)>& add) {
        std::string narrow[6];
        std::string_view views[6];
        for (const auto& record : records) {
            std::size_t n = 0;
            for (const std::wstring* field : fieldsOf(record)) {
                WideToNarrowFast(*field, narrow[n]);
                // The view is taken after the conversion, which may move the string's buffer.
                views[n] = narrow[n];
                ++n;
            }
            add(views);
        }
    };
}

// Counts the records that a source hands on (anew at every run of the source).
NarrowRecordSource Counted(NarrowRecordSource source, std::size_t* rows)
{
    // A rebuild may run the source again after a repair, so the count starts at zero in each run.
    // An exception from add skips the store, leaving rows as it was.
    return [source = std::move(source), rows](const std::function<void(NarrowFields)>& add) {
        std::size_t count = 0;
        source([&](NarrowFields fields) {
            ++count;
            add(fields);
        });
        if (rows)
            *rows = count;
    };
}

} // namespace

std::wstring CatalogueDbPath()
{
    std::wstring folder = GetDataFolder() + L"/Vantro/";
    std::error_code ec;
    const std::filesystem::path folderPath = platform::WideToPath(folder);
    // The error_code overloads keep failures from throwing; the path is returned even when the
    // folder could not be made.
    if (!std::filesystem::exists(folderPath, ec))
        std::filesystem::create_directory(folderPath, ec);
    return folder + L"vantro.db";
}

bool ImportShopRecords(const std::wstring& dbPath, const NarrowRecordSource& shops)
{
    // Held until the rebuild has returned, and taken before the file lock that the rebuild takes
    // itself.
    CCatalogueTableLock lock(dbPath, "shops");
    return CCatalogueDb(dbPath).RebuildShopTable(shops);
}

bool ImportCouponRecords(const std::wstring& dbPath, const NarrowRecordSource& coupons)
{
    CCatalogueTableLock lock(dbPath, "coupons");
    return CCatalogueDb(dbPath).RebuildCouponTable(coupons);
}

bool ImportShopsText(const std::wstring& dbPath, const char* text, std::size_t size, std::size_t* rows)
{
    // The text is not copied, so it must stay valid until this returns. The parser's result is
    // dropped: records before a zero byte or an overlong line still replace the table. Empty text
    // leaves an empty table and zero rows.
    return ImportShopRecords(dbPath, Counted([text, size](const auto& add) { ForEachShopRecord(text, size, add); }, rows));
}

bool ImportCouponsText(const std::wstring& dbPath, const char* text, std::size_t size, std::size_t* rows)
{
    return ImportCouponRecords(dbPath,
                               Counted([text, size](const auto& add) { ForEachCouponRecord(text, size, add); }, rows));
}

bool ImportShops(const std::wstring& dbPath, const ShopList& shops)
{
    return ImportShopRecords(dbPath, RecordsAsNarrow(shops, [](const ShopRecord& shop) {
        // The order must match parameters ?1 to ?6 of the shop insert, which are bound by
        // position.
        return std::array<const std::wstring*, 6>{&shop.name, &shop.detail, &shop.domposition,
                                                  &shop.backlink, &shop.country, &shop.service};
    }));
}

bool ImportCoupons(const std::wstring& dbPath, const CouponList& coupons)
{
    return ImportCouponRecords(dbPath, RecordsAsNarrow(coupons, [](const CouponRecord& coupon) {
        // The visited flag is not passed on: the insert writes 'false', so imported coupons start
        // as unseen.
        return std::array<const std::wstring*, 4>{&coupon.name, &coupon.coupon, &coupon.deal, &coupon.link_id};
    }));
}

} // namespace vantro
