/*
 * Keeps the table of window classes and windows and provides the user32-style calls that create,
 * arrange, query and message them. The shared state lives in S() and is guarded by Lock(), which
 * is not recursive. Calls that send messages therefore copy what they need under the lock, release
 * it, and then call SendMessage, since a window procedure is free to call back in. After a message
 * they look the window up again, because the procedure may have moved or destroyed it. Sibling
 * lists hold handles in stacking order, topmost first, and DefWindowProc supplies the default
 * answers.
 */
#include "platform/window/Internal.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>

namespace platform {
namespace detail {

// A function-local static exists from its first use, whatever order the sources are initialised
// in. A thread that already holds the lock must not call anything that takes it.
std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

namespace {

// Atomic, so handles can be drawn without Lock(). They run 0x10000, 0x10004 and so on, which keeps
// null from being a window.
std::atomic<std::uintptr_t> g_nextHandle{0x10000};

// The map owns the window data through unique_ptr, so a WindowData stays at its address while
// other windows come and go. The handle lists own nothing.
struct State {
    std::map<std::wstring, ClassInfo> classes;  // by lower-case name
    std::map<HWND, std::unique_ptr<WindowData>> windows;
    std::vector<HWND> topLevel;
};

State& S()
{
    static State s;
    return s;
}

// Makes class names compare without regard to case; both storing and looking up go through it.
std::wstring Lower(const std::wstring& s)
{
    std::wstring r = s;
    for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

// The live list that holds the window, not a copy. It follows w.parent, so a window must be taken
// out of its list before its parent field changes. Needs Lock().
std::vector<HWND>& SiblingList(WindowData& w)
{
    if (w.parent) {
        if (WindowData* p = FindWindowData(w.parent)) return p->children;
    }
    return S().topLevel;
}

// Does nothing when the handle is not in the list.
void RemoveFrom(std::vector<HWND>& v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// Cursor and position are kept per thread, so one thread does not see what another has set.
thread_local POINT t_cursorPos;
thread_local HCURSOR t_cursor = nullptr;

}  // namespace

std::uintptr_t NewHandleValue() { return g_nextHandle.fetch_add(4); }

const std::vector<HWND>& GetTopLevelWindowsLocked() { return S().topLevel; }

// Takes Lock() itself, so the caller must not hold it.
bool AddClass(const ClassInfo& ci)
{
    std::lock_guard lock(Lock());
    auto key = Lower(ci.name);
    if (S().classes.count(key)) return false;
    S().classes[key] = ci;
    return true;
}

// The pointer is good just while Lock() is held; after that another thread may destroy the window.
WindowData* FindWindowData(HWND hwnd)
{
    auto it = S().windows.find(hwnd);
    return it == S().windows.end() ? nullptr : it->second.get();
}

// Keeps the top-left part that old and new size share. Going from 100 by 50 to 80 by 60 copies 80
// by 50 pixels, and the ten rows below are those of a new Bitmap.
void FitBitmap(WindowData& w)
{
    int cw = std::max(0, w.width), ch = std::max(0, w.height);
    if (w.bitmap.width == cw && w.bitmap.height == ch) return;
    Bitmap b(cw, ch);
    for (int y = 0; y < std::min(ch, w.bitmap.height); ++y)
        for (int x = 0; x < std::min(cw, w.bitmap.width); ++x) b.At(x, y) = w.bitmap.At(x, y);
    w.bitmap = std::move(b);
}

// Rectangles that do not meet give an empty one, not one with negative size: spans 0 to 10 and 20
// to 30 give left 20 and right 10, and right is then raised to 20.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void InitBuiltinClasses();

}  // namespace detail

using namespace detail;

namespace {

// Runs the set-up once per process, also when several threads arrive together. The callers invoke
// it before they take Lock().
void EnsureClasses()
{
    static std::once_flag once;
    std::call_once(once, [] { InitBuiltinClasses(); });
}

// Right and bottom lie outside: a rectangle from 0 to 10 holds 9 but not 10, so windows side by
// side never both claim a point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// Copies what it needs from the description. Fails without a name or a procedure, and when the
// name is taken in any letter case.
bool RegisterClass(const WNDCLASS* pwc)
{
    if (!pwc) return false;
    const WNDCLASS& wc = *pwc;
    if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc) return false;
    EnsureClasses();
    ClassInfo ci;
    ci.name = wc.lpszClassName;
    ci.proc = wc.lpfnWndProc;
    ci.cursor = wc.hCursor;
    ci.background = wc.hbrBackground;
    return AddClass(ci);
}

// Windows of the class go on working, since each carries its own copy of the class data.
bool UnregisterClass(const wchar_t* className)
{
    if (!className) return false;
    std::lock_guard lock(Lock());
    return S().classes.erase(Lower(className)) > 0;
}

// The window is entered in the table before its first message, so its procedure can already use
// the handle. Returns null when the class or parent is unknown, or when the window did not survive
// its creation messages. The calling thread becomes the owner that messages are carried out on.
HWND CreateWindowEx(std::uint32_t exStyle, const wchar_t* className, const wchar_t* windowName,
                    std::uint32_t style, int x, int y, int width, int height, HWND parent,
                    HMENU menu, HINSTANCE instance, void* param)
{
    const auto controlId = reinterpret_cast<std::intptr_t>(menu);
    EnsureClasses();
    if (!className) return nullptr;
    HWND hwnd = nullptr;
    {
        std::lock_guard lock(Lock());
        auto it = S().classes.find(Lower(className));
        if (it == S().classes.end()) return nullptr;
        if (parent && !FindWindowData(parent)) return nullptr;
        // A child without a parent would have no sibling list to belong to.
        if ((style & WS_CHILD) && !parent) return nullptr;
        auto w = std::make_unique<WindowData>();
        hwnd = reinterpret_cast<HWND>(NewHandleValue());
        w->handle = hwnd;
        w->cls = it->second;
        // Kept apart from the class data so that SetWindowLongPtr can replace the procedure of
        // this one window.
        w->proc = it->second.proc;
        w->text = windowName ? windowName : L"";
        w->style = style;
        w->exStyle = exStyle;
        w->id = controlId;
        w->instance = instance;
        w->parent = parent;
        w->x = x;
        w->y = y;
        w->width = std::max(0, width);
        w->height = std::max(0, height);
        // Starts out wholly invalid, so the first paint covers the full area and erases the
        // background.
        w->invalid = true;
        w->erase = true;
        w->update = RECT{0, 0, w->width, w->height};
        w->owner = std::this_thread::get_id();
        FitBitmap(*w);
        S().windows[hwnd] = std::move(w);
        // A new window is appended and so starts below its siblings, unlike one moved by
        // SetParent.
        if (parent)
            FindWindowData(parent)->children.push_back(hwnd);
        else
            S().topLevel.push_back(hwnd);
    }
    // Carries the caller's own values, so a negative width shows here although the window itself
    // was given 0.
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // The procedure can refuse the window by answering 0 to the first message or -1 to the second.
    // After a refusal of WM_NCCREATE, WM_CREATE is not sent, but the destroy messages are.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Then the window learns its size and place, as from a first SetWindowPos.
    RECT place{};
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return nullptr;
        // Read back from the window, since WM_CREATE may have changed it. Here right and bottom
        // hold width and height, not edges.
        place = RECT{w->x, w->y, w->width, w->height};
    }
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<unsigned>(place.right), static_cast<unsigned>(place.bottom)));
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<unsigned>(place.left), static_cast<unsigned>(place.top)));
    // The handlers of WM_SIZE and WM_MOVE may have destroyed the window.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// The order is WM_DESTROY to the window, then its children in full, then WM_NCDESTROY, so the
