/*
 * Stands in for a user: questions take queued answers in order, and boxes and progress calls are
 * recorded for later reading. Progress dialogs write into their owner's lists under its mutex, so
 * the owner must outlive them. The readers return copies made under the same mutex.
 */
#include "platform/ui/UserInterface.h"

namespace platform::ui {

class CScriptedProgress : public IProgressDialog {
public:
    explicit CScriptedProgress(CScriptedUserInterface& owner) : m_owner(owner) {}
    void SetText(const std::wstring& text) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_texts.push_back(text);
        ++m_updates;
    }
    void SetPosition(int percent) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_positions.push_back(percent);
    }
    bool CancelRequested() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        // Only text updates of this dialog count, not positions. A limit of 2 cancels from the
        // second SetText on, 0 cancels at once and a negative limit never does.
        return m_owner.m_cancelAfter >= 0 && m_updates >= m_owner.m_cancelAfter;
    }

private:
    CScriptedUserInterface& m_owner;
    int m_updates = 0;
};

void CScriptedUserInterface::QueueAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

int CScriptedUserInterface::MessageBox(const std::wstring& text, const std::wstring& caption, Buttons buttons, Icon icon)
{
    std::lock_guard lock(m_mutex);
    m_boxes.push_back({text, caption, buttons, icon});
    // An Ok box is recorded but uses up no answer, so queue answers for questions only. A question
    // with an empty queue gets No.
    if (buttons == Buttons::Ok)
        return IDOK;
    if (m_answers.empty())
        return IDNO;
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::unique_ptr<IProgressDialog> CScriptedUserInterface::OpenProgress(const std::wstring& caption)
{
    {
        std::lock_guard lock(m_mutex);
        m_captions.push_back(caption);
    }
    return std::make_unique<CScriptedProgress>(*this);
}

std::vector<CScriptedUserInterface::Shown> CScriptedUserInterface::Boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<std::wstring> CScriptedUserInterface::ProgressTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

std::vector<int> CScriptedUserInterface::ProgressPositions() const
{
    std::lock_guard lock(m_mutex);
    return m_positions;
}

std::vector<std::wstring> CScriptedUserInterface::ProgressCaptions() const
{
    std::lock_guard lock(m_mutex);
    return m_captions;
}

} // namespace platform::ui
