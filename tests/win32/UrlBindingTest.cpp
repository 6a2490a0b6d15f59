// The archive download of the update on the platform's URL moniker, driven through the
// add-on's own bind-status callback against the development server: progress and completion,
// a cancel, an error status, a binding given up early.
#include "addon/update/UpdateDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/net/DevServer.h"

namespace {

using vantro::kUpdateBindFlags;
using vantro::MyCBindStatusCallback;
using vantro::test::DevServerTest;

// The dialog's side of the callback: records what it is told; can cancel as the dialog's
// Cancel button does.
struct CRecordingDialog {
    void OnDownloadProgress(ULONG progress, ULONG max)
    {
        progress_.emplace_back(progress, max);
        if (cancelAtProgress && progress_.size() == cancelAtProgress)
            callback.Cancel();
    }
    void OnDownloadData(const char* bytes, ULONG size) { data.append(bytes, size); }
    void OnDownloadStopped(HRESULT hr, const wchar_t* text)
    {
        ++stops;
        result = hr;
        error = text ? text : L"";
    }

    // Pumps the binding to its end, as the dialog's loop does.
    void Download(const std::string& url)
    {
        platform::urlmon::CUrlBinding binding(std::wstring(url.begin(), url.end()), &callback);
        while (binding.Pump(50)) {
        }
    }

    MyCBindStatusCallback<CRecordingDialog, kUpdateBindFlags> callback{*this};
    std::size_t cancelAtProgress = 0;  // the progress notification at which Cancel is pressed
    std::vector<std::pair<ULONG, ULONG>> progress_;
    std::string data;
    int stops = 0;
    HRESULT result = S_FALSE;
    std::wstring error;
};

class UrlBinding : public DevServerTest {};

TEST_F(UrlBinding, DownloadsWithProgressToTheEnd)
{
    const std::string& file = Served("update.bin");
    ASSERT_GT(file.size(), 100000u);
    CRecordingDialog dialog;
    dialog.Download(Url("/update.bin"));
    EXPECT_EQ(dialog.stops, 1);
    EXPECT_EQ(dialog.result, S_OK) << std::string(dialog.error.begin(), dialog.error.end());
    EXPECT_TRUE(dialog.data == file) << dialog.data.size() << " of " << file.size() << " bytes";
    ASSERT_FALSE(dialog.progress_.empty());
    ULONG most = 0;
    for (const auto& [progress, max] : dialog.progress_)
        most = std::max(most, progress);
    EXPECT_EQ(most, file.size()) << "the last progress reports the whole file";
    EXPECT_EQ(dialog.callback.BytesReceived(), file.size());
}

TEST_F(UrlBinding, CancelEndsTheDownloadAsCancelled)
{
    // Cancel at the first notification and at a later one.
    for (std::size_t at : {1u, 3u}) {
        CRecordingDialog dialog;
        dialog.cancelAtProgress = at;
        dialog.Download(Url("/update.bin"));
        EXPECT_EQ(dialog.stops, 1) << at;
        EXPECT_EQ(dialog.result, E_ABORT) << at;
        EXPECT_TRUE(dialog.error.empty()) << at;
        EXPECT_EQ(dialog.progress_.size(), at) << "no progress after the cancel";
    }
}

TEST_F(UrlBinding, FailuresAreReportedWithoutTheErrorPage)
{
    struct Case {
        std::string url;
        const wchar_t* says;
    };
    const Case cases[] = {
        {Url("/no-such-file.bin"), L"404"},
        {"http://127.0.0.1:1/nobody-listens", L""},
        {"file:///C:/windows/win.ini", L"unsupported protocol"},
    };
    for (const Case& c : cases) {
        CRecordingDialog dialog;
        dialog.Download(c.url);
        EXPECT_EQ(dialog.stops, 1) << c.url;
        EXPECT_TRUE(FAILED(dialog.result)) << c.url;
        EXPECT_NE(dialog.result, E_ABORT) << c.url;
        EXPECT_NE(dialog.error.find(c.says), std::wstring::npos) << c.url;
        EXPECT_TRUE(dialog.data.empty()) << c.url << ": " << dialog.data;
    }
}

TEST_F(UrlBinding, ABindingGivenUpEarlyStopsOnce)
{
    CRecordingDialog dialog;
    {
        platform::urlmon::CUrlBinding binding(std::wstring(m_url.begin(), m_url.end()) + L"/update.bin", &dialog.callback);
        binding.Pump(0);
    }
    EXPECT_EQ(dialog.stops, 1);
    EXPECT_EQ(dialog.result, E_ABORT);
    // Nothing reaches the callback once its binding is gone.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_EQ(dialog.stops, 1);
}

} // namespace
