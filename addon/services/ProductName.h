// The product name of a shop page, read with the XPath that the catalogue keeps for the shop,
// and the address of the product's demo page.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "addon/catalogue/CatalogueDb.h"
#include "addon/services/LoweredMarkup.h"
#include "platform/xml/HtmlXPath.h"

struct IWebBrowser2;

namespace vantro {

// The name in BODYMARKUP (the markup inside the page's body element): both the markup and
// DOMPOSITION are lower-cased, the markup is parsed as HTML and the text of the first node
// the expression selects is the result, unchanged. Empty when the expression selects no node
// (or is not a node-set expression, or does not parse).
std::wstring ExtractProductNameFromMarkup(const std::wstring& bodyMarkup, const std::wstring& domposition);
// The same on markup in UTF-8 (a saved page), with the same result as on its wide form; a
// program that reads one page may leave the parsed tree for its exit. Both lower the markup on
// its way into the parser, without a lowered copy of the page (ProductNameMarkup.cpp, which
// needs none of the price services, so that a program can link it alone).
std::wstring ExtractProductNameFromUtf8Markup(std::string_view bodyMarkup, const std::wstring& domposition,
                                              platform::xml::ParsedTree tree = platform::xml::ParsedTree::Free);

// The name worked out ahead, on a thread of its own, from a copy of the body's markup that the
// browser read while the page still loaded; it stands for that markup and expression only.
struct ProductNameAhead {
    std::shared_ptr<const std::string> markup;
    std::wstring domposition;
    std::future<std::wstring> name;
};
std::unique_ptr<ProductNameAhead> StartProductNameAhead(std::shared_ptr<const std::string> markup,
                                                        const std::wstring& domposition);

// The same on the document the browser shows: its body's innerHTML. Empty without a browser,
// an HTML document or a body. Where the name was worked out ahead from the very markup the
// body holds now, with the same expression, that is the answer.
std::wstring ExtractProductName(IWebBrowser2* browser, const ShopRecord& shop, ProductNameAhead* ahead = nullptr);

// The demo page of the product's web site, with "?fid=" and the partner id (as EscapePartnerId
// gives it) when there is one.
std::wstring BuildDemoUrl(const std::wstring& partnerId);

} // namespace vantro
