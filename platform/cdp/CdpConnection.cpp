/*
 * Starts a Chromium browser as a child process and talks the DevTools protocol with it over two
 * pipes. A reader thread forks the browser, splits its output into messages and completes waiting
 * calls; a dispatcher thread runs event handlers and Post callbacks, so these may themselves make
 * a Call without stalling the reader. Answers are matched to calls by id in m_pending under
 * m_mutex, while the event queue and the subscribers share m_eventMutex. Close ends things in a
 * fixed order: browser, pipes, reader, open calls, dispatcher, profile folder.
 */
#include "platform/cdp/CdpConnection.h"

#include "platform/cdp/ProtocolCbor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>

extern char** environ;

namespace platform::cdp {
namespace {

// Moves a descriptor to 10 or above, so the child can place its pipes on 3 and 4 without one
// overwriting the other.
int MoveHigh(int fd) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

std::string TempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

// A new private folder below base named prefix-XXXXXX; empty when it cannot be made.
std::string MakeTempDir(const std::string& base, const std::string& prefix) {
    // mkdtemp rewrites the six X in place, so it needs a writable, terminated copy of the pattern.
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? buffer.data() : std::string();
}

std::string MakeProfileDir(const std::string& root) {
    const std::string base = root.empty() ? TempBase() : root;
    std::string dir = MakeTempDir(base, "vantro-chromium");
    if (dir.empty()) throw CCdpError("cannot create a profile folder below " + base + ": " + std::strerror(errno));
    return dir;
}

// Makes a lasting profile folder (private to the user) and takes its lock, which the
// returned descriptor holds; a second browser on the same folder is refused.
int LockProfile(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw CCdpError("cannot create the profile folder " + folder + ": " + ec.message());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    std::string lock = folder + "/vantro-browser.lock";
    // Close-on-exec keeps the browser from inheriting the descriptor: an flock lasts until the
    // last copy of it is closed, so an inherited copy would hold the folder after this process let
    // go.
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw CCdpError("cannot open " + lock + ": " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        throw CCdpError("the profile folder " + folder + " is in use by another browser");
    }
    return fd;
}

// A command as it goes to the browser; a null params is sent as an empty object.
Json CommandMessage(int64_t id, const std::string& method, const Json& params, const std::string& sessionId) {
    Json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : params}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    return message;
}

}  // namespace

// The object is owned by a shared_ptr before Start runs, so when Start throws, the destructor runs
// Close and removes the folders already made, and Attach can later use shared_from_this.
std::shared_ptr<CCdpConnection> CCdpConnection::Launch(const LaunchOptions& options) {
    std::shared_ptr<CCdpConnection> connection(new CCdpConnection());
    connection->Start(options);
    return connection;
}