// parent's data is still there while the children go.
bool DestroyWindow(HWND hwnd)
{
    std::vector<HWND> children;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        // A procedure that calls DestroyWindow again from within its destroy messages gets false
        // here instead of recursing.
        if (!w || w->destroying) return false;
        w->destroying = true;
        // A copy, because each child removes itself from the parent's list as it goes.
        children = w->children;
    }
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyWindow(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    ReleaseWindowDcs(hwnd);
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return true;
    // Must come before the erase, which frees the data that SiblingList reads.
    RemoveFrom(SiblingList(*w), hwnd);
    S().windows.erase(hwnd);
    return true;
}

bool IsWindow(HWND hwnd)
{
    std::lock_guard lock(Lock());
    return FindWindowData(hwnd) != nullptr;
}

HWND GetParent(HWND hwnd)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    return w ? w->parent : nullptr;
}

// Returns the former parent. Null can mean a refusal or that the window was top-level before. No
// message is sent and position values stay as they are, now counted from the new parent.
HWND SetParent(HWND child, HWND newParent)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(child);
    if (!w || (newParent && !FindWindowData(newParent)) || child == newParent) return nullptr;
    for (HWND p = newParent; p; p = FindWindowData(p)->parent)
        if (p == child) return nullptr;  // would make a cycle
    HWND old = w->parent;
    // Has to happen while w->parent still names the old parent, because SiblingList follows that
    // field.
    RemoveFrom(SiblingList(*w), child);
    w->parent = newParent;
    SiblingList(*w).insert(SiblingList(*w).begin(), child);  // a re-parented window goes on top
    // WS_CHILD is kept in step with having a parent; WM_SETCURSOR in DefWindowProc relies on it.
    if (newParent)
        w->style |= WS_CHILD;
    else
        w->style &= ~WS_CHILD;
    return old;
}

