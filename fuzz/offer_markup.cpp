// Service values of any kind must never change the shape of an offer row: the row of an offer
// has the same markup characters as the row of a plain offer with the same empty fields and
// the same usable addresses, and its popup call keeps its eleven quoted arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "addon/display/MarkupText.h"
#include "addon/display/OfferRows.h"

namespace {

size_t CountOf(const std::wstring& s, wchar_t c)
{
    size_t n = 0;
    for (wchar_t x : s)
        n += x == c;
    return n;
}

// Unescaped apostrophes inside the popup call.
size_t QuotesInCall(const std::wstring& row)
{
    const size_t start = row.find(L"vx_showProductInfo(");
    const size_t end = row.find(L", event);\"", start);
    if (start == std::wstring::npos || end == std::wstring::npos)
        return 0;
    size_t quotes = 0;
    for (size_t i = start; i < end; ++i) {
        if (row[i] == L'\\')
            ++i;
        else if (row[i] == L'\'')
            ++quotes;
    }
    return quotes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sixteen fields separated by 0x01; each byte becomes one character (bytes above 0x7f map to
    // characters beyond Latin-1 so that wide characters are exercised too).
    std::vector<std::wstring> fields(16);
    size_t field = 0;
    for (size_t i = 0; i < size && field < fields.size(); ++i) {
        if (data[i] == 0x01) {
            ++field;
            continue;
        }
        fields[field].push_back(data[i] < 0x80 ? static_cast<wchar_t>(data[i]) : static_cast<wchar_t>(0x2000 + data[i]));
    }
    vantro::COffer offer;
    std::wstring* slots[] = {&offer.text,        &offer.shop,      &offer.price,         &offer.shipping,
                             &offer.curr,        &offer.url,       &offer.description,   &offer.stockstatus,
                             &offer.delivery,    &offer.payment,   &offer.logo,          &offer.logoWidth,
                             &offer.logoHeight,  &offer.shoplogo,  &offer.shoplogoWidth, &offer.shoplogoHeight};
    vantro::COffer plain;
    std::wstring* plainSlots[] = {&plain.text,       &plain.shop,     &plain.price,         &plain.shipping,
                                  &plain.curr,       &plain.url,      &plain.description,   &plain.stockstatus,
                                  &plain.delivery,   &plain.payment,  &plain.logo,          &plain.logoWidth,
                                  &plain.logoHeight, &plain.shoplogo, &plain.shoplogoWidth, &plain.shoplogoHeight};
    for (size_t i = 0; i < fields.size(); ++i) {
        *slots[i] = fields[i];
        *plainSlots[i] = fields[i].empty() ? L"" : L"x";
    }
    plain.url = vantro::IsWebAddress(offer.url) ? L"http://x" : L"";
    plain.logo = vantro::IsWebAddress(offer.logo) ? L"http://x" : L"";
    plain.shoplogo = vantro::IsWebAddress(offer.shoplogo) ? L"http://x" : L"";

    const bool hidden = size % 2;
    const std::wstring row = vantro::BuildOfferRow(offer, 3, hidden);
    const std::wstring reference = vantro::BuildOfferRow(plain, 3, hidden);
    for (wchar_t c : {L'<', L'>', L'"'})
        if (CountOf(row, c) != CountOf(reference, c))
            std::abort();
    if (QuotesInCall(row) != 22 || QuotesInCall(reference) != 22)
        std::abort();
    for (const wchar_t* scheme : {L"javascript:", L"JAVASCRIPT:", L"data:", L"vbscript:"})
        if (row.find(std::wstring(L"href=\"") + scheme) != std::wstring::npos ||
            row.find(std::wstring(L"src=\"") + scheme) != std::wstring::npos)
            std::abort();
    (void)vantro::EscapeForScript(offer.text);
    return 0;
}
