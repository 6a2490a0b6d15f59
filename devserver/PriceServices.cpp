// The two price services, answering from a fixture file of products and offers:
//
//   /publisher/3.0/rest/GeneralSearch?apiKey=K&trackingId=T&keyword=W&numItems=N
//       &offerSortType=price&offerSortOrder=asc|desc&numOffersPerProduct=M
//       the shopping search. K and T must be the key and tracking id of one country of the
//       deployment configuration (401 otherwise); answers up to N products whose name holds
//       every word of W, each with up to M offers sorted by price.
//   /livexml/2.2/DOC/query;offer-results;product-results?qry=W&srt=pa
//   /livexml/2.2/DOC/price-comparison;product-offers?pid=P&srt=pa
//       the Pangora channels. DOC is "demo-uk.portal.xml" or "demo-it.portal.xml" (the demo
//       account) or the configured German channel document (the product's own account); every
//       request needs that account as HTTP basic authentication (401 otherwise).
//
// Switches: --set priceoffers=FILE (the fixture, JSON; default: devserver/fixtures/
// price-offers.json), --set priceconfig=FILE (the deployment configuration whose hosts,
// namespaces, keys and accounts count; default: the one in force, $VANTRO_CONFIG).
//
// Fixture: {"products": [{"name", "pid", "offers": [{"name", "store", "mid", "price",
// "currency", "shipping", "url", "description", "storeNotes", "image": {"url", "width",
// "height"}, "logo": {...}}]}]}. A member that is missing gives no element (or attribute) in
// the answers; an empty one gives an empty element.
#include "devserver/DemoShops.h"
#include "devserver/DevServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <locale.h>
#include <optional>
#include <sstream>

#include "platform/config/Config.h"
#include "platform/text/Text.h"

namespace devserver {

namespace {

using nlohmann::json;

// Endings of the "shopping.apikey." and "shopping.trackingid." settings. A country that is not
// listed here is refused with 401 even if the configuration has its key.
const char* const kCountrySuffixes[] = {"default", "fr", "uk", "us", "au"};

// Checks only the outer shape, an object with a "products" array. The products themselves are not
// checked here; Member reads whatever is missing or of another type as absent.
std::optional<json> LoadFixture(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    // The false turns parse exceptions off: malformed text comes back as a discarded value, which
    // the next test catches.
    json fixture = json::parse(in, nullptr, false);
    if (fixture.is_discarded() || !fixture.is_object() || !fixture.contains("products") ||
        !fixture["products"].is_array())
        return std::nullopt;
    return fixture;
}

// The offers of the "priceoffers" setting (the built-in fixture without it); when they cannot
// be read the response says so with 500.
std::optional<json> LoadFixture(const Options& options, httplib::Response& res)
{
    // Runs once per request, so an edited fixture file counts from the next request on, without a
    // restart.
    auto fixture = LoadFixture(options.Setting("priceoffers").empty() ? std::filesystem::path(VANTRO_PRICE_FIXTURE)
                                                                     : options.SettingPath("priceoffers"));
    // The response is complete at this point; a caller that gets nullopt only has to return.
    if (!fixture) {
        res.status = 500;
        res.set_content("price fixture missing or malformed\n", "text/plain");
    }
    return fixture;
}

// An empty path selects the deployment configuration in force. The handlers call this per request
// too, so changes to a file named by "priceconfig" are picked up while the server runs.
platform::CConfig LoadConfig(const std::filesystem::path& path)
{
    if (path.empty())
        return platform::LoadDeploymentConfig();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return platform::CConfig::Parse(text.str());
}

std::string Value(const platform::CConfig& config, const std::string& name)
{
    return platform::WideToUtf8(config.Get(name));
}

// Lower case for comparing, on wide characters so that letters outside ASCII are folded as well.
std::wstring Lower(const std::string& utf8)
{
    // The process locale may fold ASCII letters only, so a UTF-8 locale of its own is used. It is
    // created on the first call and kept for the life of the process; where the system has no
    // "C.UTF-8" the process locale serves instead.
    static locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::wstring text = platform::Utf8ToWide(utf8);
    for (wchar_t& c : text)
        c = utf8Locale ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), utf8Locale))
                       : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Every blank-separated word of the search text is part of the product's name, in any letter
