// Do-nothing versions of functions whose real implementations have not landed yet. Each one is
// removed as soon as its real implementation arrives.
#include "addon/core/VantroHelper.h"
#include "addon/display/Overlay.h"
#include "addon/display/ToastMethods.h"

namespace vantro {

// Wait for CVantroHelper: they read its browser, offers and coupons.
void CToastMethodLayer::Show(CVantroHelper*) {}
void CToastMethodBackLink::Show(CVantroHelper*) {}
void CToastMethodBackLink::Hide(CVantroHelper*) {}
HRESULT BuildOverlay(IDispatch*, CVantroHelper*, int) { return E_FAIL; }

// Product names.
std::wstring CVantroHelper::ExtractProductName(ShopRecord) { return {}; }
std::wstring CVantroHelper::BuildDemoUrl() { return {}; }

} // namespace vantro
