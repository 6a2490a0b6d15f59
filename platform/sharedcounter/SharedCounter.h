#pragma once
// A named 4-byte count shared by every process of the user: one 32-bit unsigned value in a
// named shared-memory section, changed only by atomic additions.
//
// Every holder keeps the section open while it holds a count; the section lives as long as a
// holder does. When the last one closes it (or its process ends), the section and its count are
// gone, and the next holder finds a new section holding 0.
//
// On Windows the section is a named file mapping backed by the paging file, in the logon
// session's namespace, counted with interlocked operations. Here it is a POSIX shared-memory
// object that each holder keeps share-locked; open, create and remove are serialised across
// processes by a lock on a companion object ("<name>.lock").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

// The section's name for a base name (a GUID in text form): on Windows the base itself, which
// puts it in the logon session's namespace; here "/" + base + "." + the user id, with any "/"
// of the base turned into "_".
std::string SharedCounterName(std::string_view base);

class CSharedCounter {
public:
    explicit CSharedCounter(std::string name);
    ~CSharedCounter();  // closes the section, giving back a count still held
    CSharedCounter(const CSharedCounter&) = delete;
    CSharedCounter& operator=(const CSharedCounter&) = delete;

    // Opens the section, creating it when there is none, and adds one to the count. The new
    // count, or none when the section can be neither opened nor created.
    std::optional<std::uint32_t> Open();
    // Takes one from the count and closes the section. Nothing happens when it is not open.
    void Close();
    bool IsOpen() const;

    // The count of the section of that name as a new holder would find it before adding its
    // own: none when no holder has it open.
    static std::optional<std::uint32_t> Peek(const std::string& name);

private:
    std::string m_name;
#ifdef _WIN32
    HANDLE m_section = nullptr;
#else
    int m_fd = -1;
#endif
};

}  // namespace platform
