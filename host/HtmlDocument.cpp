/*
 * Turns calls on COM element, style, style sheet, document and event objects into JavaScript
 * functions that run in a Chromium frame. The objects share a DocumentContext, and an element adds
 * a handle number; the node itself lives in the page. A PageCall goes out through Queue, with no
 * answer to wait for, or through Run, which gives back a value and whose CCdpError becomes E_FAIL.
 * Handle numbers are taken before the call that fills them, so later calls can name an element
 * still to be made, provided the order is kept. Clicks travel back through FindConnectionPoint's
 * listener to FireClick.
 */
#include "host/HtmlDocument.h"

#include "host/ResourceUrls.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <cwctype>

namespace host {

using platform::cdp::CCdpError;
using platform::com::BstrView;
using platform::com::ReturnBstr;

namespace {

std::string Utf8(BSTR text) { return platform::WideToUtf8(BstrView(text)); }
// The cast in the test matters where char is signed: byte 0xC3 would be -61 there and count as
// less than 0x80.
std::wstring Wide(const std::string& text)
{
    // A page's markup is mostly ASCII throughout: then it widens in one go.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::wstring(text.begin(), text.end());
    // A single byte of 0x80 or more sends the whole text through the decoder. Copied byte by byte,
    // the two bytes C3 A9 of one accented letter would become two wrong characters.
    return platform::Utf8ToWide(text);
}

// Gives the rewriting functions a test they can call without a check; calling an empty
// std::function would throw std::bad_function_call.
ModuleTest ModulesOf(const DocumentContext& context)
{
    if (context.isModule) return context.isModule;
    return [](const std::string&) { return false; };
}

// Moves the text out of a temporary answer instead of copying it. A named Json takes the overload
// below and keeps its text. Either way, a value that is not a string, such as null, gives an empty
// text.
std::string StringOf(Json&& value) { return value.is_string() ? std::move(value.get_ref<std::string&>()) : std::string(); }
std::string StringOf(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// Answers an out BSTR with the text of a call that succeeded (null after a failure).
HRESULT ReturnText(HRESULT hr, const std::wstring& text, BSTR* out)
{
    *out = nullptr;
    if (FAILED(hr)) return hr;
    HRESULT made = ReturnBstr(text, out);
    // A success code in hr is passed on as it came; the result of making the BSTR replaces it only
    // when that failed.
    return FAILED(made) ? made : hr;
}

// Runs a function of the element that answers a string (empty for anything else) into text.
HRESULT CallForText(CHtmlElement& element, const char* function, BSTR* text)
{
    if (!text) return E_POINTER;
    Json value;
    // Asking for a value makes Call run at once instead of queueing. After a failure value is
    // still null, which StringOf accepts, and ReturnText then leaves the caller's pointer null.
    HRESULT hr = element.Call(function, Json::array(), &value);
    return ReturnText(hr, Wide(StringOf(value)), text);
}

// insertAdjacentHTML that also runs the scripts with a defer attribute among the inserted
// markup, as the old browser did; other inserted scripts stay inert as the standard says. The
// inserted nodes are the siblings between the two that bound the place, so only they are
// searched, not the whole document; scripts that end up outside the document stay inert.
const char kInsertAdjacent[] = R"JS(function(where, html) {
  const place = String(where).toLowerCase(), outside = place === 'beforebegin' || place === 'afterend';
  const parent = outside ? this.parentNode : this;
  const prev = place === 'beforebegin' ? this.previousSibling : place === 'afterend' ? this :
               place === 'beforeend' ? this.lastChild : null;
  const next = place === 'beforebegin' ? this : place === 'afterend' ? this.nextSibling :
               place === 'afterbegin' ? this.firstChild : null;
  this.insertAdjacentHTML(where, html);
  if (!parent || !parent.isConnected) return;
  const html5 = 'http://www.w3.org/1999/xhtml', inserted = [];
  const take = (e) => { if (e.localName === 'script' && e.namespaceURI === html5) inserted.push(e); };
  for (let n = prev ? prev.nextSibling : parent.firstChild; n && n !== next; n = n.nextSibling) {
    if (n.nodeType !== 1) continue;
    take(n);
    for (const e of n.getElementsByTagName('script')) take(e);
  }
  for (const old of inserted) {
    if (!old.hasAttribute('defer')) continue;
    const fresh = document.createElement('script');
    for (const a of Array.from(old.attributes)) fresh.setAttribute(a.name, a.value);
    fresh.text = old.text;
    old.parentNode.replaceChild(fresh, old);
  }
})JS";

// The click listener of an element with subscribers: the page does not follow the click on
// its own; the host decides after its handlers ran.
const char kListen[] = R"JS(function(binding, token) {
  this.addEventListener('click', (e) => {
    e.preventDefault();
    window.__vantroEventTarget = e.target;
    const link = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    window[binding](JSON.stringify({token: token,
                                    href: link ? link.href : '',
                                    target: link ? (link.getAttribute('target') || '') : ''}));
  });
})JS";

}  // namespace

