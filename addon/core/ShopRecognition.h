// Shop recognition: which catalogue shop a URL belongs to, whether it is one of the shop's
// product pages, the shop's coupons, the page check after a product page has loaded, and the
// way back to the last product page with offers per browser window.
//
// The helper's own operations (CVantroHelper::FindShopForUrl, LoadCoupons, CheckPage) are thin
// wrappers around the functions here, which work on a catalogue path and explicit inputs so
// that tools and tests can run them without a browser.
#pragma once

#include "addon/catalogue/CatalogueDb.h"
#include "addon/services/Offer.h"
#include "platform/browser/WebBrowser.h"
#include "platform/com/Types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantro {

// The host of URL: the text after the first "://" up to the next "/" (or the end). Nothing is
// lower-cased or removed: a port, user information or (without a following "/") a query stays.
// None when the URL has no "://".
std::optional<std::wstring> ExtractHost(const std::wstring& url);

// HOST without its first label ("www.shop.example" gives "shop.example"); none without a ".".
std::optional<std::wstring> DropFirstLabel(const std::wstring& host);

// The two-letter ISO 639 code of the system's language ("de", "en"), lower case; "en" when the
// environment names no language.
std::wstring SystemLanguageCode();

// Pattern tests of a shop's `detail` against a whole URL. Both are case-sensitive and accept a
// match anywhere in the URL. A pattern that does not compile, or whose matching runs out of
// its work limit, is no match.
bool PerlPatternMatches(const std::wstring& pattern, const std::wstring& url);
bool AtlPatternMatches(const std::wstring& pattern, const std::wstring& url);

// Which pattern syntax recognised the product page.
enum class MatchPass { None, Perl, Atl };
const wchar_t* MatchPassName(MatchPass pass);

// The result of classifying one URL against the catalogue.
struct ShopClassification {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    bool catalogueMissing = false; // the catalogue had no shop table; a download was requested
    std::optional<std::wstring> host; // the URL's host
    std::wstring lookupHost;          // the host whose rows were found (maybe one label less)
    ShopList candidates;              // rows found, in catalogue order
    MatchPass pass = MatchPass::None;
    std::size_t matchIndex = npos;    // the matching row of candidates

    bool IsShop() const { return !candidates.empty(); }
    bool IsProductPage() const { return matchIndex != npos; }
    const ShopRecord& Match() const { return candidates[matchIndex]; }
};

// What a lookup does when the catalogue has no shop table.
enum class MissingCatalogue { RequestDownload, Ignore };

// Looks the URL up in the catalogue at DBPATH: the catalogue guard, the host, the lookup with
// and then without the first label, then the two pattern passes over the rows in order.
ShopClassification ClassifyUrl(const std::wstring& dbPath, const std::wstring& url,
                               const std::wstring& language,
                               MissingCatalogue missing = MissingCatalogue::RequestDownload);

// The coupons of the URL's shop, looked up with and then without the first label of the host.
// The lookup marks them seen in the catalogue; the records carry the mark from before. The list
// is emptied first and stays empty without a catalogue or a host. Returns false when the
// catalogue has no shop table.
bool FindCouponsForUrl(const std::wstring& dbPath, const std::wstring& url, CouponList& coupons,
                       MissingCatalogue missing = MissingCatalogue::RequestDownload);

// Removes every offer whose url contains SHOPNAME (case-sensitive; an empty name removes all),
// keeping the order of the rest. Returns the number of offers left.
std::size_t RemoveShopOffers(const std::wstring& shopName, OfferList& offers);

// What the page check asks of the helper that runs it.
class IPageCheckSite {
public:
    virtual ~IPageCheckSite() = default;
    // The product name read from the page; empty when none is found.
    virtual std::wstring ReadProductName(const ShopRecord& shop) = 0;
    // Asks the shop's price service; runs to completion.
    virtual void RetrieveOffers(const std::wstring& service, const std::wstring& productName,
                                const std::wstring& country, const std::wstring& partnerId,
                                OfferList& offers) = 0;
    // The page state after the check: OffersFound when true, NoOffers when false.
    virtual void SetOffersState(bool offersFound) = 0;
};

// The page check of a product page that has finished loading: product name, offers from the
// shop's service without the shop's own, the page state, and the back link of the browser's
// window (a record when offers are left, none otherwise). Logs its steps.
void RunPageCheck(IPageCheckSite& site, IWebBrowser2* browser, const ShopRecord& shop,
                  const std::wstring& partnerId, OfferList& offers);

// What happens when the catalogue has no shop table: the refresh is made due and started.
void RequestCatalogueDownload();

// The way back to a product page on which offers were found.
struct BackLinkRecord {
    std::wstring productName;
    std::wstring shopName;
    std::wstring url;

    bool operator==(const BackLinkRecord&) const = default;
};

// One entry per top-level browser window (the frame window, so every tab of a window shares
// it). An entry may hold no record. All access goes through one process-wide lock; readers get
// a copy.
class BackLinkMap {
public:
    static BackLinkMap& Instance();

    // Stores RECORD as the window's entry, replacing what it held.
    void Set(HWND window, BackLinkRecord record);
    // The window's entry holds no record (the entry itself remains).
    void Clear(HWND window);
    // A copy of the window's record; none when there is no entry or the entry holds none.
    std::optional<BackLinkRecord> Get(HWND window) const;
    // Whether the window has an entry at all (with or without a record).
    bool HasEntry(HWND window) const;

    BackLinkMap() = default;
    BackLinkMap(const BackLinkMap&) = delete;
    BackLinkMap& operator=(const BackLinkMap&) = delete;

private:
    mutable std::mutex m_lock;
    std::map<HWND, std::optional<BackLinkRecord>> m_entries;
};

} // namespace vantro
