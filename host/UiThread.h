// A user-interface thread of the browser: it owns windows and runs the window system's message
// loop, and other threads hand it work with Post (or Invoke, which waits for the result).
// Tasks run one at a time, in the order they were posted, between window messages.
#pragma once

#include "platform/window/Window.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class CUiThread {
public:
    CUiThread();
    // Ends the loop after the tasks already posted, and joins.
    ~CUiThread();
    CUiThread(const CUiThread&) = delete;
    CUiThread& operator=(const CUiThread&) = delete;

    void Post(std::function<void()> task);
    // Runs the task on this thread and waits for it; at once when called from this thread.
    template <class F>
    auto Invoke(F&& task) -> decltype(task())
    {
        if (IsCurrent()) return task();
        std::packaged_task<decltype(task())()> job(std::forward<F>(task));
        auto result = job.get_future();
        Post([&job] { job(); });
        WaitPumping(result);
        return result.get();
    }
    bool IsCurrent() const { return std::this_thread::get_id() == m_id; }

    // Waits for a result while carrying out the window messages that other threads send to
    // this thread's windows, so two user-interface threads never wait on each other.
    template <class Future>
    static void WaitPumping(Future& future)
    {
        while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            platform::MSG msg;
            platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_NOREMOVE);
        }
    }
    void Stop();
    // Runs after every task and every window message this thread carries out (on this thread).
    void SetAfterWork(std::function<void()> hook) { m_afterWork = std::move(hook); }

private:
    void Run();
    static LRESULT TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void RunTasks();

    std::thread m_thread;
    std::thread::id m_id;
    HWND m_taskWindow = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    bool m_started = false;
    bool m_stopping = false;
    std::function<void()> m_afterWork;
};

// Runs the calling thread's message loop until the predicate holds or the time is up; for
// threads that own windows and wait for something (the main thread of the browser).
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace host
