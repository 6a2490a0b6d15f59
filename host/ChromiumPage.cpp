/*
 * Drives one Chromium page over a DevTools session: events keep the frames and their script
 * contexts up to date, and calls into the documents go out as JavaScript. Calls that need no
 * answer wait in a queue and are merged into batches; Run, Evaluate and CallFunction send that
 * queue before or along with their own call, so the page sees the calls in order. Known answers
 * (markup read ahead, ids, compat mode, tree facts) are tied to a context id, so a replaced
 * document's are not used. m_mutex guards page state, m_queueMutex the queue and tree facts,
 * m_sendMutex the sending order.
 */
#include "host/ChromiumPage.h"

#include "host/Base64.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace host {

using platform::cdp::CCdpError;
using namespace std::chrono_literals;

namespace {

// Requests below this address are answered by ServeResource. The top-level domain "invalid" is
// reserved and never resolves, so no real site can collide with it. What follows the slash is
// module/name.
const char kResourcePrefix[] = "http://vantro-res.invalid/";

// Decodes %XX pairs and copies everything else, a plus sign included. "a%20b" gives "a b", while
// "50%" and "%zz" stay as they are. The digits are tested first because stoi throws on text that
// is no number.
std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The calls of one frame from `i` on as the source of one function, their values (the handles
// too) passed as its arguments, so that the same calls on another page are the same source,
// which the page's script engine then compiles once; `i` moves past them.
struct Batch {
    std::string frame;
    std::string source;
    Json args = Json::array();
    // Stays true while the batch holds nothing but releases; Send drops such a batch when its
    // document is gone.
    bool onlyReleases = true;

    // The source that reads the value as an argument.
    std::string Arg(Json value) {
        // The index is taken after the push, so the first value is read as a[0], the second as
        // a[1].
        args.push_back(std::move(value));
        return "a[" + std::to_string(args.size() - 1) + "]";
    }
};

// Merges neighbouring calls of one frame only, since order across frames counts: calls for frames
// A, A, B, A make three batches. The function's source is left open, without a return and its
// closing brace; Send appends the ending that fits.
Batch NextBatch(const std::vector<std::pair<std::string, PageCall>>& calls, size_t& i) {
    // The page keeps the elements of the handles in a map of its window, so a new document
    // starts without them and calls on elements of the old one fail.
    static const char kPrologue[] =
        "function(...a) {\n"
        "const R = globalThis.__vantroElements ||"
        " Object.defineProperty(globalThis, '__vantroElements', {value: new Map()}).__vantroElements;\n"
        "const $ = (n) => { const e = R.get(n); if (e == null) throw new Error('no element ' + n); return e; };\n"
        "let v;\n";
    Batch batch{calls[i].first, kPrologue};
    for (; i < calls.size() && calls[i].first == batch.frame; ++i) {
        const PageCall& call = calls[i].second;
        // A release lets go of the page's reference to the element and touches nothing else, so it
        // leaves v as the call before it set it.
        if (call.release) {
            batch.source += "R.delete(" + batch.Arg(call.release) + ");\n";
            continue;
        }
        batch.onlyReleases = false;
        batch.source += "v = (" + call.function + ").call(" + (call.self ? "$(" + batch.Arg(call.self) + ")" : "undefined");
        // An argument of the form {"$element": n} is turned into the element itself inside the
        // page; other values arrive as they are.
        for (const auto& arg : call.args) {
            if (arg.is_object() && arg.contains("$element"))
                batch.source += ", $(" + batch.Arg(arg["$element"]) + ")";
            else
                batch.source += ", " + batch.Arg(arg);
        }
        batch.source += ");\n";
        // With a result handle the value stays in the page, and what comes back is whether there
        // was one. A null is stored too, so that a later call on this handle fails with "no
        // element" instead of reaching an older entry.
        if (call.result) batch.source += "R.set(" + batch.Arg(call.result) + ", v ?? null); v = v != null;\n";
    }
    return batch;
}

// The body's markup read ahead, while the page still loads: a script of the host's runs in the
// main frame's next document before any of the page's own, and once the document is parsed
// (its first DOMContentLoaded listener) hands the markup over through a binding, together with
// whether elements of the given ids exist and the document's mode. The page keeps a watch on
// the document from the moment of the read, so that a later read of the same body can tell
// whether anything in it changed since. The first change is also reported through the other
// binding, and the watch of reports ends there; until then this side knows without asking that
// nothing changed. Both bindings are taken before the page's scripts run, so the page cannot
// take them away; a copy it hands over itself lacks the token. Every change to what the body's
// markup spells out is a mutation of the document's tree, or of the content of a template in
// it, which is a tree of its own.
const char kReadMarkupAhead[] = R"JS((token, changedName, copyName, ids) => {
if (window !== window.top) return;
const report = globalThis[changedName], deliver = globalThis[copyName];
if (typeof deliver !== 'function') return;
const read = () => {
  const body = document.body;
  if (!body) return null;
  const state = {token, body, changed: false, report, reporting: typeof report === 'function'};
  state.observer = new MutationObserver(() => {
    state.changed = true;
    if (!state.reporting) return;
    state.reporting = false;
    state.observer.disconnect();
    if (globalThis.__vantroMarkupAhead === state) delete globalThis.__vantroMarkupAhead;
    if (globalThis.__vantroWatch === state) delete globalThis.__vantroWatch;
    try { state.report(token); } catch (e) {}
  });
  const options = {subtree: true, childList: true, attributes: true, characterData: true};
  state.observer.observe(document, options);
  const watch = (root) => { for (const t of root.querySelectorAll('template')) {
    state.observer.observe(t.content, options); watch(t.content); } };
  watch(body);
  for (const name of ['__vantroMarkupAhead', '__vantroWatch'])
    Object.defineProperty(globalThis, name, {value: state, configurable: true, writable: true});
  const exist = {};
  if (state.reporting) for (const id of ids) exist[id] = document.getElementById(id) !== null;
  return {markup: body.innerHTML, ids: exist, mode: document.compatMode};
};
document.addEventListener('DOMContentLoaded', () => {
  const copy = read();
  deliver(token + '\n' + JSON.stringify(copy && {ids: copy.ids, mode: copy.mode}) + '\n' + (copy ? copy.markup : ''));
}, {once: true});
})JS";