HWND GetWindow(HWND hwnd, UINT command)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return nullptr;
    // The topmost child, as the list starts with it.
    if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    auto& sib = SiblingList(*w);
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (command) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    // Next means further down the stack: with siblings 10, 20, 30 from the top, the next of 20 is
    // 30 and the previous is 10.
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == sib.begin() || it == sib.end()) ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

// Returns a copy, so callers can loop over it and send messages without holding Lock().
std::vector<HWND> GetChildWindows(HWND parent)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(parent);
    return w ? w->children : std::vector<HWND>{};
}

std::vector<HWND> GetTopLevelWindows()
{
    std::lock_guard lock(Lock());
    return S().topLevel;
}

// Searches direct children, or top-level windows when parent is null, from the top down. A null
// class or title matches anything. The class ignores case; the title must be equal and is compared
// with the stored text, without asking the window by message.
HWND FindWindowEx(HWND parent, HWND childAfter, const wchar_t* className, const wchar_t* windowName)
{
    std::lock_guard lock(Lock());
    const std::vector<HWND>* list = &S().topLevel;
    if (parent) {
        WindowData* p = FindWindowData(parent);
        if (!p) return nullptr;
        list = &p->children;
    }
    auto it = list->begin();
    if (childAfter) {
        // Passing the previous hit continues the search behind it. A handle that is not in this
        // list ends it with null.
        it = std::find(list->begin(), list->end(), childAfter);
        if (it == list->end()) return nullptr;
        ++it;
    }
    std::wstring cls = className ? Lower(className) : L"";
    for (; it != list->end(); ++it) {
        WindowData* c = FindWindowData(*it);
        if (className && Lower(c->cls.name) != cls) continue;
        if (windowName && c->text != windowName) continue;
        return *it;
    }
    return nullptr;
}

int GetClassName(HWND hwnd, wchar_t* buffer, int maxCount)
{
    if (!buffer || maxCount <= 0) return 0;
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) {
        buffer[0] = 0;
        return 0;
    }
    // One place is kept for the terminator: Button with maxCount 4 gives But and returns 3.
    int n = std::min<int>(static_cast<int>(w->cls.name.size()), maxCount - 1);
    std::copy_n(w->cls.name.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

std::wstring GetClassName(HWND hwnd)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    return w ? w->cls.name : std::wstring();
}