// --- CHtmlElement ---------------------------------------------------------------------------

CHtmlElement::CHtmlElement(IUnknown* outer, DocumentContextPtr context, long handle)
    : CObjectRoot(outer), m_context(std::move(context)), m_handle(handle)
{
}

// The handle belongs to this object, so its end lets the page drop the node. The release is queued
// behind the calls that already name the handle. With the tab closed there is nothing left to
// release.
CHtmlElement::~CHtmlElement()
{
    m_clickPoint.Clear();
    if (m_context && m_context->page) {
        PageCall release;
        release.release = m_handle;
        m_context->page->Queue(m_context->frameId, std::move(release));
    }
}

// Handle 0 stands for no element and gives a null pointer. The new object takes over the handle
// and releases it when destroyed, so wrap a handle only once.
CComPtr<IHTMLElement> CHtmlElement::Wrap(const DocumentContextPtr& context, long handle)
{
    if (handle == 0) return nullptr;
    return platform::com::MakeComObject<CHtmlElement, IHTMLElement>(context, handle);
}

void* CHtmlElement::GetInterface(REFIID riid)
{
    // IDispatch is answered through one fixed base, since several of the interfaces derive from it
    // and COM expects the same pointer at each request. The casts matter: each base has its own
    // address within the object.
    if (riid == IID_IDispatch || riid == IID_IHTMLElement) return static_cast<IHTMLElement*>(this);
    if (riid == IID_IHTMLElement2) return static_cast<IHTMLElement2*>(this);
    if (riid == IID_IHTMLElementMarkupUtf8) return static_cast<IHTMLElementMarkupUtf8*>(this);
    if (riid == IID_IHTMLDOMNode) return static_cast<IHTMLDOMNode*>(this);
    if (riid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    // This answers the object itself, not an interface, so the pointer must be read back as
    // CHtmlElement* and as nothing else.
    if (riid == IID_CHtmlElement) return this;
    return nullptr;
}

HRESULT CHtmlElement::Write(PageCall call)
{
    if (!m_context->page) return E_FAIL;  // the tab is closed
    // Set here for each write, which is why callers can leave 0 in that place of their PageCall.
    call.self = m_handle;
    m_context->page->Queue(m_context->frameId, std::move(call));
    return S_OK;
}

HRESULT CHtmlElement::Call(const std::string& function, const Json& args, Json* result)
{
    if (!m_context->page) return E_FAIL;  // the tab is closed
    PageCall call{function, m_handle, args};
    // A call queued from here keeps PageCall's default effect. Callers that know what their write
    // does to the tree build the PageCall themselves and use Write, as put_id does.
    if (!result) return Write(std::move(call));
    try {
        *result = m_context->page->Run(m_context->frameId, std::move(call));
        return S_OK;
    } catch (const CCdpError&) {
        // The caller's result is left untouched here, so callers start from a null Json and read
        // it with a type check.
        return E_FAIL;
    }
}

HRESULT CHtmlElement::get_innerHTML(BSTR* html)
{
    if (!html) return E_POINTER;
    std::shared_ptr<const std::string> markup;
    // Builds on the UTF-8 read, so both ways of reading give the same markup with its addresses
    // restored. Only the widening is added here.
    HRESULT hr = get_innerHTMLUtf8(&markup);
    return ReturnText(hr, markup ? Wide(*markup) : std::wstring(), html);
}

HRESULT CHtmlElement::get_innerHTMLUtf8(std::shared_ptr<const std::string>* html)
{
    if (!html) return E_POINTER;
    // Cleared first, so that after a failure the caller does not go on with markup from an earlier
    // read.
    html->reset();
    if (!m_context->page) return E_FAIL;  // the tab is closed
    try {
        *html = RestoreResourceUrlsInMarkup(m_context->page->InnerHtml(m_context->frameId, m_handle));
        return S_OK;
    } catch (const CCdpError&) {
        return E_FAIL;
    }
}

HRESULT CHtmlElement::put_innerHTML(BSTR html)
{
    PageCall call{"function(html) { this.innerHTML = html; }", 0,
                  Json::array({RewriteResourceUrlsInMarkup(Utf8(html), ModulesOf(*m_context))})};
    // The effect tells the page object what kind of change is waiting in the queue. getElementById
    // relies on that knowledge to answer without asking the page, so a write must carry the effect
    // that fits it.
    call.effect = TreeEffect::SetsMarkup;
    return Write(std::move(call));
}

HRESULT CHtmlElement::insertAdjacentHTML(BSTR where, BSTR html)
{
    std::wstring lower(BstrView(where));
    // The place is checked on this side because the call is queued: a bad one would throw in the
    // page only later and fail some unrelated call. Case does not matter, so "BeforeEnd" passes
    // and is sent as "beforeend".
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    if (lower != L"beforebegin" && lower != L"afterbegin" && lower != L"beforeend" && lower != L"afterend")
        return E_INVALIDARG;
    return Call(kInsertAdjacent, Json::array({platform::WideToUtf8(lower), RewriteResourceUrlsInMarkup(Utf8(html), ModulesOf(*m_context))}));
}

HRESULT CHtmlElement::get_id(BSTR* id)
{
    return CallForText(*this, "function() { return this.id; }", id);
}

HRESULT CHtmlElement::put_id(BSTR id)
{
    // The id travels as an argument and is not pasted into the function's text, so quotes or
    // backslashes in it cannot break the script.
    PageCall call{"function(id) { this.id = id; }", 0, Json::array({Utf8(id)})};
    call.effect = TreeEffect::SetsId;
    return Write(std::move(call));
}

HRESULT CHtmlElement::get_tagName(BSTR* tag)
{
    // HTML elements answer in capitals already, but SVG and other XML elements keep their own
    // case: "svg" becomes "SVG" here. A node without a tag name gives an empty text.
    return CallForText(*this, "function() { return (this.tagName || '').toUpperCase(); }", tag);
}

namespace {

// Keeps no style values of its own: reads and writes go to the inline style of the element in the
// page.
class CHtmlStyle final : public IHTMLStyle, public platform::com::CObjectRoot {
public:
    CHtmlStyle(IUnknown* outer, CComPtr<CHtmlElement> element) : CObjectRoot(outer), m_element(std::move(element)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH
    HRESULT get_display(BSTR* value) override
    {
        // This sees the inline style only. An element hidden by a style sheet rule gives an empty
        // text here, not "none".
        return CallForText(*m_element, "function() { return this.style.display; }", value);
    }
    HRESULT put_display(BSTR value) override
    {
        // No result is asked for, so this is queued. A value that CSS does not know is ignored by
        // the page and still answers S_OK.
        return m_element->Call("function(v) { this.style.display = v; }", Json::array({Utf8(value)}));
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IDispatch || riid == IID_IHTMLStyle) return static_cast<IHTMLStyle*>(this);
        return nullptr;
    }

private:
    CComPtr<CHtmlElement> m_element;
};

// A style sheet made by createStyleSheet: a <style> (or <link>) element of the document.
class CHtmlStyleSheet final : public IHTMLStyleSheet, public platform::com::CObjectRoot {
public:
    CHtmlStyleSheet(IUnknown* outer, CComPtr<CHtmlElement> owner) : CObjectRoot(outer), m_owner(std::move(owner)) {}
    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH
    HRESULT get_cssText(BSTR* css) override
    {
        if (!css) return E_POINTER;
        Json result;
        // The text is built from the rules as the browser parsed them, so it can differ from what
        // was written: "a{color:red}" comes back as "a { color: red; }", and rules the parser
        // dropped are missing. While the element has no sheet, for instance outside the document,
        // its raw text is the answer.
        HRESULT hr = m_owner->Call(
            "function() { const s = this.sheet; if (!s) return this.textContent || '';"
            " return Array.from(s.cssRules).map(r => r.cssText).join('\\n'); }",
            Json::array(), &result);
        return ReturnText(hr, Wide(RestoreResourceUrlsInCss(StringOf(result))), css);
    }
    HRESULT put_cssText(BSTR css) override
    {
        // Replaces the element's whole text, not one rule. The module test comes from the owner's
        // context, since this object holds none itself.
        return m_owner->Call("function(css) { this.textContent = css; }",
                             Json::array({RewriteResourceUrlsInCss(Utf8(css), ModulesOf(*m_owner->Context()))}));
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IDispatch || riid == IID_IHTMLStyleSheet) return static_cast<IHTMLStyleSheet*>(this);
        return nullptr;
    }

private:
    // This reference keeps the element's handle from being released while the sheet object is
    // still in use.
    CComPtr<CHtmlElement> m_owner;
};

}  // namespace

