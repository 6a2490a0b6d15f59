// The explorer bar on the window stand-in: a bar site around a real parent window, the band's
// window and its link, the back link of the window's tabs, clicks and resizing.
#include <gtest/gtest.h>

#include <string>

#include "addon/core/ShopRecognition.h"
#include "addon/display/DeskBand.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "platform/window/Gdi.h"
#include "platform/window/Window.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform;
using platform::browser::fake::CFakeBrowser;
using vantro::BackLinkMap;
using vantro::BackLinkRecord;
using vantro::CVantroBand;

// A record holds the product's name, the shop's name and the address to go back to. The first two
// appear in the link's label, the last is what a click opens.
const BackLinkRecord kCamera{L"Lumix DMC-FZ8", L"www.fotoshop.example", L"http://www.fotoshop.example/p/fz8"};
const BackLinkRecord kPhone{L"Nokia 6300", L"handy.example", L"http://handy.example/nokia-6300?ref=1"};

// What the explorer bar's host gives a band: its parent window, focus notifications and the
// browser of the window.
class CFakeBarSite final : public IOleWindow, public IServiceProvider, public IInputObjectSite,
                           public platform::com::CObjectRoot {
public:
    // `oleWindow` and `services` switch off one interface each, so a test can offer a site that
    // lacks its window or its browser.
    CFakeBarSite(IUnknown* outer, HWND window, IWebBrowser2* browser, bool oleWindow, bool services)
        : CObjectRoot(outer), m_window(window), m_browser(browser), m_oleWindow(oleWindow), m_services(services)
    {
    }
    // Asks for IInputObjectSite because `GetInterface` grants it whatever the flags say. The other
    // two may be switched off, and creation would then fail. The cast back to the class is valid
    // since the object was just made as one.
    static CComPtr<CFakeBarSite> Create(HWND window, IWebBrowser2* browser, bool oleWindow = true, bool services = true)
    {
        CComPtr<IInputObjectSite> site;
        platform::com::CreateComObject<CFakeBarSite>(nullptr, IID_IInputObjectSite, reinterpret_cast<void**>(&site),
                                                     window, browser, oleWindow, services);
        return CComPtr<CFakeBarSite>(static_cast<CFakeBarSite*>(site.Get()));
    }

    VANTRO_COM_DELEGATING_UNKNOWN

    HRESULT GetWindow(HWND* phwnd) override
    {
        if (!phwnd)
            return E_POINTER;
        *phwnd = m_window;
        // A site can offer IOleWindow and still have no window. It then hands out null together
        // with the failure.
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Answers for the browser service alone, and only if it was given a browser. Which
        // interface the caller gets is then the browser's decision.
        if (service != SID_SWebBrowserApp || !m_browser)
            return E_NOINTERFACE;
        return m_browser->QueryInterface(riid, ppv);
    }
    HRESULT OnFocusChangeIS(IUnknown*, BOOL) override { return S_OK; }

    // The class inherits IUnknown through three interfaces, so a plain conversion would be
    // ambiguous. This gives one definite IUnknown to pass as the site.
    IUnknown* AsUnknown() { return InnerUnknown(); }

protected:
    // Each cast picks the part of the object that belongs to the requested interface. Without it
    // the void pointer would lead to the wrong function table. Null means that the interface is
    // not offered.
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IOleWindow && m_oleWindow)
            return static_cast<IOleWindow*>(this);
        if (riid == IID_IServiceProvider && m_services)
            return static_cast<IServiceProvider*>(this);
        if (riid == IID_IInputObjectSite)
            return static_cast<IInputObjectSite*>(this);
        return nullptr;
    }

private:
    // Borrowed: the site neither creates nor destroys this window.
    HWND m_window;
    CComPtr<IWebBrowser2> m_browser;
    bool m_oleWindow, m_services;
};

// A browser frame window answering WM_GETFONT, with a bar area inside it.
HFONT g_frameFont = nullptr;

// Serves both the frame and the bar host, as both are made from the same window class.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETFONT)
        return reinterpret_cast<LRESULT>(g_frameFont);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Builds a browser frame, a bar host inside it and a fake browser tied to the frame. Bands are
