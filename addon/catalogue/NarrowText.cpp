#include "addon/catalogue/NarrowText.h"

#include "platform/text/Text.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>

namespace vantro {

namespace {

// The character set named by the environment (LC_ALL, LC_CTYPE, LANG), whatever the
// process's current C locale is.
locale_t EnvironmentLocale()
{
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return locale;
}

class ScopedLocale {
public:
    ScopedLocale() : m_previous(uselocale(EnvironmentLocale())) {}
    ~ScopedLocale() { uselocale(m_previous); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    locale_t m_previous;
};

// True when no byte below 0x80 can be part of a longer character (single-byte sets, UTF-8), so
// a byte search finds only whole characters.
bool AsciiIsAlwaysWhole()
{
    static const bool whole = [] {
        ScopedLocale scoped;
        if (MB_CUR_MAX == 1)
            return true;
        const char* codeset = nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return whole;
}

} // namespace

std::size_t FindNarrowChar(std::string_view text, std::size_t from, char c)
{
    if (from >= text.size())
        return std::string_view::npos;
    if (AsciiIsAlwaysWhole() || static_cast<unsigned char>(c) >= 0x80)
        return text.find(c, from);
    // Walk the characters from the start, so that lead and trail bytes are told apart.
    ScopedLocale scoped;
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        if (i >= from && text[i] == c)
            return i;
        std::size_t n = std::mbrlen(text.data() + i, text.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            state = std::mbstate_t{};
            n = 1;
        }
        i += n;
    }
    return std::string_view::npos;
}

namespace {

// True when every ASCII byte stands for the same character in the narrow character set (not so
// in Shift_JIS, where 0x5C is the yen sign), so that pure ASCII text converts byte by byte.
bool AsciiMapsToItself()
{
    static const bool same = [] {
        ScopedLocale scoped;
        for (int c = 1; c < 0x80; ++c) {
            char byte = static_cast<char>(c);
            wchar_t wide = 0;
            std::mbstate_t in{};
            if (std::mbrtowc(&wide, &byte, 1, &in) != 1 || wide != static_cast<wchar_t>(c))
                return false;
            char narrow[MB_LEN_MAX];
            std::mbstate_t out{};
            if (std::wcrtomb(narrow, static_cast<wchar_t>(c), &out) != 1 || narrow[0] != byte)
                return false;
        }
        return true;
    }();
    return same;
}

} // namespace

std::wstring NarrowToWideFast(std::string_view text)
{
    if (!AsciiMapsToItself())
        return platform::NarrowToWide(text);
    for (unsigned char c : text)
        if (c >= 0x80)
            return platform::NarrowToWide(text);
    return std::wstring(text.begin(), text.end());
}

void WideToNarrowFast(std::wstring_view text, std::string& out)
{
    if (AsciiMapsToItself()) {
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
