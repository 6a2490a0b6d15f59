#include "platform/config/Config.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/text/Text.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

}  // namespace

CConfig CConfig::Parse(std::string_view text, std::span<const ConfigEntry> schema) {
  CConfig config;
  for (const auto& e : schema) config.m_items.push_back({std::string(e.name), std::wstring(e.defaultValue), false});
  int lineNo = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      config.m_problems.push_back({lineNo, "malformed line (no \"=\")"});
      continue;
    }
    const std::string_view name = Trim(line.substr(0, eq));
    if (!ValidName(name)) {
      config.m_problems.push_back({lineNo, "malformed name"});
      continue;
    }
    auto it = std::find_if(config.m_items.begin(), config.m_items.end(),
                           [&](const Item& i) { return i.name == name; });
    if (it == config.m_items.end()) {
      config.m_problems.push_back({lineNo, "unknown name \"" + std::string(name) + "\""});
      continue;
    }
    it->value = Utf8ToWide(Trim(line.substr(eq + 1)));
    it->set = true;
  }
  return config;
}

std::wstring CConfig::Get(std::string_view name) const {
  for (const auto& i : m_items)
    if (i.name == name) return i.value;
  return {};
}

bool CConfig::IsSet(std::string_view name) const {
  for (const auto& i : m_items)
    if (i.name == name) return i.set;
  return false;
}

std::filesystem::path DeploymentConfigPath() {
  if (const char* env = std::getenv("VANTRO_CONFIG"); env && *env) return env;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DeploymentConfigPath), &info) && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    std::filesystem::path module = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) module = info.dli_fname;
    return module.parent_path() / "vantro.conf";
  }
  return "vantro.conf";
}

namespace {

struct Cache {
  std::mutex lock;
  bool loaded = false;
  std::filesystem::path path;
  off_t size = -1;
  struct timespec mtime {};
  CConfig config = CConfig::Parse("");
};

Cache& GetCache() {
  static Cache* cache = new Cache();
  return *cache;
}

}  // namespace

CConfig LoadDeploymentConfig() {
  Cache& c = GetCache();
  const std::filesystem::path path = DeploymentConfigPath();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  std::lock_guard<std::mutex> guard(c.lock);
  const off_t size = exists ? st.st_size : -1;
  if (c.loaded && c.path == path && c.size == size && c.mtime.tv_sec == st.st_mtim.tv_sec &&
      c.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return c.config;
  std::string text;
  if (exists) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  c.config = CConfig::Parse(text);
  c.loaded = true;
  c.path = path;
  c.size = size;
  c.mtime = exists ? st.st_mtim : timespec{};
  for (const auto& p : c.config.Problems())
    std::fprintf(stderr, "vantro config: %s:%d: %s\n", path.c_str(), p.line, p.message.c_str());
  return c.config;
}

std::wstring GetConfigValue(std::string_view name) { return LoadDeploymentConfig().Get(name); }

}  // namespace platform
