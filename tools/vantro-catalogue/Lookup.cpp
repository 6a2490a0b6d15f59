// vantro-catalogue lookup: classifies a URL the way the add-on does when a navigation starts,
// and shows which catalogue row and which pattern syntax decided.
#include "tools/vantro-catalogue/Subcommand.h"

#include "addon/core/ShopRecognition.h"
#include "platform/text/Text.h"

#include <iostream>

namespace {

using namespace vantro;

std::string Text(const std::wstring& text)
{
    return platform::WideToNarrow(text);
}

// The product page is tested first, so a result that counts as both is reported as ProductPage.
const char* StateName(const ShopClassification& result)
{
    if (result.IsProductPage())
        return "ProductPage";
    return result.IsShop() ? "ShopSite" : "Idle";
}

} // namespace

// Prints from the general to the particular and stops where the result has no more to tell. An
// unrecognised URL still exits with 0; the 1 is for a database that is no file.
VANTRO_CATALOGUE_SUBCOMMAND(lookup, "lookup --db FILE [--lang CODE] URL")
{
    catalogue_tool::ArgList list(args);
    std::string db = list.Option("--db");
    std::string lang = list.Option("--lang");
    // Has to follow the Option calls: they remove their words, and Positional throws on a leftover
    // word that starts with "--".
    std::vector<std::string> rest = list.Positional();
    if (!catalogue_tool::CheckDatabaseAndUrl("lookup", db, rest))
        return 1;
    std::wstring language = lang.empty() ? SystemLanguageCode() : platform::NarrowToWide(lang);
    std::wstring url = platform::NarrowToWide(rest.front());

    // A diagnostic run leaves the refresh settings alone when the shop table is missing.
    ShopClassification result = ClassifyUrl(platform::NarrowToWide(db), url, language, MissingCatalogue::Ignore);
    std::cout << "state: " << StateName(result) << "\n";
    if (result.catalogueMissing) {
        std::cout << "catalogue: no shop table\n";
        return 0;
    }
    std::cout << "language: " << Text(language) << "\n";
    // The host is optional and is dereferenced below, so this return must stay ahead of it.
    if (!result.host) {
        std::cout << "host: none\n";
        return 0;
    }
    std::cout << "host: " << Text(*result.host) << "\n";
    std::cout << "lookup host: " << Text(result.lookupHost) << "\n";
    std::cout << "rows: " << result.candidates.size() << "\n";
    std::cout << "pass: " << Text(MatchPassName(result.pass)) << "\n";
    // The matched row is read only past this point, for a product page.
    if (!result.IsProductPage())
        return 0;
    const ShopRecord& shop = result.Match();
    // matchIndex counts from 0 and the output from 1: index 0 prints as "row: 1", which fits the
    // "rows:" count above.
    std::cout << "row: " << result.matchIndex + 1 << "\n"
              << "name: " << Text(shop.name) << "\n"
              << "detail: " << Text(shop.detail) << "\n"
              << "domposition: " << Text(shop.domposition) << "\n"
              << "backlink: " << Text(shop.backlink) << "\n"
              << "country: " << Text(shop.country) << "\n"
              << "service: " << Text(shop.service) << "\n";
    return 0;
}
