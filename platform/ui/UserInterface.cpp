/*
 * Talks to the user through the controlling terminal, with standard error for output when there is
 * none. A question waits for a typed line, while a progress display redraws one line and looks for
 * cancel keys only when asked. During progress the terminal delivers single keys without echo,
 * until the destructor restores its settings.
 */
#include "platform/ui/UserInterface.h"
#include "platform/ui/ProgressLine.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/text/Text.h"

namespace platform::ui {

namespace {

// The controlling terminal, open for reading and writing, or -1.
int OpenTerminal()
{
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void Write(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A short write goes on after the bytes already taken; an error drops the rest.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

class CTerminalProgress : public IProgressDialog {
public:
    explicit CTerminalProgress(const std::wstring& caption) : m_fd(OpenTerminal())
    {
        Out("\n" + WideToNarrow(caption) + "   (press c or Escape to cancel)\n");
        if (m_fd >= 0 && tcgetattr(m_fd, &m_saved) == 0) {
            termios raw = m_saved;
            // Without ICANON a key arrives before Enter, and without ECHO it does not disturb the
            // progress line. The two zeros below let read return at once when no key waits.
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            // True only when the settings were really changed, so the destructor never applies an
            // m_saved that was not filled.
            m_restore = tcsetattr(m_fd, TCSANOW, &raw) == 0;
        }
    }
    ~CTerminalProgress() override
    {
        Out("\n");
        if (m_restore)
            tcsetattr(m_fd, TCSANOW, &m_saved);
        if (m_fd >= 0)
            close(m_fd);
    }
    void SetText(const std::wstring& text) override
    {
        m_text = WideToNarrow(text);
        Redraw();
    }
    void SetPosition(int percent) override
    {
        m_percent = ClampPercent(percent);
        Redraw();
    }
    bool CancelRequested() override
    {
        if (m_fd < 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        char c = 0;
        // Reads waiting keys up to the first cancel key (27 is Escape) and discards the others.
        // The cancel key is used up too, so a later call does not report it again.
        while (poll(&p, 1, 0) > 0 && read(m_fd, &c, 1) == 1)
            if (c == 'c' || c == 'C' || c == 27)
                return true;
        return false;
    }

private:
    void Out(const std::string& text) { Write(m_fd >= 0 ? m_fd : 2, text); }
    // The closing sequence clears to the end of the line; otherwise a shorter text would leave the
    // tail of a longer one.
    void Redraw() { Out(ProgressLine(m_percent, m_text) + "\x1b[K"); }

    int m_fd;
    termios m_saved{};
    bool m_restore = false;
    std::string m_text;
    int m_percent = 0;
};

} // namespace

int CTerminalUserInterface::MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon)
{
    int fd = OpenTerminal();
    std::string line = "\n[" + WideToNarrow(caption) + "] " + (icon == Icon::Warning ? "(!) " : "") + WideToNarrow(text);
    if (buttons == Buttons::Ok) {
        Write(fd >= 0 ? fd : 2, line + "\n");
        if (fd >= 0)
            close(fd);
        return IDOK;
    }
    // With no terminal to ask on, the question counts as No and standard input is left unread.
    if (fd < 0) {
        Write(2, line + " [Yes/No] - no terminal, answered No\n");
        return IDNO;
    }
    Write(fd, line + " [y/N] ");
    std::string answer;
    char c = 0;
    // Ends at a newline, at the end of input or on an error. Only the first character decides, so
    // an empty line means No.
    while (read(fd, &c, 1) == 1 && c != '\n')
        answer.push_back(c);
    close(fd);
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 'j' || answer[0] == 'J') ? IDYES : IDNO;
}

std::unique_ptr<IProgressDialog> CTerminalUserInterface::OpenProgress(const std::wstring& caption)
{
    return std::make_unique<CTerminalProgress>(caption);
}

} // namespace platform::ui
