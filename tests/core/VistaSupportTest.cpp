#include "addon/core/VistaSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include "addon/core/Settings.h"
#include "tests/core/TempEnv.h"

namespace {

using namespace platform;
using vantro::test::CTempEnv;

// The browser's protected-mode functions as a test provides them.
std::atomic<std::int32_t> g_protectedResult{0};
std::atomic<std::int32_t> g_protectedAnswer{1};
std::atomic<int> g_writeableMode{0};  // 0 succeed, 1 fail, 2 throw

// Fills in the answer even when the result is a failure, so a test can show that the answer is
// then ignored.
std::int32_t FakeIsProtected(std::int32_t* answer) {
  *answer = g_protectedAnswer;
  return g_protectedResult;
}

std::int32_t FakeWriteableHKCU(HKEY* key) {
  if (g_writeableMode == 1) return kResultFail;
  if (g_writeableMode == 2) throw std::runtime_error("refused");
  return RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\LowRegistry", KEY_READ | KEY_WRITE, key) == ERROR_SUCCESS
             ? kResultOk
             : kResultFail;
}

class VistaSupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive a test: the table in ProtectedModeAnswers ends on kResultInvalidArg,
    // which would turn protected mode off for whichever test ran next.
    g_protectedResult = kResultOk;
    g_protectedAnswer = 1;
    g_writeableMode = 0;
  }
  CTempEnv m_env;
};

class ProtectedMode {
 public:
  ProtectedMode()
      : m_isProtected(L"ieframe.dll", "IEIsProtectedModeProcess", reinterpret_cast<void*>(&FakeIsProtected)),
        m_writeable(L"ieframe.dll", "IEGetWriteableHKCU", reinterpret_cast<void*>(&FakeWriteableHKCU)) {}

 private:
  CProvidedFunction m_isProtected;
  CProvidedFunction m_writeable;
};

// A failed ASSERT_EQ leaves only this helper; the calling test records the failure and goes on.
void PutToastMethod(HKEY root, std::uint32_t v) {
  CRegKey key;
  ASSERT_EQ(key.Create(root, L"Software\\Vantro"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), L"toastmethod", v), ERROR_SUCCESS);
}

TEST_F(VistaSupportTest, WithoutProtectedModeFunctions) {
  vantro::VistaSupport vista;
  EXPECT_FALSE(vista.IsProtectedMode());
  EXPECT_EQ(vista.GetWritableHKCU(), HKEY_CURRENT_USER);
  EXPECT_EQ(vantro::GetSettingsRoot(), HKEY_CURRENT_USER);
}

TEST_F(VistaSupportTest, ProtectedModeAnswers) {
  ProtectedMode provided;
  // The answer counts only with kResultOk: a failure with answer 1 is still false, while a refusal
  // with answer 0 is true.
  struct Case {
    std::int32_t result;
    std::int32_t answer;
    bool expected;
  } cases[] = {
      {kResultOk, 1, true},
      {kResultOk, 0, false},
      {kResultAccessDenied, 0, true},  // refused the question: counts as protected
      {kResultFail, 1, false},
      {kResultInvalidArg, 1, false},
  };
  for (const auto& c : cases) {
    g_protectedResult = c.result;
    g_protectedAnswer = c.answer;
    // Created after the globals are set, so it sees this case whether it asks at construction or
    // later.
    vantro::VistaSupport vista;
    EXPECT_EQ(vista.IsProtectedMode(), c.expected) << std::hex << c.result << " " << c.answer;
  }
}

