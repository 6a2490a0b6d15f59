/*
 * Shows a browser in an SDL window and turns the window's input into input for the page or for the
 * chrome around it. Run is the loop: it handles the queued events, then Refresh takes a new
 * m_snapshot of the active tab on the browser's thread, and Present lays the page's texture over
 * the chrome's. Page input leaves as DevTools messages, chrome input as window messages delivered
 * on the owning thread. Replies come back through callbacks that fill m_answers under its mutex,
 * and m_wakeEvent ends the loop's wait when a frame or a cursor has arrived.
 */
#include "host/DesktopWindow.h"

#include "host/AddressEdit.h"
#include "host/DesktopKeys.h"
#include "platform/text/Text.h"
#include "platform/window/Gdi.h"

#include <stdexcept>

namespace host {

using platform::cdp::Json;
using namespace std::chrono_literals;

namespace {

constexpr auto kChromeEvery = 150ms;  // the chrome is drawn again this often, and after input over it
// Least time between two requests for titles, so a changed title may take about this long to reach
// its tab.
constexpr auto kTitlesEvery = 300ms;

// Gives the nearest shape SDL has, so grab and grabbing share the hand. A word that is not in the
// table, "default" among them, gives the arrow.
SDL_SystemCursor CursorFor(const std::string& css)
{
    static const std::map<std::string, SDL_SystemCursor> shapes = {
        {"pointer", SDL_SYSTEM_CURSOR_HAND},      {"grab", SDL_SYSTEM_CURSOR_HAND},
        {"grabbing", SDL_SYSTEM_CURSOR_HAND},     {"text", SDL_SYSTEM_CURSOR_IBEAM},
        {"vertical-text", SDL_SYSTEM_CURSOR_IBEAM}, {"wait", SDL_SYSTEM_CURSOR_WAIT},
        {"progress", SDL_SYSTEM_CURSOR_WAITARROW}, {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR},
        {"move", SDL_SYSTEM_CURSOR_SIZEALL},      {"all-scroll", SDL_SYSTEM_CURSOR_SIZEALL},
        {"not-allowed", SDL_SYSTEM_CURSOR_NO},    {"no-drop", SDL_SYSTEM_CURSOR_NO},
        {"ew-resize", SDL_SYSTEM_CURSOR_SIZEWE},  {"col-resize", SDL_SYSTEM_CURSOR_SIZEWE},
        {"e-resize", SDL_SYSTEM_CURSOR_SIZEWE},   {"w-resize", SDL_SYSTEM_CURSOR_SIZEWE},
        {"ns-resize", SDL_SYSTEM_CURSOR_SIZENS},  {"row-resize", SDL_SYSTEM_CURSOR_SIZENS},
        {"n-resize", SDL_SYSTEM_CURSOR_SIZENS},   {"s-resize", SDL_SYSTEM_CURSOR_SIZENS},
        {"nwse-resize", SDL_SYSTEM_CURSOR_SIZENWSE}, {"nesw-resize", SDL_SYSTEM_CURSOR_SIZENESW},
    };
    auto it = shapes.find(css);
    return it == shapes.end() ? SDL_SYSTEM_CURSOR_ARROW : it->second;
}

// The cursor a window of the stand-in set, in CSS words.
std::string CursorName(HCURSOR cursor)
{
    if (!cursor) return "default";
    // Comparing handles relies on LoadCursor returning the same handle for the same shape on every
    // call.
    if (cursor == platform::LoadCursor(nullptr, platform::IDC_HAND)) return "pointer";
    if (cursor == platform::LoadCursor(nullptr, platform::IDC_IBEAM)) return "text";
    if (cursor == platform::LoadCursor(nullptr, platform::IDC_WAIT)) return "wait";
    return "default";
}

// The button names that Input.dispatchMouseEvent takes; side buttons become "none".
const char* ButtonName(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return "left";
    case SDL_BUTTON_RIGHT: return "right";
    case SDL_BUTTON_MIDDLE: return "middle";
    default: return "none";
    }
}

// The button's bit in the "buttons" mask, which does not follow SDL's numbering: left and right
// held together give 1 + 2 = 3. Other buttons give 0 and so leave m_buttons unchanged.
int ButtonBit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// What the pointer over a point of the page should look like: the element's cursor, with
// "auto" resolved as the browser does for links and text fields.
const char kCursorScript[] = R"(((x, y) => {
  const e = document.elementFromPoint(x, y);
  if (!e) return 'default';
  const c = getComputedStyle(e).cursor;
  if (c && c !== 'auto') return c.split(',').pop().trim();
  if (e.closest('a[href]')) return 'pointer';
  if (e.closest('textarea, [contenteditable=""], [contenteditable="true"]')) return 'text';
  const input = e.closest('input');
  if (input && !['button', 'submit', 'reset', 'checkbox', 'radio', 'image', 'file', 'range', 'color'].includes(input.type))
    return 'text';
  return 'default';
}))";

