#include "addon/services/LoweredMarkup.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Text.h"

namespace vantro {

namespace {

wchar_t Lower(wchar_t c) {
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return platform::LowerCaseChar(c);
}

// An ASCII byte in lower case, without a branch, so that runs of them are lowered in wide steps.
inline char LowerAscii(unsigned char c) {
    return static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26u) << 5));
}

// Writes C as UTF-8 at P; values that are not Unicode scalar values become U+FFFD, as in the
// platform's conversion.
char* PutUtf8(char* p, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

} // namespace

std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text)
        c = Lower(c);
    return text;
}

// Lowers the ASCII characters from m_at on into OUT, up to END or the first other character.
char* CLoweredMarkup::ReadAsciiRun(char* out, char* end) {
    constexpr std::size_t kStep = 16;
    std::size_t room = static_cast<std::size_t>(end - out);
    if (m_isWide) {
        const wchar_t* in = m_wide.data() + m_at;
        const std::size_t n = std::min(room, m_wide.size() - m_at);
        std::size_t i = 0;
        while (i < n && in[i] < 0x80) {
            const wchar_t c = in[i];
            out[i++] = static_cast<char>((c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c);
        }
        m_at += i;
        return out + i;
    }
    const char* in = m_utf8.data() + m_at;
    const std::size_t n = std::min(room, m_utf8.size() - m_at);
    std::size_t i = 0;
    // In steps of 16 bytes through a block of its own, which the compiler lowers in one go.
    for (; i + kStep <= n; i += kStep) {
        unsigned char block[kStep];
        std::memcpy(block, in + i, kStep);
        unsigned char any = 0;
        for (unsigned char c : block)
            any |= c;
        if (any & 0x80)
            break;
        for (unsigned char& c : block)
            c = static_cast<unsigned char>(LowerAscii(c));
        std::memcpy(out + i, block, kStep);
    }
    for (; i < n && static_cast<unsigned char>(in[i]) < 0x80; ++i)
        out[i] = LowerAscii(static_cast<unsigned char>(in[i]));
    m_at += i;
    return out + i;
}

std::size_t CLoweredMarkup::Read(char* buffer, std::size_t length) {
    char* out = buffer;
    char* const end = buffer + length;
    while (out < end && m_pendingAt < m_pendingEnd)
        *out++ = m_pending[m_pendingAt++];
    const std::size_t size = m_isWide ? m_wide.size() : m_utf8.size();
    while (out < end && m_at < size) {
        out = ReadAsciiRun(out, end);
        if (out == end || m_at == size)
            break;
        // One character that is not ASCII.
        char32_t c;
        if (m_isWide)
            c = static_cast<char32_t>(Lower(m_wide[m_at++]));
        else
            c = static_cast<char32_t>(Lower(static_cast<wchar_t>(platform::NextUtf8Char(m_utf8, m_at))));
        char bytes[4];
        const auto n = static_cast<std::size_t>(PutUtf8(bytes, c) - bytes);
        const std::size_t fits = std::min(n, static_cast<std::size_t>(end - out));
        std::memcpy(out, bytes, fits);
        out += fits;
        std::memcpy(m_pending, bytes + fits, n - fits);
        m_pendingAt = 0;
        m_pendingEnd = static_cast<std::uint8_t>(n - fits);
    }
    return static_cast<std::size_t>(out - buffer);
}

std::string CLoweredMarkup::ReadAll() {
    std::string text;
    std::size_t used = 0;
    for (;;) {
        // Room for the rest if it stays ASCII; more when it does not.
        const std::size_t left = (m_isWide ? m_wide.size() : m_utf8.size()) - m_at;
        text.resize(used + left + 16);
        const std::size_t n = Read(text.data() + used, text.size() - used);
        used += n;
        if (n == 0)
            break;
    }
    text.resize(used);
    return text;
}

} // namespace vantro