// The markup of the element, or word that the copy read ahead still holds: it was this
// element's, and nothing changed since. With that word come whether elements of the given ids
// exist; the watch then goes on until the next change of the document. Otherwise it ends now.
const char kMarkupUnlessUnchanged[] = R"JS(function(token, ids) {
  const state = globalThis.__vantroMarkupAhead;
  if (state) {
    const pending = state.observer.takeRecords().length;
    delete globalThis.__vantroMarkupAhead;
    if (state.token === token && state.body === this && !state.changed && pending === 0) {
      if (ids.length && state.reporting) {
        const exist = {};
        for (const id of ids) exist[id] = document.getElementById(id) !== null;
        return {$vantroUnchanged: token, ids: exist};
      }
      state.observer.disconnect();
      return {$vantroUnchanged: token};
    }
    state.observer.disconnect();
  }
  return this.innerHTML;
})JS";

// The end of the page's watch, once this side writes into the document and so has forgotten
// the answers the watch kept true: a later look at the copy finds it changed.
const char kStopWatch[] = R"JS(function() {
  const state = globalThis.__vantroWatch;
  if (!state) return;
  state.changed = true;
  state.reporting = false;
  state.observer.disconnect();
  delete globalThis.__vantroWatch;
  if (globalThis.__vantroMarkupAhead === state) delete globalThis.__vantroMarkupAhead;
})JS";

// The binding by which a document whose answers this side keeps reports its next change.
const char kChangedBinding[] = "__vantroDocumentChanged";
// The binding by which the main frame's document hands over its body's markup read ahead.
const char kCopyBinding[] = "__vantroMarkupCopy";

// How many ids asked for by getElementById are learned for the answers kept.
constexpr size_t kMaxWatchedIds = 16;

// The plain read, for when no copy was ordered or the ordered copy did not arrive.
const char kMarkup[] = "function() { return this.innerHTML; }";

// A token no page can guess.
std::string NewToken() {
    std::random_device random;
    std::uniform_int_distribution<unsigned long long> any;
    // Two 64-bit numbers of 16 hex digits each take 32 characters and the closing null.
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", any(random), any(random));
    return text;
}

// A value of the form {"$object": id} names an object living in the page and is passed by
// reference; everything else is sent as a JSON value.
Json ToArgument(const Json& value) {
    if (value.is_object() && value.contains("$object")) return {{"objectId", value["$object"]}};
    return {{"value", value}};
}

// The protocol reports a script's exception inside an otherwise ordinary result, so each result of
// a script has to pass through here. The text "Uncaught" with the description "Error: no element
// 5" ends up as "Runtime.callFunctionOn: Uncaught: Error: no element 5".
void ThrowOnException(const std::string& what, const Json& result) {
    if (!result.contains("exceptionDetails")) return;
    const Json& details = result["exceptionDetails"];
    std::string text = details.value("text", std::string("exception"));
    if (details.contains("exception") && details["exception"].contains("description"))
        text += ": " + details["exception"]["description"].get<std::string>();
    throw CCdpError(what + ": " + text);
}

}  // namespace

const char* CChromiumPage::ResourcePrefix() { return kResourcePrefix; }

CChromiumPage::CChromiumPage(std::shared_ptr<platform::cdp::CCdpConnection> connection, std::string targetId)
    : m_connection(std::move(connection)), m_targetId(std::move(targetId)) {
    // Attaching alone delivers no events to this object; they are handled from Start on.
    m_session = m_connection->Attach(m_targetId);
}

CChromiumPage::~CChromiumPage() { Close(); }