HRESULT CHtmlElement::get_style(IHTMLStyle** style)
{
    if (!style) return E_POINTER;
    *style = nullptr;
    // Gives the style object a counted reference, so it stays usable after the caller lets go of
    // the element.
    CComPtr<CHtmlElement> self(this);
    return platform::com::CreateComObject<CHtmlStyle>(nullptr, IID_IHTMLStyle, reinterpret_cast<void**>(style), self);
}

HRESULT CHtmlElement::get_clientHeight(LONG* height)
{
    if (!height) return E_POINTER;
    Json value;
    // An element that is not displayed gives 0 with S_OK, and a failed call leaves 0 as well, so
    // only the HRESULT tells the two apart.
    HRESULT hr = Call("function() { return this.clientHeight; }", Json::array(), &value);
    *height = value.is_number() ? value.get<LONG>() : 0;
    return hr;
}

HRESULT CHtmlElement::appendChild(IHTMLDOMNode* newChild, IHTMLDOMNode** node)
{
    if (node) *node = nullptr;
    if (!newChild) return E_INVALIDARG;
    // Only our own elements answer the private interface. Any other node has no handle that the
    // page would know and is refused.
    CHtmlElement* child = nullptr;
    if (FAILED(newChild->QueryInterface(IID_CHtmlElement, reinterpret_cast<void**>(&child))) || !child)
        return E_INVALIDARG;
    // The private interface counts a reference like any other.
    CComPtr<IHTMLDOMNode> keep(static_cast<IHTMLDOMNode*>(child));
    // QueryInterface's reference is given back only now that keep holds one of its own.
    child->Release();
    PageCall call{"function(child) { this.appendChild(child); }"};
    // An argument such as {"$element": 12} names the node with handle 12, and the function
    // receives it as child.
    call.args = Json::array({Json{{"$element", child->Handle()}}});
    call.effect = TreeEffect::Appends;
    call.child = child->Handle();
    HRESULT hr = Write(std::move(call));
    // The caller gets back the node it passed in, with keep's reference now its own. The append is
    // only queued at this point; if queueing failed, keep drops the reference.
    if (SUCCEEDED(hr) && node) *node = keep.Detach();
    return hr;
}