TEST_F(VistaSupportTest, ProtectedSettingsLiveBelowTheWritableKey) {
  PutToastMethod(HKEY_CURRENT_USER, 4);
  {
    ProtectedMode provided;
    g_protectedResult = kResultAccessDenied;  // one of the two functions fails
    // The 4 stored above is out of reach and the writable key is still empty, so 3 is what comes
    // back when no value is stored.
    EXPECT_EQ(vantro::GetToastMethod(), 3) << "the value directly under HKEY_CURRENT_USER is not seen";
    HKEY low = nullptr;
    // The same path that FakeWriteableHKCU opens, so the 7 lands in
    // Software\LowRegistry\Software\Vantro, below the root the settings now use.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\LowRegistry", KEY_ALL_ACCESS, &low), ERROR_SUCCESS);
    PutToastMethod(low, 7);
    RegCloseKey(low);
    EXPECT_EQ(vantro::GetToastMethod(), 7);
    vantro::SetPartnerId(L"low-partner");
    EXPECT_EQ(vantro::GetPartnerId(), L"low-partner");
  }
  EXPECT_EQ(vantro::GetToastMethod(), 4) << "outside protected mode the writable key is not seen";
  EXPECT_EQ(vantro::GetPartnerId(), L"");
}

TEST_F(VistaSupportTest, FailingWritableKeyFallsBackToCurrentUser) {
  PutToastMethod(HKEY_CURRENT_USER, 4);
  ProtectedMode provided;
  for (int mode : {1, 2}) {
    // Mode 1 returns a failure code and mode 2 throws; neither may reach the caller, although
    // protected mode itself is reported as on.
    g_writeableMode = mode;
    EXPECT_EQ(vantro::GetSettingsRoot(), HKEY_CURRENT_USER) << mode;
    EXPECT_EQ(vantro::GetToastMethod(), 4) << mode;
  }
}

TEST_F(VistaSupportTest, ProtectedModeOffUsesCurrentUser) {
  PutToastMethod(HKEY_CURRENT_USER, 4);
  ProtectedMode provided;
  g_protectedAnswer = 0;
  EXPECT_EQ(vantro::GetToastMethod(), 4);
}

TEST_F(VistaSupportTest, DataFolderIsTheLowFolderWhereKnownFoldersExist) {
  const std::wstring data = (m_env.dir() / "home/.local/share").wstring();
  // A system without the known-folder function: the classic local data folder.
  EXPECT_EQ(vantro::GetDataFolder(), data);
  EXPECT_EQ(vantro::GetAddonFolder(), data + L"/Vantro/");
  CProvidedFunction knownFolders(L"shell32.dll", "SHGetKnownFolderPath",
                                 reinterpret_cast<void*>(&platform::SHGetKnownFolderPath));
  EXPECT_EQ(vantro::GetDataFolder(), data + L"-low");
  EXPECT_EQ(vantro::GetAddonFolder(), data + L"-low/Vantro/");
  {
    ProtectedMode provided;  // protected or not, the same folder
    EXPECT_EQ(vantro::GetDataFolder(), data + L"-low");
  }
}

TEST_F(VistaSupportTest, FailingKnownFolderFunctionGivesNoFolder) {
  // The unary plus turns the lambda into a plain function pointer, which the cast to void* needs.
  CProvidedFunction knownFolders(L"shell32.dll", "SHGetKnownFolderPath", reinterpret_cast<void*>(
      +[](const KNOWNFOLDERID*, std::uint32_t, void*, wchar_t** path) -> std::int32_t {
        *path = nullptr;
        return kResultFail;
      }));
  // A function that exists but fails is not replaced by the classic folder, even though
  // XDG_DATA_HOME is set here.
  EXPECT_EQ(vantro::GetDataFolder(), L"");
  EXPECT_EQ(vantro::GetAddonFolder(), L"/Vantro/");
}

TEST_F(VistaSupportTest, DataFolderFromHomeAndFailure) {
  ::unsetenv("XDG_DATA_HOME");
  // Without XDG_DATA_HOME the folder is derived from HOME, and without both there is none. The
  // next CTempEnv sets both variables again.
  EXPECT_EQ(vantro::GetDataFolder(), (m_env.dir() / "home/.local/share").wstring());
  ::unsetenv("HOME");
  EXPECT_EQ(vantro::GetDataFolder(), L"");
  EXPECT_EQ(vantro::GetAddonFolder(), L"/Vantro/");
}

}  // namespace
