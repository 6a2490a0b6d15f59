// vantro-catalogue coupons: the coupons of a URL's shop as a navigation loads them; like the
// add-on, the lookup marks them seen, and shows the mark as it was before.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/core/ShopRecognition.h"
#include "platform/text/Text.h"

#include <iostream>

VANTRO_CATALOGUE_SUBCOMMAND(coupons, "coupons --db FILE URL")
{
    using namespace vantro;
    catalogue_tool::ArgList list(args);
    std::string db = list.Option("--db");
    std::vector<std::string> rest = list.Positional();
    if (!catalogue_tool::CheckDatabaseAndUrl("coupons", db, rest))
        return 1;
    CouponList coupons;
    if (!FindCouponsForUrl(platform::NarrowToWide(db), platform::NarrowToWide(rest.front()), coupons,
                           MissingCatalogue::Ignore)) {
        std::cout << "catalogue: no shop table\n";
    }
    std::cout << "coupons: " << coupons.size() << "\n";
    for (const CouponRecord& c : coupons) {
        std::cout << platform::WideToNarrow(c.name) << "\tcoupon=" << platform::WideToNarrow(c.coupon)
                  << "\tdeal=" << platform::WideToNarrow(c.deal) << "\tlink_id=" << platform::WideToNarrow(c.link_id)
                  << "\tvisited=" << (c.visited ? "true" : "false") << "\n";
    }
    return 0;
}