// Runs the procedure and returns its answer, or 0 for a dead handle. The caller must not hold
// Lock(), both because it is taken here and because the procedure may take it.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    std::thread::id owner;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return 0;
        proc = w->proc;
        owner = w->owner;
    }
    // The owner runs the procedure itself if it has a message loop. Otherwise nobody would pick
    // the message up, so it is run on this thread.
    if (owner != std::this_thread::get_id()) {
        LRESULT result = 0;
        if (TrySendToOwner(owner, hwnd, message, wParam, lParam, &result)) return result;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Calls the given procedure at once on this thread, without the window's current one. A
// replacement procedure uses it to pass messages on to the one it replaced.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Returns the former value. 0 is ambiguous: a former value of 0, an unknown index and a dead
// handle look alike. Changing a style here sends no message and repaints nothing.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is refused and the present one stays.
        if (!value) return 0;
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_USERDATA: old = w->userData; w->userData = value; break;
    case GWLP_ID: old = w->id; w->id = value; break;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWL_STYLE: old = w->style; w->style = static_cast<std::uint32_t>(value); break;
    case GWL_EXSTYLE: old = w->exStyle; w->exStyle = static_cast<std::uint32_t>(value); break;
    default: return 0;
    }
    return old;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return w->exStyle;
    default: return 0;
    }
}

// Goes through the procedure, so a window with its own idea of text can handle it. A null text is
// sent as an empty one.
bool SetWindowText(HWND hwnd, const wchar_t* text)
{
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) != 0;
}

std::wstring GetWindowText(HWND hwnd)
{
    auto n = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    // One more than the length, for the terminator: a two-letter text gets a buffer of 3, and 3 is
    // what WM_GETTEXT is told.
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    auto got = SendMessage(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    // The text may change between the two messages, and a procedure may answer anything, so its
    // count is held between 0 and n.
    buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
    return buf;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID)); }

// Looks at direct children; if several share the id, the topmost one is returned.
HWND GetDlgItem(HWND parent, int controlId)
{
    std::lock_guard lock(Lock());
    WindowData* p = FindWindowData(parent);
    if (!p) return nullptr;
    for (HWND c : p->children)
        if (FindWindowData(c)->id == controlId) return c;
    return nullptr;
}

// Overwrites an earlier value of the same name. The pointer is merely kept: neither overwriting
// nor destroying the window frees what it points to.
bool SetProp(HWND hwnd, const wchar_t* name, void* value)
{
    if (!name) return false;
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return false;
    w->props[name] = value;
    return true;
}

void* GetProp(HWND hwnd, const wchar_t* name)
{
    if (!name) return nullptr;
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return nullptr;
    auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored pointer back, so the caller can free what it refers to.
void* RemoveProp(HWND hwnd, const wchar_t* name)
{
    if (!name) return nullptr;
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return nullptr;
    auto it = w->props.find(name);
    if (it == w->props.end()) return nullptr;
    void* v = it->second;
    w->props.erase(it);
    return v;
}

// Starts at 0, 0, so right and bottom are also width and height.
bool GetClientRect(HWND hwnd, RECT* rect)
{
    if (!rect) return false;
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return false;
    *rect = RECT{0, 0, w->width, w->height};
    return true;
}

// Adds up the offsets to the top-level window. For a child at 10, 20 in a window at 100, 50, the
// point 1, 2 becomes 111, 72.
bool ClientToScreen(HWND hwnd, POINT* point)
{
    if (!point) return false;
    std::lock_guard lock(Lock());
    for (WindowData* w = FindWindowData(hwnd); w; w = w->parent ? FindWindowData(w->parent) : nullptr) {
        point->x += w->x;
        point->y += w->y;
        if (!w->parent) return true;
    }
    return FindWindowData(hwnd) != nullptr;
}

bool ScreenToClient(HWND hwnd, POINT* point)
{
    if (!point) return false;
    // Starts at 0, 0, so ClientToScreen turns it into the window's own origin on the screen.
    POINT origin;
    if (!ClientToScreen(hwnd, &origin)) return false;
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

// Windows have no frame here: the outer rectangle is the client area moved to its place on the
// screen.
bool GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!rect) return false;
    POINT origin;
    if (!ClientToScreen(hwnd, &origin)) return false;
    RECT client;
    GetClientRect(hwnd, &client);
    *rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return true;
}

