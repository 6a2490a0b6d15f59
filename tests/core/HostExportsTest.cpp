// A host program provides the protected-mode functions to the module it loads by exporting
// them by name; this test program is such a host (linked with exported symbols).
#include <gtest/gtest.h>

#include "addon/core/Settings.h"
#include "addon/core/VistaSupport.h"
#include "tests/core/TempEnv.h"

extern "C" std::int32_t IEIsProtectedModeProcess(std::int32_t* isProtected) {
  *isProtected = 0;
  return platform::kResultAccessDenied;
}

extern "C" std::int32_t IEGetWriteableHKCU(platform::HKEY* key) {
  return platform::RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\HostLow", KEY_ALL_ACCESS, key) ==
                 ERROR_SUCCESS
             ? platform::kResultOk
             : platform::kResultFail;
}

namespace {

TEST(HostExports, ExportedFunctionsAreFoundByName) {
  vantro::test::CTempEnv env;
  vantro::VistaSupport vista;
  EXPECT_TRUE(vista.IsProtectedMode());
  vantro::SetPartnerId(L"from-host-low");
  platform::CRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\HostLow\\Software\\Vantro"), ERROR_SUCCESS);
  std::wstring s;
  EXPECT_EQ(platform::RegQueryString(key.get(), L"partnerId", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, L"from-host-low");
  // A provided null hides the export again.
  platform::CProvidedFunction hidden(L"ieframe.dll", "IEIsProtectedModeProcess", nullptr);
  EXPECT_FALSE(vantro::VistaSupport().IsProtectedMode());
}

}  // namespace
