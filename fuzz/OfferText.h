// What the offer parsers' fuzz targets load and check about the size of what comes out.
#pragma once

#include "addon/services/Offer.h"

#include <cstddef>

namespace vantro::test {

// The size cap of the answers that the offer parsers' fuzz targets load.
inline constexpr std::size_t kFuzzAnswerCap = 64 * 1024;

// Characters in the fields of OFFERS that both services copy from the answer's texts (a lower
// bound of the UTF-8 bytes read for them).
inline std::size_t OfferTextBytes(const OfferList& offers)
{
    std::size_t total = 0;
    for (const COffer& o : offers) {
        for (const std::wstring* field : {&o.text, &o.shop, &o.price, &o.curr, &o.url})
            total += field->size();
    }
    return total;
}

} // namespace vantro::test
