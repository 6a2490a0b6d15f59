/*
 * Turns the text form of a string table into a map from id to wide string and looks texts up in
 * it. Parse cuts the input into lines and hands those with content to ParseLine, which yields an
 * id and an unescaped UTF-8 text or refuses the whole line. Find leaves the caller's string
 * untouched when the id is absent.
 */
#include "platform/resources/StringTable.h"

#include "platform/text/Text.h"

namespace platform {

namespace {

bool ParseLine(std::string_view line, unsigned& id, std::string& text)
{
    size_t i = 0;
    unsigned long value = 0;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + static_cast<unsigned>(line[i] - '0');
        // Checked after each digit, so value never exceeds 65535 before the next multiplication
        // and a long run of digits cannot overflow it: "65535" passes, "65536" is refused at its
        // last digit.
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
    // '\r' counts as a blank here, so files with CRLF line ends parse too.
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
    // With "<=" a text ending in '\n' gives one last empty line, which is skipped as blank;
    // otherwise pos ends at size + 1 and stops the loop.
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
            table.m_texts[id] = Utf8ToWide(value);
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
