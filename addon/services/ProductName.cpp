#include "addon/services/ProductName.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "addon/core/VantroHelper.h"
#include "platform/browser/Document.h"
#include "platform/browser/WebBrowser.h"
#include "platform/config/Config.h"
#include "platform/text/Text.h"
#include "platform/xml/HtmlXPath.h"

namespace vantro {

std::wstring LowerCase(std::wstring text) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (wchar_t& c : text) {
        const auto wc = static_cast<wint_t>(c);
        c = static_cast<wchar_t>(unicode ? towlower_l(wc, unicode) : std::towlower(wc));
    }
    return text;
}

std::wstring ExtractProductNameFromMarkup(const std::wstring& bodyMarkup, const std::wstring& domposition) {
    if (domposition.empty())
        return {};
    const std::string markup = platform::WideToUtf8(LowerCase(bodyMarkup));
    const std::string xpath = platform::WideToUtf8(LowerCase(domposition));
    return platform::Utf8ToWide(platform::xml::HtmlFirstNodeText(markup, xpath));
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
    std::wstring markup;
    if (FAILED(body->get_innerHTML(&markup)))
        return {};
    return ExtractProductNameFromMarkup(markup, shop.domposition);
}

std::wstring BuildDemoUrl(const std::wstring& partnerId) {
    std::wstring url = L"http://" + platform::GetConfigValue(platform::config::kWebHost) + L"/demo/";
    if (!partnerId.empty())
        url += L"?fid=" + partnerId;
    return url;
}

std::wstring CVantroHelper::ExtractProductName(ShopRecord shop) {
    return vantro::ExtractProductName(m_spWebBrowser, shop);
}

std::wstring CVantroHelper::BuildDemoUrl() { return vantro::BuildDemoUrl(m_partnerId); }

} // namespace vantro