// created through the class factory method and placed in the host through a fake site. The frame
// is also the key under which `BackLinkMap` keeps the back link, so a test can set a record for
// `m_frame` and look for it in the band's label or the browser's navigations.
class DeskBand : public ::testing::Test {
protected:
    DeskBand()
    {
        // The class is registered once for all tests of the process, because registering the same
        // name again would fail. The static keeps the first result for later fixtures.
        static const bool registered = [] {
            WNDCLASS wc;
            wc.lpszClassName = L"TestBrowserFrame";
            wc.lpfnWndProc = &FrameProc;
            return RegisterClass(&wc);
        }();
        EXPECT_TRUE(registered);
        // Created once and kept for later tests, since the handle is global.
        if (!g_frameFont)
            g_frameFont = CreateFont(-12, FW_NORMAL, false, false, L"");
        // The frame does not stand at 0,0, so code that confuses screen and client coordinates is
        // found out.
        m_frame = CreateWindowEx(0, L"TestBrowserFrame", L"Browser", WS_VISIBLE, 100, 50, 800, 600, nullptr, 0, nullptr,
                                 nullptr);
        m_barHost = CreateWindowEx(0, L"TestBrowserFrame", L"", WS_CHILD | WS_VISIBLE, 0, 40, 640, 27, m_frame, 0,
                                   nullptr, nullptr);
        m_browser = CFakeBrowser::Create(m_frame);
    }
    // The band goes first, while its parent windows still exist. A test may have destroyed the
    // frame itself, hence the question before destroying it.
    ~DeskBand() override
    {
        m_band = nullptr;
        if (IsWindow(m_frame))
            DestroyWindow(m_frame);
    }