// case. An empty search finds nothing.
bool Matches(const std::string& name, const std::string& search)
{
    // Words are looked for as substrings and in no particular order: "red shoe" finds "Shoes,
    // RED", as both "red" and "shoe" occur in "shoes, red".
    const std::wstring haystack = Lower(name);
    std::wistringstream words(Lower(search));
    std::wstring word;
    // Stays false when the search holds no word at all, which also covers a search of blanks only.
    bool any = false;
    while (words >> word) {
        any = true;
        if (haystack.find(word) == std::wstring::npos)
            return false;
    }
    return any;
}

// Only string members count, so numbers in the fixture must be quoted: "price": "9.99" is read,
// "price": 9.99 is taken as missing. Since a missing member and an empty one both return "",
// present is the way to tell them apart.
std::string Member(const json& object, const char* name, bool* present = nullptr)
{
    // The order matters: operator[] on a const json object needs an existing key, so contains has
    // to come first.
    const bool has = object.is_object() && object.contains(name) && object[name].is_string();
    if (present)
        *present = has;
    return has ? object[name].get<std::string>() : std::string();
}

bool Has(const json& object, const char* name)
{
    bool present = false;
    Member(object, name, &present);
    return present;
}

// The member's text, escaped for markup. A missing member gives "", so an attribute written
// directly with this is present but empty, unlike one built by Attribute.
std::string Text(const json& object, const char* name)
{
    return HtmlEscape(Member(object, name));
}

// An element with the member's text, or nothing when the member is missing.
std::string Element(const std::string& tag, const json& object, const char* name, const std::string& attributes = "")
{
    if (!Has(object, name))
        return std::string();
    // Only the member's text is escaped. The tag and attributes go in unchanged, so attributes
    // must be finished markup with a leading blank, as Attribute returns it.
    return "<" + tag + attributes + ">" + Text(object, name) + "</" + tag + ">";
}

// The leading blank lets results be joined straight to a tag name or to one another: currency
// "GBP" gives currency="GBP" with a blank before it, and a missing member leaves no gap.
std::string Attribute(const char* attr, const json& object, const char* name)
{
    if (!Has(object, name))
        return std::string();
    return std::string(" ") + attr + "=\"" + Text(object, name) + "\"";
}