// The text selected in the page: in a text field when one has the focus, else the page's.
const char kSelectionScript[] = R"((() => {
  const e = document.activeElement;
  if (e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') && typeof e.selectionStart === 'number')
    return e.value.substring(e.selectionStart, e.selectionEnd);
  return String(window.getSelection());
})())";

}  // namespace

// Throws std::runtime_error when the display, the window or the renderer cannot be had. The
// destructor does not run after a throwing constructor, so each failing step undoes the earlier
// ones itself.
CDesktopWindow::CDesktopWindow(CBrowserWindow& browser) : m_browser(browser)
{
    // A browser is no full-screen game: the desktop's compositor stays on. SIGTERM and SIGINT
    // stay with the program, which closes the browser in order on them.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Has to be set before SDL_InitSubSystem, during which SDL would install its own handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    SIZE size = m_browser.Size();
    m_window = SDL_CreateWindow("Vantro browser", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.cx, size.cy,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!m_window) {
        // Copied before the cleanup, because SDL_GetError points to a buffer that later SDL calls
        // may overwrite.
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot open a window: " + error);
    }
    SDL_SetWindowMinimumSize(m_window, 320, 240);
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    // The first call lets SDL choose a driver; drawing in software is the fallback.
    if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) {
        std::string error = SDL_GetError();
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot draw into the window: " + error);
    }
    // An event number of this window's own. Callbacks capture the number by value and push the
    // event, which ends the wait in Run early.
    m_wakeEvent = SDL_RegisterEvents(1);
    // Makes SDL send SDL_TEXTINPUT, from which OnText gets the typed characters.
    SDL_StartTextInput();
}

CDesktopWindow::~CDesktopWindow()
{
    // Goes first, so that the source of page frames is gone before the SDL objects are freed.
    m_screencast.reset();
    for (auto& [name, cursor] : m_cursors) SDL_FreeCursor(cursor);
    // Textures must go before their renderer: SDL_DestroyRenderer frees those it still has, and
    // the pointers here would dangle.
    if (m_page) SDL_DestroyTexture(m_page);
    if (m_chrome) SDL_DestroyTexture(m_chrome);
    SDL_DestroyRenderer(m_renderer);
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Returns when stop is set, the window is closed, the connection is dead or no tab is active.
void CDesktopWindow::Run(const std::atomic<bool>& stop)
{
    while (!stop && !m_quit) {
        SDL_Event event;
        // The wait ends after 30 ms even without input, so that stop, the titles and the regular
        // chrome drawing get their turn.
        if (SDL_WaitEventTimeout(&event, 30)) {
            Handle(event);
            while (!m_quit && SDL_PollEvent(&event)) Handle(event);
        }
        // Checked before Refresh, which posts over this connection.
        if (m_quit || !m_browser.Connection()->IsAlive()) break;
        Refresh();
        if (!m_snapshot.active) break;  // the last tab was closed
        ApplyCursor();
        if (m_pageDirty || m_needPresent) Present();
    }
    // The window goes at once; the browser closes in order after it.
    SDL_HideWindow(m_window);
    // The loop no longer runs, so this gives SDL a last turn at the window system's messages after
    // the hiding.
    SDL_PumpEvents();
}

void CDesktopWindow::Handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: m_quit = true; break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) m_quit = true;
        // data1 and data2 are the new width and height. The page's new place in the window is read
        // by the next Refresh.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            m_browser.Resize(event.window.data1, event.window.data2);
            m_chromeDirty = true;
        }
        // The textures are still valid, so presenting them again is enough.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) m_needPresent = true;
        break;
    case SDL_MOUSEMOTION: OnMouseMove(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN: OnMouseButton(event.button, true); break;
    case SDL_MOUSEBUTTONUP: OnMouseButton(event.button, false); break;
    case SDL_MOUSEWHEEL: OnWheel(event.wheel); break;
    case SDL_KEYDOWN: OnKey(event.key, true); break;
    case SDL_KEYUP: OnKey(event.key, false); break;
    case SDL_TEXTINPUT: OnText(event.text.text); break;
    default:
        // m_wakeEvent is known only at run time and cannot be a case label. m_pageDirty makes
        // Refresh put off the regular chrome drawing and makes Run present.
        if (event.type == m_wakeEvent) m_pageDirty = true;
        break;
    }
}

