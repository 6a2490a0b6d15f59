/*
 * Each function packs its event's arguments into variants in declaration order and passes them to
 * the connection point's Fire. Arguments handed over by reference point at locals of the firing
 * function, so a sink may read or change them only during its Invoke call and must copy what it
 * wants to keep.
 */
#include "platform/browser/BrowserEvents.h"

#include "platform/browser/Document.h"

namespace platform::browser {

using platform::com::MakeByRef;
using platform::com::ToBstr;

bool FireBeforeNavigate2(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url,
                         LONG flags, const std::wstring& targetFrame, const std::wstring& headers)
{
    CComVariant urlValue(ToBstr(url));
    CComVariant flagsValue(flags);
    CComVariant frameValue(ToBstr(targetFrame));
    // Stays empty, but is still passed, so that Headers and Cancel keep their places in the
    // argument list.
    CComVariant postData;
    CComVariant headersValue(ToBstr(headers));
    // The sinks share this one flag: it starts out false, and what the last writer leaves decides
    // the result.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    point.Fire(DISPID_BEFORENAVIGATE2, {CComVariant(browser), MakeByRef(&urlValue), MakeByRef(&flagsValue),
                                        MakeByRef(&frameValue), MakeByRef(&postData), MakeByRef(&headersValue),
                                        MakeByRef(&cancel)});
    return cancel != VARIANT_FALSE;
}

void FireNavigateComplete2(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url)
{
    CComVariant urlValue(ToBstr(url));
    point.Fire(DISPID_NAVIGATECOMPLETE2, {CComVariant(browser), MakeByRef(&urlValue)});
}

void FireDocumentComplete(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url)
{
    CComVariant urlValue(ToBstr(url));
    point.Fire(DISPID_DOCUMENTCOMPLETE, {CComVariant(browser), MakeByRef(&urlValue)});
}

void FireOnQuit(platform::com::CConnectionPoint& point) { point.Fire(DISPID_ONQUIT, {}); }

void FireElementClick(platform::com::CConnectionPoint& point, IHTMLEventObj* event)
{
    point.Fire(DISPID_HTMLELEMENTEVENTS2_ONCLICK, {CComVariant(static_cast<IDispatch*>(event))});
}

}  // namespace platform::browser
