#pragma once

#include <functional>

#include "addon/catalogue/CatalogueDb.h"
#include "addon/services/Offer.h"
#include "platform/browser/Document.h"

namespace vantro {

class CVantroHelper;

// The module name in the panel's picture addresses: always this text, whatever the file of
// the loaded module is called.
inline constexpr wchar_t kOverlayModuleName[] = L"Vantro.dll";

// Writes the deal panel into the document: a style sheet (quirks or standards variant by the
// document's mode), the page script at the end of the body, then the DIV "vantro" with the
// popup, title bar, offers area (coupon block of the first coupon record, then the offers
// table) and footer. E_FAIL without touching the document when there is nothing to show;
// otherwise the result of the last document call. A failing call ends the build where it is.
// When the panel has a coupon block, its element "vantroCoupon" goes to subscribeCouponClick.
HRESULT BuildOverlay(IDispatch* document, const OfferList& offers, const CouponList& coupons, int maxVisibleOffers,
                     const std::function<void(IHTMLElement*)>& subscribeCouponClick);

// The same for the page of the helper: its m_offers and m_coupons, its SubscribeCouponClick.
HRESULT BuildOverlay(IDispatch* document, CVantroHelper* helper, int maxVisibleOffers);

// Appends child to parent through their IHTMLDOMNode interfaces: that call's result, or E_FAIL
// when either has none.
HRESULT AppendChildNode(IHTMLElement* parent, IHTMLElement* child);

} // namespace vantro
