// Two demo shops for the browser: "Kettle World" and "Teapot Corner", each with a home page,
// a category page and product pages. Both live under their own path prefix, so that the
// browser can reach them under their own host names (mapped to 127.0.0.1 by the browser).
//
//   /kettleworld/                      shop home (not a product page)
//   /kettleworld/category/kettles.html category page (not a product page)
//   /kettleworld/product/SLUG.html     product page; ?pad=N appends N bytes of filler text
//   /kettleworld/banner.html           the advertising frame inside every product page
// and the same below /teapotcorner/.
//
// The product name stands in <h1 id="productTitle"> on Kettle World and in
// <span class="name"> of <div id="item"> on Teapot Corner, so the catalogue rows name two
// different product-name paths.
#include "devserver/DemoShops.h"
#include "devserver/DevServer.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace devserver {

const std::vector<DemoShop>& DemoShops()
{
    static const std::vector<DemoShop> shops = {
        {"kettleworld", "Kettle World", "#1f6fb2",
         {{"blue-kettle-xl-2000", "Blue Kettle XL 2000", "49.90", "A 1.7 litre kettle in blue steel."},
          {"steel-teapot-classic", "Steel Teapot Classic", "29.95", "A brushed-steel teapot for six cups."},
          {"glass-kettle-aurora", "Glass Kettle Aurora", "59.00", "A glass kettle with blue light."}}},
        {"teapotcorner", "Teapot Corner", "#8a4b16",
         {{"steel-teapot-classic", "Steel Teapot Classic", "27.50", "Brushed steel, six cups, lid with hinge."},
          {"blue-kettle-xl-2000", "Blue Kettle XL 2000", "46.99", "The blue kettle, 1.7 litres."},
          {"porcelain-teapot-rose", "Porcelain Teapot Rose", "19.90", "White porcelain with roses."}}},
    };
    return shops;
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

namespace {

std::string Page(const DemoShop& shop, const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) + " - " + shop.title +
           "</title>\n<style>body{font-family:sans-serif;margin:0;background:#fafafa;color:#222}"
           "header{background:" + shop.colour + ";color:#fff;padding:14px 24px;font-size:22px;font-weight:bold}"
           "header a{color:#fff;text-decoration:none}main{padding:18px 24px 18px 300px}"
           ".price{font-size:20px;color:#c0392b;font-weight:bold}.pad{color:#bbb;font-size:9px}"
           "iframe{border:1px solid #ccc;width:300px;height:60px}</style></head>\n<body>"
           "<header><a href=\"/" + shop.id + "/\">" + shop.title + "</a></header>\n<main>" + body +
           "</main></body></html>\n";
}

const DemoProduct* FindProduct(const DemoShop& shop, const std::string& slug)
{
    for (const auto& p : shop.products)
        if (p.slug == slug)
            return &p;
    return nullptr;
}

std::string ProductList(const DemoShop& shop)
{
    std::string list = "<ul>";
    for (const auto& p : shop.products)
        list += "<li><a href=\"/" + shop.id + "/product/" + p.slug + ".html\">" + HtmlEscape(p.name) + "</a></li>";
    return list + "</ul>";
}

std::string ProductBody(const DemoShop& shop, const DemoProduct& product)
{
    std::string name = shop.id == "kettleworld"
                           ? "<h1 id=\"productTitle\">" + HtmlEscape(product.name) + "</h1>"
                           : "<div id=\"item\"><span class=\"name\">" + HtmlEscape(product.name) + "</span></div>";
    return name + "<p class=\"price\">EUR " + product.price + "</p><p>" + HtmlEscape(product.description) +
           "</p><p><button>Add to basket</button></p>"
           "<iframe id=\"banner\" src=\"/" + shop.id + "/banner.html\"></iframe>"
           "<p><a href=\"/" + shop.id + "/\">More from " + shop.title + "</a></p>";
}

void RegisterShop(httplib::Server& server, const DemoShop& shop)
{
    const std::string base = "/" + shop.id;
    server.Get(base + "/", [&shop](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page(shop, "Welcome", "<h2>Welcome to " + shop.title + "</h2>" + ProductList(shop)),
                        "text/html; charset=utf-8");
    });
    server.Get(base + "/category/kettles.html", [&shop](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page(shop, "Kettles", "<h2>Kettles and teapots</h2>" + ProductList(shop)),
                        "text/html; charset=utf-8");
    });
    server.Get(base + "/banner.html", [&shop](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><body style=\"margin:4px;font:12px sans-serif\">Free delivery at " +
                            shop.title + " this week!</body></html>",
                        "text/html; charset=utf-8");
    });
    server.Get(base + R"(/product/([a-z0-9-]+)\.html)", [&shop](const httplib::Request& req, httplib::Response& res) {
        const DemoProduct* product = FindProduct(shop, req.matches[1]);
        if (!product) {
            res.status = 404;
            res.set_content(Page(shop, "Not found", "<h2>No such product</h2>"), "text/html; charset=utf-8");
            return;
        }
        std::string body = ProductBody(shop, *product);
        // Filler for pages of a given size (benchmarks): plain paragraphs after the product.
        long pad = std::strtol(req.get_param_value("pad").c_str(), nullptr, 10);
        if (pad > 0) {
            pad = std::min<long>(pad, 16L << 20);
            std::string filler = "<p class=\"pad\">";
            const std::string words = "kettle teapot steel water boil cup lid spout handle ";
            while (static_cast<long>(filler.size()) < pad)
                filler += words;
            body += filler + "</p>";
        }
        res.set_content(Page(shop, product->name, body), "text/html; charset=utf-8");
    });
}

} // namespace

