// The number of helper objects attached to a browser across every process of the user's
// session: a named 4-byte shared section holding one 32-bit unsigned count
// (platform::CSharedCounter), named after a fixed GUID (36 characters).
//
// Every holder keeps the section open while it is attached; the section lives as long as a
// holder does: when the last one closes it (or its process ends), it and its count are gone,
// and the next holder finds a new section holding 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sharedcounter/SharedCounter.h"

namespace vantro {

// The GUID that names the section.
inline constexpr const char* kInstanceCounterGuid = "9C3E5A71-4D2B-4F8E-A6C0-2B7D91E4F358";

// The platform's name of the user's section for kInstanceCounterGuid
// (platform::SharedCounterName). The environment variable VANTRO_INSTANCE_COUNTER replaces the
// GUID (tests use their own).
std::string InstanceCounterName();

class InstanceCounter {
public:
    explicit InstanceCounter(std::string name = InstanceCounterName());
    ~InstanceCounter();  // releases a count still held
    InstanceCounter(const InstanceCounter&) = delete;
    InstanceCounter& operator=(const InstanceCounter&) = delete;

    // Opens (or creates) the section and adds one to the count. Returns the new count, or 1
    // when the section can be neither opened nor created (then IsOpen() is false).
    std::uint32_t Acquire();
    // Takes one from the count and closes the section (removing it when no holder is left).
    // Nothing happens when the section is not open.
    void Release();
    bool IsOpen() const { return m_section.IsOpen(); }

    // The count of the section of that name as another holder would find it: none when the
    // section does not exist or has no holder.
    static std::optional<std::uint32_t> Peek(const std::string& name = InstanceCounterName());

private:
    platform::CSharedCounter m_section;
};

}  // namespace vantro