// The right and bottom edges are outside: with a page area at y 80 and 520 high, 599 is in the
// page and 600 is not. An area without size contains no point.
bool CDesktopWindow::InPage(int x, int y) const
{
    const SDL_Rect& r = m_snapshot.page;
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Posts without looking at the reply. With no session in the snapshot the message is dropped.
void CDesktopWindow::SendPage(const std::string& method, const Json& params)
{
    if (m_snapshot.sessionId.empty()) return;
    m_browser.Connection()->Post(method, params, m_snapshot.sessionId);
}

void CDesktopWindow::OnMouseMove(int x, int y)
{
    m_mouse = {x, y};
    // While a button is held, the area that took the press also gets the moves. A selection
    // dragged out of the page thus stays with the page, and its coordinates may be negative or
    // beyond the page's size.
    Area area = m_capture != Area::None ? m_capture : (InPage(x, y) ? Area::Page : Area::Chrome);
    if (area == Area::Page) {
        // The page counts from its own corner: with the page area at (0, 80), the window point
        // (100, 200) is sent as (100, 120).
        Json params = {{"type", "mouseMoved"},
                       {"x", x - m_snapshot.page.x},
                       {"y", y - m_snapshot.page.y},
                       {"buttons", m_buttons},
                       {"modifiers", PageModifiers(SDL_GetModState())}};
        // One button is named even when several are held: left before right, right before middle.
        // The "buttons" mask still has them all.
        if (m_buttons & 1) params["button"] = "left";
        else if (m_buttons & 2) params["button"] = "right";
        else if (m_buttons & 4) params["button"] = "middle";
        SendPage("Input.dispatchMouseEvent", params);
        LookUpPageCursor(x - m_snapshot.page.x, y - m_snapshot.page.y);
    } else {
        SendChromeMouse(x, y, platform::WM_MOUSEMOVE);
    }
}

void CDesktopWindow::OnMouseButton(const SDL_MouseButtonEvent& event, bool down)
{
    m_mouse = {event.x, event.y};
    // A release follows the press that set m_capture, wherever the pointer is now; a press goes by
    // position. This must be decided before m_capture is cleared below.
    Area area = !down && m_capture != Area::None ? m_capture : (InPage(event.x, event.y) ? Area::Page : Area::Chrome);
    if (down) {
        // Updated before the message is built, so "buttons" includes a button on its press and
        // leaves it out on its release: left down 1, right down too 3, left up 2.
        m_buttons |= ButtonBit(event.button);
        m_capture = area;
    } else {
        m_buttons &= ~ButtonBit(event.button);
        // The capture lasts until the last of the held buttons is up.
        if (m_buttons == 0) m_capture = Area::None;
    }
    if (area == Area::Page) {
        if (down) SetFocus(Focus::Page);
        // clicks is SDL's count of quick presses in one place, so a double click reaches the page
        // as clickCount 2; the count sent is at least 1.
        SendPage("Input.dispatchMouseEvent", {{"type", down ? "mousePressed" : "mouseReleased"},
                                              {"x", event.x - m_snapshot.page.x},
                                              {"y", event.y - m_snapshot.page.y},
                                              {"button", ButtonName(event.button)},
                                              {"buttons", m_buttons},
                                              {"clickCount", std::max<int>(1, event.clicks)},
                                              {"modifiers", PageModifiers(SDL_GetModState())}});
        return;
    }
    UINT message = 0;
    if (event.button == SDL_BUTTON_LEFT) message = down ? platform::WM_LBUTTONDOWN : platform::WM_LBUTTONUP;
    if (event.button == SDL_BUTTON_RIGHT) message = down ? platform::WM_RBUTTONDOWN : platform::WM_RBUTTONUP;
    // The chrome gets left and right buttons; others end here.
    if (!message) return;
    if (down && event.button == SDL_BUTTON_LEFT) {
        HWND address = m_browser.AddressLine();
        // The hit test runs on the browser's thread, and Invoke hands back its result, so
        // capturing event by reference is fine.
        HWND target = m_browser.Thread().Invoke([&] {
            return platform::ChildWindowFromPointDeep(m_browser.Frame(), POINT{event.x, event.y});
        });
        // A left press on any other part of the chrome gives the keyboard back to the page. The
        // focus moves before the press is delivered, so the address line already has it when the
        // click arrives.
        SetFocus(target && target == address ? Focus::Address : Focus::Page);
    }
    SendChromeMouse(event.x, event.y, message);
    m_chromeDirty = true;
}

void CDesktopWindow::SendChromeMouse(int x, int y, UINT message)
{
    // The chrome above the tabs belongs to the frame's thread, the rest to the active tab's:
    // the message is delivered on the owner's thread, where its cursor is set. The frame's
    // thread is also where tabs close, so the active tab cannot go away meanwhile.
    HCURSOR cursor = m_browser.Thread().Invoke([&]() -> HCURSOR {
        HWND frame = m_browser.Frame();
        CTab* tab = m_browser.ActiveTab();
        if (!frame) return nullptr;
        // From the top of the tab area downwards the point belongs to the active tab, whose thread
        // then runs the inner call while the frame's thread waits for the cursor.
        if (tab && y >= m_browser.TabArea().top)
            return tab->Thread().Invoke([&] {
                platform::SimulateMouse(frame, x, y, message);
                return platform::GetCursor();
            });
        platform::SimulateMouse(frame, x, y, message);
        return platform::GetCursor();
    });
    // The chrome's cursor goes into the same field as the page's, so ApplyCursor has one place to
    // read.
    std::lock_guard lock(m_answers->mutex);
    m_answers->pageCursor = CursorName(cursor);
}

void CDesktopWindow::OnWheel(const SDL_MouseWheelEvent& event)
{
    // The pointer's place comes from the last mouse event; turning the wheel over the chrome does
    // nothing.
    if (!InPage(m_mouse.x, m_mouse.y)) return;
    int sign = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    // SDL counts turning away from the user as positive y, while a positive deltaY scrolls down,
    // hence the minus: one notch up is y = 1 and deltaY = -100. A flipped direction reverses both
    // axes.
    SendPage("Input.dispatchMouseEvent", {{"type", "mouseWheel"},
                                          {"x", m_mouse.x - m_snapshot.page.x},
                                          {"y", m_mouse.y - m_snapshot.page.y},
                                          {"deltaX", sign * event.x * 100},
                                          {"deltaY", -sign * event.y * 100},
                                          {"modifiers", PageModifiers(SDL_GetModState())}});
}

void CDesktopWindow::SetFocus(Focus focus)
{
    // Without a change no message is sent, so the address line does not get WM_SETFOCUS twice in a
    // row.
    if (focus == m_focus) return;
    m_focus = focus;
    HWND address = m_browser.AddressLine();
    m_browser.Thread().Invoke([&] {
        if (address) platform::SendMessage(address, focus == Focus::Address ? platform::WM_SETFOCUS : platform::WM_KILLFOCUS, 0, 0);
    });
    m_chromeDirty = true;
}

// Waits for the page's answer, with a limit of 5 s, and the window's loop stands still meanwhile.
// An empty string means no session, no selection or a CCdpError.
std::string CDesktopWindow::PageSelection()
{
    if (m_snapshot.sessionId.empty()) return {};
    try {
        Json result = m_browser.Connection()->Call("Runtime.evaluate", {{"expression", kSelectionScript}, {"returnByValue", true}},
                                                   m_snapshot.sessionId, 5s);
        return result.value("result", Json::object()).value("value", std::string());
    } catch (const platform::cdp::CCdpError&) {
        return {};
    }
}

// Copy, cut, paste, select all, undo and redo; true when the key was one of them.
bool CDesktopWindow::OnEditingKey(const SDL_KeyboardEvent& event)
{
    Uint16 mod = event.keysym.mod;
    // Ctrl together with Alt is not taken as a shortcut; OnKey goes on with it as with other keys.
    if (!(mod & KMOD_CTRL) || (mod & KMOD_ALT)) return false;
    SDL_Keycode sym = event.keysym.sym;
    // Stands before the split by focus, so it works from the page as well as from the address
    // line.
    if (sym == SDLK_l) {
        SetFocus(Focus::Address);
        return true;
    }
    if (m_focus == Focus::Address) {
        HWND address = m_browser.AddressLine();
        // Runs the message on the browser's thread and returns its result. The caller waits, so
        // pointers to locals such as text stay valid while the message is handled.
        auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
            return m_browser.Thread().Invoke([&] { return platform::SendMessage(address, message, wParam, lParam); });
        };
        std::wstring text;
        switch (sym) {
        case SDLK_a: send(EM_SETSEL, 0, -1); break;
        case SDLK_c:
        case SDLK_x:
            // lParam is the address of a std::wstring that the receiver fills, not a character
            // buffer; both sides must agree on this.
            send(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(&text));
            SDL_SetClipboardText(platform::WideToUtf8(text).c_str());
            if (sym == SDLK_x) {
                send(EM_SETSEL, 0, -1);
                send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L""));
            }
            break;
        case SDLK_v:
            if (char* clip = SDL_GetClipboardText()) {
                text = platform::Utf8ToWide(clip);
                // SDL hands over ownership of the clipboard text, so it is freed as soon as it has
                // been converted.
                SDL_free(clip);
                send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
            break;
        // Other keys go back to OnKey, so Ctrl+Left still moves the caret in the address line.
        default: return false;
        }
        m_chromeDirty = true;
        return true;
    }
    // For the page, command names the editing command sent along with the key event. Copy and
    // paste need none: they return from inside the switch.
    const char* command = nullptr;
    switch (sym) {
    case SDLK_a: command = "selectAll"; break;
    case SDLK_z: command = (mod & KMOD_SHIFT) ? "redo" : "undo"; break;
    case SDLK_y: command = "redo"; break;
    case SDLK_c:
    case SDLK_x: {
        // Cutting is copying followed by the "delete" command. The selection has to be fetched
        // first, since the command removes it. With nothing selected the clipboard keeps its
        // content.
        std::string selection = PageSelection();
        if (!selection.empty()) SDL_SetClipboardText(selection.c_str());
        if (sym == SDLK_x) command = "delete";
        else return true;
        break;
    }
    case SDLK_v:
        if (char* clip = SDL_GetClipboardText()) {
            std::string text = clip;
            SDL_free(clip);
            // The text is inserted directly, so the page gets no key press for the paste.
            if (!text.empty()) SendPage("Input.insertText", {{"text", text}});
        }
        return true;
    default: return false;
    }
    auto key = PageKeyFor(sym, mod);
    if (!key) return false;
    SendPage("Input.dispatchKeyEvent", {{"type", "rawKeyDown"},
                                        {"key", key->key},
                                        {"code", key->code},
                                        {"windowsVirtualKeyCode", key->virtualKey},
                                        {"modifiers", PageModifiers(mod)},
                                        {"commands", Json::array({command})}});
    return true;
}

