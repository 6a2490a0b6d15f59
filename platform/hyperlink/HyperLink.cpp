/*
 * Draws a line of text as a blue underlined link in a child window and reports clicks on it to the
 * parent. Create registers the window class, makes the window and ties it to the object through a
 * window property; WindowProc finds the object again by that property for each message. The
 * property holds a bare pointer, so the object must stay at its address while the window lives,
 * and Destroy cuts the tie before the window goes.
 */
#include "platform/hyperlink/HyperLink.h"

#include <mutex>

namespace platform {

namespace {

constexpr const wchar_t* kInstanceProp = L"CHyperLink";
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

void RegisterLinkClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpszClassName = CHyperLink::kClassName;
        // New windows start with the default procedure, since the object is not yet attached while
        // CreateWindowEx sends its first messages.
        wc.lpfnWndProc = &DefWindowProc;
        wc.hCursor = LoadCursor(nullptr, IDC_HAND);
        RegisterClass(&wc);
    });
}

} // namespace

CHyperLink::~CHyperLink()
{
    Destroy();
}

HWND CHyperLink::Create(HWND parent, const RECT& rect, std::uint32_t style, int controlId, unsigned linkFlags)
{
    RegisterLinkClass();
    m_flags = linkFlags;
    m_hwnd = CreateWindowEx(0, kClassName, L"", style, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(controlId)), nullptr,
                            nullptr);
    if (!m_hwnd)
        return nullptr;
    // The property is set before the procedure is swapped, so WindowProc can find the object from
    // its first message on.
    SetProp(m_hwnd, kInstanceProp, this);
    SetWindowLongPtr(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CHyperLink::WindowProc));
    return m_hwnd;
}

void CHyperLink::Destroy()
{
    // The window may already be gone, for instance destroyed along with its parent.
    if (m_hwnd && IsWindow(m_hwnd)) {
        // Without the property, the messages sent during destruction get default handling and do
        // not reach this object.
        RemoveProp(m_hwnd, kInstanceProp);
        DestroyWindow(m_hwnd);
    }
    m_hwnd = nullptr;
}

bool CHyperLink::SetLabel(const std::wstring& label)
{
    m_label = label;
    if (m_hwnd)
        InvalidateRect(m_hwnd, nullptr, true);
    return true;
}

bool CHyperLink::SetHyperLink(const std::wstring& target)
{
    m_target = target;
    return true;
}

void CHyperLink::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
    SetTextColor(dc, kLinkColour);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, m_label.c_str(), static_cast<int>(m_label.size()), &client, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    if (!m_label.empty()) {
        RECT measure = client;
        // DT_CALCRECT draws nothing and only shrinks the rectangle to the text, so the underline
        // is as wide as the label and one pixel high.
        DrawText(dc, m_label.c_str(), static_cast<int>(m_label.size()), &measure,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        RECT underline{measure.left, measure.bottom - 1, measure.right, measure.bottom};
        HBRUSH brush = CreateSolidBrush(kLinkColour);
        FillRect(dc, &underline, brush);
        DeleteObject(brush);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    EndPaint(m_hwnd, &ps);
}

LRESULT CHyperLink::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CHyperLink*>(GetProp(hwnd, kInstanceProp));
    if (!self)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        self->Paint();
        return 0;
    case WM_SETFONT:
        // The font stays the sender's: it is kept for painting and for WM_GETFONT, and is not
        // deleted here.
        self->m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, true);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(self->m_font);
    case WM_LBUTTONDOWN:
        self->m_pressed = true;
        return 0;
    case WM_LBUTTONUP:
        // A click counts only when the button also went down on this window.
        if (self->m_pressed) {
            self->m_pressed = false;
            // Without this flag a click does nothing; the target is only stored.
            if (self->m_flags & HLINK_COMMANDBUTTON) {
                HWND parent = GetParent(hwnd);
                const int id = GetDlgCtrlID(hwnd);
                // The mask leaves the high word, the notification code, at 0. The object is not
                // touched after this call, during which the parent may act on the click.
                if (parent)
                    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(id & 0xffff), reinterpret_cast<LPARAM>(hwnd));
            }
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace platform
