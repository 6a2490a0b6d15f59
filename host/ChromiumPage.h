// One page (tab) of the Chromium that vantro-browser drives: its frames, its navigations and
// the script calls that the browser objects of the tab make in it.
//
// Every document request of the page and of its frames is paused before it is fetched and
// handed to onDocumentRequest; whoever receives it must answer with ContinueRequest or
// FailRequest (from any thread). A document of a frame that has finished loading is reported
// through onFrameLoaded. Pictures addressed as "res://MODULE/NAME" are served from
// resolveResource: markup written into the page passes through RewriteResourceUrlsInMarkup
// (host/ResourceUrls.h), which turns those addresses into ones that the page's own requests
// carry to this object.
//
// The callbacks run on the connection's dispatcher thread; they should post their work to the
// tab's own thread and return.
//
// Document calls whose answer nobody waits for (setting markup, creating elements) are queued
// with Queue and go to the page together, in order, in one script evaluation: with the next
// call that needs an answer (Run), before any other command to the page, or on Flush. Elements
// are named by handles that this object hands out, so a queued call can create an element that
// later calls use before the page has answered anything.
#pragma once

#include "host/TreeFacts.h"
#include "platform/cdp/CdpConnection.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

using platform::cdp::Json;

struct DocumentRequest {
    std::string requestId;
    std::string frameId;
    std::string url;
    bool mainFrame = false;
};

struct PageResource {
    std::string mimeType;
    std::string body;
};

// One call of a document or element function. `function` is the source text of a JavaScript
// function, called with `this` bound to the element `self` (0: none) and with `args`, where an
// argument {"$element": N} stands for the element of handle N. With `result` set, the function's
// result is kept as the element of that handle. `release` forgets that handle instead.
// What a call does to the top-level document's tree, as far as this side follows it (see
// host/TreeFacts.h): nothing, hands out an element of the document as `result` (the body, one
// found), creates a lone one as `result`, appends element `child` to `self`, or sets the
// markup or the id of `self` to the text of its first argument. Unknown for anything else.
enum class TreeEffect { Unknown, None, FindsConnected, Creates, Appends, SetsMarkup, SetsId };

struct PageCall {
    std::string function;
    long self = 0;
    Json args = Json::array();
    long result = 0;
    long release = 0;
    // The call only reads the page (answers kept on this side stay true).
    bool changesNothing = false;
    TreeEffect effect = TreeEffect::Unknown;
    long child = 0;
};

struct PageCallbacks {
    std::function<void(const DocumentRequest&)> onDocumentRequest;
    std::function<void(const std::string& frameId, const std::string& url, bool mainFrame)> onFrameLoaded;
    std::function<void(const std::string& frameId)> onFrameDetached;
    // A call of window.<name>(payload) by the page, for a name added with AddBinding.
    std::function<void(const std::string& name, const std::string& payload)> onBinding;
    std::function<std::optional<PageResource>(const std::string& module, const std::string& name)> resolveResource;
    // The body's markup of the main frame's document, read ahead, once it is in.
    std::function<void(std::shared_ptr<const std::string> markup)> onMarkupReadAhead;
};

class CChromiumPage {
public:
    // Attaches to an existing page target. Start must follow before the first navigation.
    CChromiumPage(std::shared_ptr<platform::cdp::CCdpConnection> connection, std::string targetId);
    ~CChromiumPage();
    CChromiumPage(const CChromiumPage&) = delete;
    CChromiumPage& operator=(const CChromiumPage&) = delete;

    // A viewport of 0 by 0 leaves the page at the window's size.
    void Start(PageCallbacks callbacks, int viewportWidth = 1024, int viewportHeight = 640);

    void ContinueRequest(const std::string& requestId);
    void FailRequest(const std::string& requestId);

    // Starts a navigation of the main frame (or of one frame) and returns at once. `done` (on
    // the dispatcher thread) learns whether a new document is on its way: false for a failed
    // navigation or one inside the current document; `error` is the network's reason for a
    // failed one ("net::ERR_NAME_NOT_RESOLVED"), else empty.
    void Navigate(const std::string& url, const std::string& frameId = "",
                  std::function<void(bool newDocument, const std::string& error)> done = {});

