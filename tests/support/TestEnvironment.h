// A private environment for one test: HOME, the XDG folders, the registry root
// (VANTRO_REGISTRY) and the deployment configuration file (VANTRO_CONFIG) all point into one
// temporary folder, the helpers' instance counter (VANTRO_INSTANCE_COUNTER) is one of its own,
// browsers take a throw-away profile and resolve only the test hosts (VANTRO_BROWSER_PROFILE,
// VANTRO_HOST_RULES), and proxy variables are unset. The previous values come back when the
// object goes. Programs that a test
// starts inherit the environment.
#pragma once

#include "tests/support/TempDir.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vantro::test {

// Sets or unsets environment variables and restores them afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Chromium's resolver rules for tests and the demo: every *.test name is 127.0.0.1, nothing
// else resolves.
inline constexpr char kTestHostRules[] = "MAP *.test 127.0.0.1, MAP localhost 127.0.0.1, MAP * ~NOTFOUND";

class TestEnvironment {
public:
    TestEnvironment();
    // Removes the shared-memory objects of the instance counter named at that moment.
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path dataHome() const { return root() / "data"; }     // XDG_DATA_HOME
    std::filesystem::path configHome() const { return root() / "config"; } // XDG_CONFIG_HOME
    std::filesystem::path registry() const { return root() / "registry"; } // VANTRO_REGISTRY
    std::filesystem::path configFile() const { return root() / "vantro.conf"; } // VANTRO_CONFIG
    // Where the catalogue lives: <XDG_DATA_HOME>/Vantro/vantro.db.
    std::filesystem::path catalogueFile() const { return dataHome() / "Vantro" / "vantro.db"; }

    // A host of 127.0.0.1 where nothing listens.
    static constexpr const char* kClosedHost = "127.0.0.1:9";

    // Writes the deployment configuration file from name=value pairs; every host not named
    // is kClosedHost. The constructor writes it with no pairs.
    void WriteConfig(const std::map<std::string, std::string>& values) const;

    ScopedEnv& env() { return m_env; }

private:
    TempDir m_dir;
    ScopedEnv m_env;
};

} // namespace vantro::test
