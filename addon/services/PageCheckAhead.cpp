/*
 * Looks up the product name and then asks for its offers on one detached thread, and hands each
 * answer to callers that block until it is there. Start shares one CPageCheckAhead between its
 * caller and the thread. The thread fills it through SetName and SetOffers, while Name and Offers
 * wait on the same mutex and condition variable. A separate atomic count tracks the threads still
 * alive.
 */
#include "addon/services/PageCheckAhead.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "addon/services/ProductName.h"

namespace vantro {

namespace {

std::atomic<std::size_t> g_running{0};

// Counts a thread from before its start to its very end.
class CRunningAhead {
public:
    CRunningAhead() { ++g_running; }
    CRunningAhead(const CRunningAhead&) = delete;
    CRunningAhead& operator=(const CRunningAhead&) = delete;
    ~CRunningAhead() { --g_running; }
};

} // namespace

std::size_t RunningPageCheckAheads() { return g_running.load(); }

CPageCheckAhead::CPageCheckAhead(std::shared_ptr<const std::string> markup, PageCheckQuery query)
    : m_markup(std::move(markup)), m_query(std::move(query)) {}

std::shared_ptr<CPageCheckAhead> CPageCheckAhead::Start(std::shared_ptr<const std::string> markup, PageCheckQuery query) {
    if (!markup)
        return nullptr;
    auto ahead = std::make_shared<CPageCheckAhead>(std::move(markup), std::move(query));
    // Counted before the thread exists, so a running thread is never missed. The closure holds a
    // share of it; when the thread cannot start, the count falls again as Start returns.
    auto running = std::make_shared<CRunningAhead>();
    try {
        std::thread([ahead, running] {
            std::wstring name;
            try {
                name = ExtractProductNameFromUtf8Markup(ahead->Markup(), ahead->Query().domposition);
            } catch (const std::exception&) {
                // A failed lookup still has to publish an empty name, or a caller in Name would
                // wait for ever.
                name.clear();
            }
            // Set before the price service is asked, so that Name can return while Offers still
            // waits.
            ahead->SetName(name);
            OfferList offers;
            try {
                const PageCheckQuery& query = ahead->Query();
                RetrieveOffers(query.service, name, query.country, query.partnerId, offers);
            } catch (const std::exception&) {
                offers.clear();
            }
            ahead->SetOffers(std::move(offers));
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ahead;
}

std::wstring CPageCheckAhead::Name() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_name.has_value(); });
    return *m_name;
}

OfferList CPageCheckAhead::Offers() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_offers.has_value(); });
    return *m_offers;
}

void CPageCheckAhead::SetName(std::wstring name) {
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
    m_ready.notify_all();
}

void CPageCheckAhead::SetOffers(OfferList offers) {
    std::lock_guard lock(m_mutex);
    m_offers = std::move(offers);
    m_ready.notify_all();
}

} // namespace vantro