HRESULT CHtmlElement::FindConnectionPoint(REFIID riid, IConnectionPoint** point)
{
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != DIID_HTMLElementEvents2) return CONNECT_E_NOCONNECTION;
    // A subscriber is about to advise: start listening in the page (once per element object).
    if (!m_listening && m_context->registerClickElement) {
        // Registered before the listener is sent, because the listener puts this token in each
        // report to say which element was clicked.
        int token = m_context->registerClickElement(this);
        PageCall listen{kListen, 0, Json::array({m_context->clickBinding, token})};
        listen.effect = TreeEffect::None;
        // Set only once the listener is queued, so after a failure the next subscriber tries
        // again. Later subscribers share the listener; a second one would report each click twice.
        if (SUCCEEDED(Write(std::move(listen)))) m_listening = true;
    }
    *point = &m_clickPoint;
    (*point)->AddRef();
    return S_OK;
}

bool CHtmlElement::FireClick(const std::string& targetObjectId)
{
    CComPtr<IHTMLEventObj> event;
    platform::com::CreateComObject<CHtmlEventObj>(nullptr, IID_IHTMLEventObj, reinterpret_cast<void**>(&event),
                                                  m_context, targetObjectId);
    // Without an event object the subscribers are not called, and the click keeps its default
    // action.
    if (!event) return true;
    platform::browser::FireElementClick(m_clickPoint, event);
    // The cast holds because the object was created as a CHtmlEventObj just above. The value is
    // read after the handlers ran, so the last one stored counts.
    return static_cast<CHtmlEventObj*>(event.Get())->DefaultAllowed();
}

// --- CHtmlDocument --------------------------------------------------------------------------

void* CHtmlDocument::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IHTMLDocument2) return static_cast<IHTMLDocument2*>(this);
    if (riid == IID_IHTMLDocument3) return static_cast<IHTMLDocument3*>(this);
    if (riid == IID_IHTMLDocument5) return static_cast<IHTMLDocument5*>(this);
    return nullptr;
}

