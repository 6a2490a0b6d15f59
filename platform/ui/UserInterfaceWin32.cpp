/*
 * Shows messages in system message boxes and reports running operations as text on standard error.
 * OpenProgress hands the caller a CConsoleProgress that starts with the caption; each change of
 * text or percentage then redraws the progress line from both stored values.
 */
#include "platform/ui/UserInterface.h"
#include "platform/ui/ProgressLine.h"

#include <cstdio>

#include "platform/text/Text.h"

namespace platform::ui {

namespace {

class CConsoleProgress : public IProgressDialog {
public:
    explicit CConsoleProgress(const std::wstring& caption) { Out("\n" + WideToUtf8(caption) + "\n"); }
    ~CConsoleProgress() override { Out("\n"); }
    void SetText(const std::wstring& text) override
    {
        m_text = WideToUtf8(text);
        Redraw();
    }
    void SetPosition(int percent) override
    {
        m_percent = ClampPercent(percent);
        Redraw();
    }
    // A console line has no Cancel button, so an operation that polls this runs to its end.
    bool CancelRequested() override { return false; }

private:
    static void Out(const std::string& text)
    {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    void Redraw() { Out(ProgressLine(m_percent, m_text)); }

    std::string m_text;
    int m_percent = 0;
};

} // namespace

int CSystemUserInterface::MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon)
{
    UINT style = (buttons == Buttons::YesNo ? MB_YESNO : MB_OK) | (icon == Icon::Warning ? MB_ICONWARNING : 0) |
                 MB_SETFOREGROUND;
    const int answer = ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
    // With a single button there is only one possible answer, so IDOK is returned even when the
    // box could not be shown.
    if (buttons == Buttons::Ok)
        return IDOK;
    // 0 or -1: the box could not be shown (no desktop), so nobody said yes.
    return answer == IDYES ? IDYES : IDNO;
}

std::unique_ptr<IProgressDialog> CSystemUserInterface::OpenProgress(const std::wstring& caption)
{
    return std::make_unique<CConsoleProgress>(caption);
}

} // namespace platform::ui
