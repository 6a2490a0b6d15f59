/*
 * Turns "name=value" text into a CConfig and finds and caches the file for a given binary.
 * LoadDeploymentConfigFor gets the path from DeploymentConfigPathFor, which uses BinaryHolding to
 * learn where the calling code lives, then compares the file's size and time with the cached entry
 * and parses only on a difference. The cache is shared by all threads under one mutex, and callers
 * receive their own copy of the configuration.
 */
#include "platform/config/Config.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/text/Text.h"

namespace platform {
namespace {

// A carriage return is dropped only at the end, which lets files with CRLF line ends parse. The
// result is a view into the caller's text.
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
  // Every schema name gets an item up front with its default, so the lines below only overwrite
  // and a missing line needs no handling.
  for (const auto& e : schema) config.m_items.push_back({std::string(e.name), std::wstring(e.defaultValue), false});
  int lineNo = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Stepping past the newline also ends the loop: in "a=1\nb=2" (7 bytes) start goes 0, 4, 8.
    start = end + 1;
    ++lineNo;
    // A UTF-8 byte order mark would otherwise become part of the first name and make it malformed.
    if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" separates, so "k=a=b" gives k the value "a=b".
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
      // Quoting the name is possible here because ValidName has limited its characters; the
      // malformed cases above report no text.
      config.m_problems.push_back({lineNo, "unknown name \"" + std::string(name) + "\""});
      continue;
    }
    // An empty value counts as set and replaces the default.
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

namespace {

namespace fs = std::filesystem;

struct Binary {
  fs::path file;  // empty when unknown
  bool program = false;
};

// The program or module that holds the address.
Binary BinaryHolding(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return {};
  std::error_code ec;
  // The loader records an empty name for the main program, so its path has to come from /proc.
  if (!map || !map->l_name || !*map->l_name) {  // the program itself
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return {ec ? fs::path() : self, true};
  }
  fs::path module = fs::canonical(map->l_name, ec);
  return {ec ? fs::absolute(map->l_name, ec) : module, false};
}

}  // namespace

fs::path DeploymentConfigPathFor(const void* addressInBinary) {
  // An empty variable counts as unset. A non-empty one wins without a check that the file exists.
  if (const char* env = std::getenv("VANTRO_CONFIG"); env && *env) return env;
  const Binary binary = BinaryHolding(addressInBinary);
  // With the binary unknown, the name is relative to the current directory.
  if (binary.file.empty()) return "vantro.conf";
  const fs::path folder = binary.file.parent_path();
  fs::path beside = folder / "vantro.conf";
  std::error_code ec;
  if (binary.program && !fs::exists(beside, ec)) {
    // For a program in /opt/x/bin this tries /opt/x/lib/vantro, then /opt/x/lib. If neither has
    // the file, the path beside the program is returned even though nothing is there.
    for (const fs::path& modules : {folder.parent_path() / "lib" / "vantro", folder.parent_path() / "lib"})
      if (fs::exists(modules / "vantro.conf", ec)) return modules / "vantro.conf";
  }
  return beside;
}

namespace {

struct CachedFile {
  // -1 stands for a missing file, so absence is cached too and the file's later appearance shows
  // as a change.
  off_t size = -1;
  struct timespec mtime {};
  CConfig config = CConfig::Parse("");
};

struct Cache {
  std::mutex lock;
  std::map<fs::path, CachedFile> files;
};

Cache& GetCache() {
  // Never deleted, so the cache stays usable by code that runs during program exit.
  static Cache* cache = new Cache();
  return *cache;
}

}  // namespace

CConfig LoadDeploymentConfigFor(const void* addressInBinary) {
  Cache& c = GetCache();
  const fs::path path = DeploymentConfigPathFor(addressInBinary);
  // Zeroed so that a missing file compares equal to the empty time stored for it below.
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Held through reading and reporting, so threads arriving together do not parse the same change
  // twice or repeat its messages.
  std::lock_guard<std::mutex> guard(c.lock);
  const off_t size = exists ? st.st_size : -1;
  auto known = c.files.find(path);
  if (known != c.files.end() && known->second.size == size && known->second.mtime.tv_sec == st.st_mtim.tv_sec &&
      known->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return known->second.config;
  std::string text;
  if (exists) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  CachedFile& entry = c.files[path];
  entry.config = CConfig::Parse(text);
  entry.size = size;
  entry.mtime = exists ? st.st_mtim : timespec{};
  std::error_code ec;
  const fs::path read = exists ? fs::canonical(path, ec) : path;  // through a symbolic link: its file
  for (const auto& p : entry.config.Problems())
    std::fprintf(stderr, "vantro config: %s:%d: %s\n", (ec ? path : read).c_str(), p.line, p.message.c_str());
  return entry.config;
}

}  // namespace platform
