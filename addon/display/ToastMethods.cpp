/*
 * Chooses and runs the way a page's results are shown: an overlay in the page or an explorer bar.
 * OpenToast has CreateToastMethod make a short-lived object, whose Show takes what it needs from
 * the helper; the overlay path continues in ShowIn, the bar path in ShowBar. A null helper or
 * browser ends the call without a report.
 */
#include "addon/display/ToastMethods.h"

#include "addon/core/ClassIds.h"
#include "addon/core/VantroHelper.h"
#include "addon/display/Overlay.h"

namespace vantro {

void CToastMethodLayer::ShowIn(IWebBrowser2* browser, const OfferList& offers, const CouponList& coupons,
                               const std::function<void(IHTMLElement*)>& subscribeCouponClick) const
{
    if (!browser)
        return;
    CComPtr<IDispatch> document;
    if (FAILED(browser->get_Document(&document)) || !document)
        return;
    // Looks for a panel first, so that a repeated call reuses it. A document without
    // IHTMLDocument3 goes straight to BuildOverlay.
    CComQIPtr<IHTMLDocument3> doc3(document.Get());
    if (doc3) {
        CComPtr<IHTMLElement> existing;
        if (SUCCEEDED(doc3->getElementById(CComBSTR(L"vantro"), &existing)) && existing) {
            CComPtr<IHTMLStyle> style;
            if (SUCCEEDED(existing->get_style(&style)) && style)
                style->put_display(CComBSTR(L"block"));
            // Leaves even if the style could not be reached: the panel exists, and building
            // another would duplicate its id.
            return;
        }
    }
    BuildOverlay(document, offers, coupons, maxVisibleOffers, subscribeCouponClick);
}

void CToastMethodLayer::Show(CVantroHelper* helper)
{
    if (!helper)
        return;
    // The lambda holds a bare pointer, so the helper must outlive every use of the callback.
    ShowIn(helper->m_spWebBrowser, helper->m_offers, helper->m_coupons,
           [helper](IHTMLElement* element) { helper->SubscribeCouponClick(element); });
}

void CToastMethodBackLink::Show(CVantroHelper* helper)
{
    if (helper)
        ShowBar(helper->m_spWebBrowser, true);
}

void CToastMethodBackLink::Hide(CVantroHelper* helper)
{
    if (helper)
        ShowBar(helper->m_spWebBrowser, false);
}

void CToastMethodBackLink::ShowBar(IWebBrowser2* browser, bool show)
{
    if (!browser)
        return;
    CComVariant clsid(platform::com::GuidToString(CLSID_VantroBand, true).c_str());
    CComVariant visible;
    visible.vt = VT_BOOL;
    visible.boolVal = show ? 1 : 0;
    CComVariant size(0);
    browser->ShowBrowserBar(&clsid, &visible, &size);
}

std::unique_ptr<IToastMethod> CreateToastMethod(std::int32_t method)
{
    if (method == kToastMethodBackLink)
        return std::make_unique<CToastMethodBackLink>();
    auto layer = std::make_unique<CToastMethodLayer>();
    layer->maxVisibleOffers = 5;
    return layer;
}

void OpenToast(std::int32_t method, CVantroHelper* helper)
{
    if (!helper)
        return;
    // CreateToastMethod returns an object for every number, so the result needs no null test; the
    // temporary lives until Show has returned.
    CreateToastMethod(method)->Show(helper);
}

} // namespace vantro
