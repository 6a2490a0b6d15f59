// The demo shops of vantro-devserver, shared with the product web site's pages.
#pragma once

#include <string>
#include <vector>

namespace devserver {

struct DemoProduct {
    std::string slug;
    std::string name;
    std::string price;
    std::string description;
};

struct DemoShop {
    std::string id;  // path prefix and the first label of its host names
    std::string title;
    std::string colour;
    std::vector<DemoProduct> products;
};

const std::vector<DemoShop>& DemoShops();

// Text for HTML content and attribute values.
std::string HtmlEscape(const std::string& text);

} // namespace devserver