    // A band as the module's class factory makes it, given a site.
    CComPtr<IDeskBand> NewBand()
    {
        CComPtr<IDeskBand> band;
        EXPECT_EQ(CVantroBand::CreateInstance(IID_IDeskBand, reinterpret_cast<void**>(&band)), S_OK);
        return band;
    }
    // Returns the result of SetSite instead of checking it, because some tests expect it to fail.
    HRESULT Site(IDeskBand* band, IUnknown* site)
    {
        CComPtr<IObjectWithSite> withSite;
        EXPECT_EQ(band->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
        return withSite->SetSite(site);
    }
    // A band sited in the bar host with the browser given.
    CComPtr<IDeskBand> SitedBand(IWebBrowser2* browser, HWND host = nullptr)
    {
        auto band = NewBand();
        // A host of its own is needed when two bands are open at once. Otherwise the fixture's bar
        // host is used.
        auto site = CFakeBarSite::Create(host ? host : m_barHost, browser);
        EXPECT_EQ(Site(band.Get(), site->AsUnknown()), S_OK);
        return band;
    }
    // The cast is not checked at run time. It holds because the bands here come from
    // `CVantroBand::CreateInstance`.
    static CVantroBand& Impl(IDeskBand* band) { return *static_cast<CVantroBand*>(band); }
    // The band answers S_OK even while it has no window, so tests read null from this as "no
    // window" and not as an error.
    static HWND BandWindow(IDeskBand* band)
    {
        HWND hwnd = nullptr;
        EXPECT_EQ(band->GetWindow(&hwnd), S_OK);
        return hwnd;
    }
    // A window's rectangle in its parent's client coordinates.
    static RECT InParent(HWND hwnd)
    {
        RECT r{};
        GetWindowRect(hwnd, &r);
        // The client origin is where the parent's client area begins on the screen. Subtracting it
        // turns the screen rectangle into the coordinates used for laying out children.
        POINT origin{0, 0};
        ClientToScreen(GetParent(hwnd), &origin);
        return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    // A mouse click on the middle of the link, through the frame as the user would make it.
    void ClickLink(IDeskBand* band)
    {
        HWND link = Impl(band).Link().Window();
        ASSERT_NE(link, nullptr);
        RECT r{};
        GetWindowRect(link, &r);
        POINT frameOrigin{0, 0};
        ClientToScreen(m_frame, &frameOrigin);
        const int x = (r.left + r.right) / 2 - frameOrigin.x, y = (r.top + r.bottom) / 2 - frameOrigin.y;
        // SimulateMouse returns the window that was hit. The click thus also proves that the link
        // is visible to the pointer at that spot and not covered. Both messages are needed, since
        // a release without a press is no click.
        EXPECT_EQ(SimulateMouse(m_frame, x, y, WM_LBUTTONDOWN), link);
        EXPECT_EQ(SimulateMouse(m_frame, x, y, WM_LBUTTONUP), link);
    }

    // Declared first and therefore destroyed last, after the browser and the band.
    vantro::test::TestEnvironment m_env;
    HWND m_frame = nullptr;
    HWND m_barHost = nullptr;
    CComPtr<CFakeBrowser> m_browser;
    CComPtr<IDeskBand> m_band;
};

// Follows a band from no window at all to a window with its link, and then checks the site it
// keeps and a second SetSite.
TEST_F(DeskBand, SetSiteCreatesTheBandWindowAndItsLink)
{
    m_band = NewBand();
    EXPECT_EQ(BandWindow(m_band.Get()), nullptr) << "no window before SetSite";
    auto site = CFakeBarSite::Create(m_barHost, m_browser.Get());
    ASSERT_EQ(Site(m_band.Get(), site->AsUnknown()), S_OK);
    HWND hwnd = BandWindow(m_band.Get());
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetParent(hwnd), m_barHost);
    const RECT r = InParent(hwnd);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640) << "covers the host's client area";
    EXPECT_EQ(r.bottom, 27);
    // The mask limits the comparison to the three styles that matter here. Others may be set as
    // well.
    const auto style = static_cast<std::uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);

    HWND link = GetDlgItem(hwnd, CVantroBand::kLinkId);
    ASSERT_NE(link, nullptr) << "the link is control 202 of the band window";
    EXPECT_EQ(link, Impl(m_band.Get()).Link().Window());
    EXPECT_EQ(GetClassName(link), CHyperLink::kClassName);
    // Laid out by the band window's first WM_SIZE, which creation sends.
    const RECT l = InParent(link);
    // The link starts at 30,7 and runs to the band's right edge, so it is 610 wide in a band of
    // 640. Its height is a fixed 21, which ends at 28, one pixel below the band's 27.
    EXPECT_EQ(l.left, 30);
    EXPECT_EQ(l.top, 7);
    EXPECT_EQ(l.right, 640);
    EXPECT_EQ(l.bottom, 28);
    EXPECT_TRUE(IsWindowVisible(link));
    EXPECT_TRUE(Impl(m_band.Get()).Link().LinkFlags() & HLINK_COMMANDBUTTON);
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"");
    EXPECT_EQ(Impl(m_band.Get()).Link().HyperLink(), L"");

    // The site is kept.
    CComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(m_band->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
    CComPtr<IOleWindow> kept;
    EXPECT_EQ(withSite->GetSite(IID_IOleWindow, reinterpret_cast<void**>(&kept)), S_OK);
    // Both sides go through IOleWindow before becoming IUnknown, so equal pointers mean the same
    // object. Going through different interfaces could give two addresses for one object.
    EXPECT_EQ(static_cast<IUnknown*>(kept.Get()), static_cast<IUnknown*>(static_cast<IOleWindow*>(site.Get())));
    CComPtr<IUnknown> none;
    // GetSite hands the question on to the site, and the site does not offer this interface.
    EXPECT_EQ(withSite->GetSite(IID_IDeskBand, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    // A second SetSite keeps the one window.
    ASSERT_EQ(Site(m_band.Get(), site->AsUnknown()), S_OK);
    EXPECT_EQ(BandWindow(m_band.Get()), hwnd);
    // A repeated SetSite must not leave a second window behind in the host.
    EXPECT_EQ(GetChildWindows(m_barHost).size(), 1u);
}

// Tries the two ways a site can lack a window: it does not offer IOleWindow, or offers it and
// returns none. In both cases SetSite fails and nothing may be left in the host.
TEST_F(DeskBand, SitesWithoutAWindowFail)
{
    m_band = NewBand();
    auto noOleWindow = CFakeBarSite::Create(m_barHost, m_browser.Get(), false, true);
    EXPECT_EQ(Site(m_band.Get(), noOleWindow->AsUnknown()), E_FAIL);
    EXPECT_EQ(BandWindow(m_band.Get()), nullptr);
    auto nullWindow = CFakeBarSite::Create(nullptr, m_browser.Get());
    EXPECT_EQ(Site(m_band.Get(), nullWindow->AsUnknown()), E_FAIL);
    EXPECT_EQ(BandWindow(m_band.Get()), nullptr);
    EXPECT_TRUE(GetChildWindows(m_barHost).empty());
}

TEST_F(DeskBand, NullSiteDetaches)
{
    m_band = SitedBand(m_browser.Get());
    EXPECT_EQ(Site(m_band.Get(), nullptr), S_OK);
    CComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(m_band->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)), S_OK);
    CComPtr<IUnknown> site;
    // With no site there is nobody to ask, so the failure is E_FAIL and not E_NOINTERFACE, and the
    // pointer comes back null.
    EXPECT_EQ(withSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&site)), E_FAIL);
    EXPECT_EQ(site.Get(), nullptr);
    // A fresh band takes a null site too.
    auto fresh = NewBand();
    EXPECT_EQ(Site(fresh.Get(), nullptr), S_OK);
}

