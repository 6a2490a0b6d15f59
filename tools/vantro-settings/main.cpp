// Shows the add-on's settings as the add-on reads them (defaults filled in), its folders and
// its configuration file, writing each step to the developer log.
//   vantro-settings                  show
//   vantro-settings --attach         also record an attachment (lastupdate = now), telling
//                                    first whether the weekly version check would be due
//   vantro-settings --protected-mode show (and record) what an add-on in a protected-mode
//                                    browser reads: the settings below the writable key, the
//                                    low-integrity data folder
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "addon/core/DiagnosticLog.h"
#include "addon/core/Settings.h"
#include "addon/core/VistaSupport.h"
#include "platform/config/Config.h"
#include "platform/ieframe/ProtectedMode.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

namespace {

std::string N(const std::wstring& w) { return platform::WideToNarrow(w); }

void Row(const char* name, const std::string& value) { std::printf("  %-14s %s\n", name, value.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  bool attach = false;
  std::optional<platform::CProtectedModeProcess> protectedMode;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--attach") == 0) {
      attach = true;
    } else if (std::strcmp(argv[i], "--protected-mode") == 0) {
      if (!protectedMode) protectedMode.emplace();
    } else {
      std::fprintf(stderr, "usage: vantro-settings [--attach] [--protected-mode]\n");
      return 1;
    }
  }
  VANTRO_LOG_INFO(L"ShowSettings>> started");
  const bool isProtected = vantro::VistaSupport().IsProtectedMode();
  std::printf("Settings (HKEY_CURRENT_USER\\%sSoftware\\Vantro):\n",
              isProtected ? N(std::wstring(platform::kProtectedModeWritableKey) + L"\\").c_str() : "");
  const std::uint32_t lastUpdate = vantro::GetLastUpdate();
  Row("lastupdate", std::to_string(lastUpdate));
  Row("lastdownload", std::to_string(vantro::GetLastDownload()));
  Row("firststart", vantro::GetFirstStart() ? "true" : "false");
  Row("showdemo", vantro::GetShowDemo() ? "true" : "false");
  Row("toastmethod", std::to_string(vantro::GetToastMethod()));
  Row("partnerId", "\"" + N(vantro::GetPartnerId()) + "\"");
  Row("chash", "\"" + N(vantro::GetCHash()) + "\"");
  VANTRO_LOG_INFO(L"ShowSettings>> toastmethod: %d, partner id: [%s]", vantro::GetToastMethod(),
                  vantro::GetPartnerId());
  std::printf("Data folder:   %s\n", N(vantro::GetDataFolder()).c_str());
  std::printf("Add-on folder: %s\n", N(vantro::GetAddonFolder()).c_str());
  std::printf("Configuration: %s\n", platform::DeploymentConfigPath().c_str());
  if (attach) {
    const platform::Time32 now = platform::Now32();
    const bool due = platform::IsDue(now, lastUpdate);
    std::printf("Attachment at %u: version check %s\n", now, due ? "due" : "not due");
    VANTRO_LOG_INFO(L"ShowSettings>> attachment, version check due: %d", due ? 1 : 0);
    vantro::SetLastUpdate(now);
  }
  VANTRO_LOG_INFO(L"ShowSettings>> finished");
  return 0;
}
