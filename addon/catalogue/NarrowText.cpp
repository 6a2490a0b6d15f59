/*
 * Converts between narrow and wide text, copying ASCII unit by unit where the character set keeps
 * it as it is and leaving all else to platform/text.
 */
#include "addon/catalogue/NarrowText.h"

#include "platform/text/Text.h"

#include <cstdint>

namespace vantro {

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
    // One character outside ASCII, at whatever position, brings the whole text here, and the
    // result replaces the part already copied.
    out = platform::WideToNarrow(text);
}

std::string WideToNarrowFast(std::wstring_view text)
{
    std::string out;
    WideToNarrowFast(text, out);
    return out;
}

} // namespace vantro
