// The add-on's browser helper object: one per browser (tab), handed its browser with
// IObjectWithSite::SetSite. It owns everything that belongs to the page shown there (the
// page state, the shop's catalogue record, the offers and coupons found, the status pane's
// appearance) and reacts to the browser's navigation events on the browser's thread.
//
// Other parts of the add-on receive the helper and read its public members. Some of its
// operations are implemented with the parts they belong to: FindShopForUrl, LoadCoupons and
// CheckPage (shop recognition), SetPageState (status pane), ExtractProductName and
// BuildDemoUrl (product names).
#pragma once

#include "addon/catalogue/CatalogueDb.h"
#include "addon/core/ClassIds.h"
#include "addon/core/MemberlessDual.h"
#include "addon/core/InstanceCounter.h"
#include "addon/core/Module.h"
#include "addon/services/Offer.h"
#include "addon/services/ProductName.h"
#include "platform/browser/Browser.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantro {

// The state of the current page (a 32-bit value).
enum PageState : std::int32_t {
    Idle = 0,         // no catalogue shop recognised (also right after attachment)
    ShopSite = 1,     // a catalogue shop, not one of its product pages
    ProductPage = 2,  // a product page: the page check is due when the document completes
    NoOffers = 3,     // checked, no offer remains
    OffersFound = 4,  // checked, the offer list holds offers
    BackLink = 5,     // the user followed one of the offers; the way back is shown
};

// IVantroHelper: the helper's dual interface, with no methods of its own.
struct IVantroHelper : IDispatch {
    static constexpr IID iid = IID_IVantroHelper;
};

class CVantroHelper final : public CMemberlessDual<IVantroHelper>, public IObjectWithSite, public platform::com::CObjectRoot {
public:
    explicit CVantroHelper(IUnknown* outer);
    ~CVantroHelper() override;
    // Creates a helper as the class factory does (outer non-null: aggregated, riid IUnknown).
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    VANTRO_COM_DELEGATING_UNKNOWN


    // IObjectWithSite: attachment with a site, detachment with null. E_FAIL (and nothing
    // changed) for a site while the browser's events are still subscribed.
    HRESULT SetSite(IUnknown* pUnkSite) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;

    // ---- Browser events (BrowserEvents.cpp), on the browser's thread.
    // Events of frames and events while no browser is held are ignored.
    void OnBeforeNavigate2(IDispatch* pDisp, VARIANT* url);
    void OnDocumentComplete(IDispatch* pDisp, VARIANT* url);
    // A click on the overlay's coupon block.
    void OnCouponClick(IHTMLEventObj* event);
    // The user released a mouse button over the status pane.
    void OnPaneClick();
    // Sink 2 follows clicks on this element from now on (the earlier one is dropped).
    void SubscribeCouponClick(IHTMLElement* element);
    // Opens the deals page of the coupon's shop in a new tab.
    void OpenDealsPage(const CouponRecord& coupon);
    // The first-start request to the partner site, and the demo page in this tab.
    void SendFirstStartPing();
    void ShowDemoPage();
    // True when pDisp is this helper's own browser (not a frame of its page).
    bool IsOwnBrowser(IDispatch* pDisp) const;

    // ---- Operations implemented with other parts.
    // Classifies the URL (Idle, ShopSite or ProductPage), filling shop for a product page.
    PageState FindShopForUrl(const std::wstring& url, ShopRecord& shop);
    // m_coupons = the coupons of the URL's shop.
    void LoadCoupons(const std::wstring& url);
    // The page check of a completed product page: sets NoOffers or OffersFound.
    void CheckPage();
    // Stores the state and sets the pane's text, icon and cursor; repaints the pane.
    void SetPageState(PageState state);
    // The product name of the current page per the shop's domposition.
    std::wstring ExtractProductName(ShopRecord shop);
    // The demo page's address with the partner id.
    std::wstring BuildDemoUrl();

    // ---- Members, in this order (read by the other parts).
    std::unique_ptr<InstanceCounter> m_hInstanceMap;  // held while attached; null otherwise
    bool m_browserEventsAdvised = false;  // sink 1 is subscribed to the browser
    std::wstring m_dataFolder;            // the add-on folder, ends with "/"
    PageState m_pageState = Idle;
    std::wstring m_paneText;
    HICON m_paneIcon = nullptr;
    HCURSOR m_paneCursor = nullptr;
    HWND m_hWndPane = nullptr;
    ShopRecord m_shop;
    std::wstring m_partnerId;
    CComPtr<IWebBrowser2> m_spWebBrowser;
    // The product name worked out ahead from the markup the browser read while the page loaded.
    std::unique_ptr<ProductNameAhead> m_nameAhead;
    CComPtr<IHTMLElement> m_couponElement;  // the element sink 2 is subscribed to
    OfferList m_offers;
    CouponList m_coupons;

    // The site of the last SetSite, and the two sinks with their subscription cookies.
    CComPtr<IUnknown> m_site;
    CComPtr<platform::com::CDispatchSink> m_browserSink;
    DWORD m_browserCookie = 0;
    CComPtr<platform::com::CDispatchSink> m_couponSink;
    DWORD m_couponCookie = 0;

protected:
    void* GetInterface(REFIID riid) override;

private:
    void Attach(IUnknown* site);
    void Detach();
    void InitPartnerId();
    void UnsubscribeCouponClick();
    HRESULT OnBrowserEvent(DISPID id, DISPPARAMS* params);
    HRESULT OnElementEvent(DISPID id, DISPPARAMS* params);

    CModuleReference m_moduleReference;  // the module stays loaded while the helper lives
};

// The tracking page whose cookie carries the partner id.
std::wstring TrackingPageUrl();
inline constexpr const wchar_t* kPartnerCookieName = L"VantroId";

// How the attachment starts the version check; by default VersionCheckThread on a detached
// thread. Tests replace it to see whether the check was started.
using VersionCheckStarter = void (*)();
void SetVersionCheckStarter(VersionCheckStarter starter);  // null restores the default

// Status pane functions the helper calls (status pane part).
void CreateStatusPane(CVantroHelper& helper);
void RemovePaneOwner(const CVantroHelper* helper);

}  // namespace vantro
