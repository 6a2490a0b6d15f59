#include "host/MarkupIds.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Start tags after which the parser reads text, a template's own fragment, foreign content or
// a select list: what follows them may never become elements of the document.
constexpr std::array<std::string_view, 22> kSwallowing = {
    "script", "style",  "textarea", "title",    "xmp",   "iframe", "noembed",  "noframes",
    "noscript", "plaintext", "template", "svg", "math", "select", "option", "optgroup",
    "frameset", "frame", "html", "head", "body", "image"};

// Elements that the parser creates wherever their start tag stands: in the body, in tables
// (foster-parented) and inside each other (misnested formatting elements are closed or
// cloned, never dropped).
constexpr std::array<std::string_view, 36> kAlwaysCreated = {
    "a", "abbr", "address", "article", "aside", "b", "bdi", "blockquote", "br", "center", "cite", "code",
    "dd", "div", "dl", "dt", "em", "footer", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "i", "img", "label", "li", "nav", "ol", "p", "section", "span", "strong", "ul"};

template <size_t N>
bool Among(const std::array<std::string_view, N>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::set<std::string> IdsCertainlyCreated(std::string_view markup)
{
    std::set<std::string> ids;
    if (markup.find('\0') != std::string_view::npos) return {};
    const size_t n = markup.size();
    size_t i = 0;
    while (i < n) {
        if (markup[i] != '<') {
            ++i;
            continue;
        }
        ++i;
        if (i >= n) break;  // a lone '<' at the end is text
        bool endTag = false;
        if (markup[i] == '/') {
            endTag = true;
            ++i;
            // "</" not followed by a letter starts a bogus comment (or is dropped).
            if (i >= n || !IsAsciiAlpha(markup[i])) return {};
        } else if (markup[i] == '!' || markup[i] == '?') {
            return {};  // comment, doctype, CDATA or bogus comment
        } else if (!IsAsciiAlpha(markup[i])) {
            continue;  // '<' as text
        }
        std::string name;
        while (i < n && !IsSpace(markup[i]) && markup[i] != '/' && markup[i] != '>') name.push_back(Lower(markup[i++]));
        // Attributes: the first of each name counts.
        std::string id;
        bool haveId = false, idCertain = true;
        for (;;) {
            while (i < n && (IsSpace(markup[i]) || markup[i] == '/')) ++i;
            if (i >= n) return {};  // a tag left open at the end is dropped with all it held
            if (markup[i] == '>') {
                ++i;
                break;
            }
            std::string attribute;
            // A '=' may start a name; after the first character it ends it.
            do attribute.push_back(Lower(markup[i++]));
            while (i < n && !IsSpace(markup[i]) && markup[i] != '/' && markup[i] != '>' && markup[i] != '=');
            while (i < n && IsSpace(markup[i])) ++i;
            std::string value;
            if (i < n && markup[i] == '=') {
                ++i;
                while (i < n && IsSpace(markup[i])) ++i;
                if (i >= n) return {};
                if (markup[i] == '"' || markup[i] == '\'') {
                    const char quote = markup[i++];
                    size_t close = markup.find(quote, i);
                    if (close == std::string_view::npos) return {};
                    value.assign(markup.substr(i, close - i));
                    i = close + 1;
                } else {
                    while (i < n && !IsSpace(markup[i]) && markup[i] != '>') value.push_back(markup[i++]);
                }
            }
            if (attribute == "id" && !haveId) {
                haveId = true;
                id = value;
                idCertain = value.find('&') == std::string::npos && value.find('\r') == std::string::npos;
            }
        }
        if (endTag) continue;
        if (Among(kSwallowing, name)) return {};
        if (haveId && idCertain && !id.empty() && Among(kAlwaysCreated, name)) ids.insert(id);
    }
    return ids;
}

}  // namespace host
