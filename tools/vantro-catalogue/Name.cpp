// vantro-catalogue name: reads the product name out of a saved product page the way the page
// check does, to try a shop's product-name path before it goes into the catalogue.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/services/ProductName.h"
#include "platform/text/Text.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

bool IsTagEnd(const std::string& text, std::size_t at)
{
    return at == text.size() || text[at] == '>' || text[at] == '/' ||
           std::isspace(static_cast<unsigned char>(text[at]));
}

// The markup inside the page's body element, as a browser hands out the body's innerHTML
// (without the browser's own serialisation). A page without a body element is all body.
std::string BodyMarkup(const std::string& page)
{
    std::string lower = page;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t open = lower.find("<body");
    while (open != std::string::npos && !IsTagEnd(lower, open + 5))
        open = lower.find("<body", open + 1);
    if (open == std::string::npos)
        return page;
    // The end of the start tag; a ">" inside a quoted attribute value does not count.
    std::size_t start = std::string::npos;
    char quote = 0;
    for (std::size_t i = open + 5; i < page.size() && start == std::string::npos; ++i) {
        const char c = page[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            start = i + 1;
    }
    if (start == std::string::npos)
        return std::string();
    std::size_t end = lower.rfind("</body");
    while (end != std::string::npos && end >= start && !IsTagEnd(lower, end + 6))
        end = end ? lower.rfind("</body", end - 1) : std::string::npos;
    if (end == std::string::npos || end < start)
        end = page.size();
    return page.substr(start, end - start);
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
    std::ifstream in(rest.front(), std::ios::binary);
    if (!in) {
        std::cerr << "vantro-catalogue name: cannot read " << rest.front() << "\n";
        return 1;
    }
    std::stringstream page;
    page << in.rdbuf();
    // Saved pages are read as UTF-8; the expression comes in the terminal's character set.
    const std::wstring name = vantro::ExtractProductNameFromMarkup(platform::Utf8ToWide(BodyMarkup(page.str())),
                                                                   platform::NarrowToWide(xpath));
    if (name.empty()) {
        std::cerr << "vantro-catalogue name: no product name\n";
        return 1;
    }
    std::cout << platform::WideToNarrow(name) << "\n";
    return 0;
}
