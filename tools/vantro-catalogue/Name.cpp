// vantro-catalogue name: reads the product name out of a saved product page the way the page
// check does, to try a shop's product-name path before it goes into the catalogue.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/services/ProductName.h"
#include "platform/text/Text.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsTagEnd(std::string_view text, std::size_t at)
{
    return at == text.size() || text[at] == '>' || text[at] == '/' ||
           std::isspace(static_cast<unsigned char>(text[at]));
}

// Whether TEXT holds WORD (lower case) at AT, in any case.
bool HasWordAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

// The first (or, with LAST, the last) "<body" or "</body" tag of PAGE in any case that starts
// at or after FROM; npos when there is none.
std::size_t FindTag(std::string_view page, std::string_view tag, std::size_t from, bool last)
{
    if (page.size() < tag.size())
        return std::string_view::npos;
    if (!last) {
        for (std::size_t at = page.find('<', from); at != std::string_view::npos; at = page.find('<', at + 1))
            if (HasWordAt(page, at, tag) && IsTagEnd(page, at + tag.size()))
                return at;
        return std::string_view::npos;
    }
    for (std::size_t at = page.rfind('<'); at != std::string_view::npos && at >= from;
         at = at ? page.rfind('<', at - 1) : std::string_view::npos)
        if (HasWordAt(page, at, tag) && IsTagEnd(page, at + tag.size()))
            return at;
    return std::string_view::npos;
}

// The markup inside the page's body element, as a browser hands out the body's innerHTML
// (without the browser's own serialisation). A page without a body element is all body.
std::string_view BodyMarkup(std::string_view page)
{
    const std::size_t open = FindTag(page, "<body", 0, false);
    if (open == std::string_view::npos)
        return page;
    // The end of the start tag; a ">" inside a quoted attribute value does not count.
    std::size_t start = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = open + 5; i < page.size() && start == std::string_view::npos; ++i) {
        const char c = page[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            start = i + 1;
    }
    if (start == std::string_view::npos)
        return {};
    std::size_t end = FindTag(page, "</body", start, true);
    if (end == std::string_view::npos)
        end = page.size();
    return page.substr(start, end - start);
}

// The whole file in one piece, read straight into a buffer that is not cleared first (pages run
// to megabytes); none when it cannot be read.
struct FileText {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

std::optional<FileText> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    FileText text;
    text.size = size > 0 ? static_cast<std::size_t>(size) : 0;
    text.data.reset(new char[text.size]);
    in.seekg(0);
    if (!in.read(text.data.get(), static_cast<std::streamsize>(text.size)))
        return std::nullopt;
    return text;
}

} // namespace

VANTRO_CATALOGUE_SUBCOMMAND(name, "name --xpath EXPR PAGE-FILE")
{
    catalogue_tool::ArgList list(args);
    const std::string xpath = list.Option("--xpath");
    const std::vector<std::string> rest = list.Positional();
    if (xpath.empty())
        throw catalogue_tool::UsageError("--xpath is required");
    if (rest.size() != 1)
        throw catalogue_tool::UsageError("exactly one PAGE-FILE is needed");
    const std::optional<FileText> page = ReadWholeFile(rest.front());
    if (!page) {
        std::cerr << "vantro-catalogue name: cannot read " << rest.front() << "\n";
        return 1;
    }
    // Saved pages are read as UTF-8; the expression comes in the terminal's character set.
    const std::wstring name = vantro::ExtractProductNameFromUtf8Markup(BodyMarkup(page->View()), platform::NarrowToWide(xpath),
                                                                       platform::xml::ParsedTree::LeaveUntilExit);
    if (name.empty()) {
        std::cerr << "vantro-catalogue name: no product name\n";
        return 1;
    }
    std::cout << platform::WideToNarrow(name) << "\n";
    return 0;
}