// Makes all changes in one go under the lock and notes which ones took effect. The messages follow
// after the unlock, and just for real changes, so setting the same place and size again sends
// nothing.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    bool moved = false, sized = false, shown = false, hidden = false;
    int nx = 0, ny = 0, nw = 0, nh = 0;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return false;
        if (!(flags & SWP_NOMOVE) && (w->x != x || w->y != y)) {
            w->x = x;
            w->y = y;
            moved = true;
        }
        if (!(flags & SWP_NOSIZE)) {
            // Clamped before the comparison, so a negative size on a window that is already 0 wide
            // is no change.
            width = std::max(0, width);
            height = std::max(0, height);
            if (w->width != width || w->height != height) {
                w->width = width;
                w->height = height;
                FitBitmap(*w);
                sized = true;
            }
        }
        // Placing a window after itself is skipped: once removed, it could not be found as its own
        // reference.
        if (!(flags & SWP_NOZORDER) && insertAfter != hwnd) {
            auto& sib = SiblingList(*w);
            if (insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM ||
                std::find(sib.begin(), sib.end(), insertAfter) != sib.end()) {
                // Removed first and the reference searched again, because the removal shifts
                // positions: moving 10 behind 20 in 10, 20, 30 goes through 20, 30 to 20, 10, 30.
                RemoveFrom(sib, hwnd);
                if (insertAfter == HWND_TOP)
                    sib.insert(sib.begin(), hwnd);
                else if (insertAfter == HWND_BOTTOM)
                    sib.push_back(hwnd);
                else
                    sib.insert(std::find(sib.begin(), sib.end(), insertAfter) + 1, hwnd);
            }
        }
        if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            shown = true;
        }
        if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            hidden = true;
        }
        // Final values, so that a message about a move alone does not depend on arguments the
        // flags told us to ignore.
        nx = w->x;
        ny = w->y;
        nw = w->width;
        nh = w->height;
    }
    if (shown) SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
    if (hidden) SendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
    if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<unsigned>(nx), static_cast<unsigned>(ny)));
    if (sized) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<unsigned>(nw), static_cast<unsigned>(nh)));
    // A new size or becoming visible invalidates the whole window; a move alone does so unless
    // SWP_NOREDRAW is given.
    if (sized || shown || ((moved) && !(flags & SWP_NOREDRAW))) InvalidateRect(hwnd, nullptr, true);
    return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint)
{
    if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW)))
        return false;
    // Asks for a repaint even when neither place nor size changed, in which case SetWindowPos did
    // not.
    if (repaint) InvalidateRect(hwnd, nullptr, true);
    return true;
}

// Any command but SW_HIDE shows the window. The result is the former visibility, not success, so a
// hidden window and a dead handle both give false.
bool ShowWindow(HWND hwnd, int command)
{
    bool wasVisible = false, change = false, show = command != SW_HIDE;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return false;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        change = wasVisible != show;
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
    }
    if (change) {
        SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (show) InvalidateRect(hwnd, nullptr, true);
    }
    return wasVisible;
}

