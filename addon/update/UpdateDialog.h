#pragma once
// The download of the update archive with a small progress dialog.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/urlmon/UrlBinding.h"
#include "platform/ui/UserInterface.h"

namespace vantro {

// The bind-status callback of the archive download, for its owning dialog T and bind flags.
// It lives exactly as long as its dialog: it is not reference-counted and answers every
// interface request with E_NOTIMPL.
template <class T, DWORD BindFlags>
class MyCBindStatusCallback : public platform::urlmon::IBindStatusCallback {
public:
    explicit MyCBindStatusCallback(T& owner) : m_owner(owner) {}

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }

    HRESULT OnStartBinding() override { return S_OK; }
    HRESULT GetPriority(LONG* priority) override
    {
        *priority = THREAD_PRIORITY_NORMAL;
        return S_OK;
    }
    HRESULT GetBindInfo(DWORD* bindFlags, platform::urlmon::BINDINFO* info) override
    {
        *bindFlags = BindFlags;
        info->verb = L"GET";
        return S_OK;
    }
    HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG, const wchar_t*) override
    {
        if (m_cancel) {
            m_cancel = false;
            return E_ABORT;
        }
        m_owner.OnDownloadProgress(progress, progressMax);
        return S_OK;
    }
    HRESULT OnDataAvailable(DWORD flags, DWORD size, platform::urlmon::IBindStream* stream) override
    {
        if (flags & platform::urlmon::BSCF_FIRSTDATANOTIFICATION)
            m_stream = stream;
        if (m_stream && size > m_received) {
            const DWORD missing = size - m_received;
            auto buffer = std::make_unique<char[]>(missing + 1);
            ULONG read = 0;
            m_stream->Read(buffer.get(), missing, &read);
            if (read > 0) {
                m_owner.OnDownloadData(buffer.get(), read);
                m_received += read;
            }
        }
        if (flags & platform::urlmon::BSCF_LASTDATANOTIFICATION)
            m_stream = nullptr;
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT result, const wchar_t* error) override
    {
        m_owner.OnDownloadStopped(result, error);
        return S_OK;
    }

    // Set by the Cancel command; the next progress notification ends the binding.
    void Cancel() { m_cancel = true; }
    DWORD BytesReceived() const { return m_received; }

private:
    T& m_owner;
    bool m_cancel = false;
    DWORD m_received = 0;
    platform::urlmon::IBindStream* m_stream = nullptr;
};

// Asynchronous binding, asynchronous storage, the newest version from the server, no cache.
inline constexpr DWORD kUpdateBindFlags = platform::urlmon::BINDF_ASYNCHRONOUS | platform::urlmon::BINDF_ASYNCSTORAGE |
                                          platform::urlmon::BINDF_GETNEWESTVERSION | platform::urlmon::BINDF_NOWRITECACHE;
static_assert(kUpdateBindFlags == 51);

// Downloads the URL into the local file while the progress dialog shows how far it got.
// DoModal returns 1 when the download and every write succeeded, 2 when anything failed or
// the user cancelled; Failure() then says what went wrong (empty after a cancel).
class CURLUpdateDlg {
public:
    static constexpr int kTimerId = 1792;
    static constexpr int kTimerPeriodMs = 50;

    CURLUpdateDlg(std::wstring url, std::wstring path);
    ~CURLUpdateDlg();
    CURLUpdateDlg(const CURLUpdateDlg&) = delete;
    CURLUpdateDlg& operator=(const CURLUpdateDlg&) = delete;

    int DoModal();

    // From the bind-status callback.
    void OnDownloadProgress(ULONG progress, ULONG progressMax);
    void OnDownloadData(const char* bytes, ULONG size);
    void OnDownloadStopped(HRESULT result, const wchar_t* error);

    static std::wstring Caption();
    const std::wstring& Failure() const { return m_failure; }

private:
    void WriteFailed();

    std::wstring m_url;
    std::wstring m_path;
    std::FILE* m_file = nullptr;
    bool m_writeFailed = false;
    std::wstring m_failure;
    bool m_stopped = false;
    int m_result = 2;
    std::unique_ptr<platform::ui::IProgressDialog> m_dialog;
    MyCBindStatusCallback<CURLUpdateDlg, kUpdateBindFlags> m_callback;
};

} // namespace vantro
