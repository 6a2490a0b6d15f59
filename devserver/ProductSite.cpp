// The product's own web site and the partner comparison site, as the browser and the add-on
// meet them:
//
//   /tracking/[?id=ID]          sets the cookie VantroId (ID, else --set partnerid=..., else
//                               "partner-4711"); the add-on reads it as its partner id
//   /deals/?storeid=S&partnerid=P   the deals page of one shop; lists that shop's coupon
//                               line of <root>/coupons.txt when there is one
//   /demo/[?fid=P]              the demo page, with links to the demo shops' product pages
//   /zelko/start/HASH/ie/?fid=P the first-start notification of the partner site
//
// Links to the demo shops use the host names www.kettleworld.test and shop.teapotcorner.test
// on the port of the request; the browser maps every .test host to 127.0.0.1.
#include "devserver/DemoShops.h"
#include "devserver/DevServer.h"

#include <cctype>
#include <fstream>

namespace devserver {

namespace {

bool IsToken(const std::string& text)
{
    if (text.empty() || text.size() > 64)
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

std::string PortOf(const httplib::Request& req)
{
    std::string host = req.get_header_value("Host");
    auto colon = host.rfind(':');
    return colon == std::string::npos ? std::string() : host.substr(colon);
}

std::string SitePage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title><style>body{font-family:sans-serif;margin:0;color:#222}"
           "header{background:#ec5b14;color:#fff;padding:14px 24px;font-size:22px;font-weight:bold}"
           "main{padding:18px 24px}.deal{border:1px solid #ddd;padding:10px;margin:8px 0}</style></head>\n<body>"
           "<header>Vantro</header><main>" + body + "</main></body></html>\n";
}

std::string ShopHost(const DemoShop& shop)
{
    return shop.id == "kettleworld" ? "www.kettleworld.test" : "shop." + shop.id + ".test";
}

} // namespace

VANTRO_DEVSERVER_ROUTES(productsite)
{
    server.Get("/tracking/", [&options](const httplib::Request& req, httplib::Response& res) {
        std::string id = req.get_param_value("id");
        if (!IsToken(id))
            id = options.Setting("partnerid", "partner-4711");
        if (!IsToken(id))
            id = "partner-4711";
        res.set_header("Set-Cookie", "VantroId=" + id + "; Path=/; Max-Age=31536000");
        res.set_content(SitePage("Vantro", "<h2>Thank you for installing Vantro</h2><p>Partner " + HtmlEscape(id) +
                                               "</p>"),
                        "text/html; charset=utf-8");
    });

    server.Get("/deals/", [&options](const httplib::Request& req, httplib::Response& res) {
        std::string store = req.get_param_value("storeid");
        std::string partner = req.get_param_value("partnerid");
        std::string body = "<h2 id=\"dealsTitle\">Deals for store " + HtmlEscape(store) + "</h2>";
        std::ifstream coupons(options.root / "coupons.txt");
        std::string line;
        while (!store.empty() && std::getline(coupons, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
                fields.push_back(line.substr(start, bar - start));
            fields.push_back(line.substr(start));
            if (fields.size() >= 4 && fields[3] == store)
                body += "<div class=\"deal\"><b>" + HtmlEscape(fields[0]) + "</b>: " + HtmlEscape(fields[1]) +
                        " coupons, " + HtmlEscape(fields[2]) + " deals</div>";
        }
        body += "<p>Partner: <span id=\"partner\">" + HtmlEscape(partner) + "</span></p>";
        res.set_content(SitePage("Vantro deals", body), "text/html; charset=utf-8");
    });

    server.Get("/demo/", [](const httplib::Request& req, httplib::Response& res) {
        std::string body = "<h2 id=\"demoTitle\">Welcome to Vantro</h2><p>Vantro finds other shops' prices while "
                           "you look at a product. Try one of these pages:</p><ul>";
        for (const auto& shop : DemoShops())
            for (const auto& product : shop.products)
                body += "<li><a href=\"http://" + ShopHost(shop) + PortOf(req) + "/" + shop.id + "/product/" +
                        product.slug + ".html\">" + HtmlEscape(product.name) + " at " + shop.title + "</a></li>";
        body += "</ul><p>Partner: <span id=\"partner\">" + HtmlEscape(req.get_param_value("fid")) + "</span></p>";
        res.set_content(SitePage("Vantro demo", body), "text/html; charset=utf-8");
    });

    server.Get(R"(/zelko/start/([^/]*)/ie/)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain");
    });
}

} // namespace devserver
