/*
 * Implements a one-line text field as a window class whose state hangs on the window as a
 * property. The window procedure fetches that state for each message, changes text, caret or
 * flags, and invalidates the window; painting then draws everything afresh and settles the scroll
 * position. The selection is all or nothing. A flag for user edits decides whether a new page
 * address may replace the text. The state is attached after the window is created and freed with
 * its last message.
 */
#include "host/AddressEdit.h"

#include "platform/window/Gdi.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace host {
namespace {

using namespace platform;

const wchar_t kAddressEditClass[] = L"AddressEditWindow";
const wchar_t kStateProp[] = L"AddressEditState";
constexpr int kPadding = 4;
constexpr COLORREF kSelection = RGB(51, 110, 200);

struct EditState {
    std::wstring text;
    // Index of the character after the caret, from 0 to text.size(); code that shortens the text
    // must keep it in that range.
    size_t caret = 0;
    bool allSelected = false;
    bool focused = false;
    bool changed = false;  // edited by the user since the last page address
    int scroll = 0;        // pixels of text left of the visible area
    HFONT font = nullptr;
    std::function<void(const std::wstring&)> onEnter;
};

// Null until CreateAddressEdit has attached the state, and again once WM_NCDESTROY has removed it.
EditState* State(HWND hwnd) { return static_cast<EditState*>(GetProp(hwnd, kStateProp)); }

int TextWidth(HDC dc, const std::wstring& text, size_t count)
{
    SIZE size{0, 0};
    if (count > 0) GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(count), &size);
    return size.cx;
}

