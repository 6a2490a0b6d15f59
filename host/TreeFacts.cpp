#include "host/TreeFacts.h"

#include "host/MarkupIds.h"

#include <algorithm>

namespace host {
namespace {

// Handles whose state is asked for along with an answer; older ones are let go.
constexpr size_t kMaxWatched = 16;

}  // namespace

void CTreeFacts::Watch(long handle)
{
    std::erase(m_watched, handle);
    m_watched.push_back(handle);
    if (m_watched.size() > kMaxWatched) m_watched.erase(m_watched.begin());
}

void CTreeFacts::FindsConnected(long handle)
{
    Watch(handle);
    m_alone.erase(handle);
    m_connected.insert(handle);
}

void CTreeFacts::Creates(long handle)
{
    Watch(handle);
    m_connected.erase(handle);
    m_alone.insert(handle);
}

bool CTreeFacts::IsAncestorOrSelf(long ancestor, long handle) const
{
    for (size_t steps = 0; steps <= m_parent.size(); ++steps) {
        if (handle == ancestor) return true;
        auto up = m_parent.find(handle);
        if (up == m_parent.end()) return false;
        handle = up->second;
    }
    return false;
}

void CTreeFacts::Appends(long parent, long child)
{
    // Only a lone element going into one in the document moves nothing else.
    if (!m_connected.count(parent) || !m_alone.count(child)) {
        Forget();
        return;
    }
    m_alone.erase(child);
    m_parent[child] = parent;
    m_connected.insert(child);
}

void CTreeFacts::SetsMarkup(long element, const std::string& markup)
{
    const bool connected = m_connected.count(element) != 0;
    if (!connected && !m_alone.count(element)) {
        Forget();
        return;
    }
    // Whatever was inside the element is gone. Of the elements in the document, those not known
    // to be above it may have been inside it; an element standing alone holds none of them.
    if (connected) std::erase_if(m_connected, [&](long handle) { return !IsAncestorOrSelf(handle, element); });
    std::set<long> inside;
    for (const auto& entry : m_parent)
        if (entry.first != element && IsAncestorOrSelf(element, entry.first)) inside.insert(entry.first);
    for (long handle : inside) m_parent.erase(handle);
    std::erase_if(m_ids, [&](const auto& entry) {
        const Proof& proof = entry.second;
        if (proof.holder == element) return !proof.ownId;
        return !m_connected.count(proof.holder) && !m_alone.count(proof.holder);
    });
    for (const std::string& id : IdsCertainlyCreated(markup)) m_ids.insert_or_assign(id, Proof{element, false});
}

void CTreeFacts::SetsId(long element, const std::string& id)
{
    if (!m_connected.count(element) && !m_alone.count(element)) {
        Forget();
        return;
    }
    std::erase_if(m_ids, [&](const auto& entry) { return entry.second.holder == element && entry.second.ownId; });
    if (!id.empty()) m_ids.insert_or_assign(id, Proof{element, true});
}

void CTreeFacts::Releases(long handle)
{
    // The element stays where it is; only this side loses sight of it. Its place among the
    // appended ones is kept, so that what was appended into it is still known to be inside.
    m_connected.erase(handle);
    m_alone.erase(handle);
    std::erase(m_watched, handle);
    std::erase_if(m_ids, [&](const auto& entry) { return entry.second.holder == handle; });
}

void CTreeFacts::Forget()
{
    m_connected.clear();
    m_alone.clear();
    m_parent.clear();
    m_ids.clear();
}

std::vector<long> CTreeFacts::Watched() const { return m_watched; }

void CTreeFacts::Refresh(const std::vector<long>& handles, const std::vector<int>& states)
{
    // The page carried out every write up to here: what they made stands where its element is.
    m_connected.clear();
    m_alone.clear();
    for (size_t i = 0; i < handles.size() && i < states.size(); ++i) {
        if (std::find(m_watched.begin(), m_watched.end(), handles[i]) == m_watched.end()) continue;
        if (states[i] == 1) m_connected.insert(handles[i]);
        if (states[i] == 2) m_alone.insert(handles[i]);
    }
    std::erase_if(m_ids, [&](const auto& entry) {
        return !m_connected.count(entry.second.holder) && !m_alone.count(entry.second.holder);
    });
}

bool CTreeFacts::MakesId(const std::string& id) const
{
    auto proof = m_ids.find(id);
    return proof != m_ids.end() && m_connected.count(proof->second.holder) != 0;
}

}  // namespace host