// The window and all its ancestors must carry WS_VISIBLE; a child of a hidden parent is not
// visible whatever its own style.
bool IsWindowVisible(HWND hwnd)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return false;
    for (; w; w = w->parent ? FindWindowData(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// Adds to the area to paint and reports the owner, so that InvalidateRect can wake it after the
// lock is released.
static bool MarkInvalid(HWND hwnd, const RECT* rect, bool erase, std::thread::id* owner)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return false;
    *owner = w->owner;
    RECT client{0, 0, w->width, w->height};
    RECT r = rect ? Intersect(*rect, client) : client;
    if (w->invalid) {
        // Kept as one bounding rectangle: 0, 0, 10, 10 joined with 20, 20, 30, 30 gives 0, 0, 30,
        // 30.
        w->update = RECT{std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                         std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
    } else {
        w->update = r;
    }
    w->invalid = true;
    // Once an erase has been asked for, a later call without it does not take it back.
    w->erase = w->erase || erase;
    return true;
}

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase)
{
    std::thread::id owner;
    if (!MarkInvalid(hwnd, rect, erase, &owner)) return false;
    // The own thread is awake, being here, and finds the window at its next TakeMessage. Another
    // one may be waiting.
    if (owner != std::this_thread::get_id()) WakeThread(owner);
    return true;
}

// The rectangle is not looked at; the whole window becomes valid.
bool ValidateRect(HWND hwnd, const RECT*)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return false;
    w->invalid = false;
    w->erase = false;
    w->update = RECT{};
    return true;
}

bool GetUpdateRect(HWND hwnd, RECT* rect, bool)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return false;
    // The rectangle is optional: with null the call just tells whether painting is due.
    if (rect) *rect = w->invalid ? w->update : RECT{};
    return w->invalid;
}

// Sends WM_PAINT straight to the procedure, past the queue, and returns after it has run. A hidden
// window stays invalid and gives true.
bool UpdateWindow(HWND hwnd)
{
    if (!IsWindow(hwnd)) return false;
    if (!IsWindowVisible(hwnd)) return true;
    bool invalid = false;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        invalid = w && w->invalid;
    }
    if (invalid) SendMessage(hwnd, WM_PAINT, 0, 0);
    return true;
}

bool RedrawWindow(HWND hwnd, const RECT* rect, UINT flags)
{
    if (!IsWindow(hwnd)) return false;
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
    // The rectangle is in this window's coordinates and would mean something else to a child, so
    // children are redrawn whole.
    if (flags & RDW_ALLCHILDREN)
        for (HWND c : GetChildWindows(hwnd)) RedrawWindow(c, nullptr, flags);
    if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
    return true;
}

void UpdateWindowTree(HWND root)
{
    if (!IsWindowVisible(root)) return;
    UpdateWindow(root);
    // The children are listed after the parent has painted, so changes made during that paint are
    // taken in.
    for (HWND c : GetChildWindows(root)) UpdateWindowTree(c);
}

HCURSOR LoadCursor(HINSTANCE instance, const wchar_t* cursorName)
{
    // Just the numbered system cursors are known, and they belong to no module instance.
    if (instance || !IS_INTRESOURCE(cursorName)) return nullptr;
    if (cursorName == IDC_ARROW || cursorName == IDC_IBEAM || cursorName == IDC_WAIT || cursorName == IDC_HAND)
        return reinterpret_cast<HCURSOR>(0x7f000000u + reinterpret_cast<std::uintptr_t>(cursorName));
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = t_cursor;
    t_cursor = cursor;
    return old;
}

HCURSOR GetCursor() { return t_cursor; }

bool GetCursorPos(POINT* point)
{
    if (!point) return false;
    *point = t_cursorPos;
    return true;
}

// Records the position for this thread; no mouse message results.
bool SetCursorPos(int x, int y)
{
    t_cursorPos = POINT{x, y};
    return true;
}

