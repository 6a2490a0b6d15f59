#pragma once
// The deployment configuration: the hosts of the outside servers and the services' namespaces
// and credentials, one file of "name=value" lines (UTF-8; blank lines and lines starting with
// "#" are ignored; blanks around names and values are dropped; a later line for the same name
// wins). Its path is $VANTRO_CONFIG, else "vantro.conf" beside the binary that reads it: the
// module's own folder for code in a module, the program's folder for a program. A program
// whose folder has none reads the one of its installation's module folder ("../lib/vantro/"
// as installed, "../lib/" in the build tree), where the module and the Updater read theirs.
// The file may be a symbolic link. Every name has a default (placeholder hosts under
// ".example"), so a missing file or line still gives a value.
//
// Values are never written to any log or message. Unknown names and malformed lines are
// reported on standard error with the file and line number (never with the line's text).
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config/ConfigNames.h"

namespace platform {

struct ConfigProblem {
  int line = 0;
  std::string message;  // never holds a value
};

class CConfig {
 public:
  // Parses `text` against the known names of `schema`.
  static CConfig Parse(std::string_view text, std::span<const ConfigEntry> schema = DeploymentSchema());

  // The value of `name`: the file's, else the default; empty for a name not in the schema.
  std::wstring Get(std::string_view name) const;
  // True when the file set the name.
  bool IsSet(std::string_view name) const;
  const std::vector<ConfigProblem>& Problems() const { return m_problems; }

 private:
  struct Item {
    std::string name;
    std::wstring value;
    bool set = false;
  };
  std::vector<Item> m_items;
  std::vector<ConfigProblem> m_problems;
};

// Where the deployment configuration is read from by the binary that holds `addressInBinary`.
std::filesystem::path DeploymentConfigPathFor(const void* addressInBinary);

// The deployment configuration as a whole of that binary. The file is read again whenever
// its size or modification time changed; problems are reported once per reading, with the
// name of the file that was read.
CConfig LoadDeploymentConfigFor(const void* addressInBinary);

namespace detail {
// An address inside the binary that calls: hidden, so every program and module has its own.
[[gnu::visibility("hidden")]] inline const void* CallingBinary() {
  static const char anchor = 0;
  return &anchor;
}
}  // namespace detail

// The same for the binary whose code calls.
[[gnu::visibility("hidden")]] inline std::filesystem::path DeploymentConfigPath() {
  return DeploymentConfigPathFor(detail::CallingBinary());
}
[[gnu::visibility("hidden")]] inline CConfig LoadDeploymentConfig() {
  return LoadDeploymentConfigFor(detail::CallingBinary());
}
// The value of `name` in the deployment configuration.
[[gnu::visibility("hidden")]] inline std::wstring GetConfigValue(std::string_view name) {
  return LoadDeploymentConfig().Get(name);
}

}  // namespace platform
