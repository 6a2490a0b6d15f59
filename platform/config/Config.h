#pragma once
// The deployment configuration: the hosts of the outside servers and the services' namespaces
// and credentials, one file of "name=value" lines (UTF-8; blank lines and lines starting with
// "#" are ignored; blanks around names and values are dropped; a later line for the same name
// wins). Its path is $VANTRO_CONFIG, else "vantro.conf" beside the module that holds this
// code. Every name has a default (placeholder hosts under ".example"), so a missing file or
// line still gives a value.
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

// Where the deployment configuration is read from.
std::filesystem::path DeploymentConfigPath();

// The value of `name` in the deployment configuration. The file is read again whenever its
// path, size or modification time changed; problems are reported once per reading.
std::wstring GetConfigValue(std::string_view name);

// The current deployment configuration as a whole.
CConfig LoadDeploymentConfig();

}  // namespace platform
