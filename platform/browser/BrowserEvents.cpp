#include "platform/browser/BrowserEvents.h"

#include "platform/browser/Document.h"

namespace platform::browser {

bool FireBeforeNavigate2(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url,
                         LONG flags, const std::wstring& targetFrame, const std::wstring& headers)
{
    VARIANT urlValue(url);
    VARIANT flagsValue(static_cast<int>(flags));
    VARIANT frameValue(targetFrame);
    VARIANT postData;
    VARIANT headersValue(headers);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    point.Fire(DISPID_BEFORENAVIGATE2,
               {VARIANT(browser), VARIANT::ByRef(&urlValue), VARIANT::ByRef(&flagsValue), VARIANT::ByRef(&frameValue),
                VARIANT::ByRef(&postData), VARIANT::ByRef(&headersValue), VARIANT::ByRef(&cancel)});
    return cancel != VARIANT_FALSE;
}

void FireNavigateComplete2(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url)
{
    VARIANT urlValue(url);
    point.Fire(DISPID_NAVIGATECOMPLETE2, {VARIANT(browser), VARIANT::ByRef(&urlValue)});
}

void FireDocumentComplete(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url)
{
    VARIANT urlValue(url);
    point.Fire(DISPID_DOCUMENTCOMPLETE, {VARIANT(browser), VARIANT::ByRef(&urlValue)});
}

void FireOnQuit(platform::com::CConnectionPoint& point) { point.Fire(DISPID_ONQUIT, {}); }

void FireElementClick(platform::com::CConnectionPoint& point, IHTMLEventObj* event)
{
    point.Fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK, {VARIANT(static_cast<IDispatch*>(event))});
}

}  // namespace platform::browser
