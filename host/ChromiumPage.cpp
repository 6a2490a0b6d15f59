#include "host/ChromiumPage.h"

#include "host/Base64.h"

#include <cctype>

namespace host {

using platform::cdp::CCdpError;
using namespace std::chrono_literals;

namespace {

const char kResourcePrefix[] = "http://vantro-res.invalid/";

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

Json ToArgument(const Json& value) {
    if (value.is_object() && value.contains("$object")) return {{"objectId", value["$object"]}};
    return {{"value", value}};
}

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
    m_session = m_connection->Attach(m_targetId);
}

CChromiumPage::~CChromiumPage() { Close(); }

void CChromiumPage::Start(PageCallbacks callbacks, int viewportWidth, int viewportHeight) {
    m_callbacks = std::move(callbacks);
    m_subscription = m_session->Subscribe("", [this](const std::string& method, const Json& params, const std::string&) {
        OnEvent(method, params);
    });
    m_session->Call("Page.enable");
    Json tree = m_session->Call("Page.getFrameTree");
    {
        std::lock_guard lock(m_mutex);
        m_mainFrameId = tree["frameTree"]["frame"].value("id", std::string());
        m_frames[m_mainFrameId] = {"", tree["frameTree"]["frame"].value("url", std::string()), ""};
    }
    m_session->Call("Runtime.enable");
    m_session->Call("Fetch.enable",
                    {{"patterns",
                      Json::array({{{"urlPattern", std::string(kResourcePrefix) + "*"}, {"requestStage", "Request"}},
                                   {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}});
    if (viewportWidth > 0 && viewportHeight > 0) SetViewport(viewportWidth, viewportHeight);
}

void CChromiumPage::SetViewport(int width, int height) {
    // Not waited for: the browser may answer only after the page has drawn again, which a
    // page busy with a paused request never does.
    m_session->Post("Emulation.setDeviceMetricsOverride",
                    {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

void CChromiumPage::OnEvent(const std::string& method, const Json& params) {
    if (method == "Fetch.requestPaused") {
        std::string requestId = params.value("requestId", std::string());
        std::string url = params["request"].value("url", std::string());
        if (url.rfind(kResourcePrefix, 0) == 0) {
            ServeResource(requestId, url);
            return;
        }
        // A server redirect continues the navigation that was already announced.
        if (params.value("resourceType", std::string()) != "Document" || params.contains("redirectedRequestId") ||
            !m_callbacks.onDocumentRequest) {
            ContinueRequest(requestId);
            return;
        }
        DocumentRequest request;
        request.requestId = requestId;
        request.url = url;
        request.frameId = params.value("frameId", std::string());
        {
            std::lock_guard lock(m_mutex);
            request.mainFrame = request.frameId.empty() || request.frameId == m_mainFrameId;
        }
        m_callbacks.onDocumentRequest(request);
    } else if (method == "Page.frameNavigated") {
        const Json& frame = params["frame"];
        std::lock_guard lock(m_mutex);
        std::string id = frame.value("id", std::string());
        std::string parent = frame.value("parentId", std::string());
        m_frames[id] = {parent, frame.value("url", std::string()) + frame.value("urlFragment", std::string()),
                        frame.value("unreachableUrl", std::string())};
        if (parent.empty()) m_mainFrameId = id;
    } else if (method == "Page.navigatedWithinDocument") {
        std::lock_guard lock(m_mutex);
        auto it = m_frames.find(params.value("frameId", std::string()));
        if (it != m_frames.end()) it->second.url = params.value("url", std::string());
    } else if (method == "Page.frameAttached") {
        std::lock_guard lock(m_mutex);
        m_frames.emplace(params.value("frameId", std::string()), Frame{params.value("parentFrameId", std::string()), "", ""});
    } else if (method == "Page.frameDetached") {
        std::string id = params.value("frameId", std::string());
        {
            std::lock_guard lock(m_mutex);
            m_frames.erase(id);
            m_contexts.erase(id);
        }
        if (m_callbacks.onFrameDetached) m_callbacks.onFrameDetached(id);
    } else if (method == "Page.frameStoppedLoading") {
        std::string id = params.value("frameId", std::string());
        std::string url;
        bool main;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_frames.find(id);
            if (it == m_frames.end()) return;
            url = it->second.url;
            main = id == m_mainFrameId;
        }
        if (m_callbacks.onFrameLoaded) m_callbacks.onFrameLoaded(id, url, main);
    } else if (method == "Runtime.executionContextCreated") {
        const Json& context = params["context"];
        const Json aux = context.value("auxData", Json::object());
        if (aux.value("isDefault", false)) {
            std::lock_guard lock(m_mutex);
            m_contexts[aux.value("frameId", std::string())] = context.value("id", 0);
        }
    } else if (method == "Runtime.executionContextDestroyed") {
        int id = params.value("executionContextId", 0);
        std::lock_guard lock(m_mutex);
        for (auto it = m_contexts.begin(); it != m_contexts.end();) {
            if (it->second == id)
                it = m_contexts.erase(it);
            else
                ++it;
        }
    } else if (method == "Runtime.executionContextsCleared") {
        std::lock_guard lock(m_mutex);
        m_contexts.clear();
    } else if (method == "Runtime.bindingCalled") {
        if (m_callbacks.onBinding) m_callbacks.onBinding(params.value("name", std::string()), params.value("payload", std::string()));
    }
}

bool CChromiumPage::ParseResourceRequest(const std::string& url, std::string& module, std::string& name) {
    module.clear();
    name.clear();
    const std::string prefix = kResourcePrefix;
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rest = url.substr(prefix.size());
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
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

void CChromiumPage::ServeResource(const std::string& requestId, const std::string& url) {
    std::string module, name;
    std::optional<PageResource> resource;
    if (ParseResourceRequest(url, module, name) && m_callbacks.resolveResource)
        resource = m_callbacks.resolveResource(module, name);
    Json params = {{"requestId", requestId}};
    if (resource) {
        params["responseCode"] = 200;
        params["responseHeaders"] = Json::array({{{"name", "Content-Type"}, {"value", resource->mimeType}},
                                                 {{"name", "Cache-Control"}, {"value", "no-store"}}});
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
    Json params = {{"url", url}};
    if (!frameId.empty()) params["frameId"] = frameId;
    if (!done) {
        m_session->Post("Page.navigate", params);
        return;
    }
    m_session->Post("Page.navigate", params, [done](const Json& result, const std::string& error) {
        std::string failure = error.empty() ? result.value("errorText", std::string()) : error;
        done(failure.empty() && result.contains("loaderId"), failure);
    });
}

std::string CChromiumPage::MainFrameId() const {
    std::lock_guard lock(m_mutex);
    return m_mainFrameId;
}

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

std::optional<int> CChromiumPage::ContextOf(const std::string& frameId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_contexts.find(frameId.empty() ? m_mainFrameId : frameId);
    if (it == m_contexts.end()) return std::nullopt;
    return it->second;
}

Json CChromiumPage::Evaluate(const std::string& expression, const std::string& frameId) {
    Json params = {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}};
    if (!frameId.empty()) {
        auto context = ContextOf(frameId);
        if (!context) throw CCdpError("no document in frame " + frameId);
        params["contextId"] = *context;
    }
    Json result = m_session->Call("Runtime.evaluate", params);
    ThrowOnException("Runtime.evaluate", result);
    const Json& value = result["result"];
    return value.contains("value") ? value["value"] : Json();
}

Json CChromiumPage::CallFunction(const std::string& function, const Json& args, const std::string& frameId,
                                 bool returnObject) {
    Json arguments = Json::array();
    for (const auto& a : args) arguments.push_back(ToArgument(a));
    Json params = {{"functionDeclaration", function}, {"arguments", arguments}, {"returnByValue", !returnObject}};
    std::string globalId;
    if (auto context = ContextOf(frameId)) {
        params["executionContextId"] = *context;
    } else {
        // No context seen yet for the frame: call on its global object instead.
        Json global = m_session->Call("Runtime.evaluate", {{"expression", "globalThis"}});
        globalId = global["result"].value("objectId", std::string());
        if (globalId.empty()) throw CCdpError("no document to call into");
        params["objectId"] = globalId;
    }
    Json result = m_session->Call("Runtime.callFunctionOn", params);
    if (!globalId.empty()) ReleaseObject(globalId);
    ThrowOnException("Runtime.callFunctionOn", result);
    const Json& value = result["result"];
    if (returnObject) return value.value("objectId", std::string());
    return value.contains("value") ? value["value"] : Json();
}

void CChromiumPage::ReleaseObject(const std::string& objectId) {
    if (!objectId.empty()) m_session->Post("Runtime.releaseObject", {{"objectId", objectId}});
}

void CChromiumPage::AddBinding(const std::string& name) { m_session->Call("Runtime.addBinding", {{"name", name}}); }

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
    Json result = m_session->Call("Page.captureScreenshot", {{"format", "png"}});
    return DecodeBase64(result.value("data", std::string()));
}

void CChromiumPage::Close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
    }
    if (m_subscription) m_session->Unsubscribe(m_subscription);
    m_subscription = 0;
    if (m_connection->IsAlive()) {
        try {
            m_connection->Call("Target.closeTarget", {{"targetId", m_targetId}}, "", 10s);
        } catch (const CCdpError&) {
        }
    }
}

}  // namespace host
