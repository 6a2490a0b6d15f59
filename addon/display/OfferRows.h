#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addon/catalogue/CatalogueDb.h"
#include "addon/services/Offer.h"

namespace vantro {

// The offers table of the overlay: one row per offer with `visible` set, the rows after the
// first maxVisibleOffers hidden, and after the table a toggle link when rows are hidden.
// Empty text when no offer gets a row.
std::wstring BuildItemsTable(const std::vector<COffer>& offers, int maxVisibleOffers);

// One table row (without its closing tag). index is the offer's position in the list; it is the
// last argument of the row's vx_showProductInfo call.
std::wstring BuildOfferRow(const COffer& offer, int index, bool hidden);

// A service text for a popup argument: backslashes doubled, & < > " and ' as entities (an
// apostrophe becomes &quot;), commas removed.
std::wstring EscapeForScript(std::wstring_view text);

// The coupon block of the first coupon record: a coupon line and a deal line for counts other
// than "0", inside one link "vantroCouponLink" in the DIV "vantroCoupon".
std::wstring BuildCouponBlock(const CouponRecord& record, std::wstring_view moduleName);

} // namespace vantro
