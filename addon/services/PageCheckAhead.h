// The page check worked out ahead: from a copy of the body's markup that the browser read while
// the page still loaded, the product name, and with that name the shop's price service asked,
// on a thread of its own. It stands for that markup and that query only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "addon/services/Offer.h"

namespace vantro {

struct PageCheckQuery {
    std::wstring domposition;
    std::wstring service;
    std::wstring country;
    std::wstring partnerId;

    bool operator==(const PageCheckQuery&) const = default;
};

class CPageCheckAhead {
public:
    // Starts the work on a thread that ends on its own; null when no thread can be had. The
    // module is not unloaded while one runs.
    static std::shared_ptr<CPageCheckAhead> Start(std::shared_ptr<const std::string> markup, PageCheckQuery query);

    // One whose answers are given by SetName and SetOffers.
    CPageCheckAhead(std::shared_ptr<const std::string> markup, PageCheckQuery query);
    CPageCheckAhead(const CPageCheckAhead&) = delete;
    CPageCheckAhead& operator=(const CPageCheckAhead&) = delete;

    const std::string& Markup() const { return *m_markup; }
    const PageCheckQuery& Query() const { return m_query; }

    // Each waits until it is worked out.
    std::wstring Name();
    OfferList Offers();
    void SetName(std::wstring name);
    void SetOffers(OfferList offers);

    // Whether the name served the page check, which may then take the offers too.
    bool NameServed() const { return m_nameServed; }
    void MarkNameServed() { m_nameServed = true; }

private:
    std::shared_ptr<const std::string> m_markup;
    PageCheckQuery m_query;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<std::wstring> m_name;
    std::optional<OfferList> m_offers;
    bool m_nameServed = false;
};

// Threads of page checks ahead that still run.
std::size_t RunningPageCheckAheads();

} // namespace vantro
