#pragma once
// A private temporary folder for one test, with the registry root, HOME and the XDG folders
// pointed into it, so tests run in parallel without meeting.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vantro::test {

class CTempEnv {
 public:
  CTempEnv() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantro-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    m_dir = made ? made : tmpl;
    ::setenv("VANTRO_REGISTRY", (m_dir / "registry").c_str(), 1);
    ::setenv("HOME", (m_dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_dir / "home/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_dir / "home/.config").c_str(), 1);
  }
  ~CTempEnv() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  CTempEnv(const CTempEnv&) = delete;
  CTempEnv& operator=(const CTempEnv&) = delete;

  const std::filesystem::path& dir() const { return m_dir; }

  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path m_dir;
};

}  // namespace vantro::test