// Asks for the band's measures before the window exists, then for all parts, and then for two of
// them.
TEST_F(DeskBand, BandInfoFillsOnlyTheMaskedParts)
{
    m_band = NewBand();
    DESKBANDINFO before;
    before.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE;
    ASSERT_EQ(m_band->GetBandInfo(1, 0, &before), S_OK);
    EXPECT_EQ(before.ptMinSize.x, 0);
    EXPECT_EQ(before.ptMinSize.y, 0) << "no height before the window exists";
    // A maximum of -1 means no limit. The width keeps it, while the height becomes 27 once the
    // band has a window as high as its host.
    EXPECT_EQ(before.ptMaxSize.x, -1);
    EXPECT_EQ(before.ptMaxSize.y, -1);

    auto site = CFakeBarSite::Create(m_barHost, m_browser.Get());
    ASSERT_EQ(Site(m_band.Get(), site->AsUnknown()), S_OK);
    DESKBANDINFO all;
    all.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
    // These starting values differ from the expected ones, so a part that the band forgets to fill
    // shows up.
    all.ptActual = {5, 5};
    all.wszTitle[0] = L'X';
    all.dwModeFlags = 0x99;
    all.crBkgnd = 0x123456;
    ASSERT_EQ(m_band->GetBandInfo(7, 2, &all), S_OK);
    EXPECT_EQ(all.ptMinSize.x, 0);
    EXPECT_EQ(all.ptMinSize.y, 27);
    EXPECT_EQ(all.ptMaxSize.x, -1);
    EXPECT_EQ(all.ptMaxSize.y, 27);
    EXPECT_EQ(all.ptIntegral.x, 1);
    EXPECT_EQ(all.ptIntegral.y, 1);
    EXPECT_EQ(all.ptActual.x, 0);
    EXPECT_EQ(all.ptActual.y, 0);
    EXPECT_EQ(std::wstring(all.wszTitle), L"");
    EXPECT_EQ(all.dwModeFlags, DBIMF_NORMAL);
    // The band removes DBIM_BKCOLOR from the mask and leaves the colour untouched. That is how it
    // tells the host to use its own.
    EXPECT_EQ(all.dwMask, DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS)
        << "the background colour is left to the host";
    EXPECT_EQ(all.crBkgnd, 0x123456u);

    // Parts that are not asked for stay as the host left them.
    DESKBANDINFO some;
    some.dwMask = DBIM_INTEGRAL | DBIM_BKCOLOR;
    some.ptMinSize = {11, 12};
    some.ptMaxSize = {13, 14};
    some.ptActual = {15, 16};
    some.wszTitle[0] = L'T';
    some.dwModeFlags = 0x77;
    ASSERT_EQ(m_band->GetBandInfo(7, 2, &some), S_OK);
    // Of the two parts asked for, the colour is struck out again and the integral size alone
    // remains.
    EXPECT_EQ(some.dwMask, DBIM_INTEGRAL);
    EXPECT_EQ(some.ptIntegral.x, 1);
    EXPECT_EQ(some.ptMinSize.x, 11);
    EXPECT_EQ(some.ptMinSize.y, 12);
    EXPECT_EQ(some.ptMaxSize.y, 14);
    EXPECT_EQ(some.ptActual.y, 16);
    EXPECT_EQ(some.wszTitle[0], L'T');
    EXPECT_EQ(some.dwModeFlags, 0x77u);

    // A null structure is accepted without an error, as there is nothing to fill.
    EXPECT_EQ(m_band->GetBandInfo(7, 2, nullptr), S_OK);
}