// A small picture with a label, for the store logos and product photos that the price
// services' answers point at (images.*.test on this port).
static std::string LabelPicture(const std::string& label, int width, int height, const std::string& colour)
{
    // A long label is squeezed into the picture (4 pixels free at each side) rather than cut.
    const int room = width - 8;
    const bool squeeze = label.size() * 11 * 0.62 > room;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\"><rect width=\"100%\" height=\"100%\" rx=\"4\" fill=\"" + colour +
           "\"/><text x=\"50%\" y=\"55%\" dominant-baseline=\"middle\" text-anchor=\"middle\" "
           "font-family=\"sans-serif\" font-size=\"" + std::string(squeeze ? "9" : "11") + "\"" +
           (squeeze ? " textLength=\"" + std::to_string(room) + "\" lengthAdjust=\"spacingAndGlyphs\"" : std::string()) +
           " font-weight=\"bold\" fill=\"#fff\">" + HtmlEscape(label) + "</text></svg>";
}

static std::string ColourOf(const std::string& name)
{
    static const char* const colours[] = {"#1f6fb2", "#8a4b16", "#2e8b57", "#7b3fa0", "#b8860b", "#c0392b"};
    unsigned hash = 0;
    for (char c : name)
        hash = hash * 31 + static_cast<unsigned char>(c);
    return colours[hash % 6];
}


VANTRO_DEVSERVER_ROUTES(demoshops)
{
    for (const auto& shop : DemoShops())
        RegisterShop(server, shop);
    server.Get(R"(/stores/([a-z0-9-]+)\.gif)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(LabelPicture(req.matches[1], 88, 31, ColourOf(req.matches[1])), "image/svg+xml");
    });
    // Merchant logos of the Pangora answers carry the merchant id: the fixture names the store.
    auto stores = std::make_shared<std::map<std::string, std::string>>();
    {
        std::filesystem::path fixture = options.Setting("priceoffers").empty() ? std::filesystem::path(VANTRO_PRICE_FIXTURE)
                                                                              : options.SettingPath("priceoffers");
        std::ifstream in(fixture);
        nlohmann::json offers = nlohmann::json::parse(in, nullptr, false);
        if (offers.is_object() && offers.contains("products") && offers["products"].is_array())
            for (const auto& product : offers["products"])
                if (product.is_object() && product.contains("offers") && product["offers"].is_array())
                    for (const auto& offer : product["offers"])
                        if (offer.is_object() && offer.contains("mid") && offer["mid"].is_string() &&
                            offer.contains("store") && offer["store"].is_string())
                            (*stores)[offer["mid"].get<std::string>()] = offer["store"].get<std::string>();
    }
    server.Get(R"(/images/merchants/p/([0-9]+)/90x30\.gif)", [stores](const httplib::Request& req, httplib::Response& res) {
        auto it = stores->find(req.matches[1]);
        std::string name = it == stores->end() ? "shop " + std::string(req.matches[1]) : it->second;
        res.set_content(LabelPicture(name, 90, 30, ColourOf(name)), "image/svg+xml");
    });
    server.Get(R"(/products/([0-9]+)\.jpg)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(LabelPicture("photo", 100, 100, "#999999"), "image/svg+xml");
    });
}


} // namespace devserver
