// Do-nothing versions of functions whose real implementations have not landed yet. Each one is
// removed as soon as its real implementation arrives.
#include "addon/core/ShopRecognition.h"
#include "addon/core/VantroHelper.h"
#include "addon/display/Overlay.h"
#include "addon/display/ToastMethods.h"

namespace vantro {

// Wait for CVantroHelper: they read its browser, offers and coupons.
void CToastMethodLayer::Show(CVantroHelper*) {}
void CToastMethodBackLink::Show(CVantroHelper*) {}
void CToastMethodBackLink::Hide(CVantroHelper*) {}
HRESULT BuildOverlay(IDispatch*, CVantroHelper*, int) { return E_FAIL; }

// Shop recognition: thin wrappers until the shop recognition's own land.
PageState CVantroHelper::FindShopForUrl(const std::wstring& url, ShopRecord& shop)
{
    ShopClassification result = ClassifyUrl(m_dataFolder + L"vantro.db", url, SystemLanguageCode());
    if (result.IsProductPage()) {
        shop = result.Match();
        return ProductPage;
    }
    return result.IsShop() ? ShopSite : Idle;
}
void CVantroHelper::LoadCoupons(const std::wstring& url) { FindCouponsForUrl(m_dataFolder + L"vantro.db", url, m_coupons); }
void CVantroHelper::CheckPage() {}

} // namespace vantro
