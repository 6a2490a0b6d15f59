#pragma once

#include <string>

#include "platform/resources/ResourceModule.h"

namespace vantro {

// Ids of the module's string table.
enum StringId : unsigned {
    IDS_PROJNAME = 101,          // "Vantro"
    IDS_SEARCHING = 102,
    IDS_NO_PRICES = 103,
    IDS_PRICES_FOUND = 104,
    IDS_GO_BACK = 105,           // "Go back to %s at %s"
    IDS_MORE_SHOPS = 106,
    IDS_LESS_SHOPS = 107,
    IDS_UPDATE_AVAILABLE = 108,
    IDS_UPDATE_CLOSE_IE = 109,
    IDS_WARNING = 110,
    IDS_DOWNLOADING = 111,       // "Downloading update (%d k / %d k)"
    IDS_SHIPPING_COST = 112,
    IDS_STOCK_STATUS = 113,
    IDS_VISIT_SHOP = 114,
    IDS_COUPONS_AVAILABLE = 116,
    IDS_DEALS = 117,
    IDS_COUPONS = 118,
};

// Ids of the module's icons (16 by 16, 32 bits per pixel).
enum IconId : unsigned {
    IDI_LOGO = 203,              // the logo in colour
    IDI_LOGO_GREY = 204,         // the same logo in shades of grey
};

// The module's resources in the user interface language (German when the locale's language is
// de, else English): those of the loaded module (platform::CResourceModule::OfModuleContaining),
// or the source tree's when the add-on's code is linked into a program (the tests). Loaded once
// per language and kept while the module is loaded.
const platform::CResourceModule& GetModuleResources();

// The text of a string id in the user interface language; empty when it cannot be loaded.
std::wstring LoadModuleString(unsigned id);

// An icon of the module, or null.
const platform::Icon* LoadModuleIcon(unsigned id);

} // namespace vantro