// Offers a press to the editing shortcuts, then to F6, and then gives the key to whichever of
// address line and page has the focus.
void CDesktopWindow::OnKey(const SDL_KeyboardEvent& event, bool down)
{
    if (down && OnEditingKey(event)) return;
    if (down && event.keysym.sym == SDLK_F6) {
        SetFocus(Focus::Address);
        return;
    }
    if (m_focus == Focus::Address) {
        if (!down) return;
        // Only keys that edit or move are passed on here; characters for the address line come
        // through OnText.
        WPARAM vk = 0;
        switch (event.keysym.sym) {
        case SDLK_LEFT: vk = platform::VK_LEFT; break;
        case SDLK_RIGHT: vk = platform::VK_RIGHT; break;
        case SDLK_HOME: vk = platform::VK_HOME; break;
        case SDLK_END: vk = platform::VK_END; break;
        case SDLK_BACKSPACE: vk = platform::VK_BACK; break;
        case SDLK_DELETE: vk = platform::VK_DELETE; break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: vk = platform::VK_RETURN; break;
        case SDLK_ESCAPE: vk = platform::VK_ESCAPE; break;
        default: return;
        }
        HWND address = m_browser.AddressLine();
        m_browser.Thread().Invoke([&] { platform::SendMessage(address, platform::WM_KEYDOWN, vk, 0); });
        // The Invoke above has returned, so the address line has dealt with Enter or Escape before
        // it loses the focus.
        if (vk == platform::VK_RETURN || vk == platform::VK_ESCAPE) SetFocus(Focus::Page);
        m_chromeDirty = true;
        return;
    }
    auto key = PageKeyFor(event.keysym.sym, event.keysym.mod);
    if (!key) return;
    // A key without text goes as rawKeyDown and its character follows from OnText as a "char"
    // event; sending the text here too would type it twice. Enter carries "\r" itself and goes as
    // keyDown.
    Json params = {{"type", down ? (key->text.empty() ? "rawKeyDown" : "keyDown") : "keyUp"},
                   {"key", key->key},
                   {"code", key->code},
                   {"windowsVirtualKeyCode", key->virtualKey},
                   {"nativeVirtualKeyCode", key->virtualKey},
                   {"autoRepeat", event.repeat != 0},
                   {"modifiers", PageModifiers(event.keysym.mod)}};
    if (down && !key->text.empty()) params["text"] = params["unmodifiedText"] = key->text;
    SendPage("Input.dispatchKeyEvent", params);
}

