#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Message boxes and the small progress dialog, as the programs show them to a person. On
// Windows they are the system's message boxes (MessageBoxW); on Linux the terminal
// implementation asks on the controlling terminal; tests install a scripted one.

#ifdef _WIN32
// IDOK, IDYES and the rest are the platform's; MessageBox is its W macro there, also here.
#include <windows.h>
#else
// The answers, as <windows.h> names them (also in namespace platform::ui).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
namespace platform::ui {
using ::IDOK, ::IDCANCEL, ::IDYES, ::IDNO;
}  // namespace platform::ui
#endif

namespace platform::ui {

enum class Buttons { Ok, YesNo };
enum class Icon { None, Warning };

// A modeless view of a running operation: a caption, one line of text and a bar from 0 to
// 100. The operation polls CancelRequested (the Cancel button, Escape, closing the window).
class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;
    virtual void SetText(const std::wstring& text) = 0;
    virtual void SetPosition(int percent) = 0;
    virtual bool CancelRequested() = 0;
};

class IUserInterface {
public:
    virtual ~IUserInterface() = default;
    // Returns IDOK, IDYES or IDNO (IDNO also when nobody can answer).
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon) = 0;
    virtual std::unique_ptr<IProgressDialog> OpenProgress(const std::wstring& caption) = 0;
};

// The interface of this process: the system's (Windows) or the terminal one (Linux) unless
// another was installed.
IUserInterface& CurrentUserInterface();
// Installs an interface for the process (null goes back to the terminal); the caller keeps
// it alive while installed.
void SetUserInterface(IUserInterface* ui);

#ifdef _WIN32
// The system's message boxes; without a desktop to show them on, questions are answered No.
// Progress is written to standard error.
class CSystemUserInterface : public IUserInterface {
public:
    int MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon) override;
    std::unique_ptr<IProgressDialog> OpenProgress(const std::wstring& caption) override;
};
#else
// Asks on the controlling terminal (/dev/tty); without one, questions are answered No and
// progress is written to standard error.
class CTerminalUserInterface : public IUserInterface {
public:
    int MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon) override;
    std::unique_ptr<IProgressDialog> OpenProgress(const std::wstring& caption) override;
};
#endif

// Answers from a list given in advance and records what was shown. The progress dialog asks
// for cancel once it has seen the given number of updates (-1: never).
class CScriptedUserInterface : public IUserInterface {
public:
    struct Shown {
        std::wstring text, caption;
        Buttons buttons;
        Icon icon;
    };

    void QueueAnswer(int answer);
    void CancelAfterUpdates(int updates) { m_cancelAfter = updates; }

    int MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon) override;
    std::unique_ptr<IProgressDialog> OpenProgress(const std::wstring& caption) override;

    std::vector<Shown> Boxes() const;
    std::vector<std::wstring> ProgressTexts() const;
    std::vector<int> ProgressPositions() const;
    std::vector<std::wstring> ProgressCaptions() const;

private:
    friend class CScriptedProgress;
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<Shown> m_boxes;
    std::vector<std::wstring> m_texts;
    std::vector<int> m_positions;
    std::vector<std::wstring> m_captions;
    int m_cancelAfter = -1;
};

} // namespace platform::ui
