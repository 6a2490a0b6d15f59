// One message queue per thread: posted messages, messages sent from other threads, WM_QUIT
// and WM_PAINT for the thread's windows that need painting.
#include "platform/window/Internal.h"

#include <condition_variable>
#include <deque>
#include <memory>

namespace platform {
namespace detail {
namespace {

// Declared ahead because a sent message points to its sender's queue while a queue holds sent
// messages.
struct ThreadQueue;

// Shared by the sending and the receiving thread. The result and the done flag are guarded by the
// sender's mutex, not by that of the queue the message waits in.
struct SentMessage {
    MSG msg;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

// The single condition variable serves both waits of a thread: for new work in TakeMessage and for
// an answer in TrySendToOwner.
struct ThreadQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // Set by the first TakeMessage and not cleared again. Until then TrySendToOwner refuses, and
    // SendMessage runs the procedure on the calling thread.
    bool pumping = false;  // the thread runs a message loop
    // Threads that still hold a pointer to the queue after its thread ended learn of it here.
    bool alive = true;
    bool quit = false;
    bool wake = false;     // a window of the thread was invalidated
};

// Guards the map, not the queues in it. It is not held together with a queue's mutex, so the two
// have no locking order to keep.
std::mutex g_queuesLock;
std::map<std::thread::id, std::shared_ptr<ThreadQueue>>& Queues()
{
    static std::map<std::thread::id, std::shared_ptr<ThreadQueue>> q;
    return q;
}

// Wakes the sender. The local copy keeps the sender's queue, and so its mutex, alive until the
// lock is released.
void Answer(const std::shared_ptr<SentMessage>& s, LRESULT result)
{
    std::shared_ptr<ThreadQueue> sender = s->sender;
    std::lock_guard lock(sender->m);
    s->result = result;
    s->done = true;
    sender->cv.notify_all();
}

// Ends this thread's queue when the thread ends: senders waiting on it get 0.
struct QueueGuard {
    std::shared_ptr<ThreadQueue> q;
    // First the queue leaves the map so that no new lookup finds it, then it is marked dead for
    // threads that looked it up before.
    ~QueueGuard()
    {
        if (!q) return;
        {
            std::lock_guard lock(g_queuesLock);
            Queues().erase(std::this_thread::get_id());
        }
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            std::lock_guard lock(q->m);
            q->alive = false;
            pending.swap(q->sent);
        }
        // Done after this queue's lock is released, because Answer locks the sender's queue.
        for (auto& s : pending) Answer(s, 0);
    }
};

thread_local QueueGuard t_queue;

// The calling thread finds its own queue through t_queue, without the map's lock once it is set.
// The create flag matters for the calling thread alone; for another thread an unknown id gives
// null.
std::shared_ptr<ThreadQueue> QueueOf(std::thread::id id, bool create)
{
    if (id == std::this_thread::get_id()) {
        if (!t_queue.q && create) {
            std::lock_guard lock(g_queuesLock);
            auto& slot = Queues()[id];  // a queue that PostMessage made before may be waiting
            if (!slot) slot = std::make_shared<ThreadQueue>();
            t_queue.q = slot;
        }
        return t_queue.q;
    }
    std::lock_guard lock(g_queuesLock);
    auto it = Queues().find(id);
    return it == Queues().end() ? nullptr : it->second;
}

// A range of 0 to 0 means no limit. The filter compares handles exactly, so messages for children
// of that window or for no window do not match.
bool Matches(const MSG& m, HWND filter, UINT first, UINT last)
{
    if (filter && m.hwnd != filter) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// A window of this thread that is visible and needs painting.
HWND FindWindowToPaint(HWND filter)
{
    // The walk goes on through windows of other threads, but a hidden window ends its branch,
    // since its children cannot be seen either.
    std::vector<HWND> candidates;
    {
        std::lock_guard lock(Lock());
        auto me = std::this_thread::get_id();
        for (HWND h : GetTopLevelWindowsLocked()) {
            std::vector<HWND> stack{h};
            while (!stack.empty()) {
                HWND c = stack.back();
                stack.pop_back();
                WindowData* w = FindWindowData(c);
                if (!w || !(w->style & WS_VISIBLE)) continue;
                if (w->owner == me && w->invalid && (!filter || filter == c)) candidates.push_back(c);
                stack.insert(stack.end(), w->children.begin(), w->children.end());
            }
        }
    }
    // A window is recorded before its children are looked at, so a parent is painted before its
    // descendants.
    return candidates.empty() ? nullptr : candidates.front();
}

// The order of precedence is sent messages, posted messages, WM_QUIT, then WM_PAINT. The filter
// and range do not hold back sent messages or WM_QUIT.
bool TakeMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool wait)
{
    auto q = QueueOf(std::this_thread::get_id(), true);
    q->pumping = true;
    for (;;) {
        // The procedure just run may have posted or sent more, so the search starts over.
        if (DispatchOneSentMessage()) continue;
        {
            std::unique_lock lock(q->m);
            for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
                if (!Matches(*it, filter, first, last)) continue;
                *msg = *it;
                if (remove) q->posted.erase(it);
                return true;
            }
            if (q->quit) {
                *msg = MSG{nullptr, WM_QUIT, 0, 0};
                // A peek without removal leaves the flag set for the next call.
                if (remove) q->quit = false;
                return true;
            }
        }
        // WM_PAINT is made up from the windows' state and not stored, so it comes back on each
        // call until the window is no longer marked invalid.
        if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
            if (HWND h = FindWindowToPaint(filter)) {
                *msg = MSG{h, WM_PAINT, 0, 0};
                return true;
            }
        }
        if (!wait) return false;
        std::unique_lock lock(q->m);
        // An invalidated window leaves no entry in a queue, hence the wake flag. Senders and
        // posters change the state under this same mutex, so nothing that arrives after the scan
        // above is missed.
        q->cv.wait(lock, [&] { return !q->sent.empty() || !q->posted.empty() || q->quit || q->wake; });
        q->wake = false;
    }
}

}  // namespace

