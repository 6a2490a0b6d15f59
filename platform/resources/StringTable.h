#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

// A module's string table: numbered texts of one language.
//
// Text form, UTF-8, one entry a line:   112 "Shipping cost"
// Blank lines and lines starting with '#' are ignored. Inside the quotes \" \\ \t and \n are
// the escapes; anything after the closing quote but blanks makes the line invalid.
class CStringTable {
public:
    // Parses the text form. Invalid lines are skipped and counted; a later entry with the same
    // id replaces the earlier one.
    static CStringTable Parse(std::string_view text, int* invalidLines = nullptr);

    // Adds or replaces one entry.
    void Set(unsigned id, std::wstring text) { m_texts[id] = std::move(text); }

    // Like the platform's LoadString: false when the id is not in the table.
    bool Find(unsigned id, std::wstring& text) const;
    size_t Size() const { return m_texts.size(); }

private:
    std::map<unsigned, std::wstring> m_texts;
};

} // namespace platform