namespace {

// Runs a function in a document's frame and hands out its result as an element: at once (null
// when there is none) with `answer`, else queued.
HRESULT ElementCall(const DocumentContextPtr& context, const std::string& function, const Json& args,
                    IHTMLElement** element, bool answer, TreeEffect effect)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    if (!context->page) return E_FAIL;
    PageCall call{function, 0, args, context->page->NewHandle()};
    call.effect = effect;
    long handle = call.result;
    if (!answer) {
        // The element is wrapped without knowing whether the function found one, so use this way
        // only for functions that are expected to give a node.
        context->page->Queue(context->frameId, std::move(call));
        *element = CHtmlElement::Wrap(context, handle).Detach();
        return S_OK;
    }
    try {
        // With a result handle set, Run answers whether there was a node, not the node itself.
        // False leaves the caller's pointer null with S_OK, so callers must test the pointer as
        // well as the HRESULT.
        Json exists = context->page->Run(context->frameId, std::move(call));
        if (exists.is_boolean() && exists.get<bool>()) *element = CHtmlElement::Wrap(context, handle).Detach();
        return S_OK;
    } catch (const CCdpError&) {
        return E_FAIL;
    }
}

}  // namespace

HRESULT CHtmlDocument::CallForElement(const std::string& function, const Json& args, IHTMLElement** element, bool answer,
                                     TreeEffect effect)
{
    return ElementCall(m_context, function, args, element, answer, effect);
}

HRESULT CHtmlDocument::CallForString(const std::string& function, const Json& args, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_context->page) return E_FAIL;
    try {
        // An answer that is not a string gives an empty text with success, whereas a failed call
        // leaves the pointer null.
        return ReturnBstr(Wide(StringOf(m_context->page->Run(m_context->frameId, PageCall{function, 0, args}))), out);
    } catch (const CCdpError&) {
        return E_FAIL;
    }
}

HRESULT CHtmlDocument::get_body(IHTMLElement** body)
{
    if (!body) return E_POINTER;
    *body = nullptr;
    if (!m_context->page) return E_FAIL;
    // Built by hand instead of through CallForElement, because this call is also marked as
    // changing nothing and its handle is noted as the body of this frame.
    PageCall call{"function() { return document.body; }", 0, Json::array(), m_context->page->NewHandle()};
    call.changesNothing = true;
    call.effect = TreeEffect::FindsConnected;
    long handle = call.result;
    m_context->page->Queue(m_context->frameId, std::move(call));
    m_context->page->NoteBody(m_context->frameId, handle);
    *body = CHtmlElement::Wrap(m_context, handle).Detach();
    return S_OK;
}

HRESULT CHtmlDocument::createStyleSheet(BSTR href, LONG index, IHTMLStyleSheet** sheet)
{
    if (!sheet) return E_POINTER;
    *sheet = nullptr;
    CComPtr<IHTMLElement> owner;
    // The index counts style and link elements in document order. With three of them, index 1 puts
    // the new one before the second, while -1 or 3 finds no place and appends to the head, or to
    // the root element if there is no head.
    HRESULT hr = CallForElement(R"JS(function(href, index) {
      let node;
      if (href) { node = document.createElement('link'); node.rel = 'stylesheet'; node.href = href; }
      else node = document.createElement('style');
      // Only a place among the sheets needs them found.
      const before = index >= 0 ? document.querySelectorAll('style, link[rel~="stylesheet"]')[index] : null;
      if (before) before.parentNode.insertBefore(node, before);
      else (document.head || document.documentElement).appendChild(node);
      return node;
    })JS",
                                Json::array({RewriteResourceUrl(Utf8(href), ModulesOf(*m_context)), index}), &owner,
                                false);
    if (FAILED(hr) || !owner) return FAILED(hr) ? hr : E_FAIL;
    CHtmlElement* element = nullptr;
    owner->QueryInterface(IID_CHtmlElement, reinterpret_cast<void**>(&element));
    // The sheet object needs the concrete class to reach Call and Context. keep takes its own
    // reference before QueryInterface's is given back, and the sheet object then holds another
    // beyond this function.
    CComPtr<CHtmlElement> keep(element);
    if (element) element->Release();
    return platform::com::CreateComObject<CHtmlStyleSheet>(nullptr, IID_IHTMLStyleSheet, reinterpret_cast<void**>(sheet),
                                                           keep);
}