// Reads the number at the start of the text, so "12.50 EUR" counts as 12.5. Text that does not
// start with a number counts as 0 and therefore comes first in ascending order.
double PriceOf(const json& offer)
{
    const std::string text = Member(offer, "price");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

// The product's offers in the order the request asks for (stable, so equal prices keep the
// fixture's order).
std::vector<json> SortedOffers(const json& product, bool byPrice, bool descending, std::size_t limit)
{
    std::vector<json> offers;
    if (product.contains("offers") && product["offers"].is_array())
        for (const json& offer : product["offers"])
            offers.push_back(offer);
    // Sorting must come before the cut, so that the limit keeps the best prices: 30, 10, 20 with a
    // limit of 2 gives 10, 20 ascending and 30, 20 descending.
    if (byPrice)
        std::stable_sort(offers.begin(), offers.end(), [descending](const json& a, const json& b) {
            // Both directions use a strict comparison, which stable_sort requires; equal prices
            // must compare false either way.
            return descending ? PriceOf(a) > PriceOf(b) : PriceOf(a) < PriceOf(b);
        });
    if (offers.size() > limit)
        offers.resize(limit);
    return offers;
}

// A count from the query, between 0 and 1000. "0" is valid and asks for none, "5000" becomes 1000,
// and "", "-1" or "12x" give the fallback.
std::size_t Count(const httplib::Request& req, const char* name, std::size_t fallback)
{
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A text without digits leaves end at its start, so the test of *end refuses it as well as
    // trailing characters. A number too large for long comes back as the largest long and is
    // capped below.
    if (text.empty() || *end != '\0' || value < 0)
        return fallback;
    return static_cast<std::size_t>(std::min<long>(value, 1000));
}

// --- shopping search -----------------------------------------------------------------------

std::string ShoppingPicture(const char* tag, const json& picture)
{
    // Anything but an object gives no picture. Width and height pass through Member, so they too
    // must be strings in the fixture.
    if (!picture.is_object())
        return std::string();
    return std::string("<") + tag + Attribute("width", picture, "width") + Attribute("height", picture, "height") +
           ">" + Element("sourceURL", picture, "url") + "</" + tag + ">";
}

// One offer of the shopping answer. The index only forms the id: the caller counts from 1 for each
// product, so "o1" occurs once per product and is not unique in the whole answer.
std::string ShoppingOffer(const json& offer, std::size_t index)
{
    std::string xml = "<offer id=\"o" + std::to_string(index) + "\">";
    xml += Element("name", offer, "name");
    xml += Element("description", offer, "description");
    // The contains test guards the operator[] on the const offer, here and for the logo below.
    if (offer.contains("image"))
        xml += "<imageList>" + ShoppingPicture("image", offer["image"]) + "</imageList>";
    xml += Element("offerURL", offer, "url");
    // The one currency member of the offer serves both the price and the shipping cost; without it
    // both elements are written with no currency attribute.
    xml += Element("basePrice", offer, "price", Attribute("currency", offer, "currency"));
    xml += Element("shippingCost", offer, "shipping", Attribute("currency", offer, "currency"));
    xml += Element("storeNotes", offer, "storeNotes");
    // The store element is written even if the offer has neither "mid" nor "store"; only its id
    // and name are left out.
    xml += "<store" + Attribute("id", offer, "mid") + ">" + Element("name", offer, "store");
    if (offer.contains("logo"))
        xml += ShoppingPicture("logo", offer["logo"]);
    xml += "</store></offer>";
    return xml;
}

bool ShoppingCredentialsValid(const platform::CConfig& config, const std::string& key, const std::string& tracking)
{
    // Key and tracking id are compared under the same suffix, so the uk key together with the us
    // tracking id is refused.
    for (const char* suffix : kCountrySuffixes) {
        if (key == Value(config, std::string("shopping.apikey.") + suffix) &&
            tracking == Value(config, std::string("shopping.trackingid.") + suffix))
            return true;
    }
    return false;
}

// Credentials are checked before the fixture is read, so a wrong key is answered with 401 even
// when the fixture is unreadable.
void GeneralSearch(const Options& options, const httplib::Request& req, httplib::Response& res)
{
    const platform::CConfig config = LoadConfig(options.SettingPath("priceconfig"));
    const std::string urn = HtmlEscape(Value(config, "shopping.namespace"));
    // Leaves GeneralSearchResponse open. The error answer and the result both begin with this head
    // and must close the element themselves.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneralSearchResponse xmlns=\"" + urn + "\">";
    if (!ShoppingCredentialsValid(config, req.get_param_value("apiKey"), req.get_param_value("trackingId"))) {
        res.status = 401;
        res.set_content(head + "<exceptions exceptionCount=\"1\"><exception type=\"error\"><code>1001</code>"
                               "<message>Invalid API key or tracking id</message></exception></exceptions>"
                               "</GeneralSearchResponse>\n",
                        "text/xml; charset=utf-8");
        return;
    }
    const auto fixture = LoadFixture(options, res);
    if (!fixture)
        return;
    const std::string keyword = req.get_param_value("keyword");
    const std::size_t numItems = Count(req, "numItems", 5);
    const std::size_t numOffers = Count(req, "numOffersPerProduct", 5);
    const bool byPrice = req.get_param_value("offerSortType") == "price";
    const bool descending = req.get_param_value("offerSortOrder") == "desc";
    // Offers are left out only for exactly "false"; a request without the parameter gets them.
    const bool withOffers = req.get_param_value("showProductOffers") != "false";

    std::string items;
    std::size_t matched = 0;
    for (const json& product : (*fixture)["products"]) {
        // Matched counts the products written, not all that would match: with numItems=2 and four
        // matching names, matchedItemCount is 2.
        if (!Matches(Member(product, "name"), keyword) || matched >= numItems)
            continue;
        ++matched;
        items += "<product id=\"" + Text(product, "pid") + "\">" + Element("name", product, "name");
        if (withOffers) {
            const auto offers = SortedOffers(product, byPrice, descending, numOffers);
            // The total is taken after the cut, so seven offers with numOffersPerProduct=3 are
            // reported as 3.
            items += "<offers totalResults=\"" + std::to_string(offers.size()) + "\">";
            for (std::size_t i = 0; i < offers.size(); ++i)
                items += ShoppingOffer(offers[i], i + 1);
            items += "</offers>";
        }
        items += "</product>";
    }
    // The category element is there even when nothing matched; then both counts are 0 and items is
    // empty.
    res.set_content(head + "<categories matchedCategoryCount=\"" + std::string(matched ? "1" : "0") +
                        "\"><category id=\"1\"><items matchedItemCount=\"" + std::to_string(matched) + "\">" + items +
                        "</items></category></categories></GeneralSearchResponse>\n",
                    "text/xml; charset=utf-8");
}

// --- Pangora livexml -----------------------------------------------------------------------

std::string Base64(const std::string& bytes)
{
    static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Three bytes form 24 bits, read as four groups of six: "Man" becomes "TWFu". Writing i + 2 <
    // size, rather than subtracting from the unsigned size, keeps inputs shorter than two bytes
    // from wrapping around.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes above 127, as in UTF-8 text, from being sign-extended over the
        // other bits.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    // One or two bytes may be left over; they are filled up with zero bits and padded to four
    // characters: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

// The account a channel document belongs to; false for a document that is no channel.
bool ChannelAccount(const platform::CConfig& config, const std::string& document, std::string& user, std::string& password)
{
    // The demo documents have fixed names and share one account, while the German document's name
    // comes from the configuration, as its account does.
    if (document == "demo-uk.portal.xml" || document == "demo-it.portal.xml") {
        user = Value(config, "pangora.demo.user");
        password = Value(config, "pangora.demo.password");
        return true;
    }
    if (document == Value(config, "pangora.document.de")) {
        user = Value(config, "pangora.own.user");
        password = Value(config, "pangora.own.password");
        return true;
    }
    // User and password are left untouched here, so the caller must not use them after false.
    return false;
}

// Takes the same fixture offers as ShoppingOffer but under this service's names: the offer's name
// and the store become "label" elements, the currency a "cur" attribute.
std::string PangoraOffer(const json& offer)
{
    std::string xml = "<offer>";
    xml += Element("label", offer, "name");
    xml += Element("price", offer, "price", Attribute("cur", offer, "currency"));
    xml += Element("url", offer, "url");
    xml += "<merchant" + Attribute("mid", offer, "mid") + ">" + Element("label", offer, "store");
    // Shipping is an attribute of charge, so the whole element depends on the member being there;
    // Attribute alone would leave a charge without a price.
    if (Has(offer, "shipping"))
        xml += "<charge type=\"shipping\"" + Attribute("price", offer, "shipping") + "/>";
    xml += "</merchant></offer>";
    return xml;
}

// Chooses the body that Livexml builds; the account check and the outer livexml element are the
// same for both.
enum class PangoraRequest { Query, Offers };

// Checks run from channel to account to fixture, giving 404, 401 or 500, since the expected
// account is known only once the channel is.
void Livexml(PangoraRequest kind, const Options& options, const httplib::Request& req, httplib::Response& res)
{
    const platform::CConfig config = LoadConfig(options.SettingPath("priceconfig"));
    std::string user, password;
    // The first group of the route's pattern is the document name, so a route leading here must
    // capture it as group 1.
    if (!ChannelAccount(config, req.matches[1].str(), user, password)) {
        res.status = 404;
        res.set_content("<html><body>no such channel</body></html>\n", "text/html");
        return;
    }
    // The expected header is built and compared as a whole: user "u" with password "p" must send
    // "Basic dTpw". A missing header reads as "" and fails.
    if (req.get_header_value("Authorization") != "Basic " + Base64(user + ":" + password)) {
        res.status = 401;
        // HTTP asks for this header with a 401; clients that send credentials only after a
        // challenge depend on it.
        res.set_header("WWW-Authenticate", "Basic realm=\"livexml\"");
        res.set_content("<html><body>authentication required</body></html>\n", "text/html");
        return;
    }
    const auto fixture = LoadFixture(options, res);
    if (!fixture)
        return;
    // Only "pa" sorts, by ascending price; with any other value the offers stay in fixture order.
    const bool byPrice = req.get_param_value("srt") == "pa";
    std::string body;
    if (kind == PangoraRequest::Query) {
        const std::string query = req.get_param_value("qry");
        // Two strings, because the answer lists all products first and all offers after them,
        // while one pass over the fixture yields both.
        std::string products, offers;
        for (const json& product : (*fixture)["products"]) {
            if (!Matches(Member(product, "name"), query))
                continue;
            products += "<product pid=\"" + Text(product, "pid") + "\">" + Element("label", product, "name") + "</product>";
            // The limit and the order apply within a product: two matching products with five
            // offers each give six offers, three sorted ones after another three, not one list
            // sorted throughout.
            for (const json& offer : SortedOffers(product, byPrice, false, 3))
                offers += PangoraOffer(offer);
        }
        body = "<query><product-results>" + products + "</product-results><offer-results>" + offers +
               "</offer-results></query>";
    } else {
        const std::string pid = req.get_param_value("pid");
        std::string offers;
        for (const json& product : (*fixture)["products"]) {
            // Member gives "" for a product without a pid, so an empty pid in the request would
            // match such products if it were not ruled out first. The loop goes on after a match,
            // so products sharing a pid are merged.
            if (pid.empty() || Member(product, "pid") != pid)
                continue;
            for (const json& offer : SortedOffers(product, byPrice, false, 1000))
                offers += PangoraOffer(offer);
        }
        // The pid comes back from the request and is escaped to keep the XML well formed. An
        // unknown pid is no error: it gives a product-offers element without offers.
        body = "<price-comparison><product-offers pid=\"" + HtmlEscape(pid) + "\">" + offers +
               "</product-offers></price-comparison>";
    }
    res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<livexml version=\"2.2\" xmlns=\"" +
                        HtmlEscape(Value(config, "pangora.namespace")) + "\">" + body + "</livexml>\n",
                    "text/xml; charset=utf-8");
}

} // namespace

} // namespace devserver

// The handlers hold options by reference. That works because main declares options before the
// server and keeps both until listening ends.
VANTRO_DEVSERVER_ROUTES(priceservices)
{
    using namespace devserver;
    server.Get("/publisher/3.0/rest/GeneralSearch", [&options](const httplib::Request& req, httplib::Response& res) {
        GeneralSearch(options, req, res);
    });
    // The path is a regular expression: the escaped dots match only "2.2", and the group takes one
    // path segment, without a slash, as the document name for Livexml.
    server.Get(R"(/livexml/2\.2/([^/]+)/query;offer-results;product-results)",
               [&options](const httplib::Request& req, httplib::Response& res) {
                   Livexml(PangoraRequest::Query, options, req, res);
               });
    server.Get(R"(/livexml/2\.2/([^/]+)/price-comparison;product-offers)",
               [&options](const httplib::Request& req, httplib::Response& res) {
                   Livexml(PangoraRequest::Offers, options, req, res);
               });
}
