/*
 * Holds the panel's fixed HTML (product popup, title bar with close link, scrolling offers area,
 * footer) and fills in the labels, the height and the ready-made coupon and offer markup.
 */
#include "addon/display/OverlayPanel.h"

#include "addon/display/MarkupText.h"

namespace vantro {

namespace {

// Takes six values by position: three labels, the height, then coupons and offers. A literal
// percent sign directly before s or d must be doubled here. The close link only hides the panel,
// and returning false keeps the browser from following the # address.
constexpr wchar_t kPanel[] =
    L"<div id=\"vx_productInfo\" onmouseout=\"return onProductMouseOut(this, event);\">"
    L"<div class=\"vx_pfeil\"></div>"
    L"<div class=\"vx_header\"><h1 id=\"vx_priHeader\">text</h1><div class=\"vx_price\" id=\"vx_priPrice\"></div></div>"
    L"<div class=\"vx_clearer\"></div>"
    L"<div class=\"vx_left\"><div class=\"vx_image\">"
    L"<img id=\"vx_priImage\" alt=\"foto\" width=\"100\" height=\"100\" src=\"\"></div>"
    L"<span id=\"vx_priDescription\"></span></div>"
    L"<div class=\"vx_right\"><img id=\"vx_priShopLogo\" class=\"vx_shoplogo\" alt=\"shoplogo\" src=\"\">"
    L"<div class=\"vx_eintrag\"><h2>%s:</h2><span id=\"vx_priShipping\" class=\"bigAndBold\"></span></div>"
    L"<div class=\"vx_eintrag\"><h2>%s:</h2><span id=\"vx_priStockStatus\"></span></div></div>"
    L"<div class=\"vx_clearer\"></div>"
    L"<div class=\"vx_bottom\"><a id=\"vx_priURL\" href=\"\">%s &gt;</a></div>"
    L"</div>"
    L"<div id=\"vantroLogo\" class=\"drag\"><div id=\"vantroClose\">"
    L"<a href=\"#\" onClick=\"document.getElementById('vantro').style.display='none'; return false;\"></a>"
    L"</div></div>"
    L"<div id=\"vantroItems\" style=\"max-height:%dpx; overflow:auto; overflow-x:hidden;\">%s%s</div>"
    L"<div id=\"vantroFooter\"></div>";

} // namespace

std::wstring BuildOverlayPanel(const OverlayLabels& labels, long maxHeight, std::wstring_view couponMarkup,
                               std::wstring_view offersMarkup)
{
    // Only the labels are escaped; the two markup strings are already HTML and would show as text
    // if escaped. Their percent signs, as in the table's 100% width, survive because FillTemplate
    // does not scan values.
    return FillTemplate(kPanel, {EscapeForMarkup(labels.shippingCost), EscapeForMarkup(labels.stockStatus),
                                 EscapeForMarkup(labels.visitShop), std::to_wstring(maxHeight), couponMarkup,
                                 offersMarkup});
}

} // namespace vantro