void CDesktopWindow::OnText(const char* utf8)
{
    // With Ctrl held the key is a shortcut, which OnKey has already handled, and not text.
    if (SDL_GetModState() & KMOD_CTRL) return;
    std::string text = utf8;
    if (text.empty()) return;
    if (m_focus == Focus::Address) {
        std::wstring wide = platform::Utf8ToWide(text);
        HWND address = m_browser.AddressLine();
        m_browser.Thread().Invoke([&] {
            // One WM_CHAR for each wchar_t, in order, all within a single Invoke.
            for (wchar_t ch : wide) platform::SendMessage(address, platform::WM_CHAR, static_cast<WPARAM>(ch), 0);
        });
        m_chromeDirty = true;
        return;
    }
    // "char" enters the text without a key press, which OnKey has sent on its own.
    SendPage("Input.dispatchKeyEvent", {{"type", "char"}, {"text", text}, {"unmodifiedText", text}});
}

// Keeps one look-up under way at a time. Moves that come meanwhile just replace cursorPoint, and
// ApplyCursor asks again for the latest: moves to x = 10, 20 and 30 during one slow answer cost
// two look-ups, for 10 and 30.
void CDesktopWindow::LookUpPageCursor(int x, int y)
{
    // The callback holds its own copy of this pointer and of the event number instead of the
    // window, so it touches no member of CDesktopWindow.
    auto answers = m_answers;
    {
        std::lock_guard lock(answers->mutex);
        answers->cursorPoint = {x, y};
        if (answers->cursorLookUp) {
            answers->cursorPending = true;
            return;
        }
        answers->cursorLookUp = true;
    }
    std::string expression = std::string(kCursorScript) + "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    Uint32 wake = m_wakeEvent;
    m_browser.Connection()->Post("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, m_snapshot.sessionId,
                                 [answers, wake](const Json& result, const std::string& error) {
                                     {
                                         std::lock_guard lock(answers->mutex);
                                         if (error.empty())
                                             answers->pageCursor =
                                                 result.value("result", Json::object()).value("value", std::string("default"));
                                         // Cleared after an error too, or no later look-up would
                                         // ever start.
                                         answers->cursorLookUp = false;
                                     }
                                     // Pushed once the lock is released; it wakes Run so that
                                     // ApplyCursor shows the new shape without waiting out the 30
                                     // ms.
                                     SDL_Event event{};
                                     event.type = wake;
                                     SDL_PushEvent(&event);
                                 });
}

