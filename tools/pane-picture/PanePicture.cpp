// vantro-pane-picture OUT.png [--themed]
// Draws a browser status bar with the add-on's pane once for every page state (and once with
// coupons on the page), one above the other, and writes the picture as PNG.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addon/core/StatusPane.h"
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "platform/theme/Theme.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

using namespace platform;
using namespace vantro;

namespace {

// All positions here are pixels: the label column comes first, and the browser frame starts where
// it ends.
constexpr int kLabelWidth = 150;
constexpr int kBarWidth = 640;
// Six pixels more than the bar itself, which leaves a gap between one row's bar and the next.
constexpr int kRowHeight = STATUSBAR_HEIGHT + 6;

// For WM_ERASEBKGND the wParam carries the device context to paint on. Returning 1 reports the
// background as done, so DefWindowProc must not get the message as well.
LRESULT SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// One line of the picture: the state goes to SetPageState, and coupons decides whether the helper
// holds a coupon by then.
struct Row {
    const wchar_t* label;
    PageState state;
    bool coupons;
};

}  // namespace

// Exit codes: 0 for a written picture or the help text, 2 for a bad command line, 1 when a helper
// cannot be created or the PNG cannot be written.
int main(int argc, char** argv)
{
    const char* out = nullptr;
    bool themed = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: vantro-pane-picture OUT.png [--themed]\n"
                        "draws the status bar with the add-on's pane in every page state into OUT.png\n");
            return 0;
        }
        // Known options must be compared before the test for a leading dash, which turns down
        // whatever else starts with one, a lone "-" included.
        if (std::strcmp(argv[i], "--themed") == 0) {
            themed = true;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "vantro-pane-picture: unknown option %s\nusage: vantro-pane-picture OUT.png [--themed]\n",
                         argv[i]);
            return 2;
        } else if (!out) {
            out = argv[i];
        } else {
            std::fprintf(stderr, "vantro-pane-picture: only one picture\nusage: vantro-pane-picture OUT.png [--themed]\n");
            return 2;
        }
    }
    if (!out) {
        std::fprintf(stderr, "vantro-pane-picture: no picture named\nusage: vantro-pane-picture OUT.png [--themed]\n");
        return 2;
    }
    if (themed) LoadVisualStylesLibrary();

    // The order here is the order from top to bottom. NoOffers comes twice, so that its two rows
    // differ by the coupon alone.
    const Row rows[] = {
        {L"Idle", PageState::Idle, false},
        {L"ShopSite", PageState::ShopSite, false},
        {L"ProductPage", PageState::ProductPage, false},
        {L"NoOffers", PageState::NoOffers, false},
        {L"OffersFound", PageState::OffersFound, false},
        {L"BackLink", PageState::BackLink, false},
        {L"NoOffers, coupons", PageState::NoOffers, true},
    };
    // The sheet's height and the loop both follow this count, so a new row needs no other change.
    const int count = static_cast<int>(std::size(rows));

    WNDCLASS sheetClass;
    sheetClass.lpszClassName = L"PaneSheet";
    sheetClass.lpfnWndProc = SheetProc;
    RegisterClass(&sheetClass);
    WNDCLASS frameClass;
    frameClass.lpszClassName = L"IEFrame";
    frameClass.lpfnWndProc = DefWindowProc;
    RegisterClass(&frameClass);

    HWND sheet = CreateWindowEx(0, L"PaneSheet", L"", WS_VISIBLE, 0, 0, kLabelWidth + kBarWidth + 6,
                                count * kRowHeight + 6, nullptr, 0, nullptr, nullptr);
    // Holds a reference to each helper until main returns; without it a helper could be released
    // at the end of its loop pass, before the picture is drawn.
    std::vector<CComPtr<IVantroHelper>> helpers;
    for (int i = 0; i < count; ++i) {
        int y = 3 + i * kRowHeight;
        CreateWindowEx(0, WC_STATIC, rows[i].label, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 3, y + 3, kLabelWidth - 6,
                       STATUSBAR_HEIGHT, sheet, 0, nullptr, nullptr);
        // Every row gets a frame of its own, which is the status bar's parent and the window the
        // fake browser is created with.
        HWND frame = CreateWindowEx(0, L"IEFrame", L"", WS_CHILD | WS_VISIBLE, kLabelWidth, y, kBarWidth,
                                    STATUSBAR_HEIGHT, sheet, 0, nullptr, nullptr);
        // Zero position and size will do, as a status bar control fits itself to its parent.
        HWND statusBar = CreateWindowEx(0, STATUSCLASSNAME, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, 0, nullptr,
                                        nullptr);

        IVantroHelper* raw = nullptr;
        if (FAILED(CVantroHelper::CreateInstance(nullptr, IVantroHelper::iid, reinterpret_cast<void**>(&raw))))
            return 1;
        CComPtr<IVantroHelper> held;
        // Attach takes over the reference from CreateInstance without adding another; raw and
        // helper stay usable as long as held, later the vector, owns it.
        held.Attach(raw);
        auto* helper = static_cast<CVantroHelper*>(raw);
        auto browser = browser::fake::CFakeBrowser::Create(frame);
        // CreateStatusPane is given nothing but the helper, so the browser has to be in place
        // before the call.
        helper->m_spWebBrowser = static_cast<IWebBrowser2*>(browser.Get());
        CreateStatusPane(*helper);
        // These are right edges, so part 0 spans 0 to 300 and part 1 spans 300 to 400; -1
        // stretches part 4 from 580 to the bar's end. The 5 in SB_SETPARTS must match the number
        // of edges.
        int edges[] = {300, 400, 520, 580, -1};
        SendMessage(statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
        SendMessage(statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Done"));
        SendMessage(statusBar, SB_SETTEXTW, 4, reinterpret_cast<LPARAM>(L"100%"));
        // The coupon goes in before SetPageState, so that it is there when the state is set. One
        // default-made entry is enough.
        if (rows[i].coupons) helper->m_coupons.resize(1);
        helper->SetPageState(rows[i].state);
        helpers.push_back(std::move(held));
    }
    if (!WriteWindowTreePng(sheet, out)) {
        std::fprintf(stderr, "vantro-pane-picture: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
