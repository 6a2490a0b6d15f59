// Events of the browser and of page elements, as dispatch interfaces: a subscriber gives the
// source's connection point an IDispatch that answers the event interface's IID, and gets
// Invoke calls by DISPID. Arguments arrive in DISPPARAMS in the platform's order (rgvarg[0]
// is the last); platform::com::DispatchArgument(params, i) reads the i-th in declaration
// order. The Fire* functions are the one way sources deliver these events, so that hosts
// and test fakes pass the same argument types.
#pragma once

#include "platform/com/Com.h"

#ifdef _WIN32
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
#else
struct IHTMLEventObj;

// DWebBrowserEvents2, fired by the top-level browser object for its own page AND for every
// frame inside it; the first argument is the browser object of the frame (or of the page)
// concerned, so a subscriber compares its identity with the browser it serves.
struct DWebBrowserEvents2 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("34A715A0-6587-11D0-924A-0020AFC7AC4D");
};
inline constexpr IID DIID_DWebBrowserEvents2 = DWebBrowserEvents2::iid;

// BeforeNavigate2(IDispatch* pDisp, VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName,
//                 VARIANT* PostData, VARIANT* Headers, VARIANT_BOOL* Cancel)
//   pDisp VT_DISPATCH; URL, Flags, TargetFrameName, PostData, Headers VT_BYREF|VT_VARIANT
//   (the URL's target a VT_BSTR); Cancel VT_BYREF|VT_BOOL: a sink may set it to cancel.
inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
// NavigateComplete2(IDispatch* pDisp, VARIANT* URL)
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
// OnQuit()
inline constexpr DISPID DISPID_ONQUIT = 253;
// DocumentComplete(IDispatch* pDisp, VARIANT* URL): pDisp VT_DISPATCH, URL VT_BYREF|VT_VARIANT.
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;

// HTMLElementEvents2, fired by an element (which answers IConnectionPointContainer).
struct HTMLElementEvents2 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F60F-98B5-11CF-BB82-00AA00BDCE0B");
};
inline constexpr IID DIID_HTMLElementEvents2 = HTMLElementEvents2::iid;

// onclick(IHTMLEventObj* pEvtObj): pEvtObj VT_DISPATCH. Invoke's result variant is the
// handler's VARIANT_BOOL answer; the event object's returnValue decides the default action.
inline constexpr DISPID DISPID_HTMLELEMENTEVENTS2_ONCLICK = -600;
#endif

namespace platform::browser {

// Fires BeforeNavigate2 on a connection point; returns the Cancel flag the sinks left.
bool FireBeforeNavigate2(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url,
                         LONG flags = 0, const std::wstring& targetFrame = {}, const std::wstring& headers = {});
void FireNavigateComplete2(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url);
void FireDocumentComplete(platform::com::CConnectionPoint& point, IDispatch* browser, const std::wstring& url);
void FireOnQuit(platform::com::CConnectionPoint& point);
// Fires onclick with the event object.
void FireElementClick(platform::com::CConnectionPoint& point, IHTMLEventObj* event);

}  // namespace platform::browser