void CCdpConnection::Start(const LaunchOptions& options) {
    // A write to a browser that has gone away must become an error, not end this process.
    struct sigaction current {};
    // Only the default action is replaced; a handler the host program installed stays in place.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

    // Helpers that the browser leaves behind become this process's children, so Close can reap
    // every one of them instead of leaving zombies to whoever reaps orphans.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    // Checked before any folder or pipe is created, so a wrong path is reported with its own
    // reason; a failing execve in the child would show only as a closed pipe.
    if (access(options.executable.c_str(), X_OK) != 0)
        throw CCdpError("cannot run " + options.executable + ": " + std::strerror(errno));
    if (options.profileDir.empty()) {
        m_profileDir = MakeProfileDir(options.tempRoot);
    } else {
        m_profileDir = options.profileDir;
        // A folder named by the caller outlives the connection, so RemoveProfile must leave it
        // alone and only release the lock.
        m_removeProfile = false;
        m_profileLock = LockProfile(m_profileDir);
    }

    // In pipe mode the browser reads commands from descriptor 3 and writes answers to descriptor
    // 4, which the child sets up before execve. The cbor value selects the binary encoding that
    // the message functions used here have to match.
    std::vector<std::string> argv = {options.executable,
                                     "--remote-debugging-pipe=cbor",
                                     "--user-data-dir=" + m_profileDir,
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-default-apps",
                                     "--disable-extensions",
                                     "--disable-breakpad",
                                     "--password-store=basic",
                                     "--no-proxy-server",
                                     "--mute-audio",
                                     "--window-size=" + std::to_string(options.windowWidth) + "," +
                                         std::to_string(options.windowHeight)};
    // Chromium's own services (sign-in, component and variation fetches) look up outside
    // names even with background networking off; the default rules keep them from it.
    if (!options.hostRules.empty()) argv.push_back("--host-resolver-rules=" + options.hostRules);
    if (options.headless) argv.push_back("--headless");
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    // Chromium takes only the last --disable-features: the caller's features join ours.
    std::string features = "--disable-features=Translate,MediaRouter,OptimizationHints";
    // With an extra "--disable-features=Foo" the browser gets one switch,
    // "--disable-features=Translate,MediaRouter,OptimizationHints,Foo"; other arguments pass
    // through in their order.
    for (const auto& extra : options.extraArgs) {
        const std::string prefix = "--disable-features=";
        if (extra.rfind(prefix, 0) == 0)
            features += "," + extra.substr(prefix.size());
        else
            argv.push_back(extra);
    }
    argv.push_back(features);
    argv.push_back("about:blank");

    // The browser's temporary files (its singleton socket among them) go into a folder of
    // this connection's, removed with the profile, also when the browser had to be killed. The
    // name is short: the socket's path must fit a socket address.
    std::vector<std::string> environment;
    m_browserTemp = MakeTempDir(TempBase(), "vcr");
    // The inherited TMPDIR is dropped only when there is a folder to replace it; otherwise the
    // browser keeps the caller's setting.
    for (char** entry = environ; *entry; ++entry)
        if (m_browserTemp.empty() || std::strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
    if (!m_browserTemp.empty()) environment.push_back("TMPDIR=" + m_browserTemp);

    int toBrowser[2], fromBrowser[2];
    if (pipe2(toBrowser, O_CLOEXEC) != 0) throw CCdpError(std::string("pipe: ") + std::strerror(errno));
    if (pipe2(fromBrowser, O_CLOEXEC) != 0) {
        close(toBrowser[0]);
        close(toBrowser[1]);
        throw CCdpError(std::string("pipe: ") + std::strerror(errno));
    }
    // Large pipes: a page's markup (a megabyte and more) then crosses in a few writes instead
    // of one per 64 KiB, each waiting for the reader to be scheduled. The system's limit applies.
    for (int fd : {toBrowser[1], fromBrowser[0]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    // MoveHigh closes the originals, so from here toBrowser[0] and fromBrowser[1] are stale and
    // childEnds holds the child's side.
    int childEnds[2] = {MoveHigh(toBrowser[0]), MoveHigh(fromBrowser[1])};
    m_toBrowser = toBrowser[1];
    m_fromBrowser = fromBrowser[0];
    // A missing wake pipe is tolerated: poll skips negative descriptors, and Close leaves them
    // alone.
    if (pipe2(m_wake, O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;

    // The reader thread starts the process itself: the child's parent-death signal is bound to
    // the thread that forked it, and this thread lives exactly as long as the connection reads.
    std::promise<pid_t> started;
    auto startedFuture = started.get_future();
    m_reader = std::thread([this, argv = std::move(argv), environment = std::move(environment), childEnds,
                            &started]() mutable {
        int ends[2] = {childEnds[0], childEnds[1]};
        pid_t pid = -1;
        {
            // The argument and environment arrays are built before the fork, because in a process
            // with several threads the child may only make async-signal-safe calls until execve,
            // and allocating memory is not one.
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : environment) envp.push_back(e.data());
            envp.push_back(nullptr);
            int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
            int logFd = -1;
            if (const char* log = std::getenv("VANTRO_CDP_LOG"); log && *log)
                logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            pid_t parent = getpid();
            pid = fork();
            if (pid == 0) {
                // The browser leads a group of its own, so Reap can signal it and its helpers
                // together through the negative pid.
                setpgid(0, 0);
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                // If the parent died between fork and prctl, no death signal will come, so the
                // child notices the changed parent and leaves.
                if (getppid() != parent) _exit(127);
                // This comes before the copies to 3 and 4, as devNull or logFd may have those very
                // numbers.
                if (devNull >= 0) {
                    dup2(devNull, 0);
                    dup2(logFd >= 0 ? logFd : devNull, 1);
                    dup2(logFd >= 0 ? logFd : devNull, 2);
                }
                // dup2 clears close-on-exec on the copy, so 3 and 4 survive execve; the originals
                // are no longer needed by the child.
                dup2(ends[0], 3);
                dup2(ends[1], 4);
                for (int fd = 5; fd < 1024; ++fd) close(fd);
                execve(args[0], args.data(), envp.data());
                _exit(127);
            }
            if (devNull >= 0) close(devNull);
            if (logFd >= 0) close(logFd);
        }
        // The parent must drop its copies of the child's ends: while it held the write end, the
        // reader would not see end of file when the browser exits.
        close(ends[0]);
        close(ends[1]);
        if (pid > 0) setpgid(pid, pid);  // also from this side, so a group kill never misses it
        // Start waits for this value; a failed fork passes -1 on, and this thread then ends
        // without reading.
        started.set_value(pid);
        if (pid > 0) ReaderLoop();
    });
    m_pid = startedFuture.get();
    if (m_pid <= 0) {
        m_reader.join();
        close(m_toBrowser);
        close(m_fromBrowser);
        // Set to -1 so that the destructor's Close does not close the same numbers again.
        m_toBrowser = m_fromBrowser = -1;
        RemoveProfile();
        throw CCdpError("cannot start " + options.executable);
    }
    m_dispatcher = std::thread([this] { DispatcherLoop(); });
    m_dispatcherId = m_dispatcher.get_id();

    try {
        // The first round trip proves that the browser runs. If execve failed, the child exits
        // with 127, its pipe ends close, the reader calls FailAll, and this Call throws without
        // waiting for the timeout.
        Call("Browser.getVersion", Json::object(), "", options.startTimeout);
    } catch (const CCdpError& e) {
        Close();
        throw CCdpError(std::string("the browser did not start: ") + e.what());
    }
}

CCdpConnection::~CCdpConnection() {
    Close();
    if (m_dispatcher.joinable()) {
        // A handler may drop the last reference, which puts the destructor on the dispatcher
        // thread, and a thread cannot join itself.
        if (OnDispatcherThread())
            m_dispatcher.detach();
        else
            m_dispatcher.join();
    }
}

bool CCdpConnection::OnDispatcherThread() const { return std::this_thread::get_id() == m_dispatcherId; }

bool CCdpConnection::IsAlive() const {
    std::lock_guard lock(m_mutex);
    return !m_dead;
}

// Runs on the reader thread until end of file, a read error, unreadable data or a wake byte; each
// of these ends in FailAll, so no caller is left waiting for an answer.
void CCdpConnection::ReaderLoop() {
    std::string buffer;
    char chunk[65536];
    for (;;) {
        pollfd fds[2] = {{m_fromBrowser, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        ssize_t n = read(m_fromBrowser, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        // Takes each whole message out of the buffer. With 100 bytes holding messages of 40 and
        // 45, start goes 0, 40, 85; the 15 bytes left over move to the front and wait for the next
        // read.
        size_t start = 0;
        for (;;) {
            // No value means that the length cannot be told yet; zero ends the connection, as
            // there is then no boundary at which to resume.
            std::optional<size_t> length = ProtocolMessageLength(std::string_view(buffer).substr(start));
            if (length == size_t{0}) {
                FailAll("the browser's messages cannot be read");
                return;
            }
            if (!length) break;
            if (buffer.size() - start < *length) {
                // A long message (a page's markup) comes in many reads: room for all of it at
                // once, up to a size no page reaches.
                if (start == 0 && *length <= (size_t{256} << 20)) buffer.reserve(*length);
                break;
            }
            HandleMessage(std::string_view(buffer).substr(start, *length));
            start += *length;
        }
        buffer.erase(0, start);
        // The room a page's markup took goes back once it is read.
        if (buffer.empty() && buffer.capacity() > sizeof chunk) std::string().swap(buffer);
    }
    FailAll("the browser closed the connection");
}

void CCdpConnection::HandleMessage(std::string_view text) {
    Json message;
    if (!DecodeProtocolMessage(text, message) || !message.is_object()) return;
    if (message.contains("id") && message["id"].is_number_integer()) {
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.find(message["id"].get<int64_t>());
            // The call has timed out or was withdrawn, so its late answer is dropped.
            if (it == m_pending.end()) return;
            pending = it->second;
            m_pending.erase(it);
            if (message.contains("error")) {
                const Json& error = message["error"];
                pending->error = error.value("message", std::string("error"));
                if (error.contains("data") && error["data"].is_string()) pending->error += ": " + error["data"].get<std::string>();
                pending->code = error.value("code", 0);
            } else {
                // Moved, not copied: an answer can hold a whole page.
                pending->result = message.contains("result") ? std::move(message["result"]) : Json::object();
            }
            pending->done = true;
        }
        // Callers of Call share this condition variable, so all are woken and each checks its own
        // done flag.
        m_answered.notify_all();
        if (pending->callback) {
            std::lock_guard lock(m_eventMutex);
            // The callback is queued as a task, not run here: if it made a Call on the reader
            // thread, nobody would read the answer.
            m_events.push_back({"", {}, "", [pending] { pending->callback(pending->result, pending->error); }});
            m_eventReady.notify_one();
        }
        return;
    }
    if (message.contains("method") && message["method"].is_string()) {
        std::lock_guard lock(m_eventMutex);
        m_events.push_back({message["method"].get<std::string>(), message.value("params", Json::object()),
                            message.value("sessionId", std::string()), {}});
        m_eventReady.notify_one();
    }
}

void CCdpConnection::DispatcherLoop() {
    for (;;) {
        QueuedEvent event;
        std::vector<std::pair<int, EventHandler>> handlers;
        {
            std::unique_lock lock(m_eventMutex);
            m_eventReady.wait(lock, [this] { return m_stopDispatcher || !m_events.empty(); });
            // The thread leaves only with an empty queue, so what was queued before the stop still
            // runs.
            if (m_events.empty()) return;
            event = std::move(m_events.front());
            m_events.pop_front();
            if (!event.task) {
                // Handlers are copied under the lock and run without it, so that they can
                // subscribe or post. An empty method matches any event and "*" any session; an
                // empty session id matches only events that carry none.
                for (const auto& [id, s] : m_subscribers) {
                    if (!s.method.empty() && s.method != event.method) continue;
                    if (s.sessionId != "*" && s.sessionId != event.sessionId) continue;
                    handlers.emplace_back(id, s.handler);
                }
            }
        }
        std::lock_guard running(m_dispatchMutex);
        try {
            if (event.task) {
                event.task();
                continue;
            }
            for (auto& [id, handler] : handlers) {
                {
                    std::lock_guard lock(m_eventMutex);
                    // The subscriber may have gone since the copy was made. Checking with
                    // m_dispatchMutex held pairs with Unsubscribe, which erases first and then
                    // takes that mutex: once it returns, the handler is not started again.
                    if (!m_subscribers.count(id)) continue;
                }
                handler(event.method, event.params, event.sessionId);
            }
        } catch (const std::exception& e) {
            // A throwing handler ends the delivery of this event to the handlers after it, but the
            // thread goes on with the next event.
            std::cerr << "CCdpConnection>> event handler failed: " << e.what() << "\n";
        }
    }
}

void CCdpConnection::Send(const Json& message) {
    std::string text = EncodeProtocolMessage(message);
    // Held for the whole message, as the pipe may take it in parts and another thread's bytes must
    // not land between them.
    std::lock_guard lock(m_writeMutex);
    if (m_toBrowser < 0) throw CCdpError("the browser is closed");
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(m_toBrowser, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw CCdpError(std::string("cannot write to the browser: ") + std::strerror(errno));
        written += static_cast<size_t>(n);
    }
}

Json CCdpConnection::Call(const std::string& method, const Json& params, const std::string& sessionId,
                          std::chrono::milliseconds timeout) {
    auto pending = std::make_shared<Pending>();
    int64_t id;
    {
        std::lock_guard lock(m_mutex);
        if (m_dead) throw CCdpError(method + ": the browser is closed");
        id = m_nextId++;
        // Registered before sending, because the answer may arrive before Send returns.
        m_pending[id] = pending;
    }
    try {
        Send(CommandMessage(id, method, params, sessionId));
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(id);
        throw;
    }
    static const bool trace = std::getenv("VANTRO_CDP_TRACE") != nullptr;
    auto started = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    // The timeout counts from the end of the write. On expiry the entry is erased, and
    // HandleMessage ignores a late answer.
    if (!m_answered.wait_for(lock, timeout, [&] { return pending->done; })) {
        m_pending.erase(id);
        if (trace) std::cerr << "CCdpConnection>> " << method << " timed out\n";
        throw CCdpTimeout(method + ": no answer in " + std::to_string(timeout.count()) + " ms");
    }
    if (trace)
        std::cerr << "CCdpConnection>> " << method << " "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
                  << " ms\n";
    if (!pending->error.empty()) throw CCdpError(method + ": " + pending->error, pending->code);
    // The entry left m_pending before done was set, so this caller is its last user and can move
    // the result out.
    return std::move(pending->result);
}

void CCdpConnection::Post(const std::string& method, const Json& params, const std::string& sessionId,
                          std::function<void(const Json&, const std::string&)> done) {
    auto pending = std::make_shared<Pending>();
    pending->callback = std::move(done);
    int64_t id;
    {
        std::lock_guard lock(m_mutex);
        if (m_dead) {
            if (pending->callback) {
                std::lock_guard events(m_eventMutex);
                // Queued rather than called, because m_mutex is held here and a callback that made
                // a Call would lock it again. The order is m_mutex, then m_eventMutex; taking both
                // the other way round elsewhere could deadlock.
                m_events.push_back({"", {}, "", [pending] { pending->callback({}, "the browser is closed"); }});
                m_eventReady.notify_one();
            }
            return;
        }
        id = m_nextId++;
        m_pending[id] = pending;
    }
    try {
        Send(CommandMessage(id, method, params, sessionId));
    } catch (const std::exception&) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(id);
    }
}

// Marks the connection dead and ends each open call with the same error. Both the reader and Close
// call it; the second time m_pending is empty, so no callback runs twice.
void CCdpConnection::FailAll(const std::string& why) {
    std::vector<std::shared_ptr<Pending>> failed;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex that Call and Post hold while they check it and register, so no
        // entry can slip in after the map is cleared and wait for nothing.
        m_dead = true;
        for (auto& [id, p] : m_pending) {
            p->error = why;
            p->done = true;
            failed.push_back(p);
        }
        m_pending.clear();
    }
    m_answered.notify_all();
    std::lock_guard lock(m_eventMutex);
    for (auto& p : failed)
        if (p->callback) m_events.push_back({"", {}, "", [p] { p->callback({}, p->error); }});
    m_eventReady.notify_one();
}

int CCdpConnection::Subscribe(const std::string& method, EventHandler handler, const std::string& sessionId) {
    std::lock_guard lock(m_eventMutex);
    int id = m_nextSubscriber++;
    // Matching happens when an event is taken from the queue, so a new subscriber also gets events
    // that were read earlier but not yet dispatched.
    m_subscribers[id] = {method, sessionId, std::move(handler)};
    return id;
}

// Once a call from outside the dispatcher thread returns, the objects the handler refers to may be
// destroyed, which the destructor of CEventWaiter depends on.
void CCdpConnection::Unsubscribe(int id) {
    {
        std::lock_guard lock(m_eventMutex);
        m_subscribers.erase(id);
    }
    // Wait for a handler that is running right now, unless it is the caller.
    std::lock_guard running(m_dispatchMutex);
}

// Sees only events dispatched after it subscribes; for an event set off by an earlier command, a
// CEventWaiter made before that command fits better. It must not be called from a handler, since
// it would block the very thread that delivers the event.
Json CCdpConnection::WaitForEvent(const std::string& method,
                                  const std::function<bool(const Json&, const std::string&)>& accept,
                                  std::chrono::milliseconds timeout) {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool found = false;
        Json params;
    };
    auto state = std::make_shared<State>();
    int id = Subscribe(method, [state, accept](const std::string&, const Json& params, const std::string& session) {
        std::lock_guard lock(state->mutex);
        if (state->found || (accept && !accept(params, session))) return;
        state->found = true;
        state->params = params;
        state->cv.notify_all();
    });
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(state->mutex);
    // FailAll does not signal this condition variable, so the wait is cut into slices of 100 ms to
    // notice a dead connection.
    while (!state->found && IsAlive() && std::chrono::steady_clock::now() < deadline)
        state->cv.wait_for(lock, 100ms);
    bool found = state->found;
    // Unlocked first: Unsubscribe waits for a running handler, and that handler may be waiting for
    // this mutex.
    lock.unlock();
    Unsubscribe(id);
    if (!found) throw CCdpTimeout("no event " + method + " in " + std::to_string(timeout.count()) + " ms");
    return state->params;
}

std::string CCdpConnection::CreateTarget(const std::string& url, bool newWindow) {
    Json params = {{"url", url}};
    if (newWindow) params["newWindow"] = true;
    return Call("Target.createTarget", params).value("targetId", std::string());
}

std::shared_ptr<CCdpSession> CCdpConnection::Attach(const std::string& targetId) {
    // With flatten, messages of the session travel on this same connection and carry a top-level
    // sessionId, which CommandMessage writes and HandleMessage reads.
    Json result = Call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
    // The session object keeps the connection alive; connections are always made by Launch.
    return std::make_shared<CCdpSession>(shared_from_this(), targetId,
                                         result.value("sessionId", std::string()));
}

// Gives the browser the grace time to exit by itself, then kills it, and collects the exit states
// of its group. Its pid is also the group id, thanks to setpgid in Start.
void CCdpConnection::Reap(std::chrono::milliseconds grace) {
    if (m_pid <= 0 || m_reaped) return;
    auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        // ECHILD means that the process was already collected elsewhere, so there is nothing to
        // wait for.
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_reaped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(20ms);
    }
    if (!m_reaped) {
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    // Helpers of the browser (renderers, the zygote) that outlived it go with its group.
    kill(-m_pid, SIGKILL);
    // Orphaned helpers became children of this process through the subreaper setting, so waiting
    // on the group collects them until waitpid reports ECHILD.
    while (waitpid(-m_pid, &status, 0) > 0 || errno == EINTR) {
    }
}

void CCdpConnection::Close() {
    std::lock_guard closing(m_closeMutex);
    if (m_closed) return;
    m_closed = true;
    if (m_pid > 0) {
        if (IsAlive()) {
            try {
                // The browser may go away before it answers, so a failure here does not stop the
                // closing; Reap deals with what is left.
                Call("Browser.close", Json::object(), "", 5s);
            } catch (const CCdpError&) {
            }
        }
        Reap(5s);
    }
    {
        // Under the write mutex no Send is halfway through, and a later one sees -1 and throws
        // instead of writing to a descriptor number that may have been reused.
        std::lock_guard lock(m_writeMutex);
        if (m_toBrowser >= 0) close(m_toBrowser);
        m_toBrowser = -1;
    }
    // With the whole group gone every writer of the answer pipe is closed and the reader ends;
    // the wake pipe ends it too if a stray descendant still holds the pipe.
    if (m_wake[1] >= 0) {
        char byte = 1;
        (void)!write(m_wake[1], &byte, 1);
    }
    // The reader polls m_fromBrowser and m_wake[0], so both may be closed only after it has ended.
    if (m_reader.joinable()) m_reader.join();
    for (int& fd : m_wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (m_fromBrowser >= 0) close(m_fromBrowser);
    m_fromBrowser = -1;
    FailAll("the browser is closed");
    {
        std::lock_guard lock(m_eventMutex);
        // The stop comes after FailAll, so that the callbacks it queued are still run before the
        // dispatcher ends.
        m_stopDispatcher = true;
        m_eventReady.notify_all();
    }
    if (m_dispatcher.joinable() && !OnDispatcherThread()) m_dispatcher.join();
    // Left until the browser is gone, as a running one could write into the folder again.
    RemoveProfile();
}

void CCdpConnection::RemoveProfile() {
    std::error_code ignored;
    if (m_removeProfile && !m_profileDir.empty()) std::filesystem::remove_all(m_profileDir, ignored);
    if (!m_browserTemp.empty()) std::filesystem::remove_all(m_browserTemp, ignored);
    m_browserTemp.clear();
    // Closing the descriptor releases the lock, which lets another browser take the folder.
    if (m_profileLock >= 0) close(m_profileLock);
    m_profileLock = -1;
}

// Waits for a promise and returns its value as JSON, so the timeout also covers the time the
// promise takes. A script exception or a rejected promise is thrown as CCdpError.
Json CCdpSession::Evaluate(const std::string& expression, std::chrono::milliseconds timeout) {
    Json result = Call("Runtime.evaluate",
                       {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, timeout);
    if (result.contains("exceptionDetails")) {
        const Json& details = result["exceptionDetails"];
        std::string text = details.value("text", std::string("exception"));
        if (details.contains("exception") && details["exception"].contains("description"))
            text += ": " + details["exception"]["description"].get<std::string>();
        throw CCdpError("Runtime.evaluate: " + text);
    }
    const Json& value = result["result"];
    // An expression that gives undefined comes back without a value and yields a null Json.
    return value.contains("value") ? value["value"] : Json();
}

// Subscribes at once and stores what arrives, so an event that comes between the triggering
// command and Wait is not lost. The handler holds a bare this, so the object must stay in place
// until its destructor has unsubscribed.
CEventWaiter::CEventWaiter(CCdpConnection& connection, std::string method, std::string sessionId)
    : m_connection(connection) {
    m_id = m_connection.Subscribe(
        method,
        [this](const std::string&, const Json& params, const std::string&) {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(params);
            m_cv.notify_all();
        },
        sessionId);
}

CEventWaiter::~CEventWaiter() { m_connection.Unsubscribe(m_id); }

// Returns the first stored event that fits and removes only that one; the rest stay for later
// calls. accept runs with m_mutex held and may see a stored event again on each round, so it
// should be quick and free of side effects.
Json CEventWaiter::Wait(const std::function<bool(const Json&)>& accept, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
            if (!accept || accept(*it)) {
                Json found = std::move(*it);
                m_seen.erase(it);
                return found;
            }
        }
        // Tested after the search, so events that arrived before the browser closed can still be
        // returned; a timeout of zero likewise gets one search.
        if (!m_connection.IsAlive()) throw CCdpError("the browser is closed");
        if (std::chrono::steady_clock::now() >= deadline) throw CCdpTimeout("the awaited event did not come");
        m_cv.wait_for(lock, 100ms);
    }
}

}  // namespace platform::cdp