void CDesktopWindow::ApplyCursor()
{
    std::string wanted;
    bool again = false;
    SDL_Point point{};
    {
        std::lock_guard lock(m_answers->mutex);
        wanted = m_answers->pageCursor;
        if (m_answers->cursorPending && !m_answers->cursorLookUp) {
            m_answers->cursorPending = false;
            again = true;
            point = m_answers->cursorPoint;
        }
    }
    // Called outside the block above because LookUpPageCursor takes the same mutex.
    if (again) LookUpPageCursor(point.x, point.y);
    if (wanted == m_shownCursor) return;
    m_shownCursor = wanted;
    SDL_SystemCursor shape = CursorFor(wanted);
    auto it = m_cursors.find(shape);
    // Each shape is created once and kept until the destructor frees it. A failed creation is kept
    // as null, and the cursor shown before stays.
    if (it == m_cursors.end()) it = m_cursors.emplace(shape, SDL_CreateSystemCursor(shape)).first;
    if (it->second) SDL_SetCursor(it->second);
}

void CDesktopWindow::PollTitles()
{
    auto now = std::chrono::steady_clock::now();
    if (now - m_titlesAsked < kTitlesEvery) return;
    // Counted from the request and not from the answer, so a slow answer does not hold back the
    // next request.
    m_titlesAsked = now;
    auto answers = m_answers;
    m_browser.Connection()->Post("Target.getTargets", Json::object(), "", [answers](const Json& result, const std::string& error) {
        if (!error.empty()) return;
        // The map is built before the lock is taken, which keeps the locked part to a move.
        std::map<std::string, std::wstring> titles;
        for (const auto& target : result.value("targetInfos", Json::array()))
            titles[target.value("targetId", std::string())] = platform::Utf8ToWide(target.value("title", std::string()));
        std::lock_guard lock(answers->mutex);
        answers->titles = std::move(titles);
        answers->titlesAnswered = true;
    });
}

