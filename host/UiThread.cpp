/*
 * Runs a thread that serves both window messages and posted tasks. Post puts a task in a locked
 * queue and wakes a hidden window with a message that carries no data; the window procedure, on
 * the thread, then drains the queue. Stop ends the loop through a task of its own.
 */
#include "host/UiThread.h"

#include <chrono>

namespace host {
namespace {

const wchar_t kTaskClass[] = L"VantroHostTasks";
constexpr UINT kRunTasks = platform::WM_APP + 1;

}  // namespace

LRESULT CUiThread::TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunTasks) {
        auto* self = reinterpret_cast<CUiThread*>(platform::GetWindowLongPtr(hwnd, platform::GWLP_USERDATA));
        if (self) self->RunTasks();
        return 0;
    }
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

CUiThread::CUiThread()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::WNDCLASS wc;
        wc.lpszClassName = kTaskClass;
        wc.lpfnWndProc = &CUiThread::TaskWindowProc;
        platform::RegisterClass(&wc);
    });
    m_thread = std::thread([this] { Run(); });
    std::unique_lock lock(m_mutex);
    // Post needs m_taskWindow and IsCurrent needs m_id; Run sets both before m_started, so the
    // constructor does not return without them.
    m_ready.wait(lock, [this] { return m_started; });
}

CUiThread::~CUiThread() { Stop(); }

void CUiThread::Run()
{
    m_taskWindow = platform::CreateWindowEx(0, kTaskClass, L"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    platform::SetWindowLongPtr(m_taskWindow, platform::GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
        std::lock_guard lock(m_mutex);
        m_id = std::this_thread::get_id();
        m_started = true;
    }
    m_ready.notify_all();
    platform::MSG msg;
    while (platform::GetMessage(&msg, nullptr, 0, 0)) {
        platform::TranslateMessage(&msg);
        platform::DispatchMessage(&msg);
        if (m_afterWork) m_afterWork();
    }
    RunTasks();  // what was posted before the stop
    platform::DestroyWindow(m_taskWindow);
    m_taskWindow = nullptr;
}

// One message drains the whole queue, so later ones may find it empty. The lock is released before
// a task runs, which lets the task call Post without deadlocking.
void CUiThread::RunTasks()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        if (m_afterWork) m_afterWork();
    }
}

void CUiThread::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        // Once stopping, tasks from other threads are dropped silently, while the thread's own are
        // still queued.
        if (m_stopping && !IsCurrent()) return;
        m_tasks.push_back(std::move(task));
    }
    platform::PostMessage(m_taskWindow, kRunTasks, 0, 0);
}

void CUiThread::Stop()
{
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_stopping = true;
        // PostQuitMessage acts on the calling thread, so it has to run as a task here; earlier
        // tasks go first.
        m_tasks.push_back([] { platform::PostQuitMessage(0); });
    }
    platform::PostMessage(m_taskWindow, kRunTasks, 0, 0);
    // A thread cannot join itself, so a Stop from its own task detaches.
    if (IsCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

// The predicate is tested before the deadline, so one that already holds succeeds even with a zero
// timeout. The deadline is checked only between batches of messages, so a slow handler can overrun
// it.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        platform::MSG msg;
        bool any = false;
        while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
            any = true;
            platform::TranslateMessage(&msg);
            platform::DispatchMessage(&msg);
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace host
