/*
 * Asks the dynamic loader which loaded binary contains an address and returns its resolved path,
 * or an empty result if none does.
 */
#include "platform/config/ModulePath.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {

namespace fs = std::filesystem;

BinaryFile BinaryHolding(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return {};
  std::error_code ec;
  // The loader leaves the main program's name empty.
  if (!map || !map->l_name || !*map->l_name) {  // the program itself
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return {ec ? fs::path() : self, true};
  }
  fs::path module = fs::canonical(map->l_name, ec);
  return {ec ? fs::absolute(map->l_name, ec) : module, false};
}

}  // namespace platform