    std::string MainFrameId() const;
    std::string FrameUrl(const std::string& frameId) const;
    bool HasFrame(const std::string& frameId) const;
    // The address that a frame's error page stands for ("" = the main frame); empty when the
    // frame shows the document it asked for.
    std::string UnreachableUrl(const std::string& frameId = "") const;

    // Evaluates an expression in a frame's page world ("" = the main frame) and returns its value.
    Json Evaluate(const std::string& expression, const std::string& frameId = "");
    // Calls a function (source text) with JSON arguments; an argument {"$object": id} is passed as
    // that remote object. Returns the value, or with returnObject the remote object id ("" for
    // null or undefined).
    Json CallFunction(const std::string& function, const Json& args, const std::string& frameId = "",
                      bool returnObject = false);
    void ReleaseObject(const std::string& objectId);

    // A new element handle, unique for the life of this object.
    long NewHandle();
    // Adds a call to the queue of a frame's document ("" = the main frame).
    void Queue(const std::string& frameId, PageCall call);
    // Sends the queue and then this call, and returns the call's value; for a call with
    // `result`, whether the element exists. A text of 64 KiB and more crosses deflated, and a
    // lone surrogate in a text arrives as U+FFFD. The calls of one document after a failed one are
    // not carried out; throws CCdpError when this call failed or did not run.
    Json Run(const std::string& frameId, PageCall call);
    // Sends the queue; failures are dropped, as nobody waits for them. With `wait` it returns
    // once the page has carried out everything sent so far; without, at once, and the next
    // command to the page (any but a Run, which the page takes in order anyway) waits.
    void Flush(bool wait = true);
    // Calls `done` once the page has carried out everything sent so far: at once when nothing
    // is on its way, else on the connection's dispatcher thread.
    void WhenSent(std::function<void()> done);
    // Whether the body's markup of the main frame's next document is read ahead, as soon as
    // that document is parsed (DOMContentLoaded), for a later InnerHtml of its body. Called
    // before that document's request goes on.
    void ReadBodyMarkupAhead(bool wanted);
    // The markup of an element's children (innerHTML) as the page serialises its current tree.
    // For the body of the main frame's document this is the copy read ahead when the page
    // finds nothing in the document changed since (the check costs one small call), else the
    // markup read now. Throws CCdpError when the call failed or did not run.
    // The copy read ahead is handed out itself, not copied.
    std::shared_ptr<const std::string> InnerHtml(const std::string& frameId, long element);
    // Whether the main frame's document has an element of this id, when this side can tell
    // without asking the page: that read of the body's copy read ahead, when the page found
    // nothing changed, also told which elements of the ids asked for here before exist, and
    // the answer holds until this side's next call or write to the page, or until the page
    // reports that the document changed. None when the page must be asked; the id is then
    // learned for the next document's read.
    std::optional<bool> KnownElementById(const std::string& frameId, const std::string& id);
    // Whether this side's own writes to the top-level document, since the page last answered,
    // make an element of this id exist there (host/TreeFacts.h).
    bool MakesElementOfId(const std::string& frameId, const std::string& id);
    // Tells that an element handle was made by a queued read of the document's body.
    void NoteBody(const std::string& frameId, long handle);
    // document.compatMode of a frame's document. A document keeps its mode, so it is read along
    // with the first call that reaches the document and kept until the frame's next document.
    std::string CompatMode(const std::string& frameId);

    void AddBinding(const std::string& name);

    // The browser's cookies for a URL as one "name=value; name=value" text; empty when none.
    std::string Cookies(const std::string& url);

    // A PNG of the page's viewport.
    std::string CaptureScreenshot();
    void SetViewport(int width, int height);

    void Close();

    const std::string& TargetId() const { return m_targetId; }
    platform::cdp::CCdpSession& Session() { return *m_session; }

