#include "addon/services/ProductName.h"

#include <string>

#include "addon/core/VantroHelper.h"
#include "addon/services/Offer.h"
#include "addon/services/PageCheckAhead.h"
#include "platform/browser/Document.h"
#include "platform/browser/WebBrowser.h"
#include "platform/config/Config.h"

namespace vantro {

std::wstring ExtractProductName(IWebBrowser2* browser, const ShopRecord& shop, CPageCheckAhead* ahead) {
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
        if (ahead && ahead->Query().domposition == shop.domposition && ahead->Markup() == markup) {
            ahead->MarkNameServed();
            return ahead->Name();
        }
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
    return vantro::ExtractProductName(m_spWebBrowser, shop, m_pageCheckAhead.get());
}

std::wstring CVantroHelper::BuildDemoUrl() { return vantro::BuildDemoUrl(m_partnerId); }

} // namespace vantro
