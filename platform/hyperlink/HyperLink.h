#pragma once
// A single line of text drawn as a link, a window of its own class (on the window stand-in on
// Linux, on user32 on Windows: the same source). In command-button mode a click is reported
// to the parent as WM_COMMAND (the control id, notification 0) instead of opening a link
// target.
#include <string>

#include "platform/window/Gdi.h"
#include "platform/window/Window.h"

namespace platform {

inline constexpr unsigned HLINK_COMMANDBUTTON = 0x00000004;

class CHyperLink {
public:
    static constexpr const wchar_t* kClassName = L"VantroHyperLink";

    CHyperLink() = default;
    ~CHyperLink();
    CHyperLink(const CHyperLink&) = delete;
    CHyperLink& operator=(const CHyperLink&) = delete;

    HWND Create(HWND parent, const RECT& rect, std::uint32_t style, int controlId, unsigned linkFlags);
    void Destroy();
    HWND Window() const { return m_hwnd; }

    bool SetLabel(const std::wstring& label);
    const std::wstring& Label() const { return m_label; }
    bool SetHyperLink(const std::wstring& target);
    const std::wstring& HyperLink() const { return m_target; }
    unsigned LinkFlags() const { return m_flags; }

private:
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    HWND m_hwnd = nullptr;
    std::wstring m_label;
    std::wstring m_target;
    unsigned m_flags = 0;
    HFONT m_font = nullptr;
    bool m_pressed = false;
};

} // namespace platform
