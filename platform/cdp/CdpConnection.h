// A client of Chromium's DevTools protocol over --remote-debugging-pipe.
//
// CCdpConnection starts its own Chromium process with a fresh profile folder (or a lasting one
// it is given), speaks the protocol in its CBOR form on the two pipes (ProtocolCbor.h; the
// browser reads fd 3 and writes fd 4) and ends the process, with all of its children, when it is closed or destroyed. The
// process also dies when the connection's reader thread dies with its process, so a crashing
// test leaves no Chromium behind. Launch makes the calling process a child subreaper, so the
// browser's orphaned helpers are reaped by Close too.
//
// Commands are synchronous: Call sends one message with a fresh id and waits for the answer
// with that id, or throws CCdpError (error answer, closed browser) or CCdpTimeout. Events are
// handed to subscribers on one dispatcher thread of the connection, in arrival order; a
// handler may call Call (answers are read by another thread) but must not wait for a thread
// that is itself waiting in Unsubscribe.
//
// Targets are reached through flattened sessions: Attach(targetId) returns a CCdpSession whose
// Call carries the session id, and whose events arrive with that session id.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::cdp {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class CCdpError : public std::runtime_error {
public:
    CCdpError(const std::string& what, int code = 0) : std::runtime_error(what), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

class CCdpTimeout : public CCdpError {
public:
    using CCdpError::CCdpError;
};

struct LaunchOptions {
    std::string executable = "/usr/bin/chromium";
    bool headless = true;
    int windowWidth = 1024;
    int windowHeight = 768;
    // Added after the standard switches, before the first page address.
    std::vector<std::string> extraArgs;
    // Where the throw-away profile folder is made; empty means $TMPDIR or /tmp.
    std::string tempRoot;
    // A profile folder that outlasts the browser (cookies, history), made when missing and
    // kept at Close; one browser at a time uses it. Empty: a throw-away folder below tempRoot.
    std::string profileDir;
    // Chromium's --host-resolver-rules. By default no name but localhost resolves, so that
    // Chromium's own services reach nothing outside; empty: names resolve as the system does.
    std::string hostRules = "MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1";
    std::chrono::milliseconds startTimeout = 30s;
};

// Every event handler receives the method, its params and the session id ("" for the browser).
using EventHandler = std::function<void(const std::string& method, const Json& params, const std::string& sessionId)>;

class CCdpSession;

class CCdpConnection : public std::enable_shared_from_this<CCdpConnection> {
public:
    // Starts Chromium and waits until it answers Browser.getVersion.
    static std::shared_ptr<CCdpConnection> Launch(const LaunchOptions& options = {});
    ~CCdpConnection();

    CCdpConnection(const CCdpConnection&) = delete;
    CCdpConnection& operator=(const CCdpConnection&) = delete;

    // Sends one command and waits for its result (the "result" member of the answer).
    Json Call(const std::string& method, const Json& params = Json::object(), const std::string& sessionId = "",
              std::chrono::milliseconds timeout = 30s);
    // Sends one command without waiting; the callback (if any) gets the result or the error on
    // the dispatcher thread.
    void Post(const std::string& method, const Json& params = Json::object(), const std::string& sessionId = "",
              std::function<void(const Json& result, const std::string& error)> done = {});

    // method "" receives every event; sessionId "*" receives events of every session.
    int Subscribe(const std::string& method, EventHandler handler, const std::string& sessionId = "*");
    // After it returns the handler is not running and will not run again (unless called from the
    // handler itself, which may still finish).
    void Unsubscribe(int id);

    // Waits for an event that satisfies the predicate. Subscribe before causing the event when
    // it may already have happened: use the EventWaiter below for that.
    Json WaitForEvent(const std::string& method, const std::function<bool(const Json&, const std::string&)>& accept,
                      std::chrono::milliseconds timeout = 30s);

    // Opens a new page target and returns its id.
    std::string CreateTarget(const std::string& url = "about:blank", bool newWindow = false);
    std::shared_ptr<CCdpSession> Attach(const std::string& targetId);

    // Asks the browser to close, ends it (and its children) if it does not, reaps it and removes
    // a throw-away profile folder. Safe to call more than once and from any thread but the dispatcher.
    void Close();

