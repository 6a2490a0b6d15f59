#include "addon/catalogue/NarrowText.h"

#include "platform/text/Text.h"

#include <cstdint>

namespace vantro {

std::size_t FindNarrowChar(std::string_view text, std::size_t from, char c)
{
    if (from >= text.size())
        return std::string_view::npos;
    if (platform::NarrowAsciiIsAlwaysWhole() || static_cast<unsigned char>(c) >= 0x80)
        return text.find(c, from);
    // Walk the characters from the start, so that lead and trail bytes are told apart.
    std::size_t i = 0;
    while (i < text.size()) {
        if (i >= from && text[i] == c)
            return i;
        i += platform::NarrowCharLength(text.substr(i));
    }
    return std::string_view::npos;
}

bool IsAsciiOnly(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

bool IsPlainAscii(std::string_view text)
{
    return IsAsciiOnly(text) && platform::NarrowAsciiIsItself();
}

std::wstring NarrowToWideFast(std::string_view text)
{
    if (!IsPlainAscii(text))
        return platform::NarrowToWide(text);
    return std::wstring(text.begin(), text.end());
}

void WideToNarrowFast(std::wstring_view text, std::string& out)
{
    if (platform::NarrowAsciiIsItself()) {
        out.resize(text.size());
        char* to = out.data();
        std::size_t i = 0;
        while (i < text.size() && static_cast<std::uint32_t>(text[i]) < 0x80)
            *to++ = static_cast<char>(text[i++]);
        if (i == text.size())
            return;
    }
    out = platform::WideToNarrow(text);
}

std::string WideToNarrowFast(std::wstring_view text)
{
    std::string out;
    WideToNarrowFast(text, out);
    return out;
}

} // namespace vantro
