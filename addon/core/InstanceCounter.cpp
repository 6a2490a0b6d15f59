/*
 * Forwards the counting to the platform's shared counter, adding the choice of name, a fallback
 * count of 1 and the release on destruction.
 */
#include "addon/core/InstanceCounter.h"

#include <cstdlib>

namespace vantro {

std::string InstanceCounterName()
{
    // An empty variable counts as unset, so the GUID still applies.
    const char* override = std::getenv("VANTRO_INSTANCE_COUNTER");
    return platform::SharedCounterName(override && *override ? override : kInstanceCounterGuid);
}

InstanceCounter::InstanceCounter(std::string name) : m_section(std::move(name)) {}

InstanceCounter::~InstanceCounter() { Release(); }

std::uint32_t InstanceCounter::Acquire() { return m_section.Open().value_or(1); }

void InstanceCounter::Release() { m_section.Close(); }

std::optional<std::uint32_t> InstanceCounter::Peek(const std::string& name)
{
    return platform::CSharedCounter::Peek(name);
}

}  // namespace vantro
