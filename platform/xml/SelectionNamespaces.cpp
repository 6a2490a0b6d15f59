/*
 * Scans the declarations in one pass with a single index, one declaration per turn of the loop,
 * and drops the whole list at the first malformed one. Blank text gives an empty list, not
 * nullopt.
 */
#include "platform/xml/SelectionNamespaces.h"

namespace platform::xml::detail {

std::optional<NamespaceList> ParseSelectionNamespaces(std::string_view text) {
    NamespaceList parsed;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size())
            break;
        if (text.substr(i, 5) != "xmlns")
            return std::nullopt;
        i += 5;
        std::string prefix;
        if (i < text.size() && text[i] == ':') {
            ++i;
            // A space also ends the prefix, so "xmlns:a ='u'" fails at the check for '=' below.
            while (i < text.size() && text[i] != '=' && !isSpace(text[i])) {
                const char c = text[i];
                if (c == ':' || c == '\'' || c == '"')
                    return std::nullopt;
                prefix.push_back(c);
                ++i;
            }
            if (prefix.empty())
                return std::nullopt;
        }
        if (i >= text.size() || text[i] != '=')
            return std::nullopt;
        ++i;
        if (i >= text.size() || (text[i] != '\'' && text[i] != '"'))
            return std::nullopt;
        const char quote = text[i++];
        // Only the opening kind of quote closes the value. In xmlns:a='u' the value starts at 9,
        // end is 10 and scanning resumes at 11.
        const std::size_t end = text.find(quote, i);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string uri(text.substr(i, end - i));
        i = end + 1;
        // Both strings later reach libxml2 as C strings, which a NUL would cut short.
        if (uri.find('\0') != std::string::npos || prefix.find('\0') != std::string::npos)
            return std::nullopt;
        // A default namespace has no meaning in XPath 1.0 and is accepted and ignored.
        if (!prefix.empty())
            parsed.emplace_back(std::move(prefix), std::move(uri));
    }
    return parsed;
}

} // namespace platform::xml::detail
