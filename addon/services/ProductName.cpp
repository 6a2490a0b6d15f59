#include "addon/services/ProductName.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <string_view>
#include <locale.h>

#include "addon/core/VantroHelper.h"
#include "addon/services/Offer.h"
#include "platform/browser/Document.h"
#include "platform/browser/WebBrowser.h"
#include "platform/config/Config.h"
#include "platform/text/Text.h"
#include "platform/xml/HtmlXPath.h"

namespace vantro {

namespace {

locale_t UnicodeLocale() {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return unicode;
}

wchar_t Lower(wchar_t c) {
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    const locale_t unicode = UnicodeLocale();
    const auto wc = static_cast<wint_t>(c);
    return static_cast<wchar_t>(unicode ? towlower_l(wc, unicode) : std::towlower(wc));
}

// Writes C as UTF-8 at P; values that are not Unicode scalar values become U+FFFD, as in the
// platform's conversion.
char* PutUtf8(char* p, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// Lower case and UTF-8 in one pass over the text (pages run to megabytes).
std::string LowerUtf8(const std::wstring& text) {
    constexpr std::size_t kBlock = 1024;  // characters; each needs at most 4 bytes
    std::string out(text.size(), '\0');
    std::size_t used = 0;
    for (std::size_t block = 0; block < text.size(); block += kBlock) {
        if (out.size() - used < 4 * kBlock)
            out.resize(out.size() + out.size() / 2 + 4 * kBlock);
        char* p = out.data() + used;
        const std::size_t stop = std::min(text.size(), block + kBlock);
        for (std::size_t i = block; i < stop; ++i) {
            const wchar_t c = text[i];
            if (c < 0x80)
                *p++ = static_cast<char>((c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c);
            else
                p = PutUtf8(p, static_cast<char32_t>(Lower(c)));
        }
        used = static_cast<std::size_t>(p - out.data());
    }
    out.resize(used);
    return out;
}

// The same for UTF-8 text, decoded character by character as platform::Utf8ToWide decodes it,
// without making the wide copy first.
std::string LowerUtf8(std::string_view text) {
    std::string out(text.size() + text.size() / 8 + 16, '\0');
    std::size_t used = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (out.size() - used < 8)
            out.resize(out.size() + out.size() / 2 + 16);
        char* p = out.data() + used;
        // ASCII up to the next byte that is not, keeping room for one character of four bytes.
        const std::size_t stop = std::min(n, i + (out.size() - used - 4));
        while (i < stop && static_cast<unsigned char>(text[i]) < 0x80) {
            const char c = text[i++];
            *p++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        if (i < n && static_cast<unsigned char>(text[i]) >= 0x80) {
            const char32_t c = platform::NextUtf8Char(text, i);
            p = PutUtf8(p, static_cast<char32_t>(Lower(static_cast<wchar_t>(c))));
        }
        used = static_cast<std::size_t>(p - out.data());
    }
    out.resize(used);
    return out;
}

} // namespace

std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text)
        c = Lower(c);
    return text;
}

std::wstring ExtractProductNameFromMarkup(const std::wstring& bodyMarkup, const std::wstring& domposition) {
    if (domposition.empty())
        return {};
    return platform::Utf8ToWide(platform::xml::HtmlFirstNodeText(LowerUtf8(bodyMarkup), LowerUtf8(domposition)));
}

std::wstring ExtractProductNameFromUtf8Markup(std::string_view bodyMarkup, const std::wstring& domposition,
                                              platform::xml::ParsedTree tree) {
    if (domposition.empty())
        return {};
    return platform::Utf8ToWide(platform::xml::HtmlFirstNodeText(LowerUtf8(bodyMarkup), LowerUtf8(domposition), tree));
}

std::wstring ExtractProductName(IWebBrowser2* browser, const ShopRecord& shop) {
    if (!browser)
        return {};
    CComPtr<IDispatch> dispatch;
    if (FAILED(browser->get_Document(&dispatch)) || !dispatch)
        return {};
    CComPtr<IHTMLDocument2> document;
    if (FAILED(dispatch.QueryInterface(&document)) || !document)
        return {};
    CComPtr<IHTMLElement> body;
    if (FAILED(document->get_body(&body)) || !body)
        return {};
    // Where the element hands its markup out in UTF-8, it is lowered from that without a wide copy.
    if (CComQIPtr<IHTMLElementMarkupUtf8> utf8{body}) {
        std::string markup;
        if (FAILED(utf8->get_innerHTMLUtf8(&markup)))
            return {};
        return ExtractProductNameFromUtf8Markup(markup, shop.domposition);
    }
    CComBSTR markup;
    if (FAILED(body->get_innerHTML(&markup)))
        return {};
    return ExtractProductNameFromMarkup(platform::com::BstrText(markup), shop.domposition);
}

std::wstring BuildDemoUrl(const std::wstring& partnerId) {
    std::wstring url = L"http://" + platform::GetConfigValue(platform::config::kWebHost) + L"/demo/";
    if (!partnerId.empty())
        url += L"?fid=" + EscapePartnerId(partnerId);
    return url;
}

std::wstring CVantroHelper::ExtractProductName(ShopRecord shop) {
    return vantro::ExtractProductName(m_spWebBrowser, shop);
}

std::wstring CVantroHelper::BuildDemoUrl() { return vantro::BuildDemoUrl(m_partnerId); }

} // namespace vantro
