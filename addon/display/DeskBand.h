#pragma once
// The add-on's explorer bar: a thin horizontal bar with one link that leads back to the last
// product page with offers in its browser window.
#include "addon/core/ClassIds.h"
#include "addon/core/MemberlessDual.h"
#include "addon/core/Module.h"
#include "platform/browser/Browser.h"
#include "platform/browser/ExplorerBar.h"
#include "platform/com/Com.h"
#include "platform/hyperlink/HyperLink.h"

namespace vantro {

// IVantroBand: the band's dual interface, with no methods of its own.
struct IVantroBand : IDispatch {
    static constexpr IID iid = IID_IVantroBand;
};

class CVantroBand final : public CMemberlessDual<IVantroBand>, public IDeskBand, public IObjectWithSite, public platform::com::CObjectRoot {
public:
    static constexpr int kLinkId = 202;
    static constexpr LONG kHeight = 27;

    explicit CVantroBand(IUnknown* outer);
    ~CVantroBand() override;
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    VANTRO_COM_DELEGATING_UNKNOWN


    // IOleWindow, IDockingWindow, IDeskBand.
    HRESULT GetWindow(HWND* phwnd) override;
    HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;
    HRESULT ShowDW(BOOL fShow) override;
    HRESULT CloseDW(DWORD dwReserved) override;
    HRESULT ResizeBorderDW(const RECT* prcBorder, IUnknown* punkToolbarSite, BOOL fReserved) override;
    HRESULT GetBandInfo(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi) override;

    // IObjectWithSite.
    HRESULT SetSite(IUnknown* pUnkSite) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;

    // The link was clicked: the window's browser goes back to the product page.
    void OnBackLinkClick();

    // For tests and the host: the link control.
    const platform::CHyperLink& Link() const { return m_link; }

protected:
    void* GetInterface(REFIID riid) override;

private:
    static void RegisterBandClass();
    static LRESULT BandWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND BrowserWindow() const;

    CModuleReference m_moduleReference;
    HWND m_hwnd = nullptr;
    DWORD m_bandId = 0;
    DWORD m_viewMode = 0;
    POINTL m_minSize{0, 0};
    POINTL m_maxSize{-1, -1};
    POINTL m_integral{1, 1};
    POINTL m_actual{0, 0};
    wchar_t m_title[256] = {};
    DWORD m_modeFlags = DBIMF_NORMAL;
    CComPtr<IUnknown> m_site;
    CComPtr<IInputObjectSite> m_inputSite;
    CComPtr<IWebBrowser2> m_browser;
    platform::CHyperLink m_link;
};

} // namespace vantro