// The order counts. The callbacks are stored before the subscription because an event may use them
// at once, and the subscription stands before the domains are enabled so that their first events
// are not lost.
void CChromiumPage::Start(PageCallbacks callbacks, int viewportWidth, int viewportHeight) {
    m_callbacks = std::move(callbacks);
    m_subscription = m_session->Subscribe("", [this](const std::string& method, const Json& params, const std::string&) {
        OnEvent(method, params);
    });
    m_session->Call("Page.enable");
    // The main frame was there before the events were switched on, so it is asked for once. Its id
    // is needed below, where an empty frame id stands for the main frame.
    Json tree = m_session->Call("Page.getFrameTree");
    {
        std::lock_guard lock(m_mutex);
        m_mainFrameId = tree["frameTree"]["frame"].value("id", std::string());
        m_frames[m_mainFrameId] = {"", tree["frameTree"]["frame"].value("url", std::string()), ""};
    }
    // Enabling this domain also announces the contexts that exist already, which fills m_contexts
    // for the current document.
    m_session->Call("Runtime.enable");
    AddBinding(kChangedBinding);
    AddBinding(kCopyBinding);
    // Two kinds of requests are paused: our own resource addresses and documents. Other pictures,
    // scripts and styles run through without a round trip to this side.
    m_session->Call("Fetch.enable",
                    {{"patterns",
                      Json::array({{{"urlPattern", std::string(kResourcePrefix) + "*"}, {"requestStage", "Request"}},
                                   {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}});
    // Without a positive size the page keeps the one the browser gave it.
    if (viewportWidth > 0 && viewportHeight > 0) SetViewport(viewportWidth, viewportHeight);
}

void CChromiumPage::SetViewport(int width, int height) {
    // Not waited for: the browser may answer only after the page has drawn again, which a
    // page busy with a paused request never does.
    m_session->Post("Emulation.setDeviceMetricsOverride",
                    {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

// Turns the session's events into state and callbacks. The callbacks run after m_mutex is
// released, so they may call the page's getters, which take it. Each paused request has to be
// fulfilled, continued or failed by someone, or its load stands still.
void CChromiumPage::OnEvent(const std::string& method, const Json& params) {
    if (method == "Fetch.requestPaused") {
        std::string requestId = params.value("requestId", std::string());
        std::string url = params["request"].value("url", std::string());
        // Tested before the document check, so a resource address opened as a document is served
        // as well and not announced as a navigation.
        if (url.rfind(kResourcePrefix, 0) == 0) {
            ServeResource(requestId, url);
            return;
        }
        // A server redirect continues the navigation that was already announced.
        if (params.value("resourceType", std::string()) != "Document" || params.contains("redirectedRequestId") ||
            !m_callbacks.onDocumentRequest) {
            // Nobody else hears of this request, so it is let go here.
            ContinueRequest(requestId);
            return;
        }
        DocumentRequest request;
        request.requestId = requestId;
        request.url = url;
        request.frameId = params.value("frameId", std::string());
        {
            std::lock_guard lock(m_mutex);
            // A request that names no frame counts as one of the main frame.
            request.mainFrame = request.frameId.empty() || request.frameId == m_mainFrameId;
        }
        // From here on the receiver decides: the request stays paused until ContinueRequest or
        // FailRequest is called with its id.
        m_callbacks.onDocumentRequest(request);
    } else if (method == "Page.frameNavigated") {
        const Json& frame = params["frame"];
        std::lock_guard lock(m_mutex);
        std::string id = frame.value("id", std::string());
        std::string parent = frame.value("parentId", std::string());
        m_frames[id] = {parent, frame.value("url", std::string()) + frame.value("urlFragment", std::string()),
                        frame.value("unreachableUrl", std::string())};
        // The frame holds a new document now, which may be in another mode.
        m_compatModes.erase(id);
        // A frame without a parent is the main one; its id is taken anew from each such
        // navigation.
        if (parent.empty()) m_mainFrameId = id;
    } else if (method == "Page.navigatedWithinDocument") {
        std::lock_guard lock(m_mutex);
        auto it = m_frames.find(params.value("frameId", std::string()));
        // The document stays the same here, so its context and the answers known about it remain
        // valid and just the address changes.
        if (it != m_frames.end()) it->second.url = params.value("url", std::string());
    } else if (method == "Page.frameAttached") {
        std::lock_guard lock(m_mutex);
        // emplace leaves an existing entry alone, so an address already recorded for the frame is
        // not overwritten with an empty one.
        m_frames.emplace(params.value("frameId", std::string()), Frame{params.value("parentFrameId", std::string()), "", ""});
    } else if (method == "Page.frameDetached") {
        std::string id = params.value("frameId", std::string());
        {
            std::lock_guard lock(m_mutex);
            m_frames.erase(id);
            m_contexts.erase(id);
            m_compatModes.erase(id);
        }
        if (m_callbacks.onFrameDetached) m_callbacks.onFrameDetached(id);
    } else if (method == "Page.frameStoppedLoading") {
        std::string id = params.value("frameId", std::string());
        std::string url;
        bool main;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_frames.find(id);
            // The frame may have been detached before its loading stopped; nothing is reported for
            // it then.
            if (it == m_frames.end()) return;
            url = it->second.url;
            main = id == m_mainFrameId;
        }
        if (m_callbacks.onFrameLoaded) m_callbacks.onFrameLoaded(id, url, main);
    } else if (method == "Runtime.executionContextCreated") {
        const Json& context = params["context"];
        const Json aux = context.value("auxData", Json::object());
        // Counts just the page's own script world. Contexts of isolated worlds in the same frame
        // would otherwise replace it, and our calls would miss the page's globals.
        if (aux.value("isDefault", false)) {
            std::lock_guard lock(m_mutex);
            m_contexts[aux.value("frameId", std::string())] = context.value("id", 0);
        }
    } else if (method == "Runtime.executionContextDestroyed") {
        int id = params.value("executionContextId", 0);
        std::lock_guard lock(m_mutex);
        // The event names the context and not the frame, hence the search by value. If the frame
        // has a newer context already, its id differs and the entry stays.
        std::erase_if(m_contexts, [id](const auto& entry) { return entry.second == id; });
        std::erase_if(m_compatModes, [id](const auto& entry) { return entry.second.first == id; });
        // The copy, the known ids and the watch belonged to this document. Each is dropped only if
        // it carries this context's id, so those of a newer document survive.
        if (m_markupAhead && m_markupAhead->context == id) m_markupAhead.reset();
        if (m_knownIds && m_knownIds->context == id) m_knownIds.reset();
        if (m_watchContext == id) m_watchContext = 0;
    } else if (method == "Runtime.executionContextsCleared") {
        // No context is left, so everything that hangs on one goes without a comparison.
        std::lock_guard lock(m_mutex);
        m_contexts.clear();
        m_compatModes.clear();
        m_markupAhead.reset();
        m_knownIds.reset();
        m_watchContext = 0;
    } else if (method == "Runtime.bindingCalled" && params.value("name", std::string()) == kChangedBinding) {
        // The page saw the first change since the read ahead. What was known without asking has to
        // be asked again from now on.
        ForgetPageAnswers();
    } else if (method == "Runtime.bindingCalled" && params.value("name", std::string()) == kCopyBinding) {
        TakeMarkupCopy(params);
    } else if (method == "Runtime.bindingCalled") {
        if (m_callbacks.onBinding) m_callbacks.onBinding(params.value("name", std::string()), params.value("payload", std::string()));
    }
}

// Splits ".../my%20mod/img/a.png?x=1" into the module "my mod" and the name "img/a.png". Both
// outputs are empty whenever the result is false.
bool CChromiumPage::ParseResourceRequest(const std::string& url, std::string& module, std::string& name) {
    module.clear();
    name.clear();
    const std::string prefix = kResourcePrefix;
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rest = url.substr(prefix.size());
    // Query and fragment are cut before decoding, so an encoded question mark or hash inside a
    // name remains part of it.
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
    // The first slash separates the two; further slashes belong to the name. It too is looked for
    // before decoding, so "%2F" can stand inside a module name.
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    module = UrlDecode(rest.substr(0, slash));
    name = UrlDecode(rest.substr(slash + 1));
    if (module.empty() || name.empty()) {
        module.clear();
        name.clear();
        return false;
    }
    return true;
}

// The request is paused, so each path ends in a reply: a malformed address, a missing resolver and
// an unknown resource all give 404.
void CChromiumPage::ServeResource(const std::string& requestId, const std::string& url) {
    std::string module, name;
    std::optional<PageResource> resource;
    if (ParseResourceRequest(url, module, name) && m_callbacks.resolveResource)
        resource = m_callbacks.resolveResource(module, name);
    Json params = {{"requestId", requestId}};
    // A module's pictures stay the same while the browser runs: the page's own cache keeps
    // them, so the next page that shows them asks for them no more.
    if (resource) {
        params["responseCode"] = 200;
        params["responseHeaders"] = Json::array({{{"name", "Content-Type"}, {"value", resource->mimeType}},
                                                 {{"name", "Cache-Control"}, {"value", "max-age=86400"}}});
        params["body"] = EncodeBase64(resource->body);
    } else {
        params["responseCode"] = 404;
        params["responseHeaders"] = Json::array({{{"name", "Content-Type"}, {"value", "text/plain"}}});
        params["body"] = EncodeBase64("no such resource");
    }
    m_session->Post("Fetch.fulfillRequest", params);
}

void CChromiumPage::ContinueRequest(const std::string& requestId) {
    m_session->Post("Fetch.continueRequest", {{"requestId", requestId}});
}

void CChromiumPage::FailRequest(const std::string& requestId) {
    m_session->Post("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}});
}

void CChromiumPage::Navigate(const std::string& url, const std::string& frameId,
                             std::function<void(bool, const std::string&)> done) {
    // Writes queued so far were meant for the document that is about to go, and must reach it
    // before the new one takes its place.
    Flush();
    ForgetPageAnswers();
    Json params = {{"url", url}};
    if (!frameId.empty()) params["frameId"] = frameId;
    if (!done) {
        m_session->Post("Page.navigate", params);
        return;
    }
    m_session->Post("Page.navigate", params, [done](const Json& result, const std::string& error) {
        // There are two sources of failure: the command itself, or a navigation that the reply
        // describes in errorText. A reply without a loaderId also counts as no success, in which
        // case done gets false and an empty text.
        std::string failure = error.empty() ? result.value("errorText", std::string()) : error;
        done(failure.empty() && result.contains("loaderId"), failure);
    });
}

std::string CChromiumPage::MainFrameId() const {
    std::lock_guard lock(m_mutex);
    return m_mainFrameId;
}

// An empty id means the main frame; a frame that is not known gives an empty address.
std::string CChromiumPage::FrameUrl(const std::string& frameId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_frames.find(frameId.empty() ? m_mainFrameId : frameId);
    return it == m_frames.end() ? std::string() : it->second.url;
}

bool CChromiumPage::HasFrame(const std::string& frameId) const {
    std::lock_guard lock(m_mutex);
    return m_frames.count(frameId) != 0;
}

std::string CChromiumPage::UnreachableUrl(const std::string& frameId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_frames.find(frameId.empty() ? m_mainFrameId : frameId);
    return it == m_frames.end() ? std::string() : it->second.unreachableUrl;
}

// Empty until the frame's context has been announced, and again once it is destroyed. Callers
// compare the id they hold with a fresh one to tell whether the document is still the same.
std::optional<int> CChromiumPage::ContextOf(const std::string& frameId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_contexts.find(frameId.empty() ? m_mainFrameId : frameId);
    if (it == m_contexts.end()) return std::nullopt;
    return it->second;
}

// The expression may read what queued calls wrote and may itself change anything, so the queue
// goes first and the known answers are dropped.
Json CChromiumPage::Evaluate(const std::string& expression, const std::string& frameId) {
    Flush();
    ForgetPageAnswers();
    return EvaluateNow(expression, frameId);
}

Json CChromiumPage::EvaluateNow(const std::string& expression, const std::string& frameId) {
    Json params = {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}};
    // For the main frame no context is named, and the browser evaluates in the page's own one. For
    // another frame a missing context is an error, since the expression would otherwise run in the
    // wrong document.
    if (!frameId.empty()) {
        auto context = ContextOf(frameId);
        if (!context) throw CCdpError("no document in frame " + frameId);
        params["contextId"] = *context;
    }
    Json result = m_session->Call("Runtime.evaluate", params);
    ThrowOnException("Runtime.evaluate", result);
    Json& value = result["result"];
    // An undefined result carries no value and becomes a null Json.
    return value.contains("value") ? std::move(value["value"]) : Json();
}

Json CChromiumPage::CallFunction(const std::string& function, const Json& args, const std::string& frameId,
                                 bool returnObject) {
    Flush();
    ForgetPageAnswers();
    return CallFunctionNow(function, args, frameId, returnObject);
}

// Makes the call without sending the queue first. Send relies on that: it runs while m_sendMutex
// is held, and a Flush from here would lock that mutex again on the same thread.
Json CChromiumPage::CallFunctionNow(const std::string& function, const Json& args, const std::string& frameId,
                                    bool returnObject, bool awaitPromise) {
    Json arguments = Json::array();
    for (const auto& a : args) arguments.push_back(ToArgument(a));
    Json params = {{"functionDeclaration", function}, {"arguments", arguments}, {"returnByValue", !returnObject},
                   {"awaitPromise", awaitPromise}};
    std::string globalId;
    if (auto context = ContextOf(frameId)) {
        params["executionContextId"] = *context;
    } else {
        // No context seen yet for the frame: call on its global object instead.
        Json global = m_session->Call("Runtime.evaluate", {{"expression", "globalThis"}});
        // The protocol wants either a context or an object to call on; the global object stands in
        // for the context that has not been announced.
        globalId = global["result"].value("objectId", std::string());
        if (globalId.empty()) throw CCdpError("no document to call into");
        params["objectId"] = globalId;
    }
    Json result = m_session->Call("Runtime.callFunctionOn", params);
    // Released before the exception check, so that a throwing script does not leave the object
    // held in the page.
    if (!globalId.empty()) ReleaseObject(globalId);
    ThrowOnException("Runtime.callFunctionOn", result);
    Json& value = result["result"];
    // With returnObject the caller gets an object id, to be given back through ReleaseObject. The
    // text is empty when the result was no object.
    if (returnObject) return value.value("objectId", std::string());
    return value.contains("value") ? std::move(value["value"]) : Json();
}

// This side picks the number before the page has made the element, so a queued call can already
// refer to the result of another call that is still waiting in the queue.
long CChromiumPage::NewHandle() { return m_nextHandle++; }

void CChromiumPage::Queue(const std::string& frameId, PageCall call) {
    // Releases and calls marked as changing nothing leave the known answers valid. Every other
    // call is taken as a write, whatever its function does.
    const bool writes = !call.release && !call.changesNothing;
    if (writes) ForgetPageAnswers();
    std::optional<int> context = ContextOf(frameId);
    const bool top = IsTopFrame(frameId);
    // The first write into the document ends the page's watch along with it, before its report
    // would tell what this side knows already.
    bool stopWatch = false;
    if (writes && top && context) {
        std::lock_guard lock(m_mutex);
        // The watch is forgotten in either case, but the stopping script is queued only if the
        // watch belongs to the document now in the frame.
        stopWatch = std::exchange(m_watchContext, 0) == *context;
    }
    std::lock_guard lock(m_queueMutex);
    if (stopWatch) {
        PageCall stop{kStopWatch};
        stop.changesNothing = true;
        stop.effect = TreeEffect::None;
        // Placed ahead of the write in the queue, so the observer is disconnected before the write
        // would trigger it.
        m_queue.emplace_back(frameId, std::move(stop));
    }
    // The tree facts are updated in the same locked section that appends the call, so they match
    // the queue's order.
    if (top && context) {
        FollowWrite(*context, call);
    } else if (!call.release && call.effect != TreeEffect::None) {
        // A write into another frame's document may reach this one through its scripts.
        m_tree.Forget();
    }
    m_queue.emplace_back(frameId, std::move(call));
}

bool CChromiumPage::IsTopFrame(const std::string& frameId) const {
    std::lock_guard lock(m_mutex);
    return frameId.empty() || frameId == m_mainFrameId;
}

// Keeps the tree facts in step with the calls while they wait in the queue. m_queueMutex must be
// held. Facts about a different document are thrown away first.
void CChromiumPage::FollowWrite(int context, const PageCall& call) {
    if (m_treeContext != context) {
        m_tree = CTreeFacts();
        m_treeContext = context;
    }
    // Counts every call that comes through here, releases included. Send compares the number
    // before and after its round trip to see whether the page's answer is still up to date.
    ++m_treeWrites;
    if (call.release) {
        m_tree.Releases(call.release);
        return;
    }
    switch (call.effect) {
    case TreeEffect::None: break;
    case TreeEffect::FindsConnected: m_tree.FindsConnected(call.result); break;
    case TreeEffect::Creates: m_tree.Creates(call.result); break;
    case TreeEffect::Appends: m_tree.Appends(call.self, call.child); break;
    case TreeEffect::SetsMarkup:
    case TreeEffect::SetsId: {
        // The text written is the call's first argument.
        const Json* text = call.args.is_array() && !call.args.empty() ? &call.args[0] : nullptr;
        // Without the text there is no telling which elements or ids the call makes, so nothing
        // known before can be relied on.
        if (!text || !text->is_string()) {
            m_tree.Forget();
        } else if (call.effect == TreeEffect::SetsMarkup) {
            m_tree.SetsMarkup(call.self, text->get_ref<const std::string&>());
        } else {
            m_tree.SetsId(call.self, text->get_ref<const std::string&>());
        }
        break;
    }
    // A call of unknown effect may have moved or removed any element.
    case TreeEffect::Unknown: m_tree.Forget(); break;
    }
}

// Answers from the followed writes without asking the page. False also comes back for another
// frame or a document not followed, so it does not prove that the element is missing.
bool CChromiumPage::MakesElementOfId(const std::string& frameId, const std::string& id) {
    if (!IsTopFrame(frameId)) return false;
    std::optional<int> context = ContextOf(frameId);
    std::lock_guard lock(m_queueMutex);
    return context && m_treeContext == *context && m_tree.MakesId(id);
}

// Takes the waiting calls, puts this one last and sends them together; the result is the value of
// the last call. m_sendMutex is held from taking the queue to the answer, so calls of another
// sender cannot slip in between. m_queueMutex is free during the wait, and other threads may go on
// queueing.
Json CChromiumPage::Run(const std::string& frameId, PageCall call) {
    ForgetPageAnswers();
    std::lock_guard order(m_sendMutex);
    std::vector<std::pair<std::string, PageCall>> calls;
    {
        std::lock_guard lock(m_queueMutex);
        calls.swap(m_queue);
    }
    // Noted now because the call is moved away on the next line.
    const long found = call.effect == TreeEffect::FindsConnected ? call.result : 0;
    calls.emplace_back(frameId, std::move(call));
    Json value;
    try {
        value = Send(std::move(calls));
    } catch (const CCdpError&) {
        // It is not known how many of the calls took effect before the failure, so the facts
        // recorded when they were queued may be wrong.
        std::lock_guard lock(m_queueMutex);
        m_tree.Forget();
        throw;
    }
    // An element the answer found is in the document.
    if (found && value == Json(true) && IsTopFrame(frameId)) {
        // A call with a result handle answers true when it found something. The fact is recorded
        // only if the frame still holds the document that is being followed.
        std::optional<int> context = ContextOf(frameId);
        std::lock_guard lock(m_queueMutex);
        if (context && m_treeContext == *context) m_tree.FindsConnected(found);
    }
    return value;
}

// Sends what is queued without wanting a value. With wait the call returns after the answers,
// including those of batches posted earlier; without it the batches are posted and their replies
// are counted in m_sent.
void CChromiumPage::Flush(bool wait) {
    {
        std::lock_guard order(m_sendMutex);
        std::vector<std::pair<std::string, PageCall>> calls;
        {
            std::lock_guard lock(m_queueMutex);
            calls.swap(m_queue);
        }
        bool closed;
        {
            // After Close there is no page to send to, and the calls taken from the queue are
            // dropped.
            std::lock_guard lock(m_mutex);
            closed = m_closed;
        }
        if (!calls.empty() && !closed) {
            // Nothing to answer: the value is dropped.
            calls.emplace_back(calls.back().first, PageCall{"function() { return null; }"});
            try {
                // Nobody is waiting for the outcome of these calls, so a failure is not passed on.
                Send(std::move(calls), wait);
            } catch (const CCdpError&) {
            }
        }
    }
    // Waits after m_sendMutex is released, so that other senders are not held up meanwhile.
    if (wait) WaitForSent();
}

// Runs done once the posted batches are answered: at once on this thread if none is outstanding,
// otherwise from the handler of the last reply. Calls still in the queue do not count, so they
// have to be flushed first. The lock is released before done runs, which lets it call back in
// here.
void CChromiumPage::WhenSent(std::function<void()> done) {
    {
        std::lock_guard lock(m_sent->mutex);
        if (m_sent->count > 0) {
            m_sent->whenDone.push_back(std::move(done));
            return;
        }
    }
    done();
}

// Gives up silently after 30 seconds, so a page that hangs cannot block the caller forever. The
// replies may then still be outstanding.
void CChromiumPage::WaitForSent() {
    std::unique_lock lock(m_sent->mutex);
    m_sent->done.wait_for(lock, 30s, [this] { return m_sent->count == 0; });
}

// Sends batch by batch in one of three ways: posted without waiting, called with the value
// dropped, or, for the last batch of a waiting send, called for its value. Calls for frames A, A,
// B thus go out as one batch for A that returns null and one for B that returns v.
Json CChromiumPage::Send(std::vector<std::pair<std::string, PageCall>> calls, bool wait) {
    Json value;
    size_t i = 0;
    while (i < calls.size()) {
        Batch batch = NextBatch(calls, i);
        // NextBatch has moved i past the batch, so reaching the end means that this is the final
        // one.
        const bool last = i == calls.size();
        std::optional<int> context = ContextOf(batch.frame);
        // The elements of a document that is gone are gone with it.
        if (batch.onlyReleases && !context) continue;
        if (!wait && context) {
            Json arguments = Json::array();
            for (const auto& a : batch.args) arguments.push_back(ToArgument(a));
            {
                // Counted before the post, because the reply may arrive on another thread before
                // Post returns.
                std::lock_guard lock(m_sent->mutex);
                ++m_sent->count;
            }
            m_session->Post("Runtime.callFunctionOn",
                            {{"functionDeclaration", batch.source + "return null;\n}"}, {"arguments", arguments},
                             {"returnByValue", true}, {"executionContextId", *context}},
                            [sent = m_sent](const Json&, const std::string&) {
                                // The handler captures m_sent and not the page object. It ignores
                                // the error, as a failed batch is finished too and must be counted
                                // down.
                                std::vector<std::function<void()>> done;
                                {
                                    std::lock_guard lock(sent->mutex);
                                    // The callbacks are taken out under the lock but run after it,
                                    // so one of them may call WhenSent again.
                                    if (--sent->count == 0) done.swap(sent->whenDone);
                                    sent->done.notify_all();
                                }
                                for (auto& call : done) call();
                            });
            continue;
        }
        // Reached by batches before the last, and by a send that does not wait but has no context
        // to post to.
        if (!last || !wait) {
            // A failure ends the calls of its own document only.
            try {
                CallFunctionNow(batch.source + "return null;\n}", batch.args, batch.frame, false);
            } catch (const CCdpError&) {
                // Only the final batch passes its failure on; after an earlier one the loop goes
                // on with the next document.
                if (last) throw;
            }
            continue;
        }
        // The last call answers. The document's mode comes along once per document; for the
        // top-level document, also where the elements stand whose place this side follows.
        const bool askMode = context && !KnownCompatMode(batch.frame, *context);
        std::vector<long> watched;
        long writes = 0;
        if (context && IsTopFrame(batch.frame)) {
            // The list of elements and the write count are read under one lock, so they describe
            // the same moment.
            std::lock_guard lock(m_queueMutex);
            if (m_treeContext == *context) watched = m_tree.Watched();
            writes = m_treeWrites;
        }
        // Nothing extra to learn: the answer is the bare value, with no array around it.
        if (!askMode && watched.empty()) return CallFunctionNow(batch.source + "return v;\n}", batch.args, batch.frame, false);
        const std::string handles = batch.Arg(watched);
        // The answer has three parts: the value, the mode or null, and one number per watched
        // element. 1 means that it is in the document, 2 that it has no parent at all, and 0 that
        // it is gone or hangs below something outside the document. ["x", null, [1, 2]] gives the
        // value "x", a first element in place and a second one loose.
        Json all = CallFunctionNow(batch.source + "return [v, " + (askMode ? "document.compatMode" : "null") + ", " +
                                       handles +
                                       ".map((n) => { const e = R.get(n);"
                                       " return e == null ? 0 : e.isConnected ? 1 : e.parentNode == null ? 2 : 0; })];\n}",
                                   batch.args, batch.frame, false);
        if (!all.is_array() || all.size() != 3) return Json();
        // A navigation may have happened during the call. The mode is kept only if the frame still
        // has the context that was asked.
        if (askMode && all[1].is_string() && ContextOf(batch.frame) == context) {
            std::lock_guard lock(m_mutex);
            m_compatModes[batch.frame.empty() ? m_mainFrameId : batch.frame] = {*context, all[1].get<std::string>()};
        }
        if (!watched.empty()) {
            std::vector<int> states;
            // Anything but an integer is read as 0, the state that claims nothing.
            for (const Json& state : all[2]) states.push_back(state.is_number_integer() ? state.get<int>() : 0);
            std::lock_guard lock(m_queueMutex);
            // A write queued since the calls were taken is not in the answer.
            if (m_treeContext == *context && m_treeWrites == writes) m_tree.Refresh(watched, states);
            else m_tree.Forget();
        }
        value = std::move(all[0]);
    }
    return value;
}

std::optional<std::string> CChromiumPage::KnownCompatMode(const std::string& frameId, int context) const {
    std::lock_guard lock(m_mutex);
    auto known = m_compatModes.find(frameId.empty() ? m_mainFrameId : frameId);
    // The mode is stored with the context it came from, so that of an earlier document in the same
    // frame is not taken for the current one.
    if (known == m_compatModes.end() || known->second.first != context) return std::nullopt;
    return known->second.second;
}

// Orders a copy of the next main document's body. At most one order is pending: a new one replaces
// the old and removes its script, and wanted = false merely cancels.
void CChromiumPage::ReadBodyMarkupAhead(bool wanted) {
    std::shared_ptr<MarkupAhead> old, ahead;
    std::vector<std::string> watched;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_pendingAhead, nullptr);
        if (wanted && !m_closed) {
            ahead = std::make_shared<MarkupAhead>();
            ahead->token = NewToken();
            m_pendingAhead = ahead;
            // The script carries the ids learned up to now; those asked for later are included in
            // the next order.
            watched = m_watchedIds;
        }
    }
    if (old) DropAheadScript(old);
    if (!ahead) return;
    // Sent before the request of the document goes on, so the browser has it before the
    // document is made.
    const auto literal = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    // Wraps the function into a call on itself with JSON literals as arguments, so quotes in an id
    // cannot break the source. Invalid UTF-8 is replaced, since dump would otherwise throw.
    std::string source = std::string("(") + kReadMarkupAhead + ")(" + literal(ahead->token) + ", " + literal(kChangedBinding) +
                         ", " + literal(kCopyBinding) + ", " + literal(watched) + ");";
    m_session->Post("Page.addScriptToEvaluateOnNewDocument", {{"source", std::move(source)}},
                    [ahead, session = m_session](const Json& result, const std::string&) {
                        // The order may have been dropped before this reply brought the
                        // identifier. In that case the script is removed here, because
                        // DropAheadScript had no identifier to name.
                        std::string id = result.value("identifier", std::string());
                        std::lock_guard lock(ahead->mutex);
                        if (!ahead->scriptDropped) ahead->scriptId = std::move(id);
                        else if (!id.empty()) session->Post("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}});
                    });
}

void CChromiumPage::DropAheadScript(const std::shared_ptr<MarkupAhead>& ahead) {
    std::lock_guard lock(ahead->mutex);
    // The flag is set in any case. A second drop ends here, and so does one that comes before the
    // identifier is known, which leaves the removal to the reply's handler. Between the two, under
    // the same mutex, the script is removed exactly once.
    if (std::exchange(ahead->scriptDropped, true) || ahead->scriptId.empty()) return;
    m_session->Post("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", ahead->scriptId}});
}

// Receives the page's copy as three parts split by line feeds: the token, a JSON header and the
// markup, as in "T", {"ids":{"a":true},"mode":"CSS1Compat"} and "<p>x</p>". The markup may contain
// line feeds of its own, so just the first two are looked for.
void CChromiumPage::TakeMarkupCopy(const Json& params) {
    auto text = params.find("payload");
    if (text == params.end() || !text->is_string()) return;
    const std::string& payload = text->get_ref<const std::string&>();
    const size_t first = payload.find('\n');
    const size_t second = first == std::string::npos ? first : payload.find('\n', first + 1);
    if (second == std::string::npos) return;
    const int context = params.value("executionContextId", 0);
    std::shared_ptr<MarkupAhead> ahead;
    bool current;
    {
        std::lock_guard lock(m_mutex);
        // The page can call the binding as well, and a replaced order may still answer. Neither
        // has the pending token, so both are ignored.
        if (!m_pendingAhead || payload.compare(0, first, m_pendingAhead->token) != 0) return;
        ahead = std::exchange(m_pendingAhead, nullptr);
        // The copy serves the main frame's document it was made of while that is the current one.
        auto main = m_contexts.find(m_mainFrameId);
        current = main != m_contexts.end() && main->second == context;
        if (current) {
            ahead->context = context;
            // With taken set, an InnerHtml call is already waiting for this copy and uses it
            // directly; it must not be offered to a second read.
            if (!ahead->taken) m_markupAhead = ahead;
        }
    }
    DropAheadScript(ahead);
    // Parsed without exceptions. A document that is no longer current, a broken header and a page
    // without a body (whose header is null) all lead to no markup.
    Json header = current ? Json::parse(payload.begin() + first + 1, payload.begin() + second, nullptr, false) : Json();
    std::shared_ptr<const std::string> markup;
    if (header.is_object()) markup = std::make_shared<const std::string>(payload, second + 1);
    {
        std::lock_guard lock(ahead->mutex);
        ahead->markup = markup;
        if (header.is_object()) {
            ahead->ids = header.value("ids", Json());
            ahead->mode = header.value("mode", std::string());
        }
        // Set without markup too, so that an InnerHtml waiting for this copy wakes up and reads
        // the page itself instead of running into its time limit.
        ahead->answered = true;
        ahead->done.notify_all();
    }
    if (markup && m_callbacks.onMarkupReadAhead) m_callbacks.onMarkupReadAhead(std::move(markup));
}

// Tries the cheapest way first: the copy at hand if nothing changed since, then a short question
// to the page whether its copy still holds, and last the markup itself. The copy is used for the
// main frame when it is named by an empty id.
std::shared_ptr<const std::string> CChromiumPage::InnerHtml(const std::string& frameId, long element) {
    auto markupOf = [](Json value) {
        return std::make_shared<const std::string>(value.is_string() ? std::move(value.get_ref<std::string&>()) : std::string());
    };
    std::shared_ptr<MarkupAhead> ahead;
    std::optional<int> context = ContextOf(frameId);
    if (frameId.empty()) {
        std::lock_guard lock(m_mutex);
        if (m_markupAhead && context && m_markupAhead->context == *context) {
            ahead = m_markupAhead;
            // The body of the document since the read ahead, and no change reported nor call
            // made since: the copy is the answer.
            std::lock_guard aheadLock(ahead->mutex);
            // The handle must be the one NoteBody recorded as the body. stale is set as soon as a
            // change is reported or a call is made that may write.
            if (ahead->body == element && ahead->answered && !ahead->stale && ahead->markup) {
                m_markupAhead.reset();
                if (ahead->ids.is_object()) {
                    KnownIds known{ahead->context, {}};
                    for (const auto& [id, found] : ahead->ids.items())
                        if (found.is_boolean()) known.exist[id] = found.get<bool>();
                    // The ids came with the copy and hold for as long as it does, so lookups by id
                    // can now be answered without a round trip.
                    m_knownIds = std::move(known);
                }
                if (!ahead->mode.empty()) m_compatModes[m_mainFrameId] = {ahead->context, ahead->mode};
                // The page's watch reports the next change and ends there.
                m_watchContext = ahead->context;
                return ahead->markup;
            }
        } else if (context && m_pendingAhead) {
            // A copy that may be on its way; the page tells whether it made one.
            ahead = m_pendingAhead;
            // Tells TakeMarkupCopy, should the copy arrive during this read, not to keep it for
            // another one.
            ahead->taken = true;
        }
        // One read takes the copy, whatever the page answers.
        m_markupAhead.reset();
    }
    if (!ahead) return markupOf(Run(frameId, PageCall{kMarkup, element}));
    DropAheadScript(ahead);
    std::vector<std::string> watched;
    {
        std::lock_guard lock(m_mutex);
        watched = m_watchedIds;
    }
    // The page either confirms its copy by the token or sends the markup in full, so this is one
    // round trip in both cases.
    Json answer = Run(frameId, PageCall{kMarkupUnlessUnchanged, element, Json::array({ahead->token, watched})});
    if (!answer.is_object() || answer.value("$vantroUnchanged", std::string()) != ahead->token)
        return markupOf(std::move(answer));
    if (answer.contains("ids")) {
        // The page's watch goes on in this case. Noting its context lets Queue stop it at the next
        // write.
        KeepKnownIds(*context, answer["ids"]);
        std::lock_guard lock(m_mutex);
        m_watchContext = *context;
    }
    {
        std::unique_lock lock(ahead->mutex);
        // The page confirmed the copy, but its delivery is a separate message and may not have
        // been handled yet.
        ahead->done.wait_for(lock, 30s, [&] { return ahead->answered; });
        if (ahead->markup) return ahead->markup;
    }
    // The copy never came: read it now.
    return markupOf(Run(frameId, PageCall{kMarkup, element}));
}

// Marks the copies stale instead of deleting them: InnerHtml can still ask the page whether one
// holds, which spares sending the markup again. m_mutex is locked before the copy's own mutex here
// and in InnerHtml; the opposite order could deadlock.
void CChromiumPage::ForgetPageAnswers() {
    std::lock_guard lock(m_mutex);
    m_knownIds.reset();
    for (const auto& ahead : {m_markupAhead, m_pendingAhead}) {
        if (!ahead) continue;
        std::lock_guard aheadLock(ahead->mutex);
        ahead->stale = true;
    }
}

void CChromiumPage::NoteBody(const std::string& frameId, long handle) {
    if (!frameId.empty()) return;
    std::optional<int> context = ContextOf(frameId);
    std::lock_guard lock(m_mutex);
    // Ties the caller's handle to the copy. Without this InnerHtml cannot tell that the element is
    // the body and has to ask the page.
    if (m_markupAhead && context && m_markupAhead->context == *context) m_markupAhead->body = handle;
}

void CChromiumPage::KeepKnownIds(int context, const Json& exist) {
    if (!exist.is_object() || exist.empty()) return;
    KnownIds known{context, {}};
    for (const auto& [id, found] : exist.items())
        if (found.is_boolean()) known.exist[id] = found.get<bool>();
    std::lock_guard lock(m_mutex);
    // The document is still the one the answer came from.
    auto current = m_contexts.find(m_mainFrameId);
    // If the main frame has moved on to another document since the question, the answer is
    // discarded.
    if (current != m_contexts.end() && current->second == context) m_knownIds = std::move(known);
}

// Has a side effect: the id is remembered, up to the limit, so the next read ahead reports on it
// too. An empty result means unknown, and the caller has to ask the page; false means that the
// element is known not to exist.
std::optional<bool> CChromiumPage::KnownElementById(const std::string& frameId, const std::string& id) {
    std::lock_guard lock(m_mutex);
    if (!frameId.empty() && frameId != m_mainFrameId) return std::nullopt;
    if (std::find(m_watchedIds.begin(), m_watchedIds.end(), id) == m_watchedIds.end() &&
        m_watchedIds.size() < kMaxWatchedIds)
        m_watchedIds.push_back(id);
    if (!m_knownIds) return std::nullopt;
    auto current = m_contexts.find(m_mainFrameId);
    if (current == m_contexts.end() || current->second != m_knownIds->context) return std::nullopt;
    auto known = m_knownIds->exist.find(id);
    if (known == m_knownIds->exist.end()) return std::nullopt;
    return known->second;
}

std::string CChromiumPage::CompatMode(const std::string& frameId) {
    if (std::optional<int> context = ContextOf(frameId))
        if (auto mode = KnownCompatMode(frameId, *context)) return *mode;
    // While the frame has a context, Send fetches the mode along with this call and stores it, so
    // the next question about the same document is answered from memory.
    Json mode = Run(frameId, PageCall{"function() { return document.compatMode; }"});
    return mode.is_string() ? mode.get<std::string>() : std::string();
}

void CChromiumPage::ReleaseObject(const std::string& objectId) {
    if (!objectId.empty()) m_session->Post("Runtime.releaseObject", {{"objectId", objectId}});
}

void CChromiumPage::AddBinding(const std::string& name) { m_session->Call("Runtime.addBinding", {{"name", name}}); }

// Joins the cookies as a Cookie header does: a with value 1 and b with value 2 give "a=1; b=2".
std::string CChromiumPage::Cookies(const std::string& url) {
    Json result = m_session->Call("Network.getCookies", {{"urls", Json::array({url})}});
    std::string text;
    for (const auto& cookie : result.value("cookies", Json::array())) {
        if (!text.empty()) text += "; ";
        text += cookie.value("name", std::string()) + "=" + cookie.value("value", std::string());
    }
    return text;
}

std::string CChromiumPage::CaptureScreenshot() {
    // The picture has to show what the queued calls still wait to change.
    Flush();
    Json result = m_session->Call("Page.captureScreenshot", {{"format", "png"}});
    return DecodeBase64(result.value("data", std::string()));
}

// Runs once; later calls, the destructor's among them, return at the test of m_closed. That flag
// also makes Flush drop its calls and keeps ReadBodyMarkupAhead from placing a new order.
void CChromiumPage::Close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
    }
    // Ended before the target closes, so events of the closing page are no longer subscribed to.
    if (m_subscription) m_session->Unsubscribe(m_subscription);
    m_subscription = 0;
    if (m_connection->IsAlive()) {
        try {
            // Sent over the connection itself, as the session ends together with its page. The
            // wait is limited to 10 seconds and a failure is dropped, since nothing is left to do
            // for a page that is already gone.
            m_connection->Call("Target.closeTarget", {{"targetId", m_targetId}}, "", 10s);
        } catch (const CCdpError&) {
        }
    }
}

}  // namespace host
