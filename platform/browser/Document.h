// The document and element interfaces of a page, as far as the add-on reads and writes pages:
// the body's markup, style sheets, inserted markup, elements by id, new elements, the
// document element's height, the compatibility mode, an element's style display and id,
// and the click event's object.
//
// Ownership and failures follow the platform: out-pointers come back with one reference, an
// out BSTR or VARIANT is the caller's to free; "not found" is S_OK with a null pointer
// (getElementById) or S_FALSE; a failure leaves the page unchanged.
//
// On Windows these are the interfaces of <mshtml.h>. On Linux the same methods with the same
// signatures, only those that the add-on and the hosts call (in an order of our own: nothing
// crosses a real COM boundary there), plus IHTMLElementMarkupUtf8, a reading path of this
// build's own.
#pragma once

#include <memory>
#include <string>

#include "platform/com/Com.h"

#ifdef _WIN32
#include <mshtml.h>
#else
struct IHTMLElement;
struct IHTMLStyleSheet;

struct IHTMLStyle : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F25E-98B5-11CF-BB82-00AA00BDCE0B");

    virtual HRESULT get_display(BSTR* p) = 0;
    // "none", "block", "" (back to the style sheets' value) ...
    virtual HRESULT put_display(BSTR v) = 0;
};

struct IHTMLElement : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F1FF-98B5-11CF-BB82-00AA00BDCE0B");

    // The markup of the element's children as the browser serialises its current tree.
    virtual HRESULT get_innerHTML(BSTR* p) = 0;
    // Replaces the children with the parsed markup.
    virtual HRESULT put_innerHTML(BSTR v) = 0;
    // where: "beforeBegin", "afterBegin", "beforeEnd" or "afterEnd" (any letter case);
    // E_INVALIDARG for another position. Scripts inserted with defer run.
    virtual HRESULT insertAdjacentHTML(BSTR where, BSTR html) = 0;
    virtual HRESULT get_id(BSTR* p) = 0;
    virtual HRESULT put_id(BSTR v) = 0;
    // Upper-case tag name, as the platform answers ("DIV").
    virtual HRESULT get_tagName(BSTR* p) = 0;
    // The element's inline style.
    virtual HRESULT get_style(IHTMLStyle** p) = 0;
};

struct IHTMLElement2 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F434-98B5-11CF-BB82-00AA00BDCE0B");

    // Height of the element's inner area in pixels (for the document element: the
    // viewport's height).
    virtual HRESULT get_clientHeight(LONG* p) = 0;
};

struct IHTMLDOMNode : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F5DA-98B5-11CF-BB82-00AA00BDCE0B");

    // Appends newChild as the last child (moving it if it is in the tree already); node
    // receives the appended node (may be null if not wanted).
    virtual HRESULT appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node) = 0;
};

struct IHTMLStyleSheet : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F2E3-98B5-11CF-BB82-00AA00BDCE0B");

    virtual HRESULT get_cssText(BSTR* p) = 0;
    // Replaces the sheet's rules with the parsed text.
    virtual HRESULT put_cssText(BSTR v) = 0;
};

struct IHTMLDocument2 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("332C4425-26CB-11D0-B483-00C04FD90119");

    // The body element; S_FALSE and null when the document has none.
    virtual HRESULT get_body(IHTMLElement** p) = 0;
    // A new style sheet, loaded from href when it is not empty; index -1 appends it after
    // every existing sheet.
    virtual HRESULT createStyleSheet(BSTR bstrHref, LONG lIndex, IHTMLStyleSheet** ppnewStyleSheet) = 0;
    // A new element of the tag, not yet in the tree.
    virtual HRESULT createElement(BSTR eTag, IHTMLElement** newElem) = 0;
    // The document's address.
    virtual HRESULT get_URL(BSTR* p) = 0;
};

struct IHTMLDocument3 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F485-98B5-11CF-BB82-00AA00BDCE0B");

    // The first element in document order with the id; S_OK and null when there is none.
    virtual HRESULT getElementById(BSTR v, IHTMLElement** pel) = 0;
    // The root element (html).
    virtual HRESULT get_documentElement(IHTMLElement** p) = 0;
};

struct IHTMLDocument5 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F80C-98B5-11CF-BB82-00AA00BDCE0B");

    // "BackCompat" for a quirks-mode document, "CSS1Compat" for standards mode.
    virtual HRESULT get_compatMode(BSTR* p) = 0;
};

// The object of an element event.
struct IHTMLEventObj : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("3050F32D-98B5-11CF-BB82-00AA00BDCE0B");

    // VT_BOOL false (or VT_I2 0) prevents the default action, e.g. following a link.
    virtual HRESULT put_returnValue(VARIANT v) = 0;
    virtual HRESULT get_returnValue(VARIANT* p) = 0;
    virtual HRESULT get_srcElement(IHTMLElement** p) = 0;
};

inline constexpr IID IID_IHTMLStyle = IHTMLStyle::iid;
inline constexpr IID IID_IHTMLElement = IHTMLElement::iid;
inline constexpr IID IID_IHTMLElement2 = IHTMLElement2::iid;
inline constexpr IID IID_IHTMLDOMNode = IHTMLDOMNode::iid;
inline constexpr IID IID_IHTMLStyleSheet = IHTMLStyleSheet::iid;
inline constexpr IID IID_IHTMLDocument2 = IHTMLDocument2::iid;
inline constexpr IID IID_IHTMLDocument3 = IHTMLDocument3::iid;
inline constexpr IID IID_IHTMLDocument5 = IHTMLDocument5::iid;
inline constexpr IID IID_IHTMLEventObj = IHTMLEventObj::iid;
#endif

// This build's own addition to an element: its children's markup in UTF-8, as the page hands
// it over, without the wide copy (a page's markup runs to megabytes) and shared with the
// element's side, which may hand out a text it holds (a copy read ahead) without copying it.
// The same text as get_innerHTML gives. Only the Linux host's elements answer it; declared on
// both builds so that its callers read the same there, where asking for it simply fails.
struct IHTMLElementMarkupUtf8 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("8D2F6B1E-4C3A-4F7D-9E25-1A6B3C8D0F47");

    virtual HRESULT get_innerHTMLUtf8(std::shared_ptr<const std::string>* html) = 0;
};
inline constexpr IID IID_IHTMLElementMarkupUtf8 = IHTMLElementMarkupUtf8::iid;
