/*
 * Downloads one http or https URL through libcurl and reports it to a bind-status callback. The
 * constructor asks the callback for its settings, announces the start and prepares the transfer,
 * but bytes move only when Pump runs. Inside Pump, libcurl calls OnWrite to collect data and
 * OnTransfer to announce it, and the callback reads it back through State, which is also the
 * stream. All outcomes, including early destruction, end in Stop. The callback pointer is held
 * without a reference, so it must outlive the binding.
 */
#include "platform/urlmon/UrlBinding.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace platform::urlmon {

struct CUrlBinding::State : IBindStream {
    IBindStatusCallback* callback = nullptr;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::vector<char> data;      // everything received
    size_t readPosition = 0;     // where the callback's reads have got to
    // A running total rather than the size of the last piece: after 100 and then 50 more bytes,
    // the callback is told 150.
    size_t notified = 0;         // bytes announced in data notifications
    bool first = true;
    bool aborted = false;
    bool stopped = false;
    curl_off_t total = 0;

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override
    {
        // readPosition never passes data.size(), so the subtraction cannot wrap. With 10 bytes
        // held and 8 read, a request for 4 copies 2 and returns S_FALSE; later data can still be
        // read by another call.
        size_t n = std::min<size_t>(size, data.size() - readPosition);
        std::copy_n(data.data() + readPosition, n, static_cast<char*>(buffer));
        readPosition += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == size ? S_OK : S_FALSE;
    }

    static size_t OnWrite(char* bytes, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<State*>(self);
        state->data.insert(state->data.end(), bytes, bytes + size * count);
        // libcurl treats any other count than the one it passed in as a write error and ends the
        // transfer.
        return size * count;
    }

    static int OnTransfer(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto* state = static_cast<State*>(self);
        state->total = total;
        // A nonzero result makes libcurl abandon the transfer; Pump then finds it finished with
        // aborted set.
        return state->Notify() ? 0 : 1;
    }

    // Progress and data notifications for what has arrived; false when the callback aborts.
    bool Notify()
    {
        if (data.size() > notified) {
            DWORD flags = first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
            first = false;
            notified = data.size();
            callback->OnDataAvailable(flags, static_cast<DWORD>(notified), this);
        }
        HRESULT hr = callback->OnProgress(static_cast<ULONG>(data.size()), static_cast<ULONG>(total),
                                          BINDSTATUS_DOWNLOADINGDATA, nullptr);
        if (hr == E_ABORT) {
            aborted = true;
            return false;
        }
        return true;
    }

    void Stop(HRESULT result, const std::wstring& error = {})
    {
        // The flag is set before the callback is called, so OnStopBinding goes out once even
        // though both Pump and the destructor come here.
        if (stopped)
            return;
        stopped = true;
        if (SUCCEEDED(result)) {
            notified = data.size();
            // Sent on success even without new bytes. An empty body gives one notification of size
            // 0 carrying both the first and the last flag.
            callback->OnDataAvailable(BSCF_LASTDATANOTIFICATION | (first ? BSCF_FIRSTDATANOTIFICATION : 0),
                                      static_cast<DWORD>(notified), this);
        }
        callback->OnStopBinding(result, error.empty() ? nullptr : error.c_str());
    }
};

CUrlBinding::CUrlBinding(const std::wstring& url, IBindStatusCallback* callback) : m_state(std::make_unique<State>())
{
    static std::once_flag init;
    // libcurl's global setup is needed once per process, before the first handle is made.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    State& s = *m_state;
    s.callback = callback;
    DWORD flags = 0;
    BINDINFO info;
    callback->GetBindInfo(&flags, &info);
    LONG priority = THREAD_PRIORITY_NORMAL;
    callback->GetPriority(&priority);
    callback->OnStartBinding();

    s.easy = curl_easy_init();
    s.multi = curl_multi_init();
    if (!s.easy || !s.multi) {
        // The start was already announced, so the callback gets its matching stop; Pump then
        // returns false at once.
        s.Stop(E_FAIL);
        return;
    }
    const std::string narrowUrl = WideToUtf8(url);
    curl_easy_setopt(s.easy, CURLOPT_URL, narrowUrl.c_str());
    // Other schemes make the transfer fail, which reaches the callback from Pump as
    // INET_E_DOWNLOAD_FAILURE.
    curl_easy_setopt(s.easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(s.easy, CURLOPT_CUSTOMREQUEST, WideToUtf8(info.verb).c_str());
    curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &State::OnWrite);
    curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
    // libcurl calls the progress function only while NOPROGRESS is off; without it nothing would
    // be announced before the end and no cancel could be noticed.
    curl_easy_setopt(s.easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(s.easy, CURLOPT_XFERINFOFUNCTION, &State::OnTransfer);
    curl_easy_setopt(s.easy, CURLOPT_XFERINFODATA, &s);
    curl_easy_setopt(s.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(s.easy, CURLOPT_CONNECTTIMEOUT, 30L);
    if (flags & BINDF_GETNEWESTVERSION) {
        // libcurl keeps the pointer and does not copy the list, so one static list serves all
        // bindings and is never freed.
        static curl_slist* noCache = curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache");
        curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, noCache);
    }
    curl_multi_add_handle(s.multi, s.easy);
}

CUrlBinding::~CUrlBinding()
{
    State& s = *m_state;
    // Comes first, while the data is still there for the callback; it does nothing if the stop was
    // already reported.
    s.Stop(E_ABORT);
    // libcurl wants the easy handle taken out of the multi handle before either is cleaned up.
    if (s.multi && s.easy)
        curl_multi_remove_handle(s.multi, s.easy);
    if (s.easy)
        curl_easy_cleanup(s.easy);
    if (s.multi)
        curl_multi_cleanup(s.multi);
}

bool CUrlBinding::Pump(int waitMs)
{
    State& s = *m_state;
    if (s.stopped)
        return false;
    int running = 0;
    curl_multi_perform(s.multi, &running);
    // Waits only while the transfer is unfinished; the second perform then handles what arrived
    // during the wait, so it is reported in this call.
    if (running)
        curl_multi_poll(s.multi, nullptr, 0, waitMs, nullptr);
    curl_multi_perform(s.multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HRESULT result = S_OK;
        long status = 0;
        curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
        std::wstring error; // what went wrong, in a few words
        // Tested first because a cancelled transfer also carries a libcurl error, which would
        // otherwise be reported as a failed download.
        if (s.aborted) {
            result = E_ABORT;
        } else if (message->data.result != CURLE_OK) {
            result = INET_E_DOWNLOAD_FAILURE;
            error = NarrowToWide(curl_easy_strerror(message->data.result));
        } else if (status < 200 || status > 299) {
            result = INET_E_DOWNLOAD_FAILURE;
            error = L"the server answered with status " + std::to_wstring(status);
        }
        // Announces bytes that came after the last progress call. The callback may still cancel
        // here, which turns a complete download into E_ABORT.
        if (SUCCEEDED(result) && !s.Notify())
            result = E_ABORT;
        s.Stop(result, error);
    }
    return !s.stopped;
}

} // namespace platform::urlmon
