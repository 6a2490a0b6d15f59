#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "addon/catalogue/CatalogueDb.h"
#include "addon/services/Offer.h"
#include "platform/browser/Browser.h"

namespace vantro {

class CVantroHelper;

// The values of the toastmethod setting.
inline constexpr std::int32_t kToastMethodLayer = 3;      // the overlay inside the page
inline constexpr std::int32_t kToastMethodBackLink = 4;   // the explorer bar with the way back

// One way of showing what was found for a page. Objects are made for one call and dropped.
class IToastMethod {
public:
    virtual ~IToastMethod() = default;
    virtual void Show(CVantroHelper* helper) = 0;
    virtual void Hide(CVantroHelper* helper) = 0;
};

// The overlay written into the page.
class CToastMethodLayer : public IToastMethod {
public:
    std::int32_t maxVisibleOffers = 5;   // offer rows shown before the toggle row

    // Shows the existing panel "vantro" again (display "block", content unchanged), or builds it.
    void Show(CVantroHelper* helper) override;
    // Nothing: only the panel's own close button hides it.
    void Hide(CVantroHelper* helper) override {}

    // Show for a browser and the page's data, without a helper object.
    void ShowIn(IWebBrowser2* browser, const OfferList& offers, const CouponList& coupons,
                const std::function<void(IHTMLElement*)>& subscribeCouponClick) const;
};

// The explorer bar with the link back to the product page.
class CToastMethodBackLink : public IToastMethod {
public:
    void Show(CVantroHelper* helper) override;
    void Hide(CVantroHelper* helper) override;

    // Asks the browser to show or hide the band's bar; the result is ignored.
    static void ShowBar(IWebBrowser2* browser, bool show);
};

// The toast method object for a stored method number: 4 the explorer bar, 3 and every other
// number the overlay (the setting's default).
std::unique_ptr<IToastMethod> CreateToastMethod(std::int32_t method);

// Creates the method's object, shows the toast for the helper's page and drops the object.
void OpenToast(std::int32_t method, CVantroHelper* helper);

} // namespace vantro
