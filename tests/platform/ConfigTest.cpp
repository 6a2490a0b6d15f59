#include "platform/config/Config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/core/TempEnv.h"

namespace {

using platform::CConfig;
namespace config = platform::config;

TEST(Config, DefaultsArePlaceholderHosts) {
  const CConfig c = CConfig::Parse("");
  for (auto name : {config::kUpdateHost, config::kWebHost, config::kPartnerHost, config::kShoppingHost,
                    config::kPangoraHostDe, config::kPangoraHostUk, config::kPangoraHostIt, config::kPangoraImageHost}) {
    const std::wstring v = c.Get(name);
    ASSERT_GE(v.size(), 8u) << name;
    EXPECT_EQ(v.substr(v.size() - 8), L".example") << name;
    EXPECT_FALSE(c.IsSet(name));
  }
  for (const auto& e : platform::DeploymentSchema()) EXPECT_FALSE(c.Get(e.name).empty()) << e.name;
  EXPECT_TRUE(c.Problems().empty());
}

TEST(Config, LinesSetValues) {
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
  EXPECT_EQ(platform::GetConfigValue(config::kUpdateHost), L"127.0.0.1:22");
  ::unsetenv("VANTRO_CONFIG");
  // Without the variable: beside the module that holds the code, here this test program.
  EXPECT_EQ(platform::DeploymentConfigPath(),
            std::filesystem::canonical("/proc/self/exe").parent_path() / "vantro.conf");
}

}  // namespace
