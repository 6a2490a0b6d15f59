// Page markup in lower case and UTF-8, handed out piece by piece as the HTML parser reads it, so
// that a page of megabytes is lowered on the way into the parser instead of into a copy first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantro {

// Every character with a lower-case form in lower case, whatever the process locale.
std::wstring LowerCase(std::wstring text);

// Reads TEXT (UTF-8, decoded as platform::Utf8ToWide decodes it; or wide, one character per
// wchar_t) lowered as LowerCase lowers it and written as UTF-8; values that are not Unicode scalar
// values come out as U+FFFD. The text must outlive the reader.
class CLoweredMarkup {
public:
    explicit CLoweredMarkup(std::string_view utf8) : m_utf8(utf8) {}
    explicit CLoweredMarkup(std::wstring_view wide) : m_wide(wide), m_isWide(true) {}

    // Up to LENGTH more bytes into BUFFER; 0 once everything was read. A character whose bytes
    // do not all fit is continued by the next call.
    std::size_t Read(char* buffer, std::size_t length);

    // Whatever is left, in one piece.
    std::string ReadAll();

private:
    char* ReadAsciiRun(char* out, char* end);

    std::string_view m_utf8;
    std::wstring_view m_wide;
    bool m_isWide = false;
    std::size_t m_at = 0;
    char m_pending[4] = {};
    std::uint8_t m_pendingAt = 0;
    std::uint8_t m_pendingEnd = 0;
};

} // namespace vantro
