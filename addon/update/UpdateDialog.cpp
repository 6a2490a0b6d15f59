/*
 * Downloads a URL into a file while a progress window is shown, and reports 1 for success or 2 for
 * anything else. DoModal opens file and window and pumps the binding, whose callback leads to the
 * OnDownload methods. These share the file, the failure text and the stopped flag.
 */
#include "addon/update/UpdateDialog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "addon/core/DiagnosticLog.h"
#include "addon/core/ModuleResources.h"
#include "platform/resources/ResourceModule.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vantro {

CURLUpdateDlg::CURLUpdateDlg(std::wstring url, std::wstring path)
    : m_url(std::move(url)), m_path(std::move(path)), m_callback(*this)
{
}

CURLUpdateDlg::~CURLUpdateDlg()
{
    if (m_file)
        std::fclose(m_file);
}

std::wstring CURLUpdateDlg::Caption()
{
    return platform::UserInterfaceLanguage() == "de" ? L"Update Fortschritt" : L"Plugin update progress";
}

int CURLUpdateDlg::DoModal()
{
    // Initialisation: the target file is created anew, then the timer starts the download.
    m_file = std::fopen(platform::WideToNarrow(m_path).c_str(), "wb");
    // A file that cannot be created does not stop the download; the flag makes the result 2 in the
    // end.
    m_writeFailed = m_file == nullptr;
    if (!m_file)
        m_failure = L"cannot create " + m_path + L": " + platform::NarrowToWide(std::strerror(errno));
    m_dialog = platform::ui::CurrentUserInterface().OpenProgress(Caption());
    m_dialog->SetText(L"Static");
    std::this_thread::sleep_for(std::chrono::milliseconds(kTimerPeriodMs));

    {
        // The inner scope destroys the binding before the dialog is reset, because
        // OnDownloadProgress uses m_dialog without a check.
        platform::urlmon::CUrlBinding binding(m_url, &m_callback);
        while (binding.Pump(kTimerPeriodMs)) {
            // Cancel, Escape and the close box only set the flag; the dialog ends when the
            // binding has stopped.
            if (m_dialog->CancelRequested())
                m_callback.Cancel();
        }
    }
    m_dialog.reset();
    return m_result;
}

void CURLUpdateDlg::OnDownloadProgress(ULONG progress, ULONG progressMax)
{
    std::wstring text = platform::FormatWideArgs(LoadModuleString(IDS_DOWNLOADING), static_cast<int>(progress / 1024),
                                                 static_cast<int>(progressMax / 1024));
    // A maximum of 0 would divide by zero, so the bar then stays put. The product is widened
    // because 50,000,000 * 100 does not fit in 32 bits.
    if (progressMax != 0)
        m_dialog->SetPosition(static_cast<int>(static_cast<unsigned long long>(progress) * 100 / progressMax));
    m_dialog->SetText(text);
}

void CURLUpdateDlg::OnDownloadData(const char* bytes, ULONG size)
{
    if (m_file && std::fwrite(bytes, 1, size, m_file) != size)
        WriteFailed();
}

void CURLUpdateDlg::WriteFailed()
{
    // Keeps the first failure, which is nearest the cause; later ones only set the flag again.
    if (m_failure.empty())
        m_failure = L"cannot write " + m_path + L": " + platform::NarrowToWide(std::strerror(errno));
    m_writeFailed = true;
}

void CURLUpdateDlg::OnDownloadStopped(HRESULT result, const wchar_t* error)
{
    // Only the first stop counts, so a repeated call cannot change the result.
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_file) {
        // Closing writes out what is still buffered and can fail like a write, so it must come
        // before the result is worked out. The pointer is then cleared to keep the destructor from
        // closing the file again.
        if (std::fclose(m_file) != 0)
            WriteFailed();
        m_file = nullptr;
    }
    m_result = SUCCEEDED(result) && !m_writeFailed ? 1 : 2;
    // A failed download replaces an earlier write error in the text; after a successful one, the
    // write error stays.
    if (result == E_ABORT)
        m_failure.clear(); // the user cancelled
    else if (FAILED(result))
        m_failure = m_url + L": " + (error && *error ? std::wstring(error) : std::wstring(L"the download failed"));
    VANTRO_LOG_INFO(L"CURLUpdateDlg>> download stopped, result %d", m_result);
}

} // namespace vantro