void Paint(HWND hwnd, EditState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillSolidRect(dc, &client, GetSysColor(COLOR_WINDOW));
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    if (s.font) SelectObject(dc, s.font);
    SetBkMode(dc, TRANSPARENT);
    SIZE line{0, 0};
    // The height comes from a fixed sample with a capital and a descender, so the line does not
    // shift with its content and an empty field still has a caret height.
    GetTextExtentPoint32(dc, L"Ag", 2, &line);
    int top = (client.bottom - line.cy) / 2;
    // Keep the caret inside the field.
    int room = client.right - 2 * kPadding;
    int caretX = TextWidth(dc, s.text, s.caret);
    // Scrolls just far enough to show the caret. With room 200 and the caret at 260, scroll
    // becomes 60; if the caret then moves to 40, scroll becomes 40.
    if (caretX - s.scroll > room) s.scroll = caretX - room;
    if (caretX < s.scroll) s.scroll = caretX;
    int left = kPadding - s.scroll;
    if (s.allSelected && !s.text.empty()) {
        RECT selection{left, top, left + TextWidth(dc, s.text, s.text.size()), top + line.cy};
        FillSolidRect(dc, &selection, kSelection);
        SetTextColor(dc, RGB(255, 255, 255));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    if (!s.text.empty()) TextOut(dc, left, top, s.text.c_str(), static_cast<int>(s.text.size()));
    if (s.focused && !s.allSelected) {
        RECT caret{left + caretX, top, left + caretX + 1, top + line.cy};
        FillSolidRect(dc, &caret, GetSysColor(COLOR_WINDOWTEXT));
    }
    EndPaint(hwnd, &ps);
}

// Takes the selection out before typing or pasting over it.
void DropSelection(EditState& s)
{
    if (!s.allSelected) return;
    s.text.clear();
    s.caret = 0;
    s.allSelected = false;
}

// Control characters are dropped, not replaced, so pasting "a", a line break and "b" gives "ab".
// The caret ends up behind the inserted text.
void Insert(EditState& s, const std::wstring& text)
{
    DropSelection(s);
    std::wstring clean;
    for (wchar_t ch : text)
        if (ch >= 0x20 && ch != 0x7f) clean.push_back(ch);
    s.text.insert(s.caret, clean);
    s.caret += clean.size();
    s.changed = true;
}

void KeyDown(HWND hwnd, EditState& s, WPARAM key)
{
    switch (key) {
    case VK_LEFT:
        // With everything selected, left and right do not step: they collapse the selection to the
        // start or the end of the text.
        if (s.allSelected) s.caret = 0;
        else if (s.caret > 0) --s.caret;
        break;
    case VK_RIGHT:
        if (s.allSelected) s.caret = s.text.size();
        else if (s.caret < s.text.size()) ++s.caret;
        break;
    case VK_HOME: s.caret = 0; break;
    case VK_END: s.caret = s.text.size(); break;
    case VK_BACK:
        if (s.allSelected) DropSelection(s);
        else if (s.caret > 0) s.text.erase(--s.caret, 1);
        s.changed = true;
        break;
    case VK_DELETE:
        if (s.allSelected) DropSelection(s);
        else if (s.caret < s.text.size()) s.text.erase(s.caret, 1);
        s.changed = true;
        break;
    case VK_RETURN: {
        // Once sent, the text no longer counts as an edit, so the next page address may replace
        // it.
        s.changed = false;
        s.allSelected = true;
        // The handler and the text are copied because the handler may destroy the window, which
        // deletes the state. For the same reason the repaint is requested first and the state is
        // not touched after the call.
        auto onEnter = s.onEnter;
        std::wstring text = s.text;
        InvalidateRect(hwnd, nullptr, false);
        if (onEnter) onEnter(text);
        return;
    }
    default: return;
    }
    // Reached only by the editing and caret keys; Enter keeps its selection and other keys change
    // nothing.
    s.allSelected = false;
    InvalidateRect(hwnd, nullptr, false);
}

LRESULT AddressEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    EditState* s = State(hwnd);
    // Messages sent while CreateWindowEx is still running arrive before the state exists and get
    // the default handling.
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: Paint(hwnd, *s); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
        s->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        s->caret = s->text.size();
        s->allSelected = false;
        s->changed = false;
        InvalidateRect(hwnd, nullptr, false);
        return 1;
    case WM_SHOWADDRESS:
        // The result tells the sender what happened: 0 when the user's edit was kept, 1 when the
        // address was taken over.
        if (s->changed) return 0;
        s->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        s->caret = s->text.size();
        // In a focused field the new address comes up selected, so typing replaces it as a whole.
        s->allSelected = s->focused && !s->text.empty();
        s->scroll = 0;
        InvalidateRect(hwnd, nullptr, false);
        return 1;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // wParam counts the terminating zero: a buffer of 5 receives "exam" from "example", and
        // the result is 4.
        size_t n = std::min(s->text.size(), static_cast<size_t>(wParam) - 1);
        std::copy_n(s->text.data(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_SETFOCUS:
        s->focused = true;
        s->allSelected = !s->text.empty();
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        s->allSelected = false;
        s->scroll = 0;
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            s->changed = false;
            return 0;
        }
        KeyDown(hwnd, *s, wParam);
        return 0;
    case WM_CHAR:
        // Enter and Backspace can also arrive as characters below 0x20 after WM_KEYDOWN has dealt
        // with them. Passing them to Insert would wipe a selected text and mark it as edited, even
        // though the character itself is filtered out.
        if (wParam >= 0x20) {
            Insert(*s, std::wstring(1, static_cast<wchar_t>(wParam)));
            InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    case EM_SETSEL:
        // Only the flag changes; the caret stays where it was.
        s->allSelected = wParam == 0 && lParam == -1 && !s->text.empty();
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case EM_REPLACESEL:
        if (lParam) Insert(*s, reinterpret_cast<const wchar_t*>(lParam));
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case EM_GETSELTEXT:
        // lParam is a std::wstring in the same process, not a character buffer; it may be null
        // when only the length is wanted.
        if (lParam) *reinterpret_cast<std::wstring*>(lParam) = s->text;
        return static_cast<LRESULT>(s->text.size());
    case WM_NCDESTROY:
        // The property goes before the state is deleted, so a later message finds null instead of
        // a dangling pointer.
        RemoveProp(hwnd, kStateProp);
        delete s;
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

HWND CreateAddressEdit(HWND parent, int x, int y, int width, int height, std::function<void(const std::wstring&)> onEnter)
{
    static std::once_flag once;
    // Windows may be created from several threads, but the class is registered once per process.
    std::call_once(once, [] {
        WNDCLASS wc;
        wc.lpszClassName = kAddressEditClass;
        wc.lpfnWndProc = &AddressEditProc;
        wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
        RegisterClass(&wc);
    });
    HWND edit = CreateWindowEx(0, kAddressEditClass, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, 0, nullptr,
                               nullptr);
    if (!edit) return nullptr;
    auto state = std::make_unique<EditState>();
    state->onEnter = std::move(onEnter);
    // Ownership passes to the window here; WM_NCDESTROY deletes the state.
    SetProp(edit, kStateProp, state.release());
    // Any paint before this point ran without the state, so the field is drawn again.
    InvalidateRect(edit, nullptr, false);
    return edit;
}

}  // namespace host