    // The address prefix under which resources are served in the page.
    static const char* ResourcePrefix();
    // Splits an address under the prefix into the module and resource names (percent-decoded;
    // query and fragment dropped). False for any other address or one without both names.
    static bool ParseResourceRequest(const std::string& url, std::string& module, std::string& name);
private:
    Json EvaluateNow(const std::string& expression, const std::string& frameId);
    Json CallFunctionNow(const std::string& function, const Json& args, const std::string& frameId, bool returnObject,
                         bool awaitPromise = false);
    // Carries out calls in order, one evaluation per run of calls in the same frame; the value
    // of the last one. Without `wait` the calls are sent without waiting for their answers.
    Json Send(std::vector<std::pair<std::string, PageCall>> calls, bool wait = true);
    void WaitForSent();
    std::optional<std::string> KnownCompatMode(const std::string& frameId, int context) const;
    void OnEvent(const std::string& method, const Json& params);
    void ServeResource(const std::string& requestId, const std::string& url);
    std::optional<int> ContextOf(const std::string& frameId) const;
    struct MarkupAhead;
    void DropAheadScript(const std::shared_ptr<MarkupAhead>& ahead);
    void TakeMarkupCopy(const Json& params);
    void ForgetPageAnswers();
    bool IsTopFrame(const std::string& frameId) const;
    void FollowWrite(int context, const PageCall& call);
    void KeepKnownIds(int context, const Json& exist);

    std::shared_ptr<platform::cdp::CCdpConnection> m_connection;
    std::shared_ptr<platform::cdp::CCdpSession> m_session;
    std::string m_targetId;
    PageCallbacks m_callbacks;
    int m_subscription = 0;

    mutable std::mutex m_mutex;
    std::string m_mainFrameId;
    struct Frame {
        std::string parentId;
        std::string url;
        std::string unreachableUrl;
    };
    std::map<std::string, Frame> m_frames;
    std::map<std::string, int> m_contexts;  // frame id -> default execution context
    bool m_closed = false;

    std::mutex m_queueMutex;
    std::vector<std::pair<std::string, PageCall>> m_queue;  // frame id, call
    // What the writes tell of the top-level document's tree (under m_queueMutex): its context,
    // and how many writes were followed, so that an answer taken before a later write does not
    // overrule it.
    CTreeFacts m_tree;
    int m_treeContext = 0;
    long m_treeWrites = 0;
    std::mutex m_sendMutex;  // keeps batches in the order they were taken
    // Batches sent and not yet answered; shared with the answers' callbacks, which may come
    // after this object is gone.
    struct SentBatches {
        std::mutex mutex;
        std::condition_variable done;
        int count = 0;
        std::vector<std::function<void()>> whenDone;
    };
    std::shared_ptr<SentBatches> m_sent = std::make_shared<SentBatches>();
    std::atomic<long> m_nextHandle{1};
    std::map<std::string, std::pair<int, std::string>> m_compatModes;  // frame id -> context, mode

    // A body markup read ahead: the token the page's script hands the copy over with, the
    // copy's document context and text once it is in (the text shared with whoever the copy
    // was handed to), and the script while the browser keeps it for the next document.
    struct MarkupAhead {
        int context = 0;  // of the document the copy is of, once it is in
        std::string token;
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        std::shared_ptr<const std::string> markup;  // none: the read failed or the page had no body
        Json ids;  // id -> whether an element of it existed at the read
        std::string mode;  // the document's compatMode
        // The page reported a change since, or this side called or wrote into the page.
        bool stale = false;
        long body = 0;  // handle of the body asked for since the read ahead (under m_mutex)
        bool taken = false;  // a read waits for the copy still on its way (under m_mutex)
        std::string scriptId;
        bool scriptDropped = false;
    };
    // The read ahead in the main frame's next document, until its copy is in...
    std::shared_ptr<MarkupAhead> m_pendingAhead;
    // ...and then, with the copy, until a read takes it.
    std::shared_ptr<MarkupAhead> m_markupAhead;
    // The document whose page still watches for changes after its copy was taken; 0: none.
    int m_watchContext = 0;

    // Whether elements of some ids exist in the main frame's document of that context, as
    // the page last told (KnownElementById); the ids to ask about at the next such read.
    struct KnownIds {
        int context = 0;
        std::map<std::string, bool> exist;
    };
    std::optional<KnownIds> m_knownIds;
    std::vector<std::string> m_watchedIds;
};

}  // namespace host