// Covers both ways of having nothing to go back to: no entry for the frame, and an entry that was
// cleared.
TEST_F(DeskBand, WithoutBackLinkTheLinkIsEmptyAndDoesNothing)
{
    m_band = SitedBand(m_browser.Get());
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    EXPECT_TRUE(IsWindowVisible(BandWindow(m_band.Get())));
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"");
    ClickLink(m_band.Get());
    // Sends the link's command directly as well, so the check does not depend on the mouse alone.
    SendMessage(BandWindow(m_band.Get()), WM_COMMAND, MAKEWPARAM(CVantroBand::kLinkId, 0),
                reinterpret_cast<LPARAM>(Impl(m_band.Get()).Link().Window()));
    EXPECT_TRUE(m_browser->navigateCalls.empty());
    // An entry without a record is no back link either.
    BackLinkMap::Instance().Clear(m_frame);
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"");
    ClickLink(m_band.Get());
    EXPECT_TRUE(m_browser->navigateCalls.empty());
}

// Checks the label, the font and the navigation, and then which messages do not count as a click.
TEST_F(DeskBand, ShowsTheBackLinkAndAClickGoesBack)
{
    // The record has to be set before ShowDW, because that is when the label is made.
    BackLinkMap::Instance().Set(m_frame, kCamera);
    m_band = SitedBand(m_browser.Get());
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    const auto& link = Impl(m_band.Get()).Link();
    EXPECT_EQ(link.Label(), L"Go back to Lumix DMC-FZ8 at www.fotoshop.example");
    // The frame answers WM_GETFONT with this font, so the link must have asked the browser's
    // window for it.
    EXPECT_EQ(SendMessage(link.Window(), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(g_frameFont))
        << "the link has the browser window's font";

    ClickLink(m_band.Get());
    ASSERT_EQ(m_browser->navigateCalls.size(), 1u);
    const auto& call = m_browser->navigateCalls[0];
    EXPECT_EQ(call.url, kCamera.url);
    // The optional arguments are passed as the integer 0, not left empty. The default of -1 makes
    // a value that cannot be read as a number fail here instead of passing for 0.
    for (const VARIANT* v : {&call.flags, &call.targetFrame, &call.postData, &call.headers}) {
        EXPECT_EQ(v->vt, VT_I4);
        EXPECT_EQ(platform::com::VariantLong(v, -1), 0);
    }
    // The command from the link does the same.
    SendMessage(BandWindow(m_band.Get()), WM_COMMAND, MAKEWPARAM(CVantroBand::kLinkId, 0),
                reinterpret_cast<LPARAM>(link.Window()));
    ASSERT_EQ(m_browser->navigateCalls.size(), 2u);
    EXPECT_EQ(m_browser->navigateCalls[1].url, kCamera.url);
    // Other commands are not the link's click.
    SendMessage(BandWindow(m_band.Get()), WM_COMMAND, MAKEWPARAM(CVantroBand::kLinkId, 1), 0);
    // The command before this one has the link's id but another notification code, this one
    // another id. Both parts have to match for the band to navigate.
    SendMessage(BandWindow(m_band.Get()), WM_COMMAND, MAKEWPARAM(CVantroBand::kLinkId + 1, 0), 0);
    EXPECT_EQ(m_browser->navigateCalls.size(), 2u);
    // A release without a press on the link is no click.
    SendMessage(link.Window(), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(m_browser->navigateCalls.size(), 2u);
}

// The label and the click read the map at different times: the label when the band is shown, the
// click when it happens. In between, the label may name the camera while the click already opens
// the phone's address.
TEST_F(DeskBand, LabelIsRefreshedOnlyWhenShown)
{
    BackLinkMap::Instance().Set(m_frame, kCamera);
    m_band = SitedBand(m_browser.Get());
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    BackLinkMap::Instance().Set(m_frame, kPhone);
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"Go back to Lumix DMC-FZ8 at www.fotoshop.example");
    // The click reads the map at the time of the click.
    ClickLink(m_band.Get());
    ASSERT_EQ(m_browser->navigateCalls.size(), 1u);
    EXPECT_EQ(m_browser->navigateCalls[0].url, kPhone.url);
    // Hiding does not touch the label. Showing the band again is what brings in the new record.
    ASSERT_EQ(m_band->ShowDW(FALSE), S_OK);
    EXPECT_FALSE(IsWindowVisible(BandWindow(m_band.Get())));
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    EXPECT_TRUE(IsWindowVisible(BandWindow(m_band.Get())));
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"Go back to Nokia 6300 at handy.example");
    // Without a record the label stays as it was; a click does nothing.
    BackLinkMap::Instance().Clear(m_frame);
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"Go back to Nokia 6300 at handy.example");
    ClickLink(m_band.Get());
    EXPECT_EQ(m_browser->navigateCalls.size(), 1u);
}

