// What every price service produces and how one is chosen: the offer record, the list of
// offers of the current page, the service interface and the escaping of a searched value.
#pragma once

#include <string>
#include <vector>

namespace vantro {

// One offer of one store. Every value is kept exactly as the service sent it: prices, costs
// and sizes stay text, nothing is trimmed or converted. The field order is the order in which
// the overlay's page script receives them.
struct COffer {
    std::wstring text;            // title of the offer
    std::wstring shop;            // name of the store
    std::wstring price;           // price of the item
    std::wstring shipping = L"0.0";  // shipping cost; empty when the service sent an empty value
    std::wstring curr;            // currency of price and shipping
    std::wstring url;             // link to the offer at the store
    std::wstring description;     // description of the offer
    std::wstring stockstatus;     // the store's notes
    std::wstring delivery;        // delivery terms
    std::wstring payment;         // payment terms
    std::wstring logo;            // URL of a picture of the product
    std::wstring logoWidth;       // width attribute of that picture
    std::wstring logoHeight;      // height attribute of that picture
    std::wstring shoplogo;        // URL of the store's logo
    std::wstring shoplogoWidth;   // width attribute of the logo
    std::wstring shoplogoHeight;  // height attribute of the logo
    bool visible = true;          // the offer gets a row in the overlay

    bool operator==(const COffer&) const = default;
};

// The offers of one page, in the order of the service's answer. Used as: clear() (remove
// all), push_back (append), erase(begin() + i) (remove at an index), size(), operator[].
using OfferList = std::vector<COffer>;

// A price service. Implementations carry no state from one lookup to the next.
class IShopService {
public:
    virtual ~IShopService() = default;

    // Looks the product up and leaves the offers found in `offers`, in response order. A
    // failed lookup shows only as an empty (or unchanged) list; nothing is thrown.
    virtual void RetrieveDataProductName(std::wstring productName, std::wstring country,
                                         std::wstring partnerId, OfferList& offers) = 0;
};

// Runs one lookup with the service the shop's `service` value names: "pangora" (exactly)
// selects the Pangora service, every other value the shopping search service.
void RetrieveOffers(std::wstring service, std::wstring productName, std::wstring country,
                    std::wstring partnerId, OfferList& offers);

// The value to put after "=" in a request URL: UTF-8, with every byte other than ASCII
// letters, digits, the characters !'()*-./:_~ and "%" written as "%" and two lower-case hex
// digits. An escaped form longer than 1023 characters gives the empty text.
std::wstring EscapeQueryValue(const std::wstring& value);

// The partner id as it goes into a URL: taken as it is stored, except that every character
// that cannot stand in a URL's query (controls, the space, non-ASCII characters as their UTF-8
// bytes, and "#", so that it cannot end the query, and the other characters that URLs never
// carry: " < > [ \ ] ^ ` { | }) is written as "%" and two lower-case hex digits.
std::wstring EscapePartnerId(const std::wstring& partnerId);

} // namespace vantro