// Brings the window's copy of the browser up to date: titles go to the tabs, a snapshot comes
// back, and the two textures are renewed where there is something new. It draws nothing itself but
// sets m_needPresent for Run.
void CDesktopWindow::Refresh()
{
    // The titles Chromium reported last go to the tabs; a page's own title beats its address.
    std::map<std::string, std::wstring> titles;
    {
        std::lock_guard lock(m_answers->mutex);
        // Swapping takes the titles out under a short lock, and resetting the flag means each
        // answer is applied once.
        if (m_answers->titlesAnswered) titles.swap(m_answers->titles);
        m_answers->titlesAnswered = false;
    }
    PollTitles();
    auto now = std::chrono::steady_clock::now();
    // A frame of the page waiting goes first; the chrome's regular drawing can wait for it.
    bool drawChrome = m_chromeDirty || (now - m_chromeDrawn >= kChromeEvery && !m_pageDirty);
    platform::Bitmap chrome;
    std::wstring title;
    // Tabs, session and rectangles are read in one call on the browser's thread, so they belong to
    // the same moment. The lambda also fills title and chrome, which are ready when Invoke
    // returns.
    m_snapshot = m_browser.Thread().Invoke([&] {
        Snapshot snapshot;
        snapshot.active = m_browser.ActiveTab();
        for (CTab* tab : m_browser.Tabs()) {
            // Tabs and titles are matched by target id. An empty title or "about:blank" does not
            // replace what the tab has.
            auto it = titles.find(tab->Page().TargetId());
            if (it != titles.end() && !it->second.empty() && it->second != L"about:blank") m_browser.SetTitle(tab, it->second);
        }
        HWND frame = m_browser.Frame();
        if (snapshot.active && frame) {
            snapshot.sessionId = snapshot.active->Page().Session().SessionId();
            RECT frameRect, pageRect;
            platform::GetWindowRect(frame, &frameRect);
            platform::GetWindowRect(snapshot.active->PageView(), &pageRect);
            // Both rectangles share one origin, so their difference is the place in the window: a
            // frame at (100, 50) and a page view at (100, 130) give (0, 80).
            snapshot.page = SDL_Rect{pageRect.left - frameRect.left, pageRect.top - frameRect.top, pageRect.right - pageRect.left,
                                     pageRect.bottom - pageRect.top};
            title = m_browser.Title(snapshot.active);
            if (drawChrome) chrome = platform::RenderWindowTree(frame);
        }
        return snapshot;
    });
    // Another tab is active: its screencast replaces the old one, and the old texture goes so that
    // the former tab's picture is not shown for it. The page area stays white until the first
    // frame.
    if (m_snapshot.active != m_followed) {
        m_followed = m_snapshot.active;
        m_screencast.reset();
        if (m_page) SDL_DestroyTexture(m_page);
        m_page = nullptr;
        m_needPresent = true;
        if (m_followed) {
            Uint32 wake = m_wakeEvent;
            m_screencast = std::make_unique<CPageScreencast>(m_browser.Connection(), m_snapshot.sessionId, [wake] {
                SDL_Event event{};
                event.type = wake;
                SDL_PushEvent(&event);
            });
        }
    }
    std::string windowTitle = platform::WideToUtf8(title);
    if (windowTitle.empty()) windowTitle = "Vantro browser";
    if (windowTitle != m_windowTitle) {
        m_windowTitle = windowTitle;
        SDL_SetWindowTitle(m_window, windowTitle.c_str());
    }
    // A bitmap without size means that nothing was drawn this turn. m_chromeDirty then stays as it
    // was, so a drawing still owed is tried again.
    if (chrome.width > 0 && chrome.height > 0) {
        m_chromeDrawn = now;
        m_chromeDirty = false;
        // A texture cannot change its size, so a new size needs a new texture.
        if (!m_chrome || m_chromeSize.x != chrome.width || m_chromeSize.y != chrome.height) {
            if (m_chrome) SDL_DestroyTexture(m_chrome);
            m_chrome = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, chrome.width,
                                         chrome.height);
            m_chromeSize = {chrome.width, chrome.height};
        }
        // The last argument is the length of a row in bytes, four per pixel without padding: 800
        // pixels make 3200.
        if (m_chrome) SDL_UpdateTexture(m_chrome, nullptr, chrome.pixels.data(), chrome.width * 4);
        m_needPresent = true;
    }
    ArgbImage frame;
    // Asked on every turn, so a frame is picked up even when its wake event has not been handled
    // yet.
    if (m_screencast && m_screencast->TakeFrame(frame) && frame.width > 0 && frame.height > 0) {
        if (!m_page || m_pageWidth != frame.width || m_pageHeight != frame.height) {
            if (m_page) SDL_DestroyTexture(m_page);
            m_page = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            m_pageWidth = frame.width;
            m_pageHeight = frame.height;
        }
        if (m_page) SDL_UpdateTexture(m_page, nullptr, frame.pixels.data(), frame.width * 4);
        m_needPresent = true;
    }
}

