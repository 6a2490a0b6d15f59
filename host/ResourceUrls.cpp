#include "host/ResourceUrls.h"

#include "host/ChromiumPage.h"

#include <cctype>

namespace host {
namespace {

const char kScheme[] = "res://";

using AddressMap = std::function<std::string(const std::string& address)>;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A text that ends before the word does gives false, so `at` may lie at the end of the text.
bool StartsWithNoCase(const std::string& text, size_t at, const char* word)
{
    for (size_t k = 0; word[k]; ++k)
        if (at + k >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[at + k])) != std::tolower(static_cast<unsigned char>(word[k])))
            return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every address inside url(...) of a style sheet text goes through `map`; the rest is kept.
std::string MapCss(const std::string& css, const AddressMap& map)
{
    std::string out;
    size_t i = 0;
    while (i < css.size()) {
        // "url(" counts only where a word starts: in "a:url(x)" the colon lets it match, in
        // "curl(x)" the "c" does not.
        bool atWord = i == 0 || !(std::isalnum(static_cast<unsigned char>(css[i - 1])) || css[i - 1] == '-' || css[i - 1] == '_');
        if (!atWord || !StartsWithNoCase(css, i, "url(")) {
            out.push_back(css[i++]);
            continue;
        }
        size_t j = i + 4;
        while (j < css.size() && IsSpace(css[j])) ++j;
        out.append(css, i, j - i);
        char quote = j < css.size() && (css[j] == '"' || css[j] == '\'') ? css[j] : 0;
        if (quote) out.push_back(css[j++]);
        // A quoted address ends at the same quote, an unquoted one at ")" or white space; without
        // an end it takes the rest of the text.
        size_t end = j;
        while (end < css.size() && (quote ? css[end] != quote : (css[end] != ')' && !IsSpace(css[end])))) ++end;
        out += map(css.substr(j, end - j));
        // The closing quote or ")" is not consumed here; the next rounds copy it like other text.
        i = end;
    }
    return out;
}

// Every attribute value of every start tag goes through `map` (a style attribute's urls
// through MapCss), and so does every url of a style element; text, comments and script stay.
std::string MapMarkup(const std::string& html, const AddressMap& map)
{
    std::string out;
    out.reserve(html.size());
    const size_t n = html.size();
    size_t i = 0;
    while (i < n) {
        if (html[i] != '<') {
            out.push_back(html[i++]);
            continue;
        }
        // A comment is copied whole, so tags inside it are not mapped; one that is never closed
        // runs to the end.
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            end = end == std::string::npos ? n : end + 3;
            out.append(html, i, end - i);
            i = end;
            continue;
        }
        // For "</p>", "<!DOCTYPE" or a lone "<" no letter follows, so the "<" is copied and the
        // rest passes as text.
        if (i + 1 >= n || !std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
            out.push_back(html[i++]);
            continue;
        }
        // A start tag: its name, then its attributes up to the closing ">".
        size_t j = i + 1;
        while (j < n && !IsSpace(html[j]) && html[j] != '/' && html[j] != '>') ++j;
        std::string tag = Lower(html.substr(i + 1, j - i - 1));
        out.append(html, i, j - i);
        while (j < n) {
            while (j < n && (IsSpace(html[j]) || html[j] == '/')) out.push_back(html[j++]);
            if (j >= n) break;
            if (html[j] == '>') {
                out.push_back(html[j++]);
                break;
            }
            // The first character belongs to the name whatever it is, so a leading "=" starts a
            // name and not a value.
            size_t nameStart = j++;
            while (j < n && !IsSpace(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=') ++j;
            std::string name = Lower(html.substr(nameStart, j - nameStart));
            out.append(html, nameStart, j - nameStart);
            size_t k = j;
            while (k < n && IsSpace(html[k])) ++k;
            // An attribute without a value: j still stands at the end of the name, and the next
            // round copies the white space.
            if (k >= n || html[k] != '=') continue;
            out.append(html, j, k + 1 - j);
            j = k + 1;
            while (j < n && IsSpace(html[j])) out.push_back(html[j++]);
            char quote = j < n && (html[j] == '"' || html[j] == '\'') ? html[j] : 0;
            if (quote) out.push_back(html[j++]);
            size_t end = j;
            while (end < n && (quote ? html[end] != quote : (!IsSpace(html[end]) && html[end] != '>'))) ++end;
            std::string value = html.substr(j, end - j);
            out += name == "style" ? MapCss(value, map) : map(value);
            // An unquoted value's end stays for the next round, which must still see a ">" to
            // close the tag.
            j = end;
            if (quote && j < n) out.push_back(html[j++]);
        }
        i = j;
        // Without this step a "<" inside a script, as in "a<b", would be read as a tag. The end
        // tag is left to the main loop.
        if (tag == "style" || tag == "script") {
            // Raw text up to the element's end tag.
            size_t end = i;
            while (end < n && !(html[end] == '<' && StartsWithNoCase(html, end, ("</" + tag).c_str()))) ++end;
            std::string content = html.substr(i, end - i);
            out += tag == "style" ? MapCss(content, map) : content;
            i = end;
        }
    }
    return out;
}

std::string RestoreResourceUrl(const std::string& url)
{
    const std::string prefix = CChromiumPage::ResourcePrefix();
    size_t at = 0;
    while (at < url.size() && IsSpace(url[at])) ++at;
    // The prefix is compared with its exact case, while RewriteResourceUrl accepts the scheme in
    // either case.
    if (url.compare(at, prefix.size(), prefix) != 0) return url;
    // Only what RewriteResourceUrl makes: a module name, then "/".
    size_t start = at + prefix.size();
    size_t slash = url.find('/', start);
    if (slash == std::string::npos || slash == start) return url;
    return url.substr(0, at) + kScheme + url.substr(start);
}

// Only addresses under the prefix change, so a text without it (most of a page) stays as it is.
bool HoldsResourcePrefix(const std::string& text) { return text.find(CChromiumPage::ResourcePrefix()) != std::string::npos; }

}  // namespace

std::string RewriteResourceUrl(const std::string& url, const ModuleTest& isModule)
{
    size_t at = 0;
    while (at < url.size() && IsSpace(url[at])) ++at;
    if (!StartsWithNoCase(url, at, kScheme)) return url;
    size_t start = at + sizeof kScheme - 1;
    size_t slash = url.find('/', start);
    std::string module = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos || module.empty() || !isModule(module)) return url;
    return url.substr(0, at) + CChromiumPage::ResourcePrefix() + url.substr(start);
}

std::string RewriteResourceUrlsInMarkup(const std::string& html, const ModuleTest& isModule)
{
    return MapMarkup(html, [&](const std::string& url) { return RewriteResourceUrl(url, isModule); });
}

std::string RestoreResourceUrlsInMarkup(const std::string& html)
{
    return HoldsResourcePrefix(html) ? MapMarkup(html, RestoreResourceUrl) : html;
}

std::shared_ptr<const std::string> RestoreResourceUrlsInMarkup(std::shared_ptr<const std::string> html)
{
    // Returns the caller's own pointer when there is nothing to restore, null included; otherwise
    // a new string is made and the shared one stays untouched.
    if (!html || !HoldsResourcePrefix(*html)) return html;
    return std::make_shared<const std::string>(MapMarkup(*html, RestoreResourceUrl));
}

std::string RewriteResourceUrlsInCss(const std::string& css, const ModuleTest& isModule)
{
    return MapCss(css, [&](const std::string& url) { return RewriteResourceUrl(url, isModule); });
}

std::string RestoreResourceUrlsInCss(const std::string& css)
{
    return HoldsResourcePrefix(css) ? MapCss(css, RestoreResourceUrl) : css;
}

}  // namespace host
