#include "platform/urlmon/UrlBinding.h"

#include <objbase.h>
#include <wininet.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

namespace platform::urlmon {

namespace {

// The stream that the platform's binding hands over, read through the stand-in's interface.
struct CStreamReader final : IBindStream {
    IStream* stream = nullptr;

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override
    {
        if (read)
            *read = 0;
        return stream ? stream->Read(buffer, size, read) : E_UNEXPECTED;
    }
};

bool IsHttpUrl(const std::wstring& url)
{
    auto starts = [&](const wchar_t* prefix) {
        const std::size_t n = std::wcslen(prefix);
        if (url.size() < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::towlower(url[i]) != prefix[i])
                return false;
        return true;
    };
    return starts(L"http://") || starts(L"https://");
}

// The HTTP status of the binding's answer; 0 when it has none (yet).
DWORD HttpStatusOf(IBinding* binding)
{
    if (!binding)
        return 0;
    IWinInetHttpInfo* info = nullptr;
    if (FAILED(binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info))) || !info)
        return 0;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (info->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr, nullptr) != S_OK)
        status = 0;
    info->Release();
    return status;
}

} // namespace

// The platform's bind-status callback in front of the stand-in's. It keeps the stand-in's
// promises where the platform does not: a cancel asked for by returning E_ABORT from a progress
// notification ends the binding (through IBinding::Abort, which every platform honours) and is
// reported as E_ABORT; an answer with a status other than 2xx is a failed download, and its
// body (an error page) is never handed on; the stop is reported exactly once.
class CBindBridge final : public ::IBindStatusCallback {
public:
    explicit CBindBridge(platform::urlmon::IBindStatusCallback* owner) : m_owner(owner) {}

    bool Stopped() const { return m_stopped; }

    // Ends the binding at the owner's request (cancel) or because its answer is unwanted.
    void Abort()
    {
        if (m_binding && !m_abortCalled) {
            m_abortCalled = true;
            m_binding->Abort();
        }
    }

    void Cancel()
    {
        m_cancelled = true;
        Abort();
    }

