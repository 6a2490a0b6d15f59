/*
 * Converts between wide text and UTF-8 one code point at a time, without ever failing: what cannot
 * be converted turns into U+FFFD and the conversion goes on. ToUtf8 checks each value before
 * Append encodes it. FromUtf8 decodes and checks the sequences itself.
 */
#include "addon/services/Utf8.h"

namespace vantro::services {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Expects a valid code point, as it makes no check itself. Example: U+20AC takes three bytes, 0xE0
// | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
void Append(std::string& out, char32_t c) {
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
} // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = kReplacement;
        Append(out, c);
    }
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) { out.push_back(static_cast<wchar_t>(b)); ++i; continue; }
        // MIN is the smallest value that needs this length. C0 and C1 could only start overlong
        // forms and F5 upwards would pass U+10FFFF, so they fall through to the replacement.
        if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; min = 0x10000; }
        else { out.push_back(static_cast<wchar_t>(kReplacement)); ++i; continue; }
        std::size_t k = 1;
        for (; k < len && i + k < text.size(); ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80)
                break;
            c = (c << 6) | (cb & 0x3F);
        }
        // Catches cut-off, overlong, too large and surrogate values: E0 80 80 decodes to 0, below
        // its MIN of 0x800.
        if (k < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            // A broken sequence skips only the bytes that fitted, so E2 82 41 gives U+FFFD and
            // then "A".
            i += (k < len) ? k : len;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += len;
    }
    return out;
}

} // namespace vantro::services
