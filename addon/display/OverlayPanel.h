#pragma once

#include <string>
#include <string_view>

namespace vantro {

// The labels of the product-info popup, in the user interface language.
struct OverlayLabels {
    std::wstring shippingCost;   // string 112
    std::wstring stockStatus;    // string 113
    std::wstring visitShop;      // string 114
};

// The inner markup of the panel DIV "vantro": the product-info popup, the title bar with its
// close button, the offers area (at most maxHeight pixels high, scrolling) holding the coupon
// block and the offers table, and the footer.
std::wstring BuildOverlayPanel(const OverlayLabels& labels, long maxHeight, std::wstring_view couponMarkup,
                               std::wstring_view offersMarkup);

} // namespace vantro