HRESULT CHtmlDocument::createElement(BSTR tag, IHTMLElement** element)
{
    // The new element belongs to no parent yet, hence Creates; appendChild puts it into a tree.
    return CallForElement("function(tag) { return document.createElement(tag); }", Json::array({Utf8(tag)}), element,
                          false, TreeEffect::Creates);
}

HRESULT CHtmlDocument::get_URL(BSTR* url)
{
    return CallForString("function() { return document.URL; }", Json::array(), url);
}

HRESULT CHtmlDocument::getElementById(BSTR id, IHTMLElement** element)
{
    if (!element) return E_POINTER;
    *element = nullptr;
    // From here on, a null element with S_OK means that the page has no such id, while E_FAIL
    // means that it could not be asked.
    if (!m_context->page) return E_FAIL;
    std::string name = Utf8(id);
    // Where the page told already that there is no such element and nothing changed since,
    // that is the answer; an element that exists is looked up in the page. Where this side's
    // own writes since the page last answered made such an element, it is looked up there
    // along with the next call.
    if (m_context->page->KnownElementById(m_context->frameId, name) == false) return S_OK;
    const bool made = m_context->page->MakesElementOfId(m_context->frameId, name);
    // An answer is asked for unless the queued writes are known to make the element. After a write
    // of markup holding id "a", a look-up of "a" can thus be queued behind it without waiting; for
    // an id nobody is sure of, null must stay possible.
    return CallForElement("function(id) { return document.getElementById(id); }", Json::array({name}), element, !made,
                          TreeEffect::FindsConnected);
}

HRESULT CHtmlDocument::get_documentElement(IHTMLElement** element)
{
    return CallForElement("function() { return document.documentElement; }", Json::array(), element, false,
                          TreeEffect::FindsConnected);
}

HRESULT CHtmlDocument::get_compatMode(BSTR* mode)
{
    if (!mode) return E_POINTER;
    *mode = nullptr;
    if (!m_context->page) return E_FAIL;
    try {
        return ReturnBstr(Wide(m_context->page->CompatMode(m_context->frameId)), mode);
    } catch (const CCdpError&) {
        return E_FAIL;
    }
}

// Each call makes a new COM object over the same context, so two documents made this way differ as
// pointers but reach the same frame.
CComPtr<IDispatch> MakeDocument(const DocumentContextPtr& context)
{
    return platform::com::MakeComObject<CHtmlDocument, IDispatch>(context);
}

// --- CHtmlEventObj --------------------------------------------------------------------------

void* CHtmlEventObj::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IHTMLEventObj) return static_cast<IHTMLEventObj*>(this);
    return nullptr;
}

// Takes a copy, since the caller still owns its value. A VT_BYREF variant stays a reference when
// copied, which is why DefaultAllowed follows it first.
HRESULT CHtmlEventObj::put_returnValue(VARIANT value) { return m_returnValue.Copy(&value); }

HRESULT CHtmlEventObj::get_returnValue(VARIANT* value)
{
    if (!value) return E_POINTER;
    // The out value may hold garbage on entry. VariantCopy clears its target first and would try
    // to free that garbage, so it is made empty beforehand.
    VariantInit(value);
    return VariantCopy(value, &m_returnValue);
}

HRESULT CHtmlEventObj::get_srcElement(IHTMLElement** element)
{
    // The click listener leaves its target in this page global and the next click overwrites it,
    // so ask while the click is being handled. The call runs at once because there may be no
    // target.
    HRESULT hr = ElementCall(m_context, "function() { return window.__vantroEventTarget || null; }", Json::array(),
                             element, true, TreeEffect::Unknown);
    // S_FALSE with a null element says that the click had no target to give, as distinct from a
    // failed call.
    return SUCCEEDED(hr) && !*element ? S_FALSE : hr;
}

bool CHtmlEventObj::DefaultAllowed() const
{
    const VARIANT& v = platform::com::Deref(m_returnValue);
    // The mask removes flag bits such as VT_BYREF, leaving the plain type to compare.
    VARTYPE type = v.vt & VT_TYPEMASK;
    // VARIANT_FALSE and the number 0 stop the default action; VARIANT_TRUE, which is -1, and other
    // numbers allow it. A value no handler set is VT_EMPTY and falls through to true, as does a
    // string, even one reading "false".
    if (type == VT_BOOL || type == VT_I2 || type == VT_I4) return platform::com::VariantLong(&v, 1) != 0;
    return true;
}

}  // namespace host