    bool IsAlive() const;
    pid_t Pid() const { return m_pid; }
    const std::string& ProfileDir() const { return m_profileDir; }
    // The dispatcher thread runs event handlers; code can test whether it is on it.
    bool OnDispatcherThread() const;

private:
    CCdpConnection() = default;
    void Start(const LaunchOptions& options);
    void ReaderLoop();
    void DispatcherLoop();
    void HandleMessage(std::string_view text);
    void Send(const Json& message);
    void FailAll(const std::string& why);
    void Reap(std::chrono::milliseconds grace);
    void RemoveProfile();

    struct Pending {
        bool done = false;
        Json result;
        std::string error;
        int code = 0;
        std::function<void(const Json&, const std::string&)> callback;
    };
    struct Subscriber {
        std::string method;
        std::string sessionId;
        EventHandler handler;
    };
    struct QueuedEvent {
        std::string method;
        Json params;
        std::string sessionId;
        std::function<void()> task;  // a callback of Post instead of an event
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<int64_t, std::shared_ptr<Pending>> m_pending;
    int64_t m_nextId = 1;
    bool m_dead = false;

    std::mutex m_writeMutex;
    int m_toBrowser = -1;    // our end of the browser's fd 3
    int m_fromBrowser = -1;  // our end of the browser's fd 4
    int m_wake[2] = {-1, -1};  // ends the reader when the browser's pipe never closes

    std::mutex m_eventMutex;
    std::condition_variable m_eventReady;
    std::deque<QueuedEvent> m_events;
    bool m_stopDispatcher = false;
    std::map<int, Subscriber> m_subscribers;
    int m_nextSubscriber = 1;
    std::recursive_mutex m_dispatchMutex;  // held while a handler runs

    std::mutex m_closeMutex;
    bool m_closed = false;
    pid_t m_pid = -1;
    bool m_reaped = false;
    std::string m_profileDir;
    bool m_removeProfile = true;
    int m_profileLock = -1;  // held while a lasting profile is in use
    std::string m_browserTemp;  // the browser's TMPDIR, removed with the profile
    std::thread m_reader;
    std::thread m_dispatcher;
    std::thread::id m_dispatcherId;
};

// One flattened session with a target (a page, a frame's own target, a worker).
class CCdpSession {
public:
    CCdpSession(std::shared_ptr<CCdpConnection> connection, std::string targetId, std::string sessionId)
        : m_connection(std::move(connection)), m_targetId(std::move(targetId)), m_sessionId(std::move(sessionId)) {}

    Json Call(const std::string& method, const Json& params = Json::object(), std::chrono::milliseconds timeout = 30s) {
        return m_connection->Call(method, params, m_sessionId, timeout);
    }
    void Post(const std::string& method, const Json& params = Json::object(),
              std::function<void(const Json&, const std::string&)> done = {}) {
        m_connection->Post(method, params, m_sessionId, std::move(done));
    }
    int Subscribe(const std::string& method, EventHandler handler) {
        return m_connection->Subscribe(method, std::move(handler), m_sessionId);
    }
    void Unsubscribe(int id) { m_connection->Unsubscribe(id); }

    // Evaluates an expression in the page's main world and returns its value (by value). A
    // thrown exception becomes CCdpError with the exception's text.
    Json Evaluate(const std::string& expression, std::chrono::milliseconds timeout = 30s);

    const std::string& TargetId() const { return m_targetId; }
    const std::string& SessionId() const { return m_sessionId; }
    CCdpConnection& Connection() { return *m_connection; }
    std::shared_ptr<CCdpConnection> SharedConnection() { return m_connection; }

private:
    std::shared_ptr<CCdpConnection> m_connection;
    std::string m_targetId;
    std::string m_sessionId;
};

// Collects events of one method from the moment it is made, so a test can start an action and
// then wait for its event without missing it.
class CEventWaiter {
public:
    CEventWaiter(CCdpConnection& connection, std::string method, std::string sessionId = "*");
    ~CEventWaiter();
    // Returns the first collected event (params) that the predicate accepts, removing it.
    Json Wait(const std::function<bool(const Json&)>& accept = {}, std::chrono::milliseconds timeout = 30s);

private:
    CCdpConnection& m_connection;
    int m_id;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Json> m_seen;
};

}  // namespace platform::cdp