TEST_F(DeskBand, LabelInGerman)
{
    // The language comes from the environment, so it has to be set before the band makes its
    // label.
    m_env.env().Set("LC_ALL", "de_DE.UTF-8");
    BackLinkMap::Instance().Set(m_frame, kPhone);
    m_band = SitedBand(m_browser.Get());
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"Zurück zum Nokia 6300 auf handy.example");
}

// Only the link's width follows the band. Its position and its height of 21 stay fixed.
TEST_F(DeskBand, ResizingKeepsTheLinkInPlaceAndStretchesIt)
{
    m_band = SitedBand(m_browser.Get());
    HWND hwnd = BandWindow(m_band.Get());
    HWND link = Impl(m_band.Get()).Link().Window();
    // The last width leaves the link a single pixel, 31 - 30 = 1, the narrowest case that still
    // has a positive width.
    for (int width : {500, 1024, 200, 31}) {
        ASSERT_TRUE(MoveWindow(hwnd, 0, 0, width, 27, true));
        const RECT l = InParent(link);
        EXPECT_EQ(l.left, 30) << width;
        EXPECT_EQ(l.top, 7) << width;
        EXPECT_EQ(l.right - l.left, width - 30) << width;
        EXPECT_EQ(l.bottom - l.top, 21) << width;
    }
    // Moving without resizing changes nothing of the link.
    ASSERT_TRUE(MoveWindow(hwnd, 10, 0, 31, 27, true));
    EXPECT_EQ(InParent(link).left, 30);
}

// The back link belongs to the frame window and not to a tab, so both bands show the record set
// last. The navigation belongs to the tab: each band sends its own browser back.
TEST_F(DeskBand, TabsOfOneWindowShareTheBackLink)
{
    // Two tabs of one frame window, each with its browser; the bar shows what came last.
    auto secondTab = CFakeBrowser::Create(m_frame);
    HWND otherFrame = CreateWindowEx(0, L"TestBrowserFrame", L"Other", WS_VISIBLE, 0, 0, 400, 300, nullptr, 0, nullptr,
                                     nullptr);
    // Each tab's bar has its own place in the frame.
    HWND secondHost = CreateWindowEx(0, L"TestBrowserFrame", L"", WS_CHILD | WS_VISIBLE, 0, 80, 640, 27, m_frame, 0,
                                     nullptr, nullptr);
    m_band = SitedBand(m_browser.Get());
    auto secondBand = SitedBand(secondTab.Get(), secondHost);
    BackLinkMap::Instance().Set(m_frame, kCamera); // page check in the first tab
    BackLinkMap::Instance().Set(m_frame, kPhone);  // then in the second tab
    // The other window's record is written last of all. If the map did not keep the windows apart,
    // both bands would show the camera.
    BackLinkMap::Instance().Set(otherFrame, kCamera); // another window has its own
    for (IDeskBand* band : {m_band.Get(), secondBand.Get()}) {
        ASSERT_EQ(band->ShowDW(TRUE), S_OK);
        EXPECT_EQ(Impl(band).Link().Label(), L"Go back to Nokia 6300 at handy.example");
    }
    ClickLink(m_band.Get());
    ASSERT_EQ(m_browser->navigateCalls.size(), 1u) << "the first tab's browser goes back";
    EXPECT_EQ(m_browser->navigateCalls[0].url, kPhone.url);
    EXPECT_TRUE(secondTab->navigateCalls.empty());
    ClickLink(secondBand.Get());
    ASSERT_EQ(secondTab->navigateCalls.size(), 1u);
    EXPECT_EQ(secondTab->navigateCalls[0].url, kPhone.url);
    secondBand = nullptr;
    // The fixture destroys only its own frame, so this one has to be removed here.
    DestroyWindow(otherFrame);
}

