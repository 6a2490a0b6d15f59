// Key and value names come from outside (registration scripts, the registry tool): whatever
// bytes they hold, a key and a value made with them must read back and must stay inside the
// registry's root folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

// A private registry root for the run, removed at exit.
struct CSandbox {
  CSandbox() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantro-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    ::setenv("VANTRO_REGISTRY", (dir / "root").c_str(), 1);
  }
  ~CSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

const std::filesystem::path& Sandbox() {
  static CSandbox sandbox;
  return sandbox.dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  const std::filesystem::path box = Sandbox();
  const std::wstring name = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, name, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    std::uint32_t v = 0;
    if (RegSetDword(key, name, 42) == ERROR_SUCCESS) {
      if (RegQueryDword(key, name, &v) != ERROR_SUCCESS || v != 42) std::abort();
    } else if (name.size() <= kMaxValueNameLength) {
      std::abort();
    }
    RegCloseKey(key);
    RegDeleteTree(HKEY_CURRENT_USER, name);
  }
  // Nothing may appear beside the root folder.
  for (const auto& entry : std::filesystem::directory_iterator(box))
    if (entry.path().filename() != "root") std::abort();
  return 0;
}