    // Reports the stop to the owner, once; later notifications of the platform are ignored.
    void Finish(HRESULT result, const wchar_t* error)
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_binding) {
            m_binding->Release();
            m_binding = nullptr;
        }
        platform::urlmon::IBindStatusCallback* owner = m_owner;
        m_owner = nullptr;
        if (owner)
            owner->OnStopBinding(result, error);
    }

    void StartWithoutBinding() { m_owner->OnStartBinding(); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
            *ppv = static_cast<::IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IBindStatusCallback
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override
    {
        if (m_stopped)
            return E_ABORT;
        if (binding) {
            binding->AddRef();
            m_binding = binding;
        }
        return m_owner->OnStartBinding();
    }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override
    {
        return m_stopped ? E_FAIL : m_owner->GetPriority(priority);
    }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR statusText) override
    {
        if (m_stopped || m_cancelled || !m_failure.empty())
            return m_stopped ? S_OK : E_ABORT;
        const HRESULT hr = m_owner->OnProgress(progress, progressMax, statusCode, statusText);
        if (hr == E_ABORT)
            Cancel();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR error) override
    {
        if (m_stopped)
            return S_OK;
        if (m_cancelled) {
            Finish(E_ABORT, nullptr);
        } else {
            if (SUCCEEDED(result))
                CheckStatus();
            if (!m_failure.empty())
                Finish(INET_E_DOWNLOAD_FAILURE, m_failure.c_str());
            else if (FAILED(result))
                Finish(result, error && *error ? error : DescribeFailure(result).c_str());
            else
                Finish(result, nullptr);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* bindFlags, ::BINDINFO* info) override
    {
        if (m_stopped || !bindFlags || !info)
            return E_INVALIDARG;
        platform::urlmon::BINDINFO wanted;
        DWORD flags = 0;
        const HRESULT hr = m_owner->GetBindInfo(&flags, &wanted);
        if (FAILED(hr))
            return hr;
        // The binding is always asynchronous: it runs while the thread pumps its messages.
        *bindFlags = flags | ::BINDF_ASYNCHRONOUS | ::BINDF_ASYNCSTORAGE;
        const ULONG size = info->cbSize;
        std::memset(info, 0, size);
        info->cbSize = size;
        if (wanted.verb == L"GET") {
            info->dwBindVerb = BINDVERB_GET;
        } else {
            info->dwBindVerb = BINDVERB_CUSTOM;
            const std::size_t bytes = (wanted.verb.size() + 1) * sizeof(wchar_t);
            info->szCustomVerb = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
            if (!info->szCustomVerb)
                return E_OUTOFMEMORY;
            std::memcpy(info->szCustomVerb, wanted.verb.c_str(), bytes);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD flags, DWORD size, FORMATETC*, STGMEDIUM* medium) override
    {
        if (m_stopped || m_cancelled)
            return S_OK;
        CheckStatus();
        if (!m_failure.empty()) {
            Abort();
            return S_OK;
        }
        m_reader.stream = medium && medium->tymed == TYMED_ISTREAM ? medium->pstm : nullptr;
        const HRESULT hr = m_owner->OnDataAvailable(flags, size, &m_reader);
        m_reader.stream = nullptr;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

private:
    ~CBindBridge()
    {
        if (m_binding)
            m_binding->Release();
    }

    // Notes a failure for an answer whose HTTP status is not 2xx (asked once, when it is known).
    void CheckStatus()
    {
        if (m_statusChecked)
            return;
        const DWORD status = HttpStatusOf(m_binding);
        if (status == 0)
            return;
        m_statusChecked = true;
        if (status < 200 || status > 299)
            m_failure = L"the server answered with status " + std::to_wstring(status);
    }

    static std::wstring DescribeFailure(HRESULT result)
    {
        wchar_t text[32];
        std::swprintf(text, 32, L"error 0x%08lX", static_cast<unsigned long>(result));
        return std::wstring(L"the download failed (") + text + L")";
    }

    LONG m_references = 1;
    platform::urlmon::IBindStatusCallback* m_owner;
    IBinding* m_binding = nullptr;
    CStreamReader m_reader;
    std::wstring m_failure;  // why the answer is unwanted
    bool m_statusChecked = false;
    bool m_cancelled = false;
    bool m_abortCalled = false;
    bool m_stopped = false;
};

struct CUrlBinding::State {
    CBindBridge* bridge = nullptr;  // one reference
    bool uninitialize = false;
};

CUrlBinding::CUrlBinding(const std::wstring& url, IBindStatusCallback* callback) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // The notifications come with this thread's messages in a single-threaded apartment (the
    // browser's threads are in one), which this makes the thread if it has no apartment yet.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    s.uninitialize = SUCCEEDED(init);
    s.bridge = new CBindBridge(callback);
    if (!IsHttpUrl(url)) {
        s.bridge->StartWithoutBinding();
        s.bridge->Finish(INET_E_DOWNLOAD_FAILURE, L"unsupported protocol");
        return;
    }
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    HRESULT hr = CreateURLMonikerEx(nullptr, url.c_str(), &moniker, URL_MK_UNIFORM);
    if (SUCCEEDED(hr))
        hr = CreateAsyncBindCtx(0, s.bridge, nullptr, &context);
    if (SUCCEEDED(hr)) {
        IStream* stream = nullptr;
        hr = moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
        if (stream)
            stream->Release();
    }
    if (context)
        context->Release();
    if (moniker)
        moniker->Release();
    if (FAILED(hr) && !s.bridge->Stopped()) {
        s.bridge->StartWithoutBinding();
        s.bridge->Finish(INET_E_DOWNLOAD_FAILURE, L"the download could not be started");
    }
}

CUrlBinding::~CUrlBinding()
{
    State& s = *m_state;
    if (!s.bridge->Stopped()) {
        s.bridge->Cancel();
        s.bridge->Finish(E_ABORT, nullptr);
    }
    s.bridge->Release();
    if (s.uninitialize)
        CoUninitialize();
}

bool CUrlBinding::Pump(int waitMs)
{
    State& s = *m_state;
    if (s.bridge->Stopped())
        return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, waitMs < 0 ? 0 : static_cast<DWORD>(waitMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (!s.bridge->Stopped() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return !s.bridge->Stopped();
}

} // namespace platform::urlmon
