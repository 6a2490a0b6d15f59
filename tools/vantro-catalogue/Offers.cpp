// vantro-catalogue offers: asks a price service for a product's offers, as the page check
// does, with the deployment configuration in force, and prints one line per offer.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/services/Offer.h"
#include "platform/text/Text.h"

#include <iostream>

namespace {

// One field on one line: tabs and line breaks become blanks.
std::string Field(const std::wstring& text)
{
    std::wstring flat = text;
    for (wchar_t& c : flat)
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
    return platform::WideToNarrow(flat);
}

} // namespace

VANTRO_CATALOGUE_SUBCOMMAND(offers, "offers [--partner ID] SERVICE COUNTRY PRODUCT-NAME")
{
    catalogue_tool::ArgList list(args);
    const std::string partner = list.Option("--partner");
    const std::vector<std::string> rest = list.Positional();
    if (rest.size() != 3)
        throw catalogue_tool::UsageError("expected SERVICE, COUNTRY and PRODUCT-NAME");

    vantro::OfferList offers;
    vantro::RetrieveOffers(platform::NarrowToWide(rest[0]), platform::NarrowToWide(rest[2]),
                           platform::NarrowToWide(rest[1]), platform::NarrowToWide(partner), offers);
    // price currency, shipping, store, title, link: tab-separated, in the service's order.
    for (const vantro::COffer& offer : offers) {
        std::cout << Field(offer.price) << " " << Field(offer.curr) << "\t"
                  << (offer.shipping.empty() ? std::string("-") : Field(offer.shipping)) << "\t" << Field(offer.shop)
                  << "\t" << Field(offer.text) << "\t" << Field(offer.url) << "\n";
    }
    if (offers.empty()) {
        std::cerr << "vantro-catalogue offers: no offers\n";
        return 1;
    }
    return 0;
}