// Finds the innermost visible window at a point given in root's coordinates. Root itself is the
// answer when no child takes the point, even if the point lies outside it; null means root is not
// visible.
HWND ChildWindowFromPointDeep(HWND root, POINT clientPoint)
{
    if (!IsWindowVisible(root)) return nullptr;
    for (HWND c : GetChildWindows(root)) {
        RECT r;
        int cx = 0, cy = 0;
        bool visible = false;
        {
            // The place is copied out, because the hit test below sends a message and must run
            // without the lock.
            std::lock_guard lock(Lock());
            WindowData* w = FindWindowData(c);
            if (!w) continue;
            visible = (w->style & WS_VISIBLE) != 0;
            r = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
            cx = w->x;
            cy = w->y;
        }
        if (!visible || !Contains(r, clientPoint)) continue;
        POINT screen = clientPoint;
        ClientToScreen(root, &screen);
        // The hit test expects screen coordinates. A child that answers HTTRANSPARENT is passed
        // over and the siblings below it are tried.
        if (SendMessage(c, WM_NCHITTEST, 0, MAKELPARAM(static_cast<unsigned>(screen.x), static_cast<unsigned>(screen.y))) ==
            HTTRANSPARENT)
            continue;
        // Restated from the child's origin: 30, 40 over a child at 10, 15 becomes 20, 25. The
        // topmost hit is final, so siblings beneath it are not tried.
        return ChildWindowFromPointDeep(c, POINT{clientPoint.x - cx, clientPoint.y - cy});
    }
    return root;
}

// Delivers one mouse event as if it happened at a point of root: the cursor position is set first,
// so that procedures asking for it see the new place, then the cursor shape is settled, then the
// message itself goes out. Returns the window that got it, which its own handler may have
// destroyed by then.
HWND SimulateMouse(HWND root, int x, int y, UINT mouseMessage)
{
    POINT screen{x, y};
    if (!ClientToScreen(root, &screen)) return nullptr;
    SetCursorPos(screen.x, screen.y);
    HWND target = ChildWindowFromPointDeep(root, POINT{x, y});
    if (!target) return nullptr;
    // The low word says where the mouse is, the high word which message caused this.
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                MAKELPARAM(static_cast<unsigned>(HTCLIENT), mouseMessage));
    // The message must carry coordinates of the window that receives it, which may lie several
    // levels below root.
    POINT local = screen;
    ScreenToClient(target, &local);
    WPARAM keys = 0;
    if (mouseMessage == WM_LBUTTONDOWN) keys = MK_LBUTTON;
    if (mouseMessage == WM_RBUTTONDOWN) keys = MK_RBUTTON;
    SendMessage(target, mouseMessage, keys, MAKELPARAM(static_cast<unsigned>(local.x), static_cast<unsigned>(local.y)));
    return target;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // A zero here would make CreateWindowEx give up the window.
    case WM_NCCREATE: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_SETTEXT: {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return 0;
        w->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        return 1;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        if (!buf || wParam == 0) return 0;
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return 0;
        // wParam counts the terminator: a text of 5 with room for 4 yields 3 characters and the
        // closing zero.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
        std::copy_n(w->text.data(), n, buf);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        {
            std::lock_guard lock(Lock());
            WindowData* w = FindWindowData(hwnd);
            if (w) brush = w->cls.background;
        }
        // Without a class brush nothing is filled, and 0 tells the sender so.
        if (!brush) return 0;
        RECT r;
        // Called after the lock is released, since GetClientRect takes it again.
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_SETCURSOR: {
        HWND parent = nullptr;
        HCURSOR cursor = nullptr;
        {
            std::lock_guard lock(Lock());
            WindowData* w = FindWindowData(hwnd);
            if (!w) return 0;
            if (w->style & WS_CHILD) parent = w->parent;
            // The cursor of the window under the mouse (wParam), also when a parent answers.
            WindowData* under = FindWindowData(reinterpret_cast<HWND>(wParam));
            cursor = under ? under->cls.cursor : w->cls.cursor;
        }
        // The parent is asked first and a non-zero answer settles it. As its default handling does
        // the same, the request climbs to the outermost ancestor before any window sets a cursor.
        if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return 1;
        // Hit codes can be negative, so the low word is read as signed: 0xffff is -1, not 65535.
        if (static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))) == HTCLIENT) {
            SetCursor(cursor ? cursor : LoadCursor(nullptr, IDC_ARROW));
            return 1;
        }
        return 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return 0;
    }
}

}  // namespace platform
