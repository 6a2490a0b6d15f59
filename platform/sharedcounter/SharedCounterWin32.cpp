/*
 * Keeps the count in a named file mapping whose lifetime the system manages: the section exists as
 * long as some process has a handle to it. Open therefore keeps its handle until Close, and no
 * removal step or lock between processes is needed. The view is mapped only for the moment of each
 * change or read.
 */
#include "platform/sharedcounter/SharedCounter.h"

#include "platform/text/Text.h"

namespace platform {

namespace {

constexpr DWORD kSize = sizeof(LONG);

// Adds delta to the count in the section through a view mapped for the call; the new value,
// none when no view can be mapped.
std::optional<std::uint32_t> AddToCount(HANDLE section, LONG delta)
{
    void* view = ::MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, kSize);
    if (!view) return std::nullopt;
    volatile LONG* count = static_cast<volatile LONG*>(view);
    // Only the sign of delta matters, as each call moves the count by one. Both functions return
    // the new value.
    const LONG result = delta > 0 ? ::InterlockedIncrement(count) : ::InterlockedDecrement(count);
    ::UnmapViewOfFile(view);
    return static_cast<std::uint32_t>(result);
}

}  // namespace

std::string SharedCounterName(std::string_view base) { return std::string(base); }

CSharedCounter::CSharedCounter(std::string name) : m_name(std::move(name)) {}

CSharedCounter::~CSharedCounter() { Close(); }

bool CSharedCounter::IsOpen() const { return m_section != nullptr; }

std::optional<std::uint32_t> CSharedCounter::Open()
{
    // Gives back the count already held, so one object never accounts for more than one.
    if (m_section) Close();
    const std::wstring name = Utf8ToWide(m_name);
    HANDLE section = ::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    // If another process creates the section between the two calls, CreateFileMappingW returns a
    // handle to that one, and both still share a count.
    if (!section)  // a new section of the paging file holds zeros
        section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
    if (!section) return std::nullopt;
    auto count = AddToCount(section, 1);
    if (!count) {
        ::CloseHandle(section);
        return std::nullopt;
    }
    m_section = section;
    return count;
}

void CSharedCounter::Close()
{
    if (!m_section) return;
    // The count goes down while the handle is still open, since mapping the view needs it.
    AddToCount(m_section, -1);
    ::CloseHandle(m_section);
    m_section = nullptr;
}

std::optional<std::uint32_t> CSharedCounter::Peek(const std::string& name)
{
    // Opens but never creates, so a failure here is how a section without holders shows itself.
    HANDLE section = ::OpenFileMappingW(FILE_MAP_READ, FALSE, Utf8ToWide(name).c_str());
    if (!section) return std::nullopt;
    std::optional<std::uint32_t> result;
    if (const void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, kSize)) {
        result = static_cast<std::uint32_t>(*static_cast<const volatile LONG*>(view));
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(section);
    return result;
}

}  // namespace platform
