/*
 * Checks how deployment settings are parsed and how the process-wide lookup finds and re-reads its
 * file. The first tests hand text straight to CConfig::Parse and inspect values, IsSet and
 * Problems without touching a file. The middle ones point VANTRO_CONFIG at a file in a temporary
 * folder, read it through GetConfigValue and unset the variable at the end. The last runs a built
 * program as a child, because the search order depends on where the executable lies.
 */
#include "platform/config/Config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/core/TempEnv.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::CConfig;
namespace config = platform::config;

TEST(Config, DefaultsArePlaceholderHosts) {
  const CConfig c = CConfig::Parse("");
  for (auto name : {config::kUpdateHost, config::kWebHost, config::kPartnerHost, config::kShoppingHost,
                    config::kPangoraHostDe, config::kPangoraHostUk, config::kPangoraHostIt, config::kPangoraImageHost}) {
    const std::wstring v = c.Get(name);
    // The length is asserted first: for a shorter value size() - 8 would wrap around and substr
    // would throw. The suffix ".example" is eight characters long.
    ASSERT_GE(v.size(), 8u) << name;
    EXPECT_EQ(v.substr(v.size() - 8), L".example") << name;
    // Get returns a default, yet IsSet stays false, so a caller can tell a default from a
    // configured value.
    EXPECT_FALSE(c.IsSet(name));
  }
  for (const auto& e : platform::DeploymentSchema()) EXPECT_FALSE(c.Get(e.name).empty()) << e.name;
  EXPECT_TRUE(c.Problems().empty());
}

TEST(Config, LinesSetValues) {
  // The text opens with a UTF-8 byte order mark, mixes CRLF with LF and ends without a newline.
  // The bytes C3 A4 are one UTF-8 character and must come out as the single wide character U+00E4.
  const CConfig c = CConfig::Parse(
      "\xEF\xBB\xBF# deployment for the demo\r\n"
      "update.host = 127.0.0.1:8123\r\n"
      "\n"
      "   web.host=127.0.0.1:8124   \n"
      "pangora.own.password=p=a ss\xC3\xA4\n"
      "partner.host=\n"
      "web.host=127.0.0.1:9000");
  EXPECT_EQ(c.Get(config::kUpdateHost), L"127.0.0.1:8123");
  EXPECT_EQ(c.Get(config::kWebHost), L"127.0.0.1:9000") << "the later line wins";
  EXPECT_EQ(c.Get(config::kPangoraOwnPassword), L"p=a ss\u00e4") << "only the first = splits";
  EXPECT_EQ(c.Get(config::kPartnerHost), L"") << "an empty value is a value";
  EXPECT_TRUE(c.IsSet(config::kPartnerHost));
  EXPECT_TRUE(c.Problems().empty());
  EXPECT_EQ(c.Get("no.such.name"), L"");
}

TEST(Config, BadLinesAreReportedByNumberWithoutTheirText) {
  const CConfig c = CConfig::Parse(
      "update.host=ok\n"
      "secret-without-equals\n"
      "unknown.name=s3cr3t\n"
      "bad name=s3cr3t\n"
      "=s3cr3t\n");
  const auto& p = c.Problems();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].line, 2);
  EXPECT_EQ(p[1].line, 3);
  // The unknown name is quoted to help find the line, but the value after the "=" is not, since
  // values can be passwords.
  EXPECT_NE(p[1].message.find("unknown.name"), std::string::npos);
  EXPECT_EQ(p[2].line, 4);
  EXPECT_EQ(p[3].line, 5);
  for (const auto& one : p) {
    EXPECT_EQ(one.message.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(one.message.find("secret-without"), std::string::npos);
  }
  EXPECT_EQ(c.Get(config::kUpdateHost), L"ok");
}

TEST(Config, FileFromTheEnvironmentIsReReadWhenItChanges) {
  vantro::test::CTempEnv env;
  const auto path = env.dir() / "vantro.conf";
  ::setenv("VANTRO_CONFIG", path.c_str(), 1);
  EXPECT_EQ(platform::DeploymentConfigPath(), path);
  EXPECT_EQ(platform::GetConfigValue(config::kUpdateHost), L"update.vantro.example") << "missing file: defaults";
  { std::ofstream(path) << "update.host=127.0.0.1:1\n"; }
  EXPECT_EQ(platform::GetConfigValue(config::kUpdateHost), L"127.0.0.1:1");
  { std::ofstream(path) << "update.host=127.0.0.1:22\n"; }
  // The new text is one byte longer than the old, so the two versions differ in size even if both
  // writes get the same modification time.
  EXPECT_EQ(platform::GetConfigValue(config::kUpdateHost), L"127.0.0.1:22");
  ::unsetenv("VANTRO_CONFIG");
}

TEST(Config, ProblemsNameTheFileThatIsReadThroughALink) {
  vantro::test::CTempEnv env;
  const auto real = env.dir() / "etc" / "vantro.conf";
  std::filesystem::create_directories(real.parent_path());
  { std::ofstream(real) << "update.host=127.0.0.1:1\nno equals sign\n"; }
  std::filesystem::create_symlink(real, env.dir() / "vantro.conf");
  ::setenv("VANTRO_CONFIG", (env.dir() / "vantro.conf").c_str(), 1);
  // Capturing starts before the lookup, because problems are written to stderr while the lookup
  // reads the file.
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::GetConfigValue(config::kUpdateHost), L"127.0.0.1:1");
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("VANTRO_CONFIG");
  // The expected path is the link's target, made canonical because the temporary folder may itself
  // lie behind a link.
  EXPECT_EQ(err, "vantro config: " + std::filesystem::canonical(real).string() + ":2: malformed line (no \"=\")\n");
}

// Without VANTRO_CONFIG a program reads the file beside it, else the one of its installation's
// module folder.
TEST(Config, AProgramReadsTheFileBesideItElseItsInstallationsModuleFolder) {
  // Each row lists the files present and the one the program must name. The rows drop the
  // highest-ranking file one by one; with none left, the path beside the program is still
  // reported.
  struct Case {
    std::vector<std::string> present;
    std::string read;
  } cases[] = {
      {{"bin/vantro.conf", "lib/vantro/vantro.conf", "lib/vantro.conf"}, "bin/vantro.conf"},
      {{"lib/vantro/vantro.conf", "lib/vantro.conf"}, "lib/vantro/vantro.conf"},
      {{"lib/vantro.conf"}, "lib/vantro.conf"},
      {{}, "bin/vantro.conf"},
  };
  for (const auto& c : cases) {
    vantro::test::TestEnvironment env;
    // An inherited VANTRO_CONFIG would take the place of the search under test.
    env.env().Unset("VANTRO_CONFIG");
    const auto install = env.root() / "install";
    std::filesystem::create_directories(install / "bin");
    std::filesystem::copy_file(vantro::test::BuildProgram("vantro-settings"), install / "bin" / "vantro-settings");
    for (const auto& file : c.present) {
      std::filesystem::create_directories((install / file).parent_path());
      std::ofstream(install / file) << "update.host=127.0.0.1:1\n";
    }
    const auto result = vantro::test::RunProcess({(install / "bin" / "vantro-settings").string()});
    // The newline is part of the match, so a longer path that merely starts with the expected one
    // does not pass.
    EXPECT_NE(result.out.find("Configuration: " + (install / c.read).string() + "\n"), std::string::npos)
        << c.read << "\n" << result.out << result.err;
  }
}

}  // namespace
