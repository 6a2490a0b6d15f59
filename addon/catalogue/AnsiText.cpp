#include "addon/catalogue/AnsiText.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <langinfo.h>
#include <cwchar>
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

} // namespace

std::string WideToAnsi(const std::wstring& text)
{
    ScopedLocale scoped;
    std::string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        std::size_t n = std::wcrtomb(buffer, c, &state);
        if (n == static_cast<std::size_t>(-1)) {
            out.push_back('?');
            state = std::mbstate_t{};
        } else {
            out.append(buffer, n);
        }
    }
    return out;
}

std::wstring AnsiToWide(const std::string& text)
{
    ScopedLocale scoped;
    std::wstring out;
    out.reserve(text.size());
    std::mbstate_t state{};
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        wchar_t c = 0;
        std::size_t n = std::mbrtowc(&c, p, left, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            out.push_back(L'\xFFFD');
            state = std::mbstate_t{};
            ++p;
            --left;
            continue;
        }
        if (n == 0) { // an embedded zero byte
            out.push_back(L'\0');
            n = 1;
        } else {
            out.push_back(c);
        }
        p += n;
        left -= n;
    }
    return out;
}

namespace {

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

std::size_t FindNarrowChar(const std::string& text, std::size_t from, char c)
{
    if (from >= text.size())
        return std::string::npos;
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
    return std::string::npos;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace vantro
