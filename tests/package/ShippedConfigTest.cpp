// The deployment file the package installs as /etc/vantro/vantro.conf: every name once, with
// the placeholder value the code falls back to, so installing it changes nothing until an
// administrator edits it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/config/Config.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ShippedConfig, SetsEveryNameOnceToItsDefault)
{
    const std::string text = vantro::test::ReadFile(vantro::test::SourceDir() / "package" / "vantro.conf");
    ASSERT_FALSE(text.empty());
    const platform::CConfig config = platform::CConfig::Parse(text);
    for (const auto& problem : config.Problems())
        ADD_FAILURE() << "line " << problem.line << ": " << problem.message;

    std::map<std::string, int> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos)
            ++lines[line.substr(0, line.find('='))];

    for (const auto& entry : platform::DeploymentSchema()) {
        const std::string name(entry.name);
        EXPECT_EQ(lines[name], 1) << name << " should have exactly one line";
        EXPECT_TRUE(config.IsSet(entry.name)) << name;
        EXPECT_EQ(config.Get(entry.name), std::wstring(entry.defaultValue)) << name;
    }
}

} // namespace
