// The offer list of a price service's answer, element by element.
#pragma once

#include "addon/services/Offer.h"
#include "platform/xml/XmlDocument.h"

#include <utility>

namespace vantro {

// Empties OFFERS, then appends PARSE of every node that XPATH selects in DOCUMENT, in document
// order. An answer whose texts run past its size cap ends with the last offer read in full.
template <class Parse>
void ParseOfferElements(const platform::xml::CXmlDocument& document, const char* xpath, Parse parse,
                        OfferList& offers)
{
    offers.clear();
    for (const platform::xml::CXmlNode& node : document.SelectNodes(xpath)) {
        COffer offer = parse(node);
        if (document.TextLimitReached())
            break;
        offers.push_back(std::move(offer));
    }
}

} // namespace vantro
