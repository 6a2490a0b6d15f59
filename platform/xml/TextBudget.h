// What may still be read from one document: every text read from it, references expanded, and
// every node visited on the way count against its size cap. Internal to platform/xml.
#pragma once

#include <cstddef>

namespace platform::xml::detail {

struct CTextBudget {
    std::size_t left = 0;
    bool reached = false;  // a read would have gone past the cap; all later ones give nothing

    // Takes n units; false (and the limit marked reached) when fewer are left.
    bool Spend(std::size_t n)
    {
        if (reached || n > left) {
            reached = true;
            return false;
        }
        left -= n;
        return true;
    }
};

} // namespace platform::xml::detail