TEST_F(DeskBand, CloseDestroysTheWindow)
{
    m_band = SitedBand(m_browser.Get());
    // Both handles are fetched before closing, since the band no longer gives them out afterwards.
    HWND hwnd = BandWindow(m_band.Get());
    HWND link = Impl(m_band.Get()).Link().Window();
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    ASSERT_EQ(m_band->CloseDW(0), S_OK);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(link));
    EXPECT_EQ(BandWindow(m_band.Get()), nullptr);
    EXPECT_TRUE(GetChildWindows(m_barHost).empty());
    EXPECT_EQ(m_band->CloseDW(0), S_OK) << "closing twice is harmless";
    EXPECT_EQ(m_band->ShowDW(TRUE), S_OK) << "showing a closed band is harmless";
    // The site outlasts the window, so a host may still detach the band after closing it.
    EXPECT_EQ(Site(m_band.Get(), nullptr), S_OK);
}

TEST_F(DeskBand, ReleasingTheBandTakesItsWindowAlong)
{
    m_band = SitedBand(m_browser.Get());
    HWND hwnd = BandWindow(m_band.Get());
    // This is the last reference, so the band is destroyed at this point and has to take its
    // window along.
    m_band = nullptr;
    EXPECT_FALSE(IsWindow(hwnd)) << "no window may be left pointing at a destroyed band";
    EXPECT_TRUE(GetChildWindows(m_barHost).empty());
}

// The host may go before the band. Its window then disappears without a CloseDW, and later calls
// on the band have to cope with that and still return S_OK.
TEST_F(DeskBand, ParentWindowDestroyedFirst)
{
    m_band = SitedBand(m_browser.Get());
    HWND hwnd = BandWindow(m_band.Get());
    DestroyWindow(m_barHost);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(m_band->ShowDW(TRUE), S_OK);
    EXPECT_EQ(m_band->CloseDW(0), S_OK);
    m_band = nullptr;
}

TEST_F(DeskBand, SiteWithoutBrowserShowsNothingAndIgnoresClicks)
{
    BackLinkMap::Instance().Set(m_frame, kCamera);
    m_band = NewBand();
    // The site has a window but does not offer IServiceProvider, so the band cannot reach the
    // browser although the site holds one.
    auto site = CFakeBarSite::Create(m_barHost, m_browser.Get(), true, false);
    ASSERT_EQ(Site(m_band.Get(), site->AsUnknown()), S_OK) << "the browser is optional";
    ASSERT_NE(BandWindow(m_band.Get()), nullptr);
    ASSERT_EQ(m_band->ShowDW(TRUE), S_OK);
    // A record exists for the frame, but without a browser the band does not find it, and the
    // label stays empty.
    EXPECT_EQ(Impl(m_band.Get()).Link().Label(), L"");
    ClickLink(m_band.Get());
    EXPECT_TRUE(m_browser->navigateCalls.empty());
}

TEST_F(DeskBand, OtherWindowMethods)
{
    m_band = SitedBand(m_browser.Get());
    EXPECT_EQ(m_band->ContextSensitiveHelp(TRUE), E_NOTIMPL);
    EXPECT_EQ(m_band->ResizeBorderDW(nullptr, nullptr, FALSE), E_NOTIMPL);
    // A missing place for the result is an error here, while GetBandInfo accepts a null structure.
    EXPECT_EQ(m_band->GetWindow(nullptr), E_POINTER);
}

} // namespace
