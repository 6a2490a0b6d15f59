/*
 * Gets the product name of the page in the browser by walking from the browser to its document, to
 * the body and to the body's markup, and applying the shop's expression to it. A name begun
 * earlier on another thread is taken instead when its markup and expression match. Any step that
 * fails on the way gives an empty name. The demo page's address is also built here.
 */
#include "addon/services/ProductName.h"

#include <string>

#include "addon/core/VantroHelper.h"
#include "addon/services/Offer.h"
#include "platform/browser/Document.h"
#include "platform/browser/WebBrowser.h"
#include "platform/config/Config.h"

namespace vantro {

std::unique_ptr<ProductNameAhead> StartProductNameAhead(std::shared_ptr<const std::string> markup,
                                                        const std::wstring& domposition) {
    auto ahead = std::make_unique<ProductNameAhead>();
    ahead->markup = std::move(markup);
    ahead->domposition = domposition;
    // The task holds its own share of the markup and its own copy of the expression, so it does
    // not depend on the struct. Destroying the future of a std::async task waits for that task to
    // end.
    ahead->name = std::async(std::launch::async, [copy = ahead->markup, domposition] {
        return ExtractProductNameFromUtf8Markup(*copy, domposition);
    });
    return ahead;
}

std::wstring ExtractProductName(IWebBrowser2* browser, const ShopRecord& shop, ProductNameAhead* ahead) {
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
        std::shared_ptr<const std::string> markup;
        if (FAILED(utf8->get_innerHTMLUtf8(&markup)) || !markup)
            return {};
        // The future is valid until its first get, so it answers once. Equal pointers settle the
        // match without comparing the texts; get waits if the task still runs and rethrows what it
        // threw.
        if (ahead && ahead->name.valid() && ahead->markup && ahead->domposition == shop.domposition &&
            (ahead->markup == markup || *ahead->markup == *markup))
            return ahead->name.get();
        return ExtractProductNameFromUtf8Markup(*markup, shop.domposition);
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
    // The name worked out ahead serves this one read; its copy of the page goes with it.
    std::unique_ptr<ProductNameAhead> ahead = std::move(m_nameAhead);
    // The member is empty from here on, so a second call parses the page afresh. An unused task is
    // waited for when the local pointer goes.
    return vantro::ExtractProductName(m_spWebBrowser, shop, ahead.get());
}

std::wstring CVantroHelper::BuildDemoUrl() { return vantro::BuildDemoUrl(m_partnerId); }

} // namespace vantro
