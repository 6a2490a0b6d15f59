/*
 * Converts text between wide strings and the environment's multibyte character set, one character
 * at a time. Both directions switch the calling thread to one shared locale object through a scope
 * guard and run the library's restartable conversions under it. What fails to convert is replaced
 * and the loop goes on.
 */
#include "addon/catalogue/AnsiText.h"

#include <climits>
#include <clocale>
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
    // uselocale changes the calling thread only, so other threads keep their locale; the one it
    // returns is put back at scope end.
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
            // After an error the conversion state is unspecified, so the next character needs a
            // fresh one.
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
        // -2 means the text ends inside a character. Skipping one byte at a time, a UTF-8 text
        // ending in E2 82 yields two U+FFFD.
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

} // namespace vantro