bool DispatchOneSentMessage()
{
    auto q = QueueOf(std::this_thread::get_id(), false);
    if (!q) return false;
    std::shared_ptr<SentMessage> s;
    {
        std::lock_guard lock(q->m);
        if (q->sent.empty()) return false;
        s = q->sent.front();
        // Taken out before the procedure runs, because that procedure may itself send, wait and
        // dispatch from this queue again.
        q->sent.pop_front();
    }
    // The window belongs to this thread, so SendMessage calls its procedure directly. If the
    // window is gone the result is 0 and the sender is still answered.
    LRESULT r = SendMessage(s->msg.hwnd, s->msg.message, s->msg.wParam, s->msg.lParam);
    Answer(s, r);
    return true;
}

bool TrySendToOwner(std::thread::id owner, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result)
{
    auto target = QueueOf(owner, false);
    if (!target) return false;
    // The answer arrives through this thread's own queue, so it must exist even if the thread has
    // no message loop.
    auto me = QueueOf(std::this_thread::get_id(), true);
    auto s = std::make_shared<SentMessage>();
    s->msg = MSG{hwnd, message, wParam, lParam};
    s->sender = me;
    {
        std::lock_guard lock(target->m);
        // Checked under the lock that ~QueueGuard takes to mark the queue dead: the message is
        // either refused here or answered with 0 there.
        if (!target->alive || !target->pumping) return false;
        target->sent.push_back(s);
        target->cv.notify_all();
    }
    // Wait for the answer, carrying out what other threads send to this one meanwhile.
    for (;;) {
        {
            std::unique_lock lock(me->m);
            // Waking for incoming messages as well lets two threads send to each other at the same
            // time without both waiting forever.
            me->cv.wait(lock, [&] { return s->done || !me->sent.empty(); });
            if (s->done) {
                *result = s->result;
                return true;
            }
        }
        DispatchOneSentMessage();
    }
}

// A thread without a queue needs no wake: its first TakeMessage looks for windows to paint before
// it waits.
void WakeThread(std::thread::id thread)
{
    auto q = QueueOf(thread, false);
    if (!q) return;
    std::lock_guard lock(q->m);
    q->wake = true;
    q->cv.notify_all();
}

}  // namespace detail

using namespace detail;

// With a null window the message goes to the calling thread's own queue. Returns false when the
// window does not exist or its thread has ended.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::thread::id owner = std::this_thread::get_id();
    if (hwnd) {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return false;
        owner = w->owner;
    }
    auto q = QueueOf(owner, owner == std::this_thread::get_id());
    if (!q) {
        // The owner has not run a message loop yet: give it a queue to find later.
        auto nq = std::make_shared<ThreadQueue>();
        std::lock_guard lock(g_queuesLock);
        // If another thread has added a queue in the meantime, emplace keeps that one and it is
        // used. The owner adopts it in QueueOf.
        q = Queues().emplace(owner, nq).first->second;
    }
    std::lock_guard lock(q->m);
    if (!q->alive) return false;
    q->posted.push_back(MSG{hwnd, message, wParam, lParam});
    q->cv.notify_all();
    return true;
}

// Sets a flag instead of queueing, so posted messages that match are still delivered before
// WM_QUIT.
void PostQuitMessage(int exitCode)
{
    auto q = QueueOf(std::this_thread::get_id(), true);
    std::lock_guard lock(q->m);
    q->quit = true;
    q->cv.notify_all();
}

bool GetMessage(MSG* msg, HWND filter, UINT first, UINT last)
{
    if (!msg) return false;
    TakeMessage(msg, filter, first, last, true, true);
    return msg->message != WM_QUIT;
}

// Does not wait, yet sent messages are carried out even when it returns false. WM_QUIT counts as a
// message and gives true.
bool PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT removeFlags)
{
    if (!msg) return false;
    return TakeMessage(msg, filter, first, last, (removeFlags & PM_REMOVE) != 0, false);
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A procedure that did not paint would be asked again and again.
        std::lock_guard lock(Lock());
        // Looked up afresh, since the procedure may have destroyed the window.
        if (WindowData* w = FindWindowData(msg->hwnd)) w->invalid = false;
    }
    return r;
}

// No character messages are derived from key messages.
bool TranslateMessage(const MSG*) { return false; }

}  // namespace platform
