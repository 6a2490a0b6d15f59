#include "platform/resources/StringTable.h"

#include <cstdint>

namespace platform {

std::wstring WideFromUtf8(std::string_view s)
{
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = i + extra < s.size();
        for (int k = 0; ok && k < extra; ++k, ++j) {
            unsigned char cc = static_cast<unsigned char>(s[j]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i = j;
    }
    return out;
}

namespace {

bool ParseLine(std::string_view line, unsigned& id, std::string& text)
{
    size_t i = 0;
    unsigned long value = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + static_cast<unsigned>(line[i] - '0');
        if (value > 0xFFFF)
            return false;
        ++i;
        ++digits;
    }
    if (digits == 0)
        return false;
    size_t blanks = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
        ++blanks;
    }
    if (blanks == 0 || i >= line.size() || line[i] != '"')
        return false;
    ++i;
    text.clear();
    bool closed = false;
    while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
            closed = true;
            break;
        }
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        if (i >= line.size())
            return false;
        char e = line[i++];
        switch (e) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case 't': text.push_back('\t'); break;
        case 'n': text.push_back('\n'); break;
        default: return false;
        }
    }
    if (!closed)
        return false;
    for (; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            return false;
    id = static_cast<unsigned>(value);
    return true;
}

} // namespace

CStringTable CStringTable::Parse(std::string_view text, int* invalidLines)
{
    CStringTable table;
    int invalid = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        unsigned id = 0;
        std::string value;
        if (ParseLine(line.substr(first), id, value))
            table.m_texts[id] = WideFromUtf8(value);
        else
            ++invalid;
    }
    if (invalidLines)
        *invalidLines = invalid;
    return table;
}

bool CStringTable::Find(unsigned id, std::wstring& text) const
{
    auto it = m_texts.find(id);
    if (it == m_texts.end())
        return false;
    text = it->second;
    return true;
}

} // namespace platform