void CDesktopWindow::Present()
{
    SDL_SetRenderDrawColor(m_renderer, 255, 255, 255, 255);
    SDL_RenderClear(m_renderer);
    if (m_chrome) {
        SDL_Rect whole{0, 0, m_chromeSize.x, m_chromeSize.y};
        // The same rectangle as source and target draws the chrome unscaled from the top left
        // corner.
        SDL_RenderCopy(m_renderer, m_chrome, &whole, &whole);
    }
    const SDL_Rect& area = m_snapshot.page;
    // Still in white, this covers the chrome's picture of the page area, so parts without a page
    // frame show white.
    SDL_RenderFillRect(m_renderer, &area);
    if (m_page && area.w > 0 && area.h > 0) {
        // The frame at its own size, cut to the page area (a frame of the old size may still
        // be on its way after a resize).
        SDL_Rect source{0, 0, std::min(area.w, m_pageWidth), std::min(area.h, m_pageHeight)};
        SDL_Rect target{area.x, area.y, source.w, source.h};
        SDL_RenderCopy(m_renderer, m_page, &source, &target);
    }
    SDL_RenderPresent(m_renderer);
    // Both flags are cleared after the drawing they asked for; left set, they would make Run
    // present on every turn.
    m_pageDirty = m_needPresent = false;
}

}  // namespace host
